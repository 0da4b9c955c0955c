/*
 * Fills the struct's null pointers through the builder; update() dereferences them unchecked, so
 * this has to run before the first update pass.
 */
#include "EnhancerParameters.h"

void EnhancerParameters::create (EffectParameterBuilder& b)
{
    const auto defaultDrive = b.isSustain() ? 0.0f : 6.0f;

    drive = b.addFloat ("DRIVE", "Drive", -12.0f, 12.0f, defaultDrive, defaultDrive, "dB");
    lowGain = b.addFloat ("LOW_GAIN", "Low Gain", 0.0f, 12.0f, 0.0f, 0.0f, "dB");
    highGain = b.addFloat ("HIGH_GAIN", "High Gain", 0.0f, 12.0f, 0.0f, 0.0f, "dB");
    lowFrequency = b.addFrequency ("LOW_FREQUENCY", "Low Frequency", 20.0, 20000.0, 200.0, false);
    highFrequency = b.addFrequency ("HIGH_FREQUENCY", "High Frequency", 20.0, 20000.0, 2000.0, true);
    deEmphasis = b.addSwitch ("DEEMPHASIS", "DeEmphasis", false, false);
    // The 50 % default is 0.5 normalised, which update() doubles to 1, so dry and enhancement both
    // start at full level.
    mix = b.addFloat ("MIX", "Mix", 0.0f, 100.0f, 50.0f, 50.0f, "%");
    output = b.addFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, "dB");
}
