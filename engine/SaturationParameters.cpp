/*
 * Supplies the saturation controls and the list of curve names, whose positions update passes to
 * the engine as numbers.
 */
#include "SaturationParameters.h"

const juce::StringArray& SaturationParameters::getTypeChoices()
{
    // Built once, on the first call, so the returned reference stays valid. Reordering the names
    // would change the curve each one selects: "Hard Clipper" is index 2.
    static const juce::StringArray choices { "Symmetric", "Asymmetric", "Hard Clipper", "Rectify", "Half Rectify" };
    return choices;
}

void SaturationParameters::create (EffectParameterBuilder& b)
{
    drive = b.addFloat ("DRIVE", "Drive", 0.0f, 48.0f, 6.0f, 6.0f, "dB");
    character = b.addFloat ("CHARACTER", "Character", 0.0f, 100.0f, 0.0f, 0.0f, "%");
    dynamic = b.addFloat ("DYNAMIC", "Dynamic", 0.0f, 100.0f, 0.0f, 0.0f, "%");
    highCut = b.addFrequency ("HIGHCUT", "High Cut", 10.0, 22000.0, 22000.0, true);
    type = b.addChoice ("TYPE", "Type", getTypeChoices(), 0);
    mix = b.addFloat ("MIX", "Mix", 0.0f, 100.0f, 100.0f, 100.0f, "%");
    output = b.addFloat ("OUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, "dB");
}
