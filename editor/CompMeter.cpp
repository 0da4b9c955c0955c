/*
 * Stacks a scale and a needle over the same bounds and passes new readings to the needle alone.
 */
#include "CompMeter.h"

CompMeter::CompMeter (bool isAttack)
{
    // Both children must get the same angles, or the needle would point beside the printed value.
    background.setAngles (startAngle, endAngle);
    background.setDefaultRange();
    needle.setAngles (startAngle, endAngle);
    needle.setDefaultRange();

    addAndMakeVisible (background);
    addAndMakeVisible (needle);
    setBufferedToImage (true);

    if (isAttack)
        needle.setColours (juce::Colour (attackNeedleColour), juce::Colour (attackGlowColour));
    else
        needle.setColours (juce::Colour (sustainNeedleColour), juce::Colour (sustainGlowColour));
}

CompMeter::~CompMeter() = default;

void CompMeter::setGainReduction (float decibels) noexcept
{
    // An exact comparison, so a repeated reading from the poll stops here.
    if (decibels != needle.getValue())
        needle.setValue (decibels);
}

void CompMeter::paint (juce::Graphics&) {}

void CompMeter::resized()
{
    background.setBounds (getLocalBounds());
    needle.setBounds (getLocalBounds());
}
