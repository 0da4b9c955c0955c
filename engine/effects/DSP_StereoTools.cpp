/*
 * Applies polarity, mid/side gains, channel gains and an output gain to a stereo buffer, in that
 * order. The setters only move ramp targets; process() advances the ramps sample by sample, so a
 * gain change glides in. The inversion flags are read once per block and switch without a glide.
 */
#include "DSP_StereoTools.h"

#include <cmath>

void DSP_StereoTools::prepare (double sampleRate)
{
    for (auto* ramp : { &outputGain, &leftGain, &rightGain, &midGain, &sideGain })
        ramp->reset (sampleRate, 0.05);
}

void DSP_StereoTools::setGainTarget (juce::SmoothedValue<float>& ramp, float newGain)
{
    // A NaN or infinite gain is dropped and the previous target stays, since it would spoil the
    // ramp's output. Negative values become 0, so a gain never flips its signal.
    if (std::isfinite (newGain))
        ramp.setTargetValue (juce::jmax (0.0f, newGain));
}

void DSP_StereoTools::setPan (float newLeftGain, float newRightGain)
{
    setGainTarget (leftGain, newLeftGain);
    setGainTarget (rightGain, newRightGain);
}

void DSP_StereoTools::setMidGain (float newGain)    { setGainTarget (midGain, newGain); }
void DSP_StereoTools::setSideGain (float newGain)   { setGainTarget (sideGain, newGain); }
void DSP_StereoTools::setOutputGain (float newGain) { setGainTarget (outputGain, newGain); }

void DSP_StereoTools::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    const auto leftSign = invertLeft.load() ? -1.0f : 1.0f;
    const auto rightSign = invertRight.load() ? -1.0f : 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i] * leftSign;
        const auto r = right[i] * rightSign;

        const auto gm = midGain.getNextValue();
        const auto gs = sideGain.getNextValue();
        const auto gl = leftGain.getNextValue();
        const auto gr = rightGain.getNextValue();
        const auto g = outputGain.getNextValue();

        // The 0.5 makes the split undo itself at unit gains: l = 0.8, r = 0.2 give mid 0.5 and
        // side 0.3, and the sums below return 0.8 and 0.2.
        const auto mid = (r + l) * 0.5f * gm;
        const auto side = (l - r) * 0.5f * gs;

        left[i] = (side + mid) * gl * g;
        right[i] = (mid - side) * gr * g;
    }
}

void DSP_StereoTools::snapToTargets() noexcept
{
    for (auto* ramp : { &outputGain, &leftGain, &rightGain, &midGain, &sideGain })
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());
}
