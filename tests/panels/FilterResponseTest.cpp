/*
 * Pins down a filter response record that turns five biquad coefficients, a gain and a sample rate
 * into magnitude and phase at a frequency. Expected values come from arithmetic at DC and at half
 * the rate, from JUCE's own evaluation of the same filter, and from the rule that unity resets the
 * polynomials but leaves rate and gain alone. Degenerate records, with too large a term count or a
 * pole on the unit circle, are queried as well.
 */
#include "panels/FilterResponse.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

TEST (FilterResponseTest, NewRecordIsUnityAtEveryFrequency)
{
    const FilterResponse response;

    EXPECT_EQ (response.sampleRate, 44100.0);
    // 30000 Hz lies above half of 44100, so unity has to hold outside the band too.
    for (auto f : { 0.0, 20.0, 1000.0, 22050.0, 30000.0 })
    {
        const auto [magnitude, phase] = response.getResponse (f);
        EXPECT_DOUBLE_EQ (magnitude, 1.0) << f;
        EXPECT_DOUBLE_EQ (phase, 0.0) << f;
    }
}

TEST (FilterResponseTest, BiquadAtDcAndNyquistFollowsTheCoefficientSums)
{
    FilterResponse response;
    // At z = 1 this gives 0.875 / 0.75 = 1.1666667, and at z = -1 it gives 0.375 / 1.75 =
    // 0.2142857.
    response.setCoefficients (0.5f, 0.25f, 0.125f, -0.5f, 0.25f);

    // z = 1: (c0 + c1 + c2) / (1 + c3 + c4); z = -1: (c0 - c1 + c2) / (1 - c3 + c4).
    EXPECT_NEAR (response.getResponse (0.0).first, 1.1666667, 1.0e-7);
    EXPECT_NEAR (response.getResponse (22050.0).first, 0.2142857, 1.0e-7);
    EXPECT_NEAR (response.getResponse (0.0).second, 0.0, 1.0e-12);

    response.setCoefficients (1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    for (auto f : { 0.0, 100.0, 5000.0, 22050.0 })
        EXPECT_NEAR (response.getResponse (f).first, 1.0, 1.0e-12) << f;
}

TEST (FilterResponseTest, MatchesTheDspModulesBiquadResponse)
{
    // A reference computed another way: JUCE's own evaluation of the same biquad.
    const double rate = 48000.0;
    const auto peak = juce::IIRCoefficients::makePeakFilter (rate, 1200.0, 2.0, 3.0f);
    const auto* c = peak.coefficients;

    FilterResponse response;
    response.sampleRate = rate;
    response.setCoefficients (c[0], c[1], c[2], c[3], c[4]);

    // The dsp class takes a0 as an explicit fourth argument, while the five values in c are
    // already divided by it, hence the 1.0.
    juce::dsp::IIR::Coefficients<double> reference (c[0], c[1], c[2], 1.0, c[3], c[4]);

    for (double f = 10.0; f < 24000.0; f *= 1.37)
    {
        EXPECT_NEAR (response.getResponse (f).first, reference.getMagnitudeForFrequency (f, rate), 1.0e-9) << f;
        EXPECT_NEAR (response.getResponse (f).second, reference.getPhaseForFrequency (f, rate), 1.0e-9) << f;
    }
}

TEST (FilterResponseTest, UnityAfterCoefficientsKeepsRateAndGain)
{
    FilterResponse response;
    response.sampleRate = 96000.0;
    response.gain = 2.0;
    response.setCoefficients (0.5f, 0.25f, 0.125f, -0.5f, 0.25f);
    response.setCoefficients (0.25f, 0.0f, 0.0f, 0.0f, 0.0f); // replaces all five

    // 0.25 times the gain of 2 is 0.5; a term left over from the earlier five would shift it.
    EXPECT_NEAR (response.getResponse (1000.0).first, 0.5, 1.0e-12);

    response.setUnity();
    EXPECT_EQ (response.numeratorCount, 1);
    EXPECT_EQ (response.numerator.size(), 1);
    EXPECT_EQ (response.denominator.size(), 1);
    EXPECT_EQ (response.sampleRate, 96000.0);
    // Unity is a ratio of 1 between the polynomials, and the gain of 2 still multiplies it.
    EXPECT_DOUBLE_EQ (response.getResponse (1000.0).first, 2.0);
}

TEST (FilterResponseTest, MissingCoefficientsCountAsZeroAndAPoleGivesNaN)
{
    FilterResponse response;
    response.numeratorCount = 4; // one term beyond the array
    EXPECT_DOUBLE_EQ (response.getResponse (500.0).first, 1.0);

    // The denominator 1 - 2 + 1 is 0 at DC, and dividing by it may yield infinity or NaN, so both
    // are accepted.
    response.setCoefficients (1.0f, 0.0f, 0.0f, -2.0f, 1.0f); // double pole at z = 1
    EXPECT_TRUE (std::isnan (response.getResponse (0.0).first) || std::isinf (response.getResponse (0.0).first));
}
