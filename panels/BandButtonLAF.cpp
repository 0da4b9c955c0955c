/*
 * Paints the number button in two passes, a background that depends on the toggle and mouse state
 * and then the number, with sizes taken from the button's current bounds.
 */
#include "BandButtonLAF.h"

#include "resources/EmbeddedFonts.h"

BandButtonLAF::BandButtonLAF (bool isAttack)
    : backgroundColour (isAttack ? 0xb21a1214 : 0xb212191a),
      font (EmbeddedFonts::makeFont (EmbeddedFonts::Face::gothamMedium, 14.0f, 0.015f))
{
}

void BandButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    const auto lit = button.getToggleState();

    if (! lit && button.getState() == juce::Button::buttonNormal)
        return;

    const auto height = (float) button.getHeight();
    // Both tints have a lightness of about 0.09, so 0.2 makes the lit strip brighter than the
    // hovered one; the alpha stays the same.
    g.setColour (lit ? backgroundColour.withLightness (0.2f) : backgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), height, height / 28.0f);
}

juce::Font BandButtonLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    font.setHeight ((float) buttonHeight / 28.0f * 14.0f);
    return font;
}

void BandButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto sb = (float) button.getWidth() / 28.0f;
    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    const auto colour = button.findColour (colourId);
    // A text alpha of 230 stays 230 when enabled and becomes 115 when disabled.
    const auto alpha = juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * (button.isEnabled() ? 1.0f : 0.5f)));

    // Only the typeface and spacing of the returned font count here: its height, 33 for a button
    // 66 high, is replaced by one taken from the width, 10.5 at 28 wide.
    g.setFont (getTextButtonFont (button, button.getHeight()).withHeight (10.5f * sb));
    g.setColour (colour.withAlpha ((juce::uint8) alpha));
    g.drawText (button.getButtonText(), juce::Rectangle<int> (0, 0, button.getWidth(), juce::roundToInt (25.0f * sb)),
                juce::Justification::centred, true);
}
