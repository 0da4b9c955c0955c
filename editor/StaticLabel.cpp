/*
 * Shows its caption through an inner juce::Label that fills the component, with a font that
 * follows the component's height.
 */
#include "StaticLabel.h"

#include "resources/EmbeddedFonts.h"

StaticLabel::StaticLabel (const juce::String& text)
    : innerLabel (std::make_unique<juce::Label>()),
      font (EmbeddedFonts::makeFont (EmbeddedFonts::Face::gothamMedium, 11.0f, 0.015f))
{
    addAndMakeVisible (*innerLabel);
    innerLabel->setText (text, juce::dontSendNotification);
    innerLabel->setFont (font);
    innerLabel->setColour (juce::Label::textColourId, juce::Colour (0xe6bababc));
    innerLabel->setJustificationType (juce::Justification::centred);
}

StaticLabel::~StaticLabel() = default;

void StaticLabel::resized()
{
    innerLabel->setBounds (getLocalBounds());
    // A height of 15 gives a font height of 11, and 30 gives 22.
    font.setHeight ((float) getHeight() / 15.0f * 11.0f);
    font.setExtraKerningFactor (0.015f);
    // The inner label keeps its own copy of the font, so changing the member alone would have no
    // effect.
    innerLabel->setFont (font);
}
