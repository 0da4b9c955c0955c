#include "velk/dsp/LFO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using juce::velk::LFO;

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double fs = 48000.0;
    // A period of 99.94 samples: no sample lands on a corner of a waveform, so the
    // accumulated phase and the exact phase always fall on the same side of it.
    constexpr float rate = 480.3f;

    /** The waveform value at position u (0..1) of a period, with the first half of
        the waveform taking the fraction s of the period. */
    double expectedValue (int waveform, double u, double s)
    {
        const auto q = u < s ? pi * u / s : pi + pi * (u - s) / (1.0 - s);

        switch (waveform)
        {
            case 0: return -std::cos (q);
            case 1: return q < pi ? 2.0 * q / pi - 1.0 : 3.0 - 2.0 * q / pi;
            case 2: return q / pi - 1.0;
            case 3: return q < pi ? 1.0 : -1.0;
            default: return 0.0;
        }
    }
} // namespace

TEST (LFO, EveryWaveformAndShapeFollowsItsAnalyticCurve)
{
    for (const int waveform : { 0, 1, 2, 3, 7 })
    {
        for (const float shape : { 0.5f, 0.25f, 0.8f })
        {
            SCOPED_TRACE (testing::Message() << "waveform " << waveform << ", shape " << shape);

            LFO lfo;
            lfo.setRate (rate);
            lfo.setShape (shape);
            lfo.setWaveform (waveform);
            lfo.prepare (fs, 1);

            for (int n = 0; n < 300; ++n)
            {
                const auto u = std::fmod ((double) rate * n / fs, 1.0);
                ASSERT_NEAR (lfo.getNextValue (0), expectedValue (waveform, u, shape), 2e-6) << "sample " << n;
            }
        }
    }
}

TEST (LFO, WarpedTrianglePeaksAtAQuarterOfThePeriodAndRampStaysBelowOne)
{
    LFO lfo;
    lfo.setRate (480.0f); // 100 samples per period
    lfo.setShape (0.25f);
    lfo.setWaveform (1);
    lfo.prepare (fs, 1);

    std::vector<float> period;
    for (int n = 0; n < 100; ++n)
        period.push_back (lfo.getNextValue (0));

    const auto peak = std::max_element (period.begin(), period.end());
    EXPECT_EQ (peak - period.begin(), 25);
    EXPECT_NEAR (*peak, 1.0f, 1e-6f);
    EXPECT_NEAR (period.front(), -1.0f, 1e-6f);

    lfo.setShape (0.5f);
    lfo.setWaveform (2);
    lfo.prepare (fs, 1);
    float lowest = 2.0f, highest = -2.0f;
    for (int n = 0; n < 100; ++n)
    {
        const auto v = lfo.getNextValue (0);
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }
    EXPECT_FLOAT_EQ (lowest, -1.0f);
    EXPECT_LT (highest, 1.0f);
    EXPECT_NEAR (highest, 1.0f - 2.0f / 100.0f, 1e-6f);
}

TEST (LFO, VoicesKeepTheirOwnPhaseAndGlideTheirOwnAmplitude)
{
    LFO lfo;
    lfo.initialAmplitude = 0.5f;
    lfo.setRate (rate);
    lfo.setWaveform (3);
    lfo.prepare (fs, 2);
    lfo.setPhase (1, pi + 0.1);
    EXPECT_DOUBLE_EQ (lfo.getPhase (1), pi + 0.1);

    lfo.setAmplitude (0, 1.5f); // 0.5 -> 1.5 over 2400 samples
    for (int n = 1; n <= 3000; ++n)
    {
        const auto u = std::fmod ((double) rate * (n - 1) / fs, 1.0);
        const auto expectedSquare = u < 0.5 ? 1.0 : -1.0;
        const auto amplitude = n <= 2400 ? 0.5 + n / 2400.0 : 1.5;
        ASSERT_NEAR (lfo.getNextValue (0), expectedSquare * amplitude, 1e-4) << n;

        const auto otherPhase = std::fmod (u + (pi + 0.1) / (2.0 * pi), 1.0);
        ASSERT_FLOAT_EQ (lfo.getNextValue (1), otherPhase < 0.5 ? 0.5f : -0.5f) << n;
    }

    // Phases outside one period are wrapped into it; NaN changes nothing.
    lfo.setPhase (0, -pi / 2);
    EXPECT_NEAR (lfo.getPhase (0), 1.5 * pi, 1e-12);
    lfo.setPhase (0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR (lfo.getPhase (0), 1.5 * pi, 1e-12);
}

TEST (LFO, RateSetsThePhaseIncrementAndPrepareRestartsThePhases)
{
    LFO lfo;
    lfo.setRate (2.0f);
    lfo.prepare (44100.0, 2);
    EXPECT_DOUBLE_EQ (lfo.phaseIncrement, 2.0 * 2.0 * pi / 44100.0);

    lfo.setRate (-3.0f);
    EXPECT_EQ (lfo.phaseIncrement, 0.0);
    lfo.setRate (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (lfo.rate, 0.0f);

    // An increment of several periods per sample still wraps in one step.
    lfo.phaseIncrement = 1.0e7;
    lfo.getNextValue (0);
    EXPECT_GE (lfo.getPhase (0), 0.0);
    EXPECT_LT (lfo.getPhase (0), 2.0 * pi);

    lfo.prepare (48000.0, 2);
    EXPECT_EQ (lfo.getPhase (0), 0.0);
    EXPECT_EQ (lfo.getPhase (1), 0.0);
    EXPECT_EQ (lfo.phaseIncrement, 0.0);
}
