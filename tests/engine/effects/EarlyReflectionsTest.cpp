/*
 * Compares the engine's impulse response, rendered block by block, with a slow reference that
 * filters each tap separately and sums the results. The reference reads the same tap tables as the
 * engine is given, so it checks the processing and not the tap values. A second test covers an
 * engine that was never prepared.
 */
#include "engine/effects/EarlyReflections.h"
#include "velk/dsp/StateVariableFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    /** The impulse response built tap by tap: each tap's impulse split between
        d + 1 and d + 2 samples by linear interpolation, scaled by its gain and
        passed through its own low-pass. */
    std::vector<float> referenceResponse (const EarlyReflections::TapSet& taps, double fs, int length)
    {
        std::vector<float> sum ((size_t) length, 0.0f);

        for (size_t k = 0; k < (size_t) EarlyReflections::numTaps; ++k)
        {
            // Multiplied in single precision and only then widened, so whole and fraction split
            // the rounded float value.
            const auto delay = (double) ((float) fs * taps.delaysMs[k] * 0.001f);
            const auto whole = (int) std::floor (delay);
            const auto fraction = delay - whole;

            // A new filter per tap, so no state leaks from one tap into the next.
            juce::velk::StateVariableFilter lowPass;
            lowPass.prepare (fs, 1, 1);
            lowPass.setMode (0);
            // Keeps the cutoff below half the sample rate: at 22050 Hz the cap is 10804.5 Hz.
            lowPass.setCutoff (juce::jmin (taps.cutoffs[k], 0.49f * (float) fs));

            for (int n = 0; n < length; ++n)
            {
                // A delay of 480.25 samples puts 0.75 at sample 481 and 0.25 at sample 482.
                const auto x = n == whole + 1 ? 1.0 - fraction : (n == whole + 2 ? fraction : 0.0);
                sum[(size_t) n] += lowPass.processSample (0, (float) (x * taps.gains[k]));
            }
        }

        return sum;
    }
} // namespace

TEST (EarlyReflections, ImpulseResponseIsTheSumOfTheFilteredTaps)
{
    // Both tap sets at two rates, in blocks of one sample, an odd size and the
    // largest prepared size.
    struct Case
    {
        const EarlyReflections::TapSet* taps;
        double fs;
        int blockSize;
    };

    const Case cases[] = { { &EarlyReflections::left, 48000.0, 1 },   { &EarlyReflections::left, 44100.0, 32 },
                           { &EarlyReflections::right, 48000.0, 7 },  { &EarlyReflections::right, 96000.0, 32 },
                           { &EarlyReflections::right, 22050.0, 32 } };

    for (const auto& c : cases)
    {
        const auto length = (int) (c.fs * 0.32);
        const auto expected = referenceResponse (*c.taps, c.fs, length);

        EarlyReflections early;
        early.prepare (c.fs, *c.taps, 32);

        std::vector<float> input ((size_t) length, 0.0f), output ((size_t) length, 0.0f);
        input[0] = 1.0f;

        // The last block may be shorter: 15360 samples in blocks of 7 leave 2.
        for (int start = 0; start < length; start += c.blockSize)
            early.process (input.data() + start, output.data() + start, juce::jmin (c.blockSize, length - start));

        double peak = 0.0;
        for (auto v : expected)
            peak = juce::jmax (peak, (double) std::abs (v));

        // Guards against an empty comparison, since two silent responses would also match.
        ASSERT_GT (peak, 0.1);

        for (int n = 0; n < length; ++n)
            ASSERT_NEAR (output[(size_t) n], expected[(size_t) n], 1e-6) << c.fs << ", block " << c.blockSize << ", sample " << n;
    }
}

TEST (EarlyReflections, PassesTheInputBeforePrepare)
{
    EarlyReflections early;
    const float input[] = { 0.5f, -0.25f, 1.0f };
    float output[3] = {};
    // The output starts as zeros, so the exact comparison passes only if the engine writes the
    // samples.
    early.process (input, output, 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (output[i], input[i]);
}
