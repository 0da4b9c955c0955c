/*
 * Registers the convolution controls, with both cuts starting at the outer end of their range; the
 * 50 % mix becomes 1.0 in update.
 */
#include "ConvolutionParameters.h"

void ConvolutionParameters::create (EffectParameterBuilder& b)
{
    highCut = b.addFrequency ("HC", "HighCut", 10.0, 22000.0, 22000.0, true);
    lowCut = b.addFrequency ("LC", "LowCut", 10.0, 22000.0, 10.0, true);
    preDelay = b.addFloat ("PREDELAY", "PreDelay", 0.0f, 250.0f, 0.0f, 0.0f, "ms");
    mix = b.addFloat ("MIX", "Mix", 0.0f, 100.0f, 50.0f, 50.0f, "%");
    output = b.addFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, "dB");
}
