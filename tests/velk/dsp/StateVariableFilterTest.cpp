/*
 * Tests a filter with selectable modes by comparing it with closed formulas. Its frequency
 * response is measured with a multi-sine and held against the bilinear transform of an analogue
 * prototype, and the first output sample from rest is held against the coefficient formula, which
 * shows exactly which cutoff is in use. Seeded noise covers the pass-through mode, stability at
 * extreme cutoffs and the rejection of invalid settings. Most tests build their filter through one
 * helper that applies the settings and then prepares it.
 */
#include "velk/dsp/StateVariableFilter.h"

#include "support/MultiSine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

using juce::velk::StateVariableFilter;

namespace
{
    constexpr double pi = 3.141592653589793;

    /** The bilinear transform of the mode's analogue prototype over s^2 + s / Q + 1. */
    std::complex<double> prototype (int mode, double f, double fc, double resonance, double fs)
    {
        // Dividing the two tangents puts the cutoff at s = j. There s^2 + 1 vanishes and the
        // denominator is j / Q, so the low pass has a gain of Q: 5, or about 14 dB, for a
        // resonance of 5.
        const std::complex<double> s (0.0, std::tan (pi * f / fs) / std::tan (pi * fc / fs));
        const auto denominator = s * s + s / resonance + 1.0;

        switch (mode)
        {
            case 1: return s / denominator;
            case 2: return s * s / denominator;
            case 4: return (s * s + 1.0) / denominator;
            default: return 1.0 / denominator;
        }
    }

    double decibels (std::complex<double> h) { return 20.0 * std::log10 (std::abs (h)); }

    StateVariableFilter makeFilter (int mode, float cutoff, float resonance, double fs)
    {
        StateVariableFilter filter;
        filter.setMode (mode);
        filter.setCutoff (cutoff);
        filter.setResonance (resonance);
        filter.prepare (fs, 512, 2);
        return filter;
    }

    std::vector<float> seededNoise (int length, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
        std::vector<float> noise ((size_t) length);
        for (auto& x : noise)
            x = distribution (random);
        return noise;
    }
} // namespace

TEST (StateVariableFilter, ModesMatchTheBilinearTransformOfTheirPrototypes)
{
    constexpr double fs = 44100.0;
    const MultiSine signal (fs, 20.0, 0.45 * fs);

    // Mode 17 must act as the low pass, like the default branch of prototype. Mode 3 has a test of
    // its own, since that branch does not describe it.
    for (const int mode : { 0, 1, 2, 4, 17 })
    {
        for (const float cutoff : { 80.0f, 1000.0f, 12000.0f })
        {
            for (const float resonance : { 0.5f, 0.70710677f, 5.0f })
            {
                SCOPED_TRACE (testing::Message() << "mode " << mode << ", cutoff " << cutoff << ", Q " << resonance);
                auto filter = makeFilter (mode, cutoff, resonance, fs);
                const auto measured = signal.measure ([&filter] (float x) { return filter.processSample (1, x); });

                for (size_t i = 0; i < measured.size(); ++i)
                {
                    const auto f = signal.getFrequencies()[i];
                    const auto expected = prototype (mode, f, cutoff, resonance, fs);
                    // Very weak outputs are left out, and so is a sixth of an octave either side
                    // of the notch, where level and phase change steeply. For a 1000 Hz cutoff
                    // that skips about 891 to 1122 Hz.
                    if (decibels (expected) < -60.0 || (mode == 4 && std::abs (std::log2 (f / cutoff)) < 1.0 / 6.0))
                        continue;

                    ASSERT_NEAR (decibels (measured[i]), decibels (expected), 0.05) << f << " Hz";
                    // Taking the angle of the ratio avoids a false difference of a full turn when
                    // the two phases lie on either side of pi.
                    ASSERT_NEAR (std::arg (measured[i] / expected), 0.0, 0.01) << f << " Hz, phase";
                }
            }
        }
    }
}

TEST (StateVariableFilter, ModeThreeReturnsItsInput)
{
    for (const float cutoff : { 30.0f, 1000.0f, 19000.0f })
    {
        for (const float resonance : { 0.3f, 0.70710677f, 8.0f })
        {
            auto filter = makeFilter (3, cutoff, resonance, 48000.0);
            for (auto x : seededNoise (9600, 5))
                ASSERT_NEAR (filter.processSample (0, x), x, 1e-5f) << cutoff << " Hz, Q " << resonance;
        }
    }
}

TEST (StateVariableFilter, CutoffReachesTheCoefficientsAtOnceAndStatesAreKeptPerChannel)
{
    auto filter = makeFilter (0, 1000.0f, 0.5f, 48000.0);
    // Stirs channel 1 only; if the channels shared their state, the first output of channel 0
    // below would be off.
    filter.processSample (1, 1.0f);

    // Channel 0 is still at rest: its impulse response starts with g^2 h, h = 1 / (g (2 + g) + 1).
    filter.setCutoff (4000.0f);
    const auto g = std::tan (pi * 4000.0 / 48000.0);
    // The 2 in h is 1 / Q for Q = 0.5. With g = tan (15 degrees) = 0.268 the result is about
    // 0.0447; the old 1000 Hz cutoff would give about 0.0038, so a delayed or smoothed change
    // would fail.
    EXPECT_NEAR (filter.processSample (0, 1.0f), g * g / (g * (2.0 + g) + 1.0), 1e-7);

    // The 10 Hz coefficient of the delay engine's time smoother: g = tan (31.415928 / fs).
    auto smoother = makeFilter (0, 10.0f, 0.70710677f, 44100.0);
    const auto g10 = std::tan ((double) (10.0f * 3.1415927f) / 44100.0);
    EXPECT_NEAR (smoother.processSample (0, 1.0f), g10 * g10 / (g10 * (std::sqrt (2.0) + g10) + 1.0), 1e-9);
}

TEST (StateVariableFilter, CutoffsAtOrAboveHalfTheSampleRateStayStable)
{
    for (const double fs : { 22050.0, 32000.0, 44100.0 })
    {
        for (int mode = 0; mode <= 4; ++mode)
        {
            // 16000 is exactly half of 32000, where the tangent has its pole. 22000 lies above
            // half of 22050 and just under half of 44100, and 1.0e6 is beyond every rate here.
            for (const float cutoff : { 16000.0f, 22000.0f, 1.0e6f })
            {
                SCOPED_TRACE (testing::Message() << fs << " Hz, mode " << mode << ", cutoff " << cutoff);
                auto filter = makeFilter (mode, cutoff, 0.70710677f, fs);

                float peak = 0.0f;
                for (auto x : seededNoise ((int) fs, 9))
                {
                    const auto y = filter.processSample (0, x);
                    ASSERT_TRUE (std::isfinite (y));
                    peak = std::max (peak, std::abs (y));
                }
                // The input stays within 1, so this leaves room for overshoot but catches an
                // output that grows while still finite.
                EXPECT_LT (peak, 10.0f);
            }
        }
    }

    // The cutoff is used as 0.49 x fs, and the value set is kept for a later, higher rate.
    auto filter = makeFilter (0, 22000.0f, 0.70710677f, 22050.0);
    EXPECT_EQ (filter.getCutoff(), 22000.0f);
    // g is about 31.8 here, so the first output is about 0.957. Unclamped, 22000 Hz at this rate
    // would give a negative tangent.
    const auto clamped = std::tan (0.49 * pi);
    EXPECT_NEAR (filter.processSample (0, 1.0f), clamped * clamped / (clamped * (std::sqrt (2.0) + clamped) + 1.0), 1e-6);

    // 22000 now lies below 0.49 x 96000 = 47040, so it applies in full. The expected value also
    // assumes a start from rest, so prepare has to clear the states.
    filter.prepare (96000.0, 512, 2);
    const auto full = std::tan (pi * 22000.0 / 96000.0);
    EXPECT_NEAR (filter.processSample (0, 1.0f), full * full / (full * (std::sqrt (2.0) + full) + 1.0), 1e-6);
}

TEST (StateVariableFilter, NaNCutoffAndNonPositiveResonanceAreIgnored)
{
    auto reference = makeFilter (1, 700.0f, 2.0f, 48000.0);
    auto filter = makeFilter (1, 700.0f, 2.0f, 48000.0);
    filter.setCutoff (std::numeric_limits<float>::quiet_NaN());
    filter.setResonance (0.0f);
    filter.setResonance (-1.0f);
    filter.setResonance (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (filter.getResonance(), 2.0f);

    // Exact equality with an untouched twin shows that the ignored calls changed nothing in the
    // sound, which the getter alone could not prove.
    for (auto x : seededNoise (4800, 13))
        ASSERT_EQ (filter.processSample (0, x), reference.processSample (0, x));
}
