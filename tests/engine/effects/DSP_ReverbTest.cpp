#include "engine/effects/DSP_Reverb.h"
#include "EffectTestHelpers.h"

#include <gtest/gtest.h>

using namespace EffectTestHelpers;

namespace
{
    constexpr int blockSize = 512;

    struct ReverbSettings
    {
        double fs = 48000.0;
        float timeMs = 1500.0f;
        float distance = 0.5f; // normalised DISTANCE
        float width = 1.0f;
        float mix = 1.0f;
        float preDelayMs = 0.0f;
        float lowCut = 10.0f;
    };

    /** Settings made before prepare() (seeded), so levels, mix and gain start at their targets. */
    void prepareReverb (DSP_Reverb& reverb, const ReverbSettings& s)
    {
        reverb.setRandomSeed (1234);
        reverb.setDecayTime (s.timeMs);
        reverb.setDamping (0.0f);
        reverb.setWidth (s.width);
        reverb.setLateLevel (juce::jmin (1.0f, 2.0f * s.distance));
        reverb.setEarlyLevel (juce::jmin (1.0f, 2.0f - 2.0f * s.distance));
        reverb.setClarity (1.0f);
        reverb.setMix (s.mix);
        reverb.setOutputGain (1.0f);
        reverb.setLowCut (s.lowCut);
        reverb.setModulation (0.2f);
        reverb.prepare (s.fs, blockSize);
        reverb.setPreDelay (s.preDelayMs);
    }

    /** Time for a 60 dB fall from Schroeder's backward integral, fitted between -5 and -35 dB. */
    double reverberationTime (const std::vector<double>& energy, double fs)
    {
        std::vector<double> decay (energy.size());
        double sum = 0.0;

        for (size_t i = energy.size(); i-- > 0;)
        {
            sum += energy[i];
            decay[i] = sum;
        }

        // Least-squares slope of the integral in dB between -5 and -35 dB.
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        int n = 0;

        for (size_t i = 0; i < decay.size(); ++i)
        {
            const auto level = 10.0 * std::log10 (decay[i] / decay[0]);

            if (level > -5.0)
                continue;
            if (level < -35.0)
                break;

            const auto t = (double) i / fs;
            sx += t; sy += level; sxx += t * t; sxy += t * level;
            ++n;
        }

        const auto slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        return -60.0 / slope;
    }
} // namespace

TEST (DSP_Reverb, LateFieldDecaysOverTheSetTime)
{
    for (const auto timeMs : { 1500.0f, 5000.0f })
    {
        ReverbSettings settings;
        settings.timeMs = timeMs;
        settings.distance = 1.0f; // late field only
        DSP_Reverb reverb;
        prepareReverb (reverb, settings);

        const auto length = (int) (settings.fs * timeMs * 0.001 * 0.8);
        auto buffer = makeSignal (length, [] (int, int i) { return i == 0 ? 1.0f : 0.0f; });
        processInBlocks (reverb, buffer, blockSize);

        std::vector<double> energy ((size_t) length);
        for (int i = 0; i < length; ++i)
            energy[(size_t) i] = std::pow (buffer.getSample (0, i), 2.0) + std::pow (buffer.getSample (1, i), 2.0);

        const auto measured = reverberationTime (energy, settings.fs);
        std::cout << "Reverb TIME " << timeMs << " ms: measured RT60 " << measured * 1000.0 << " ms\n";
        EXPECT_NEAR (measured, timeMs * 0.001, timeMs * 0.001 * 0.1) << timeMs << " ms";
    }
}

TEST (DSP_Reverb, DistanceZeroGivesOnlyTheEarlyTaps)
{
    ReverbSettings settings;
    settings.distance = 0.0f;
    DSP_Reverb reverb;
    prepareReverb (reverb, settings);

    const auto fs = settings.fs;
    const auto length = (int) (fs * 0.6);
    auto buffer = makeSignal (length, [] (int, int i) { return i == 0 ? 1.0f : 0.0f; });
    processInBlocks (reverb, buffer, blockSize);

    // Each tap of d ms arrives d x fs / 1000 samples after the input reaches the
    // taps. The input's low cut and darkening shelf move every peak by the same few
    // samples, and each tap's own low-pass by up to three more.
    const std::pair<const EarlyReflections::TapSet*, int> sides[] = { { &EarlyReflections::left, 0 },
                                                                      { &EarlyReflections::right, 1 } };

    for (const auto& [taps, channel] : sides)
    {
        const auto* samples = buffer.getReadPointer (channel);
        const auto tapTime = [&] (size_t k) { return (int) std::lround (fs * taps->delaysMs[k] * 0.001); };
        const auto firstPeak = peakIndex (samples, 0, tapTime (0) + 20);
        const auto offset = firstPeak - tapTime (0);
        EXPECT_GE (offset, 2) << "channel " << channel; // one sample of pre-delay, one of the tap's read
        EXPECT_LE (offset, 10) << "channel " << channel;

        for (size_t k = 0; k < (size_t) EarlyReflections::numTaps; ++k)
        {
            if (std::abs (taps->gains[k]) < 0.05f)
                continue;

            const auto expected = tapTime (k) + offset;
            const auto peak = peakIndex (samples, juce::jmax (0, expected - 8), expected + 8);
            EXPECT_NEAR (peak, expected, 3) << "channel " << channel << ", tap " << k;
            EXPECT_EQ (samples[peak] > 0.0f, taps->gains[k] > 0.0f) << "channel " << channel << ", tap " << k;
        }

        // Nothing after the last tap has rung out: no late field.
        const auto end = (int) (fs * 0.32);
        const auto tail = rms (samples + end, length - end);
        EXPECT_LT (tail, 1e-6) << "channel " << channel;
        EXPECT_GT (rms (samples, end), 1e-3) << "channel " << channel;
    }
}

TEST (DSP_Reverb, WidthZeroGivesIdenticalSides)
{
    ReverbSettings settings;
    settings.width = 0.0f;
    DSP_Reverb reverb;
    prepareReverb (reverb, settings);

    auto buffer = noise (48000, 0.5f);
    processInBlocks (reverb, buffer, 300);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << i;

    // Full width keeps them apart.
    settings.width = 1.0f;
    DSP_Reverb wide;
    prepareReverb (wide, settings);
    auto wideBuffer = noise (48000, 0.5f);
    processInBlocks (wide, wideBuffer, 300);
    juce::AudioBuffer<float> difference (1, 24000);
    for (int i = 0; i < 24000; ++i)
        difference.setSample (0, i, wideBuffer.getSample (0, 24000 + i) - wideBuffer.getSample (1, 24000 + i));
    EXPECT_GT (rms (difference, 0, 0, 24000), 0.1 * rms (wideBuffer, 0, 24000, 24000));
}

TEST (DSP_Reverb, LongestTimeStaysFiniteOnBroadbandInput)
{
    // TIME 25 s with white noise at the default distance: the comb feedback stays
    // below 1, so the level settles a fixed amount away from the input's. Measured
    // fully wet and at the default half mix, after 20 s (the energy's time
    // constant at 25 s is under 2 s).
    for (const auto mix : { 1.0f, 0.5f })
    {
        ReverbSettings settings;
        settings.timeMs = 25000.0f;
        settings.mix = mix;
        settings.width = 0.85f;
        settings.preDelayMs = 25.0f;
        DSP_Reverb reverb;
        prepareReverb (reverb, settings);

        juce::Random random (3);
        juce::AudioBuffer<float> block (2, blockSize);
        const auto total = (int) settings.fs * 30;
        const auto measureFrom = (int) settings.fs * 20;
        double wetSquares = 0.0, drySquares = 0.0;

        for (int done = 0; done < total; done += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
                for (int c = 0; c < 2; ++c)
                    block.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

            if (done >= measureFrom)
                drySquares += std::pow (rms (block, 0, 0, blockSize), 2.0);

            reverb.process (block, blockSize);
            ASSERT_TRUE (finiteAndBounded (block, 100.0f)) << "at " << done;

            if (done >= measureFrom)
                wetSquares += std::pow (rms (block, 0, 0, blockSize), 2.0);
        }

        const auto levelAboveDry = 10.0 * std::log10 (wetSquares / drySquares);
        std::cout << "Reverb at 25 s, mix " << mix << ", white noise: " << levelAboveDry << " dB against the dry level\n";
        EXPECT_LT (std::abs (levelAboveDry), 12.0) << mix;
    }
}

TEST (DSP_Reverb, HalfMixPassesDryAndWetAtUnity)
{
    // Early reflections only, at width 1: the dry impulse passes at 1 and the
    // first left tap keeps its level from the fully wet run.
    ReverbSettings settings;
    settings.distance = 0.0f;
    DSP_Reverb wet, half;
    prepareReverb (wet, settings);
    settings.mix = 0.5f;
    prepareReverb (half, settings);

    auto wetBuffer = makeSignal (4000, [] (int, int i) { return i == 0 ? 1.0f : 0.0f; });
    auto halfBuffer = wetBuffer;
    wet.process (wetBuffer, 4000);
    half.process (halfBuffer, 4000);

    EXPECT_NEAR (halfBuffer.getSample (0, 0), 1.0f + wetBuffer.getSample (0, 0), 1e-6f);
    for (int i = 1; i < 4000; ++i)
        ASSERT_NEAR (halfBuffer.getSample (0, i), wetBuffer.getSample (0, i), 1e-6f) << i;
}

TEST (DSP_Reverb, ProcessBeforePrepareLeavesTheBufferAlone)
{
    DSP_Reverb reverb;
    const auto input = noise (600, 1.0f);
    auto output = input;
    reverb.process (output, output.getNumSamples());

    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (1, i), input.getSample (1, i));
}

TEST (DSP_Reverb, DecayTimeHoldsAtEveryRateWithFullModulation)
{
    // The late-field lengths stay the same number of samples at every rate while
    // the decay time in seconds holds; at full modulation each delay swings over
    // its whole 100-sample depth, which its line must hold.
    for (const auto fs : { 44100.0, 96000.0, 192000.0 })
    {
        ReverbSettings settings;
        settings.fs = fs;
        settings.distance = 1.0f;
        DSP_Reverb reverb;
        prepareReverb (reverb, settings);
        reverb.setModulation (1.0f);

        const auto length = (int) (fs * settings.timeMs * 0.001 * 0.8);
        auto buffer = makeSignal (length, [] (int, int i) { return i == 0 ? 1.0f : 0.0f; });
        processInBlocks (reverb, buffer, blockSize);

        std::vector<double> energy ((size_t) length);
        for (int i = 0; i < length; ++i)
            energy[(size_t) i] = std::pow (buffer.getSample (0, i), 2.0) + std::pow (buffer.getSample (1, i), 2.0);

        EXPECT_NEAR (reverberationTime (energy, fs), settings.timeMs * 0.001, settings.timeMs * 0.001 * 0.1) << fs;
    }
}

TEST (DSP_Reverb, HostBlockSizeDoesNotChangeTheOutput)
{
    // The engine runs in its own sub-blocks; how the host cuts the signal must
    // not show. Pre-delay, early taps and the modulated late field all play.
    ReverbSettings settings;
    settings.preDelayMs = 3.0f;
    const auto input = noise (12000, 0.5f);

    DSP_Reverb whole;
    prepareReverb (whole, settings);
    auto expected = input;
    processInBlocks (whole, expected, blockSize);

    for (const auto size : { 1, 31, 33, 200 })
    {
        DSP_Reverb reverb;
        prepareReverb (reverb, settings);
        auto output = input;
        processInBlocks (reverb, output, size);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_NEAR (output.getSample (c, i), expected.getSample (c, i), 1e-5f)
                    << "block " << size << ", channel " << c << ", sample " << i;
    }
}
