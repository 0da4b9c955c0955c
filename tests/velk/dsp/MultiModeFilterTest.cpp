/*
 * Measures the filter against results worked out separately: analogue prototypes under the
 * bilinear transform, a direct-form biquad in double precision, and a second filter driven with
 * other settings or block sizes. makeFilter applies the settings before prepare, so the weights
 * start settled. A change of the weights after prepare glides for 50 ms, 2400 samples at 48 kHz,
 * and several tests trace or skip that stretch, while a new cutoff acts at once. Noise comes from
 * fixed seeds, which lets two filters take the same input and be compared sample by sample.
 */
#include "velk/dsp/MultiModeFilter.h"

#include "support/MultiSine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

using juce::velk::MultiModeFilter;

namespace
{
    constexpr double pi = 3.141592653589793;

    /** The analogue prototype (low + band s + high s^2) / (s^2 + k s + 1) of a mode,
        with its prewarped frequency g, written out from the response table. */
    struct Prototype
    {
        double g, k, low, band, high;

        /** The bilinear transform's response at f: s = j tan (pi f / fs) / g. */
        std::complex<double> at (double f, double fs) const
        {
            const std::complex<double> s (0.0, std::tan (pi * f / fs) / g);
            return (low + band * s + high * s * s) / (s * s + k * s + 1.0);
        }
    };

    // The gain is a linear amplitude and a is its square root. For the bell, s = j leaves band / k
    // = a^2: gain 4 and Q 2 give k = 0.25, band = 1 and so a level of 4.
    Prototype prototypeFor (int mode, double fc, double q, double gain, double fs)
    {
        const auto t = std::tan (pi * fc / fs);
        const auto a = std::sqrt (gain);
        const auto k = 1.0 / q;

        switch (mode)
        {
            case 0: return { t, k, 1, 0, 0 };
            case 1: return { t, k, 0, 1 / q, 0 };
            case 2: return { t, k, 0, 0, 1 };
            case 3: return { t, 1 / (a * q), 1, a * a / (a * q), 1 };
            // Dividing by sqrt (a) here, and multiplying in the high shelf, puts the cutoff at the
            // middle of the step in decibels: with gain 4 the level there is a = 2, 6 of the 12
            // dB.
            case 4: return { t / std::sqrt (a), k, a * a, k * a, 1 };
            case 5: return { t * std::sqrt (a), k, 1, k * a, a * a };
            case 6: return { t, k, 1, 0, 1 };
            case 7: return { t, k, 1, -k, 1 };
            // The ends are 1 / gain and gain; the factor a in the frequency keeps the level at the
            // cutoff at 1.
            case 8: return { t * a, k, 1 / (a * a), k, a * a };
            default: return { t, k, 0, 0, 0 };
        }
    }

    double decibels (std::complex<double> h) { return 20.0 * std::log10 (std::abs (h)); }

    MultiModeFilter makeFilter (int mode, float cutoff, float q, float gain, double fs, int channels = 1)
    {
        MultiModeFilter filter;
        filter.setMode (mode);
        filter.setCutoff (cutoff);
        filter.setQ (q);
        filter.setGain (gain);
        filter.prepare (fs, 512, channels); // the weights start at their targets
        return filter;
    }

    std::vector<float> seededNoise (int length, unsigned seed, float amplitude = 1.0f)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
        std::vector<float> noise ((size_t) length);
        for (auto& x : noise)
            x = distribution (random);
        return noise;
    }

    const MultiSine& multiSine48k()
    {
        static const MultiSine signal (48000.0, 20.0, 0.45 * 48000.0);
        return signal;
    }

    /** Compares a filter's measured response with its prototype wherever the prototype is
        above -60 dB and, for a notch, more than a sixth of an octave away from its centre. */
    void expectMatchesPrototype (MultiModeFilter& filter, const Prototype& prototype, const MultiSine& signal,
                                 double notchHz = 0.0)
    {
        const auto measured = signal.measure ([&filter] (float x) { return filter.processSample (0, x); });
        const auto fs = signal.getSampleRate();

        for (size_t i = 0; i < measured.size(); ++i)
        {
            const auto f = signal.getFrequencies()[i];
            const auto expected = prototype.at (f, fs);

            // Near a zero of the response a tiny absolute error becomes a large one in decibels
            // and phase. For a notch at 1000 Hz the skipped band runs from about 891 to 1122 Hz.
            if (decibels (expected) < -60.0 || (notchHz > 0.0 && std::abs (std::log2 (f / notchHz)) < 1.0 / 6.0))
                continue;

            ASSERT_NEAR (decibels (measured[i]), decibels (expected), 0.05) << f << " Hz";
            // The argument of the quotient does not jump at half a turn: phases of 179 and -179
            // degrees differ by 2 here, not by 358.
            ASSERT_NEAR (std::arg (measured[i] / expected), 0.0, 0.01) << f << " Hz, phase";
        }
    }

    class MultiModeFilterResponse : public testing::TestWithParam<int>
    {
    };
} // namespace

TEST_P (MultiModeFilterResponse, MatchesTheBilinearTransformOfItsPrototype)
{
    const auto mode = GetParam();
    // These modes have a gain in their prototype; 0.25 and 4 cut and boost by 12 dB. The other
    // prototypes do not use it, so one gain is enough for them.
    const bool usesGain = mode == 3 || mode == 4 || mode == 5 || mode == 8;
    constexpr double fs = 48000.0;

    for (const float cutoff : { 100.0f, 1000.0f, 8000.0f })
        for (const float q : { 0.3f, 0.70710677f, 3.0f })
            for (const float gain : usesGain ? std::vector<float> { 0.25f, 4.0f } : std::vector<float> { 1.0f })
            {
                SCOPED_TRACE (testing::Message() << "cutoff " << cutoff << " Hz, Q " << q << ", gain " << gain);
                auto filter = makeFilter (mode, cutoff, q, gain, fs);
                expectMatchesPrototype (filter, prototypeFor (mode, cutoff, q, gain, fs), multiSine48k(),
                                        mode == 6 ? cutoff : 0.0);
            }
}

// Range excludes its end, so the modes are 0 to 8.
INSTANTIATE_TEST_SUITE_P (AllModes, MultiModeFilterResponse, testing::Range (0, 9));

TEST (MultiModeFilter, GainsReachTheirLevelsAtTheCentreAndTheBandEnds)
{
    // Read off the prototypes, which the response test ties to the filter.
    constexpr double fs = 48000.0;
    const auto twelveDb = 20.0 * std::log10 (4.0);

    EXPECT_NEAR (decibels (prototypeFor (3, 1000, 2, 4, fs).at (1000, fs)), twelveDb, 1e-9);
    EXPECT_NEAR (decibels (prototypeFor (3, 1000, 2, 0.25, fs).at (1000, fs)), -twelveDb, 1e-9);
    EXPECT_NEAR (decibels (prototypeFor (4, 1000, 0.7071, 4, fs).at (5, fs)), twelveDb, 0.01);
    EXPECT_NEAR (decibels (prototypeFor (4, 1000, 0.7071, 4, fs).at (23000, fs)), 0.0, 0.01);
    EXPECT_NEAR (decibels (prototypeFor (5, 1000, 0.7071, 4, fs).at (23000, fs)), twelveDb, 0.01);
    EXPECT_NEAR (decibels (prototypeFor (5, 1000, 0.7071, 4, fs).at (5, fs)), 0.0, 0.01);
    EXPECT_NEAR (decibels (prototypeFor (8, 700, 0.3, 4, fs).at (2, fs)), -twelveDb, 0.01);
    EXPECT_NEAR (decibels (prototypeFor (8, 700, 0.3, 4, fs).at (23900, fs)), twelveDb, 0.05);

    // A bell of gain 1 is the identity, sample for sample.
    auto bell = makeFilter (3, 1000.0f, 2.0f, 1.0f, fs);
    for (auto x : seededNoise (4800, 3))
        ASSERT_NEAR (bell.processSample (0, x), x, 2e-6f);
}

TEST (MultiModeFilter, WeightsGlideOverFiftyMillisecondsFrequencyChangesAtOnce)
{
    for (const double fs : { 44100.0, 48000.0 })
    {
        const auto rampLength = (int) std::floor (fs * 0.05);
        auto filter = makeFilter (0, 1000.0f, 0.70710677f, 1.0f, fs);

        // Settled on DC the low-pass output is 1 and the high-pass output 0, so the
        // switch to high-pass shows the weights gliding from low to high.
        for (int i = 0; i < (int) fs; ++i)
            filter.processSample (0, 1.0f);

        filter.setMode (2);
        // Counts from 1 because the first sample after the switch already takes a step down: at 48
        // kHz n = 1200 expects 0.5 and n = 2400 expects 0.
        for (int n = 1; n <= rampLength; ++n)
            ASSERT_NEAR (filter.processSample (0, 1.0f), 1.0 - (double) n / rampLength, 2e-4) << n;
        EXPECT_NEAR (filter.processSample (0, 1.0f), 0.0f, 1e-6f);
    }

    // The first output of an impulse is g^2 h: it shows the new cutoff at once.
    auto filter = makeFilter (0, 1000.0f, 0.5f, 1.0f, 48000.0);
    filter.setCutoff (4000.0f);
    // Q = 0.5 makes k = 2 and h = 1 / (1 + 2 g + g^2). At 4 kHz g is about 0.268 and the output
    // about 0.0447; the old 1 kHz would give about 0.0038. The filter has processed nothing yet,
    // so no earlier state adds to it.
    const auto g = std::tan (pi * 4000.0 / 48000.0);
    EXPECT_NEAR (filter.processSample (0, 1.0f), g * g / (g * 2.0 + 1.0 + g * g), 1e-7);
}

TEST (MultiModeFilter, AnUnknownModeFallsSilentOnceTheWeightsHaveRampedDown)
{
    auto filter = makeFilter (5, 3000.0f, 1.0f, 2.0f, 48000.0);
    filter.setMode (9);

    const auto noise = seededNoise (4800, 5);
    for (int i = 0; i < 4800; ++i)
    {
        const auto y = filter.processSample (0, noise[(size_t) i]);
        // The 2400th sample, at i = 2399, takes the last step. From then on the weights must be
        // exactly zero, since the states still carry the noise.
        if (i >= 2400)
        {
            ASSERT_EQ (y, 0.0f) << i;
        }
    }
}

TEST (MultiModeFilter, BlockProcessingEqualsSampleProcessingWhileGlidingAndAtRest)
{
    constexpr int length = 6000;
    const auto left = seededNoise (length, 11);
    const auto right = seededNoise (length, 12);

    auto byBlock = makeFilter (3, 2000.0f, 1.5f, 3.0f, 48000.0, 2);
    auto bySample = makeFilter (3, 2000.0f, 1.5f, 3.0f, 48000.0, 2);

    juce::AudioBuffer<float> buffer (2, length);
    std::copy (left.begin(), left.end(), buffer.getWritePointer (0));
    std::copy (right.begin(), right.end(), buffer.getWritePointer (1));

    // Uneven blocks; a gain change after the first one starts a glide of the band weight.
    const int blockSizes[] = { 100, 1, 999, 2048, 17, 2835 };
    int start = 0;
    for (const auto size : blockSizes)
    {
        // process works in place, so the sample path below reads its input from left and right
        // instead of the buffer.
        byBlock.process (juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, (size_t) size));

        for (int i = start; i < start + size; ++i)
        {
            ASSERT_EQ (buffer.getSample (0, i), bySample.processSample (0, left[(size_t) i])) << i;
            ASSERT_EQ (buffer.getSample (1, i), bySample.processSample (1, right[(size_t) i])) << i;
        }

        if (start == 0)
        {
            byBlock.setGain (0.5f);
            bySample.setGain (0.5f);
        }

        start += size;
    }
}

TEST (MultiModeFilter, BiquadModeEqualsADirectFormBiquad)
{
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
    };

    // A peaking, a low-pass and a high-pass design, and one with complex poles at
    // radius 0.9 and arbitrary zeros.
    const auto peak = [] (double f, double q, double gainDb, double fs)
    {
        // Dividing by 40 instead of 20 makes a the root of the amplitude gain: 9 dB gives a of
        // about 1.679 and a centre level of a^2, about 2.818.
        const auto a = std::pow (10.0, gainDb / 40.0), w = 2 * pi * f / fs, alpha = std::sin (w) / (2 * q);
        const auto a0 = 1 + alpha / a;
        return Biquad { (1 + alpha * a) / a0, -2 * std::cos (w) / a0, (1 - alpha * a) / a0, -2 * std::cos (w) / a0,
                        (1 - alpha / a) / a0 };
    };
    const auto lowPass = [] (double f, double q, double fs)
    {
        // At DC the level is (b0 + b1 + b2) / (1 + a1 + a2), and both sums are (2 - 2 c) / a0, so
        // it is 1.
        const auto w = 2 * pi * f / fs, alpha = std::sin (w) / (2 * q), c = std::cos (w), a0 = 1 + alpha;
        return Biquad { (1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0 };
    };
    const auto highPass = [] (double f, double q, double fs)
    {
        const auto w = 2 * pi * f / fs, alpha = std::sin (w) / (2 * q), c = std::cos (w), a0 = 1 + alpha;
        return Biquad { (1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0 };
    };

    const Biquad designs[] = { peak (1000, 2, 9, 48000), lowPass (5000, 0.7071, 48000), highPass (200, 1.2, 48000),
                               { 0.3, -0.2, 0.45, -2 * 0.9 * std::cos (0.7), 0.81 } };

    for (const bool beforePrepare : { false, true })
    {
        for (const auto& d : designs)
        {
            SCOPED_TRACE (testing::Message() << (beforePrepare ? "set before prepare" : "set after prepare")
                                             << ", b0 " << d.b0 << ", a1 " << d.a1);

            MultiModeFilter filter;
            const auto applyCoefficients = [&]
            {
                filter.setBiquadCoefficients ((float) d.b0, (float) d.b1, (float) d.b2, (float) d.a1, (float) d.a2);
                filter.setBiquadMode (true);
            };

            if (beforePrepare)
                applyCoefficients();
            filter.prepare (48000.0, 512, 1);
            if (! beforePrepare)
                applyCoefficients();

            // The reference runs on the same (single-precision) coefficients.
            const double b0 = (float) d.b0, b1 = (float) d.b1, b2 = (float) d.b2, a1 = (float) d.a1, a2 = (float) d.a2;
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            // Set after prepare, the weights still glide during the first 2400 samples, which are
            // left out of the comparison. The reference runs from the first sample anyway, because
            // its history has to match once comparing starts.
            const auto firstCompared = beforePrepare ? 0 : 2400;
            const auto noise = seededNoise (9600, 21, 0.5f);

            for (int i = 0; i < (int) noise.size(); ++i)
            {
                const double x = noise[(size_t) i];
                const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;

                const auto out = filter.processSample (0, (float) x);
                if (i >= firstCompared)
                {
                    ASSERT_NEAR (out, y, 1e-5) << i;
                }
            }
        }
    }
}

TEST (MultiModeFilter, SaturationKeepsBothStatesWithinOne)
{
    for (const bool saturate : { true, false })
    {
        // Three filters on the same input differ only in their weights, so their
        // low, band and high outputs recover the states: s1 = bp - g hp, s2 = lp - g bp.
        MultiModeFilter low, band, high;
        const int modes[] = { 0, 1, 2 };
        MultiModeFilter* filters[] = { &low, &band, &high };
        for (int i = 0; i < 3; ++i)
        {
            filters[i]->setMode (modes[i]);
            filters[i]->setCutoff (500.0f);
            filters[i]->setQ (1.0f); // band weight 1
            filters[i]->setSaturate (saturate);
            // prepare comes last so that each filter puts out its one response from the first
            // sample; a glide between two mixes would spoil the recovered states.
            filters[i]->prepare (48000.0, 512, 1);
        }

        const auto g = std::tan (pi * 500.0 / 48000.0);
        double largest = 0.0;

        for (int i = 0; i < 48000; ++i)
        {
            const auto x = (float) (20.0 * std::sin (2 * pi * 300.0 * i / 48000.0));
            const double lp = low.processSample (0, x), bp = band.processSample (0, x), hp = high.processSample (0, x);
            // Each integrator puts out g times its input plus its state, so subtracting the first
            // part leaves the state. That needs the g of the 500 Hz cutoff set above.
            largest = std::max ({ largest, std::abs (bp - g * hp), std::abs (lp - g * bp) });
        }

        if (saturate)
            EXPECT_LE (largest, 1.0 + 1e-5);
        else
            EXPECT_GT (largest, 10.0) << "the input must be loud enough to show the clipping";
    }
}

TEST (MultiModeFilter, CutoffsAtOrAboveHalfTheSampleRateStayStable)
{
    for (const double fs : { 22050.0, 32000.0, 44100.0 })
    {
        for (int mode = 0; mode <= 8; ++mode)
        {
            // At 32 kHz the first of these is exactly half the sample rate, where tan (pi fc / fs)
            // has its pole; at 22.05 kHz it lies above, and the tangent would turn negative, about
            // -1.17.
            for (const float cutoff : { 16000.0f, 20000.0f, 22000.0f, 1.0e6f })
            {
                SCOPED_TRACE (testing::Message() << fs << " Hz, mode " << mode << ", cutoff " << cutoff);
                auto filter = makeFilter (mode, cutoff, 0.70710677f, 4.0f, fs);

                float peak = 0.0f;
                for (auto x : seededNoise ((int) fs, 31))
                {
                    const auto y = filter.processSample (0, x);
                    ASSERT_TRUE (std::isfinite (y));
                    peak = std::max (peak, std::abs (y));
                }
                EXPECT_LT (peak, 20.0f);
            }
        }
    }

    // The cutoff is used as 0.49 x fs: at 22.05 kHz a 22 kHz low-pass is the 10.8 kHz one.
    constexpr double fs = 22050.0;
    // The shared signal is for 48 kHz. This one ends at 9922.5 Hz, below the limited cutoff of
    // 10804.5 Hz.
    const MultiSine signal (fs, 20.0, 0.45 * fs, 30, 8000, 8192);
    auto filter = makeFilter (0, 22000.0f, 0.70710677f, 1.0f, fs);
    expectMatchesPrototype (filter, prototypeFor (0, 0.49 * fs, 0.70710677, 1.0, fs), signal);
}

TEST (MultiModeFilter, GainsOfZeroOrBelowActAsMinus100DecibelsAndNaNSettingsAreIgnored)
{
    const auto noise = seededNoise (24000, 41);
    const auto run = [&noise] (MultiModeFilter& filter)
    {
        std::vector<float> out;
        for (auto x : noise)
            out.push_back (filter.processSample (0, x));
        return out;
    };

    for (const int mode : { 3, 4, 5, 8 })
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        // 1e-5 is -100 dB, from 20 log10 (1e-5). Comparing for exact equality shows that the other
        // gains are replaced by this one rather than merely being very small.
        auto floor = makeFilter (mode, 1000.0f, 1.0f, 1.0e-5f, 48000.0);
        const auto expected = run (floor);

        // Minus infinity counts as a gain below zero, unlike NaN, which leaves the last gain in
        // place.
        for (const float bad : { 0.0f, -1.0f, -std::numeric_limits<float>::infinity() })
        {
            auto filter = makeFilter (mode, 1000.0f, 1.0f, bad, 48000.0);
            const auto out = run (filter);
            for (size_t i = 0; i < out.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (out[i]));
                ASSERT_EQ (out[i], expected[i]) << i;
            }
        }
    }

    // NaN gain, cutoff and Q, and Q of 0 or below, leave the previous settings in force.
    auto reference = makeFilter (3, 2000.0f, 2.0f, 4.0f, 48000.0);
    auto filter = makeFilter (3, 2000.0f, 2.0f, 4.0f, 48000.0);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    filter.setGain (nan);
    filter.setCutoff (nan);
    filter.setQ (nan);
    filter.setQ (0.0f);
    filter.setQ (-3.0f);
    // Compared from the first sample, so even the start of a glide would show. A NaN in the output
    // would fail as well, since NaN equals nothing.
    EXPECT_EQ (run (filter), run (reference));
}

TEST (MultiModeFilter, UnrepresentableOrNonFiniteBiquadsNeverProduceNaN)
{
    // a1 = 0, a2 = -1 puts poles at z = 1 and z = -1 (1 + a1 + a2 = 1 - a1 + a2 = 0).
    MultiModeFilter filter;
    filter.prepare (48000.0, 512, 1);
    filter.setBiquadCoefficients (1.0f, 0.0f, 0.0f, 0.0f, -1.0f);
    filter.setBiquadMode (true);

    const auto noise = seededNoise (4800, 51);
    for (int i = 0; i < 4800; ++i)
    {
        const auto y = filter.processSample (0, noise[(size_t) i]);
        ASSERT_TRUE (std::isfinite (y)) << i;
        // The coefficients came after prepare, so the weights first glide for 2400 samples; past
        // them these coefficients must give exact silence.
        if (i >= 2400)
        {
            ASSERT_EQ (y, 0.0f) << i;
        }
    }

    // A non-finite coefficient leaves the previous ones: here a plain gain of 0.5.
    filter.setBiquadCoefficients (0.5f, 0.0f, 0.0f, 0.0f, 0.0f);
    // If this call took effect, the output could not settle at half the input. The filter also has
    // to recover from the silence before, so its states must have stayed finite.
    filter.setBiquadCoefficients (std::numeric_limits<float>::infinity(), 0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4800; ++i)
    {
        const auto y = filter.processSample (0, noise[(size_t) i]);
        if (i >= 2400)
        {
            ASSERT_NEAR (y, 0.5f * noise[(size_t) i], 1e-6f) << i;
        }
    }
}
