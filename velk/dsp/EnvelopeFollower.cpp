/*
 * Smooths each channel with a one-pole filter that rises and falls at different speeds. Times and
 * sample rate become coefficients in advance, so the per-sample path only picks one by direction
 * and blends. prepare() has to size the states before samples are followed. The input keeps its
 * sign, as no step here takes a magnitude.
 */
#include "EnvelopeFollower.h"

#include <cmath>

namespace juce::velk
{
EnvelopeFollower::EnvelopeFollower()
{
    // The member initialisers leave the coefficients at 0, an instant response; this matches them
    // to the default times and rate before prepare().
    updateCoefficients();
}

void EnvelopeFollower::prepare (double newSampleRate, int, int numChannels)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    const auto channels = (size_t) jmax (0, numChannels);

    if (envelope.size() != channels || firstState.size() != channels || secondState.size() != channels)
    {
        envelope.resize (channels);
        firstState.resize (channels);
        secondState.resize (channels);
    }

    updateCoefficients();
    reset (0.0f);
}

float EnvelopeFollower::timeToCoefficient (double rate, float milliseconds) noexcept
{
    if (! (milliseconds > 0.0f))
        return 0.0f;

    const auto f = (float) (1.0 / rate) * -6.2831855f;
    // At 44100 Hz, 1 ms gives exp (-0.1425), about 0.867, and 100 ms gives about 0.9986.
    return std::exp (f * 1000.0f / milliseconds);
}

void EnvelopeFollower::setAttackTime (float milliseconds) noexcept
{
    if (std::isfinite (milliseconds))
    {
        attackTime = jmax (0.0f, milliseconds);
        updateCoefficients();
    }
}

void EnvelopeFollower::setReleaseTime (float milliseconds) noexcept
{
    if (std::isfinite (milliseconds))
    {
        releaseTime = jmax (0.0f, milliseconds);
        updateCoefficients();
    }
}

void EnvelopeFollower::setSecondReleaseTime (float milliseconds) noexcept
{
    if (std::isfinite (milliseconds))
    {
        secondReleaseTime = jmax (0.0f, milliseconds);
        updateCoefficients();
    }
}

void EnvelopeFollower::updateCoefficients() noexcept
{
    attackCoefficient = timeToCoefficient (sampleRate, attackTime);
    releaseCoefficient = timeToCoefficient (sampleRate, releaseTime);
    secondReleaseCoefficient = timeToCoefficient (sampleRate, secondReleaseTime);
}

void EnvelopeFollower::reset (float value) noexcept
{
    std::fill (envelope.begin(), envelope.end(), value);
    std::fill (firstState.begin(), firstState.end(), value);
    std::fill (secondState.begin(), secondState.end(), value);
}

float EnvelopeFollower::processSample (int channel, float x) noexcept
{
    jassert (isPositiveAndBelow (channel, (int) envelope.size()));
    auto& y = envelope[(size_t) channel];

    if (! dual)
    {
        // From y = 0 with x = 1 and a coefficient of 0.867, the envelope moves to 0.133.
        y = (y - x) * (x > y ? attackCoefficient : releaseCoefficient) + x;
        return y;
    }

    // One decision, taken from the previous sum, steers both followers. With a steady input of 1
    // from rest, the sum passes 1 when each is near 0.5, and the release coefficients then carry
    // both on towards 1.
    const auto rising = x > y;
    auto& first = firstState[(size_t) channel];
    auto& second = secondState[(size_t) channel];
    first = (first - x) * (rising ? attackCoefficient : releaseCoefficient) + x;
    second = (second - x) * (rising ? attackCoefficient : secondReleaseCoefficient) + x;
    y = first + second;
    return y;
}

void EnvelopeFollower::process (const dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = jmin (block.getNumChannels(), envelope.size());
    const auto numSamples = block.getNumSamples();

    for (size_t c = 0; c < numChannels; ++c)
    {
        auto* samples = block.getChannelPointer (c);

        for (size_t i = 0; i < numSamples; ++i)
            samples[i] = processSample ((int) c, samples[i]);
    }
}

void EnvelopeFollower::snapToZero() noexcept
{
    const auto snap = [] (std::vector<float>& states)
    {
        for (auto& s : states)
            if (std::abs (s) <= 1.0e-8f)
                s = 0.0f;
    };

    // Dual mode rebuilds the envelope from the other two states, so snapping the envelope alone
    // would not last beyond the next sample.
    snap (envelope);
    snap (firstState);
    snap (secondState);
}
} // namespace juce::velk
