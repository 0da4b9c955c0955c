/*
 * Draws a button as bare text whose size follows the button's height, with drawButtonText fetching
 * its font through getTextButtonFont on each paint.
 */
#include "PlainTextButtonLAF.h"

#include "resources/EmbeddedFonts.h"

PlainTextButtonLAF::PlainTextButtonLAF()
    : font (EmbeddedFonts::makeFont (EmbeddedFonts::Face::gothamMedium, 11.0f, 0.015f))
{
}

juce::Font PlainTextButtonLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Resizes the shared member before returning it: a button 24 pixels high gets 22-pixel text.
    font.setHeight ((float) buttonHeight / 12.0f * 11.0f);
    return font;
}

void PlainTextButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The toggle state alone picks the colour; hover and press are ignored.
    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}
