/*
 * Filters audio by running one state-variable step per sample and summing its three outputs with
 * per-channel weights. Every setter stores its value and calls update(), which derives g, k, h and
 * kPlusG, shared by all channels, and sends the weight ramps to new targets. process() then picks
 * a path per channel: sample by sample through processSample() while weights move or saturation is
 * on, otherwise a tighter loop with constant weights. Both paths read and write the same s1 and s2
 * states, so they can alternate between blocks.
 */
#include "MultiModeFilter.h"

#include "Prewarp.h"
#include "TptStep.h"

#include <cmath>

namespace juce::velk
{
namespace
{
    constexpr float minimumGain = 1.0e-5f; // -100 dB
    constexpr float maximumGain = 1.0e5f;  // +100 dB
} // namespace

MultiModeFilter::MultiModeFilter()
{
    update();
}

void MultiModeFilter::prepare (double newSampleRate, int, int numChannels)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    const auto channels = (size_t) jmax (0, numChannels);
    s1.resize (channels);
    s2.resize (channels);

    if (mixLow.size() != channels || mixBand.size() != channels || mixHigh.size() != channels)
    {
        mixLow.assign (channels, LinearRamp {});
        mixBand.assign (channels, LinearRamp {});
        mixHigh.assign (channels, LinearRamp {});
    }

    update();

    std::fill (s1.begin(), s1.end(), 0.0f);
    std::fill (s2.begin(), s2.end(), 0.0f);

    // This must follow update(): reset() snaps each ramp to the target update() has just set, so
    // playback starts without a glide. At 48000 Hz the ramp is 2400 steps long.
    for (auto* ramps : { &mixLow, &mixBand, &mixHigh })
        for (auto& ramp : *ramps)
            ramp.reset (sampleRate, 0.05);
}

void MultiModeFilter::setMode (int newMode) noexcept
{
    mode = newMode;
    update();
}

void MultiModeFilter::setCutoff (float newCutoff) noexcept
{
    if (std::isnan (newCutoff))
        return;

    cutoff = newCutoff;
    update();
}

void MultiModeFilter::setQ (float newQ) noexcept
{
    // The test is written as a negated "greater than" so that NaN, which fails every comparison,
    // is rejected too; update() divides by q.
    if (! (newQ > 0.0f && std::isfinite (newQ)))
        return;

    q = newQ;
    update();
}

void MultiModeFilter::setGain (float newGain) noexcept
{
    if (std::isnan (newGain))
        return;

    gain = jlimit (minimumGain, maximumGain, newGain);
    update();
}

void MultiModeFilter::setSaturate (bool shouldSaturate) noexcept
{
    saturate = shouldSaturate;
    update();
}

void MultiModeFilter::setBiquadCoefficients (float newB0, float newB1, float newB2, float newA1, float newA2) noexcept
{
    // All five are checked before any is stored, so a bad value leaves the whole previous set in
    // force.
    for (auto c : { newB0, newB1, newB2, newA1, newA2 })
        if (! std::isfinite (c))
            return;

    b0 = newB0;
    b1 = newB1;
    b2 = newB2;
    a1 = newA1;
    a2 = newA2;
    update();
}

void MultiModeFilter::setBiquadMode (bool shouldUseBiquad) noexcept
{
    // Either source keeps its settings while the other is active, so switching back restores the
    // earlier response.
    biquadMode = shouldUseBiquad;
    update();
}

void MultiModeFilter::setTargets (float low, float band, float high) noexcept
{
    for (auto& ramp : mixLow)
        ramp.setTarget (low);
    for (auto& ramp : mixBand)
        ramp.setTarget (band);
    for (auto& ramp : mixHigh)
        ramp.setTarget (high);
}

void MultiModeFilter::update() noexcept
{
    if (biquadMode)
    {
        // The structure's transfer function, written over z, has denominator
        // coefficients whose sums P = 1 + a1 + a2 = 4 g^2 / D and M = 1 - a1 + a2 = 4 / D
        // (D = 1 + g k + g^2) give g and k back; the numerator gives the weights.
        const auto p = 1.0f + a1 + a2;
        const auto m = 1.0f - a1 + a2;
        float low, band, high;

        // Here D is positive. Since 1 - a2 = 2 g k / D and the root of P M is 4 g / D, twice their
        // ratio is k; b0 - b2 gives band in the same way. With b0 = 1 and the rest 0, g = 1, k = 2
        // and the weights are 1, 2, 1: numerator and denominator match and the signal passes
        // unchanged.
        if (p > 0.0f && m > 0.0f)
        {
            const auto root = std::sqrt (p) * std::sqrt (m);
            g = std::sqrt (p) / std::sqrt (m);
            k = 2.0f * (1.0f - a2) / root;
            band = 2.0f * (b0 - b2) / root;
        }
        else if (p < 0.0f && m < 0.0f)
        {
            const auto root = std::sqrt (-p) * std::sqrt (-m);
            g = std::sqrt (-p) / std::sqrt (-m);
            k = 2.0f * (a2 - 1.0f) / root;
            band = -2.0f * (b0 - b2) / root;
        }
        else
        {
            // A real pole at z = 1 or z = -1 or beyond: not representable.
            g = 0.0f;
            k = 1.0f;
            h = 1.0f;
            kPlusG = k + g;
            // The weights still glide to zero over their ramp, so the sound fades instead of
            // stopping dead.
            setTargets (0.0f, 0.0f, 0.0f);
            return;
        }

        low = (b0 + b1 + b2) / p;
        high = (b0 - b1 + b2) / m;
        h = 1.0f / (g * k + 1.0f + g * g);
        kPlusG = k + g;
        setTargets (low, band, high);
        return;
    }

    const auto tanW = detail::prewarpedCutoff (cutoff, sampleRate);
    const auto a = std::sqrt (jlimit (minimumGain, maximumGain, gain));
    const auto reciprocalQ = 1.0f / q;
    float low = 0.0f, band = 0.0f, high = 0.0f;

    switch (mode)
    {
        case 0: g = (float) tanW; k = reciprocalQ; low = 1.0f; break;
        case 1: g = (float) tanW; k = reciprocalQ; band = reciprocalQ; break;
        case 2: g = (float) tanW; k = reciprocalQ; high = 1.0f; break;
        case 3:
            g = (float) tanW;
            // At the centre frequency the low and high terms cancel and band / k remains, which is
            // A^2. With gain 4 and q = 1, a = 2, k = 0.5 and band = 2, so the peak is 4.
            k = 1.0f / (a * q);
            low = 1.0f;
            band = a * a * k;
            high = 1.0f;
            break;
        case 4:
            // Dividing by sqrt A places the cutoff at the middle of the shelf, where the gain is
            // A: for gain 4 the low end is 4, the cutoff 2 and the high end 1. The high shelf
            // multiplies instead, for the mirrored reason.
            g = (float) (tanW / std::sqrt ((double) a));
            k = reciprocalQ;
            low = a * a;
            band = k * a;
            high = 1.0f;
            break;
        case 5:
            g = (float) (tanW * std::sqrt ((double) a));
            k = reciprocalQ;
            low = 1.0f;
            band = k * a;
            high = a * a;
            break;
        case 6: g = (float) tanW; k = reciprocalQ; low = 1.0f; high = 1.0f; break;
        case 7: g = (float) tanW; k = reciprocalQ; low = 1.0f; band = -k; high = 1.0f; break;
        case 8:
            // The factor A puts unity gain at the cutoff: for gain 4 the response runs from 1/4
            // through 1 to 4.
            g = (float) (tanW * a);
            k = reciprocalQ;
            low = 1.0f / a / a;
            band = k;
            high = a * a;
            break;
        default:
            break; // g and k stay; the weights head for silence
    }

    h = 1.0f / (g * k + 1.0f + g * g);
    kPlusG = k + g;
    setTargets (low, band, high);
}

float MultiModeFilter::processSample (int channel, float x) noexcept
{
    jassert (isPositiveAndBelow (channel, (int) s1.size()));
    const auto c = (size_t) channel;
    auto& state1 = s1[c];
    auto& state2 = s2[c];

    const auto [hp, bp, lp] = detail::tptStep (x, g, kPlusG, h, state1, state2);

    if (saturate)
    {
        // The outputs were taken before this clip, so tanh colours the following samples through
        // the states, not the current one.
        state1 = std::tanh (state1);
        state2 = std::tanh (state2);
    }

    const auto low = mixLow[c].getNextValue();
    const auto band = mixBand[c].getNextValue();
    const auto high = mixHigh[c].getNextValue();
    return low * lp + band * bp + high * hp;
}

void MultiModeFilter::snapWeights() noexcept
{
    for (auto* ramps : { &mixLow, &mixBand, &mixHigh })
        for (auto& ramp : *ramps)
            ramp.reset (sampleRate, 0.05);
}

bool MultiModeFilter::weightsAtRest (size_t channel) const noexcept
{
    return ! (mixLow[channel].isSmoothing() || mixBand[channel].isSmoothing() || mixHigh[channel].isSmoothing());
}

void MultiModeFilter::process (const dsp::AudioBlock<float>& block) noexcept
{
    // Channels beyond the prepared count are left untouched.
    const auto numChannels = jmin (block.getNumChannels(), s1.size());
    const auto numSamples = block.getNumSamples();

    // Weights at rest: the targets are constants and the states stay in registers.
    // A stereo pair runs in one loop, so the two channels' recursions overlap.
    const auto runAtRest = [this, numSamples] (size_t first, size_t count, float* const* channels)
    {
        float low[2], band[2], high[2], state1[2], state2[2];

        for (size_t c = 0; c < count; ++c)
        {
            // A resting ramp returns its target from getNextValue(), so reading target directly
            // gives the same result and needs no countdown.
            low[c] = mixLow[first + c].target;
            band[c] = mixBand[first + c].target;
            high[c] = mixHigh[first + c].target;
            state1[c] = s1[first + c];
            state2[c] = s2[first + c];
        }

        for (size_t i = 0; i < numSamples; ++i)
        {
            for (size_t c = 0; c < count; ++c)
            {
                const auto [hp, bp, lp] = detail::tptStep (channels[c][i], g, kPlusG, h, state1[c], state2[c]);
                channels[c][i] = low[c] * lp + band[c] * bp + high[c] * hp;
            }
        }

        // The local states go back to the members so that the next block, on either path,
        // continues from here.
        for (size_t c = 0; c < count; ++c)
        {
            s1[first + c] = state1[c];
            s2[first + c] = state2[c];
        }
    };

    for (size_t c = 0; c < numChannels;)
    {
        float* channels[2] = { block.getChannelPointer (c), nullptr };

        // The choice holds for the whole block: a ramp that ends midway simply returns its target
        // for the rest. Saturation needs this path because runAtRest has no tanh.
        if (saturate || ! weightsAtRest (c))
        {
            for (size_t i = 0; i < numSamples; ++i)
                channels[0][i] = processSample ((int) c, channels[0][i]);

            ++c;
        }
        else if (c + 1 < numChannels && weightsAtRest (c + 1))
        {
            channels[1] = block.getChannelPointer (c + 1);
            runAtRest (c, 2, channels);
            c += 2;
        }
        else
        {
            runAtRest (c, 1, channels);
            ++c;
        }
    }
}
} // namespace juce::velk
