/*
 * Registers the seven compressor controls in host order and keeps the pointers that update later
 * reads.
 */
#include "CompressorParameters.h"

void CompressorParameters::create (EffectParameterBuilder& b)
{
    // The attack control depends on the half: sustain reaches 150 ms and starts at 10 ms, attack
    // reaches 100 ms and starts at 5 ms.
    const auto longestAttack = b.isSustain() ? 150.0f : 100.0f;
    const auto defaultAttack = b.isSustain() ? 10.0f : 5.0f;

    attack = b.addFloat ("ATTACK", "Attack", 0.01f, longestAttack, defaultAttack, defaultAttack, "ms");
    release = b.addFloat ("RELEASE", "Release", 10.0f, 1000.0f, 100.0f, 100.0f, "ms");
    ratio = b.addSkewedFloat ("RATIO", "Ratio", 1.0f, 25.0f, 4.0f, 4.0f, ":1", 4.0f);
    threshold = b.addSkewedFloat ("THRESHOLD", "Threshold", -80.0f, 6.0f, 0.0f, 0.0f, "dB", -20.0f);
    autoGain = b.addSwitch ("AUTO_GAIN", "Auto Gain", true, true);
    mix = b.addFloat ("MIX", "Mix", 0.0f, 100.0f, 100.0f, 100.0f, "%");
    output = b.addFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, "dB");
}
