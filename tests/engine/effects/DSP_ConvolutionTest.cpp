/*
 * Checks the convolution effect from outside, comparing its output with closed-form filter
 * responses, known delays and reference filters. Fixture owns a prepared engine and its impulse
 * files: load() waits for the background loader and runs past the fade, and run() streams a mono
 * signal through both channels. Engine state carries over between run() calls, so consecutive
 * calls form one continuous signal. The last test works on a bare engine and destroys it while its
 * loader is held busy.
 */
#include "engine/effects/DSP_Convolution.h"

#include "support/ConvolutionReference.h"
#include "support/ImpulseFiles.h"
#include "support/StuckLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <future>
#include <iostream>

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    /** A prepared engine driven in blocks, both channels carrying the same signal. */
    struct Fixture
    {
        Fixture (double rate, int block, float mix) : sampleRate (rate), blockSize (block)
        {
            // Setting the mix before prepare() makes it start at its target; set afterwards it
            // could still be moving while a test measures.
            engine.setMix (mix);
            engine.prepare (sampleRate, blockSize);
        }

        void load (const juce::File& file)
        {
            engine.loadImpulse (file.getFullPathName());
            // The impulse is read on another thread, so without this wait the test could measure
            // the engine before the new impulse is in place. A failed ASSERT here leaves load()
            // only, not the calling test.
            ASSERT_TRUE (engine.waitForLoader (20000));
            // A tenth of a second of silence is twice the fade's length and also advances the
            // engine's state.
            run (std::vector<float> ((size_t) sampleRate / 10, 0.0f)); // past the 0.05 s fade
        }

        // A processBlockSize of 0 means the prepared size. The last block may be shorter: 48000
        // samples in blocks of 512 end with one of 384.
        std::vector<float> run (const std::vector<float>& x, int processBlockSize = 0)
        {
            const auto size = processBlockSize > 0 ? processBlockSize : blockSize;
            std::vector<float> y (x.size());
            juce::AudioBuffer<float> buffer (2, size);

            for (size_t start = 0; start < x.size(); start += (size_t) size)
            {
                const auto n = (int) std::min ((size_t) size, x.size() - start);
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, x.data() + start, n);

                engine.process (buffer, n);

                // Both sides get identical input, so they must match bit for bit; that is why
                // returning channel 0 alone is enough.
                EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (0), buffer.getReadPointer (1), sizeof (float) * (size_t) n));
                std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, y.begin() + (long) start);
            }

            return y;
        }

        double sampleRate;
        int blockSize;
        ImpulseFiles files;
        // Declared after files, so it is destroyed first, while the impulse files' owner still
        // exists.
        DSP_Convolution engine;
    };

    std::vector<float> sine (double frequency, double rate, int numSamples)
    {
        std::vector<float> x ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i)
            x[(size_t) i] = (float) std::sin (2.0 * pi * frequency * i / rate);
        return x;
    }

    /** Gain in dB of y over x, by RMS over the second half (past start-up). */
    double gainDecibels (const std::vector<float>& x, const std::vector<float>& y)
    {
        double ex = 0.0, ey = 0.0;
        for (size_t i = x.size() / 2; i < x.size(); ++i)
        {
            ex += (double) x[i] * x[i];
            ey += (double) y[i] * y[i];
        }
        // Energies are compared, hence the factor 10. The input must not be silent in its second
        // half, or the division has no meaning.
        return 10.0 * std::log10 (ey / ex);
    }

    /** The lag (0 .. maxLag) at which y correlates best with x. */
    int bestLag (const std::vector<float>& x, const std::vector<float>& y, int maxLag)
    {
        int best = 0;
        double bestValue = -1.0;
        for (int lag = 0; lag <= maxLag; ++lag)
        {
            double sum = 0.0;
            for (size_t i = (size_t) lag; i < x.size(); ++i)
                sum += (double) y[i] * x[i - (size_t) lag];
            // The strict comparison keeps the smallest lag on a tie. The sum is signed, so an
            // inverted copy does not count as a match.
            if (sum > bestValue)
            {
                bestValue = sum;
                best = lag;
            }
        }
        return best;
    }

    /** Response of a prewarped (bilinear) second-order section of Q 1/sqrt 2 at f. */
    std::complex<double> stateVariableResponse (bool highPass, double cutoff, double f, double rate)
    {
        // Frequency relative to the cutoff after bilinear warping. The cutoff is capped at 0.49 of
        // the rate, so 22 kHz at 44.1 kHz becomes 21609 Hz. At the cutoff omega is 1 and the
        // magnitude is 1 / sqrt 2, or -3 dB.
        const auto omega = std::tan (pi * f / rate) / std::tan (pi * std::min (cutoff, 0.49 * rate) / rate);
        const std::complex<double> denominator (1.0 - omega * omega, omega * std::sqrt (2.0));
        return (highPass ? -omega * omega : 1.0) / denominator;
    }
} // namespace

//==============================================================================
TEST (DSP_Convolution, DoesNothingBeforePrepare)
{
    DSP_Convolution engine;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.3f, 64);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), -0.3f, 64);
    engine.process (buffer, 64);
    EXPECT_EQ (buffer.getSample (0, 10), 0.3f);
    EXPECT_EQ (buffer.getSample (1, 63), -0.3f);
}

TEST (DSP_Convolution, ASpikeAfterSilenceIsTrimmedAndNormalisedToMinus18dBOneSampleLate)
{
    // The file's spike sits at index 1000; trimming removes the silence before it.
    Fixture f (48000.0, 512, 2.0f); // wet only
    f.load (f.files.write ("spike", ImpulseFiles::spike (2, 4000, 1000, 0.7f), 48000.0));

    const auto x = sine (1000.0, 48000.0, 48000);
    // The spike's height of 0.7 must not show: normalisation brings the gain to 0.125, about
    // -18.06 dB.
    EXPECT_NEAR (gainDecibels (x, f.run (x)), 20.0 * std::log10 (0.125), 0.02);

    const auto n = convolution_reference::noise (24000, 5u);
    // Noise has one clear correlation peak, whereas a 1 kHz sine would repeat every 48 samples.
    // The search reaches 1200, so an untrimmed spike would be found at lag 1001.
    EXPECT_EQ (bestLag (n, f.run (n), 1200), 1);

    // Blocks longer than prepared give the same result in pieces.
    const auto inPieces = f.run (x, 2000);
    const auto again = f.run (x);
    EXPECT_NEAR (gainDecibels (x, inPieces), gainDecibels (x, again), 1.0e-4);
}

TEST (DSP_Convolution, WithoutAnImpulseAtHalfMixASineGainsSixDecibels)
{
    // Dry plus the input delayed one sample through the 22 kHz and 10 Hz filters.
    Fixture f (44100.0, 256, 1.0f);
    const auto x = sine (1000.0, 44100.0, 44100);
    const auto measured = gainDecibels (x, f.run (x));

    // One sample at 44.1 kHz turns a 1 kHz sine by about 8.2 degrees, so dry and wet add to
    // slightly less than the 6.02 dB of a perfect doubling.
    const auto delay = std::polar (1.0, -2.0 * pi * 1000.0 / 44100.0);
    const auto wet = delay * stateVariableResponse (false, 22000.0, 1000.0, 44100.0)
                     * stateVariableResponse (true, 10.0, 1000.0, 44100.0);
    const auto expected = 20.0 * std::log10 (std::abs (1.0 + wet));

    EXPECT_NEAR (measured, 6.00, 0.01);
    EXPECT_NEAR (measured, expected, 0.002);
}

TEST (DSP_Convolution, MixRunsFromDryThroughBothToWet)
{
    const auto x = sine (1000.0, 44100.0, 8820);

    // Mix 0: the dry signal times the output gain, exactly.
    {
        Fixture f (44100.0, 256, 0.0f);
        f.engine.setOutputGain (0.5f);
        // Preparing again puts the gain straight at 0.5; otherwise it would glide down from 1 and
        // the exact comparison would fail from the first sample.
        f.engine.prepare (44100.0, 256); // ramps at rest
        const auto y = f.run (x);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (y[i], 0.5f * x[i]) << i;
    }

    // Mix 2: the wet signal alone, as the filters give it (no impulse: unit gain).
    {
        Fixture f (44100.0, 256, 2.0f);
        const auto wet = stateVariableResponse (false, 22000.0, 1000.0, 44100.0) * stateVariableResponse (true, 10.0, 1000.0, 44100.0);
        EXPECT_NEAR (gainDecibels (x, f.run (x)), 20.0 * std::log10 (std::abs (wet)), 0.002);
    }
}

TEST (DSP_Convolution, PreDelayDelaysTheWetSignalByItsSamplesPlusOne)
{
    for (const float milliseconds : { 250.0f, 400.0f }) // 400 is held to 250
    {
        Fixture f (48000.0, 512, 2.0f);
        f.load (f.files.write ("spike", ImpulseFiles::spike (2, 100, 0), 48000.0));
        f.engine.setPreDelay (milliseconds);
        // Half a second of silence outlasts the 0.25 s pre-delay, so nothing from before the
        // change can reach the measured part.
        f.run (std::vector<float> (24000, 0.0f)); // the line runs empty

        std::vector<float> x (13000, 0.0f);
        x[0] = 1.0f;
        const auto y = f.run (x);

        // 250 ms at 48 kHz is 12000 samples, and one more comes from the engine's own delay, so
        // the impulse first appears at index 12001. Unlimited, 400 ms would put it at 19201,
        // beyond the end of the buffer.
        for (int i = 0; i < 12001; ++i)
            ASSERT_EQ (y[(size_t) i], 0.0f) << i;
        EXPECT_GT (y[12001], 0.05f);
    }
}

TEST (DSP_Convolution, CutoffChangesApplyAtTheNextBlockWithoutARamp)
{
    Fixture f (44100.0, 64, 2.0f);
    const auto x = convolution_reference::noise (640, 3u);
    f.run (x);

    // Set between two run() calls, so the first block of the second run must already use the new
    // cutoffs in full.
    f.engine.setHighCut (1000.0f);
    f.engine.setLowCut (200.0f);
    const auto y = f.run (x);

    // The same filters, switched at the block's first sample, on the input
    // delayed by one sample (the identity convolution and the pre-delay's sample).
    juce::velk::StateVariableFilter lowPass, highPass;
    lowPass.setMode (0);
    highPass.setMode (2);
    lowPass.prepare (44100.0, 64, 1);
    highPass.prepare (44100.0, 64, 1);
    lowPass.setCutoff (22000.0f);
    highPass.setCutoff (10.0f);

    std::vector<float> both (x);
    both.insert (both.end(), x.begin(), x.end());
    // Delaying the joined signal, not each half, makes the second half begin with the first half's
    // last sample, just as the engine's stream does.
    std::vector<float> delayed (both.size(), 0.0f);
    for (size_t i = 1; i < both.size(); ++i)
        delayed[i] = both[i - 1];

    // The results are dropped; this pass only brings the reference filters to the state the engine
    // has reached when the cutoffs change.
    for (size_t i = 0; i < x.size(); ++i)
        highPass.processSample (0, lowPass.processSample (0, delayed[i]));

    lowPass.setCutoff (1000.0f);
    highPass.setCutoff (200.0f);

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], highPass.processSample (0, lowPass.processSample (0, delayed[x.size() + i])), 1.0e-4f) << i;
}

TEST (DSP_Convolution, OutputGainRampsLinearlyOverATenthOfASecond)
{
    Fixture f (44100.0, 256, 0.0f);
    f.engine.setOutputGain (0.5f);
    // With the mix at 0 and a constant input of 1, the output is the gain itself.
    const auto y = f.run (std::vector<float> (8820, 1.0f));

    // The ramp takes its first step on sample 0, hence i + 1. It lasts 4410 samples, so index 2205
    // reads about 0.75 and index 4409 reaches 0.5.
    for (int i : { 0, 1000, 2205, 4000, 4409 })
        EXPECT_NEAR (y[(size_t) i], 1.0f - 0.5f * (float) (i + 1) / 4410.0f, 1.0e-4f) << i;
    EXPECT_EQ (y[4410], 0.5f);
    EXPECT_EQ (y.back(), 0.5f);
}

TEST (DSP_Convolution, DestroyingItWhileALoadIsReadingReturnsPromptly)
{
    auto engine = std::make_unique<DSP_Convolution>();
    engine->prepare (48000.0, 512);

    // A read that only ends when the loader is told to stop, with a request
    // waiting behind it.
    StuckLoader reading (engine->getConvolution().getState().getMessageQueue());
    ASSERT_TRUE (reading.isHolding());
    engine->loadImpulse ("/nowhere/waiting.wav");

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Destruction runs on a second thread so that this one can put a time limit on it.
    auto destroying = std::async (std::launch::async, [&engine] { engine.reset(); });
    ASSERT_EQ (destroying.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    std::cout << "[ figures  ] DSP_Convolution destroyed during a stuck read in "
              << juce::Time::getMillisecondCounterHiRes() - start << " ms\n";
    // Shows that the read ended because it noticed the request to stop, not because it finished by
    // itself.
    EXPECT_TRUE (reading.sawExit());
}
