/*
 * Measures level in place: each sample is squared, fed to a one-pole recursion per channel and
 * overwritten with the smoothed mean square or its root. The time setters and prepare() refresh
 * the two coefficients that process() reads, shared by both channels, while each channel keeps its
 * own state between blocks. The setters leave those states alone, so a time can change mid-signal;
 * prepare() clears them.
 */
#include "LevelFollower.h"

#include "EnvelopeFollower.h"

#include <cmath>

namespace juce::velk
{
LevelFollower::LevelFollower()
{
    updateCoefficients();
}

void LevelFollower::prepare (double newSampleRate)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    if (meanSquare.size() != 2)
        meanSquare.resize (2);

    updateCoefficients();
    std::fill (meanSquare.begin(), meanSquare.end(), 0.0f);
}

void LevelFollower::setAttackTime (float milliseconds) noexcept
{
    if (std::isfinite (milliseconds))
    {
        attackTime = jmax (0.0f, milliseconds);
        updateCoefficients();
    }
}

void LevelFollower::setReleaseTime (float milliseconds) noexcept
{
    if (std::isfinite (milliseconds))
    {
        releaseTime = jlimit (10.0f, 50000.0f, milliseconds);
        updateCoefficients();
    }
}

void LevelFollower::updateCoefficients() noexcept
{
    attackCoefficient = EnvelopeFollower::timeToCoefficient (sampleRate, attackTime);
    releaseCoefficient = EnvelopeFollower::timeToCoefficient (sampleRate, releaseTime);
}

void LevelFollower::process (const dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = jmin (block.getNumChannels(), meanSquare.size());
    const auto numSamples = block.getNumSamples();

    for (size_t c = 0; c < numChannels; ++c)
    {
        auto* samples = block.getChannelPointer (c);
        auto m = meanSquare[c];

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto s = samples[i] * samples[i];
            // K scales the distance left to s: with m = 0.5, s = 1 and K = 0.9 the new m is 0.55,
            // while K = 0 jumps straight to s.
            m = (m - s) * (s > m ? attackCoefficient : releaseCoefficient) + s;
            samples[i] = rms ? std::sqrt (m) : m;
        }

        meanSquare[c] = m;
    }
}
} // namespace juce::velk
