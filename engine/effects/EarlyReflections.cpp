/*
 * Sums eight delayed, scaled and low-passed copies of a mono signal. prepare() turns a tap table
 * into integer offsets, interpolation weights and filter coefficients for one sample rate, so that
 * process() is left with ring reads and filter steps. Each call stores its whole block in the
 * ring, then reads it through the taps, and moves the write position last; ring and filter states
 * carry over to the next call.
 */
#include "EarlyReflections.h"

#include "velk/dsp/Prewarp.h"
#include "velk/dsp/TptStep.h"

#include <algorithm>
#include <cmath>

// In both tables later taps are quieter and darker, and a negative gain flips that tap's polarity.
const EarlyReflections::TapSet EarlyReflections::left {
    { 2.63946f, 6.86801f, 12.622f, 16.8486f, 45.2319f, 67.0587f, 79.9896f, 218.187f },
    { -0.982481f, 0.954737f, -0.917624f, 0.89083f, 0.721186f, -0.602907f, 0.537829f, -0.0743707f },
    { 7854.97f, 7628.0f, 7329.0f, 7118.0f, 5846.0f, 5026.0f, 4595.0f, 1763.0f }
};

const EarlyReflections::TapSet EarlyReflections::right {
    { 0.256252f, 28.8801f, 68.5852f, 93.1274f, 122.937f, 204.3f, 239.322f, 293.727f },
    { 0.998292f, -0.816733f, 0.595031f, -0.475514f, 0.348349f, -0.101761f, 0.0409091f, -0.000437212f },
    { 7985.0f, 6548.0f, 4973.0f, 4195.0f, 3412.0f, 1941.0f, 1522.0f, 1044.0f }
};

void EarlyReflections::prepare (double newSampleRate, const TapSet& taps, int maximumBlockSize)
{
    maximumBlock = juce::jmax (1, maximumBlockSize);
    int longestOffset = 0;

    for (size_t k = 0; k < (size_t) numTaps; ++k)
    {
        const auto delay = juce::jmax (0.0f, (float) newSampleRate * taps.delaysMs[k] * 0.001f);
        const auto whole = std::floor (delay);
        tapOffsets[k] = (int) whole;
        // Left tap 0 at 48 kHz is 126.69 samples: offset 126, with 0.31 of the gain on the newer
        // sample and 0.69 on the older.
        const auto fraction = delay - whole;
        newerWeights[k] = (1.0f - fraction) * taps.gains[k];
        olderWeights[k] = fraction * taps.gains[k];
        longestOffset = juce::jmax (longestOffset, tapOffsets[k]);

        // Held below half the sample rate, where the filter would turn unstable.
        const auto cutoff = juce::jmin (taps.cutoffs[k], 0.49f * (float) newSampleRate);
        constexpr auto damping = 1.0f / 0.70710677f;
        lowPassG[k] = (float) juce::velk::detail::prewarpedCutoff (cutoff, newSampleRate);
        lowPassRPlusG[k] = damping + lowPassG[k];
        lowPassH[k] = 1.0f / (lowPassRPlusG[k] * lowPassG[k] + 1.0f);
        state1[k] = state2[k] = 0.0f;
    }

    // The block is stored before the taps read it, so the line holds the longest
    // tap's reach behind the oldest sample of the block as well.
    const auto length = juce::nextPowerOfTwo (longestOffset + 3 + maximumBlock);
    // The power of two lets a mask do the wrapping. For the right side at 48 kHz with blocks of
    // 512, 14098 + 3 + 512 rounds up to 16384, so the mask is 16383.
    buffer.assign ((size_t) length, 0.0f);
    mask = length - 1;
    writeIndex = 0;
    prepared = true;
}

void EarlyReflections::process (const float* input, float* output, int numSamples) noexcept
{
    if (! prepared)
    {
        std::copy (input, input + juce::jmax (0, numSamples), output);
        return;
    }

    jassert (numSamples <= maximumBlock);
    // Storing a longer block could overwrite history that the taps have yet to read.
    numSamples = juce::jmin (numSamples, maximumBlock);

    for (int i = 0; i < numSamples; ++i)
        buffer[(size_t) ((writeIndex + i) & mask)] = input[i];

    // All eight taps advance together, so their filters' recursions overlap.
    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;

        for (size_t k = 0; k < (size_t) numTaps; ++k)
        {
            // Negative while the write position is near the start of the ring; the mask wraps it
            // to the end, as -127 & 16383 = 16257.
            const auto position = writeIndex + i - tapOffsets[k] - 1;
            const auto x = newerWeights[k] * buffer[(size_t) (position & mask)]
                         + olderWeights[k] * buffer[(size_t) ((position - 1) & mask)];

            sum += juce::velk::detail::tptStep (x, lowPassG[k], lowPassRPlusG[k], lowPassH[k], state1[k], state2[k])
                       .lowPass;
        }

        output[i] = sum;
    }

    writeIndex = (writeIndex + numSamples) & mask;
}
