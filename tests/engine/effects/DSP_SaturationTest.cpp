#include "engine/effects/DSP_Saturation.h"
#include "support/ProcessorHarness.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double pi = juce::MathConstants<double>::pi;

    enum Curve
    {
        symmetric = 0, asymmetric = 1, hardClipper = 2, rectify = 3, halfRectify = 4
    };

    juce::AudioBuffer<float> run (DSP_Saturation& saturation, const juce::AudioBuffer<float>& input)
    {
        return SignalMeasure::processInBlocks (input, { blockSize }, [&] (juce::AudioBuffer<float>& block, int n)
                                               { saturation.process (block, n); });
    }

    /** DRIVE 0 dB, CHARACTER 0 %, DYNAMIC 0 %, HIGHCUT 22 kHz, MIX 100 %, OUT 0 dB,
        set before prepare so that nothing glides. */
    void configureNeutral (DSP_Saturation& saturation, int curve, float driveDb = 0.0f)
    {
        saturation.setDrive (driveDb);
        saturation.setHighCut (22000.0f);
        saturation.setCharacter (0.0f);
        saturation.setDynamic (0.0f);
        saturation.setCurve (curve);
        saturation.setMix (1.0f);
        saturation.setOutputGain (1.0f);
    }

    /** The second-order low-pass (high-pass) made by the bilinear transform of
        1 / (s^2 + sqrt 2 s + 1) prewarped to the corner: |H| at f. */
    double butterworthMagnitude (double frequency, double corner, bool highPass)
    {
        const auto ratio = std::tan (pi * frequency / rate) / std::tan (pi * corner / rate);
        const auto x = highPass ? 1.0 / ratio : ratio;
        return 1.0 / std::sqrt (1.0 + x * x * x * x);
    }

    /** Sine coefficient k of tanh (a sin t) by numerical integration over one
        period (the trapezoid rule is exact to rounding for periodic integrands). */
    double tanhSineHarmonic (double amplitude, int k)
    {
        constexpr int steps = 4096;
        double sum = 0.0;

        for (int i = 0; i < steps; ++i)
        {
            const auto t = 2.0 * pi * i / steps;
            sum += std::tanh (amplitude * std::sin (t)) * std::sin (k * t);
        }

        return 2.0 * sum / steps;
    }
} // namespace

//==============================================================================
TEST (DSP_Saturation, SymmetricCurveGivesTheFourierSeriesOfTanh)
{
    DSP_Saturation saturation;
    configureNeutral (saturation, symmetric);
    saturation.prepare (rate);

    // 750 Hz: 64 samples a period, harmonics well under the high-cut.
    constexpr double f = 750.0;
    const auto output = run (saturation, ProcessorHarness::sine (96000, f, rate, 0.5f));

    for (int k = 1; k <= 7; ++k)
    {
        const auto filters = butterworthMagnitude (k * f, 22000.0, false) * butterworthMagnitude (k * f, 5.0, true);
        const auto expected = std::abs (tanhSineHarmonic (0.5, k)) * filters;
        const auto measured = std::abs (SignalMeasure::tone (output, 0, 48000, 48000, k * f, rate));

        // Odd harmonics: 0.4700, 0.0096, 0.00023, ...; even ones are absent.
        EXPECT_NEAR (measured, expected, 2e-6 + 1e-4 * expected) << "harmonic " << k;
    }

    EXPECT_GT (std::abs (SignalMeasure::tone (output, 0, 48000, 48000, 3 * f, rate)), 0.009);
}

TEST (DSP_Saturation, HardClipperFlattensAtThreeQuarters)
{
    // Full scale or four times louder, the clip level is 0.75. Behind the clip
    // a 22 kHz low-pass rings at the corners and a 5 Hz high-pass tilts the
    // flat tops by a few thousandths, both evenly about the level: the mean
    // of each flat top and the peak are measured.
    for (const float amplitude : { 1.0f, 4.0f })
    {
        DSP_Saturation saturation;
        configureNeutral (saturation, hardClipper);
        saturation.prepare (rate);

        const auto input = ProcessorHarness::sine (48000, 1000.0, rate, amplitude);
        const auto output = run (saturation, input);

        for (int ch = 0; ch < 2; ++ch)
        {
            double sum = 0.0;
            int count = 0;

            for (int i = 24000; i < 48000; ++i)
            {
                if (std::abs (input.getSample (ch, i)) > 0.9f * amplitude)
                {
                    sum += std::abs (output.getSample (ch, i));
                    ++count;
                }
            }

            EXPECT_NEAR (sum / count, 0.75, 0.002) << amplitude;
            EXPECT_NEAR (SignalMeasure::peak (output, ch, 24000, 24000), 0.75f, amplitude > 1.0f ? 0.05f : 0.01f)
                << amplitude;
        }
    }
}

TEST (DSP_Saturation, DriveIsCompensatedAtLowLevel)
{
    DSP_Saturation saturation;
    configureNeutral (saturation, symmetric, 48.0f);
    saturation.prepare (rate);

    // -80 dBFS: driven to -32 dBFS, where tanh is straight to 0.003 dB.
    const auto quiet = run (saturation, ProcessorHarness::sine (48000, 1000.0, rate, 1.0e-4f));
    EXPECT_NEAR (SignalMeasure::toDb (std::abs (SignalMeasure::tone (quiet, 0, 24000, 24000, 1000.0, rate)) / 1.0e-4), 0.0,
                 0.01);

    // Loud input saturates: tanh caps the driven signal at 1, the compensation
    // brings that down by 48 dB.
    const auto loud = run (saturation, ProcessorHarness::sine (48000, 1000.0, rate, 0.5f));
    EXPECT_LT (SignalMeasure::peak (loud, 0, 24000, 24000), 1.05f * std::pow (10.0f, -48.0f / 20.0f));
}

TEST (DSP_Saturation, RectifiersLeaveNoDc)
{
    for (const int curve : { rectify, halfRectify, asymmetric })
    {
        DSP_Saturation saturation;
        configureNeutral (saturation, curve);
        saturation.prepare (rate);

        const auto output = run (saturation, ProcessorHarness::sine (96000, 200.0, rate, 0.8f));

        // A full-wave rectified sine holds 2 / pi of its peak as DC: 0.51 here.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (SignalMeasure::mean (output, ch, 48000, 48000), 0.0, 1e-4) << curve;

        EXPECT_GT (SignalMeasure::rmsDb (output, 0, 48000, 48000), -20.0) << curve;
    }
}

//==============================================================================
struct CurveCase
{
    int curve;
};

class SaturationCurve : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P (SaturationCurve, OutputIsTheCurveThroughHighCutAndDcBlocker)
{
    const auto curve = GetParam().curve;

    DSP_Saturation saturation;
    configureNeutral (saturation, curve);
    saturation.prepare (rate);

    const auto input = ProcessorHarness::noise (24000, 0.9f, 2, 17);
    const auto output = run (saturation, input);

    // Reference: the curve, then the same two filters as biquads in double precision.
    juce::dsp::IIR::Filter<double> highCut (juce::dsp::IIR::Coefficients<double>::makeLowPass (rate, 22000.0, 0.70710677));
    juce::dsp::IIR::Filter<double> dcBlocker (juce::dsp::IIR::Coefficients<double>::makeHighPass (rate, 5.0, 0.70710677));

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const auto x = (double) input.getSample (0, i);
        double shaped;

        switch (curve)
        {
            case symmetric:   shaped = std::tanh (x); break;
            case asymmetric:  shaped = std::tanh (x + 0.25) - std::tanh (0.25); break;
            case hardClipper: shaped = juce::jlimit (-0.75, 0.75, x); break;
            case rectify:     shaped = std::abs (x); break;
            case halfRectify: shaped = juce::jmax (0.0, x); break;
            default:          shaped = x; break;
        }

        const auto expected = dcBlocker.processSample (highCut.processSample (shaped));
        ASSERT_NEAR (output.getSample (0, i), expected, 2e-4) << "curve " << curve << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (DSP_Saturation, SaturationCurve,
                          ::testing::Values (CurveCase { symmetric }, CurveCase { asymmetric }, CurveCase { hardClipper },
                                             CurveCase { rectify }, CurveCase { halfRectify }, CurveCase { 7 }));

TEST (DSP_Saturation, MixZeroGivesTheDryInputTimesTheOutputGain)
{
    DSP_Saturation saturation;
    configureNeutral (saturation, hardClipper, 24.0f);
    saturation.setCharacter (1.0f);
    saturation.setDynamic (1.0f);
    saturation.setMix (0.0f);
    saturation.setOutputGain (0.5f);
    saturation.prepare (rate);

    const auto input = ProcessorHarness::noise (4800, 1.0f);
    const auto output = run (saturation, input);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), 0.5f * input.getSample (ch, i));
}

TEST (DSP_Saturation, CharacterAndDynamicStayBoundedAndFinite)
{
    // Full tilt and feedback with every curve. The tilts cancel around a
    // gentle curve; the harmonics a rectifier makes of the lifted lows are
    // lifted once more after it, by at most the tilt's 24 dB.
    for (int curve = 0; curve < 5; ++curve)
    {
        DSP_Saturation saturation;
        configureNeutral (saturation, curve, 12.0f);
        saturation.setCharacter (1.0f);
        saturation.setDynamic (1.0f);
        saturation.prepare (rate);

        const auto output = run (saturation, ProcessorHarness::noise (48000, 1.0f, 2, 23));

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << curve;

            EXPECT_LT (SignalMeasure::peak (output, ch, 0, output.getNumSamples()), 16.0f) << curve;
        }
    }
}

TEST (DSP_Saturation, DefaultHighCutAbove32kHzNyquistStaysFinite)
{
    DSP_Saturation saturation;
    configureNeutral (saturation, symmetric);
    saturation.prepare (32000.0);

    const auto output = run (saturation, ProcessorHarness::sine (32000, 1000.0, 32000.0, 0.5f));

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << ch << " " << i;

        // The high-cut sits at its highest usable frequency: 1 kHz passes.
        EXPECT_NEAR (std::abs (SignalMeasure::tone (output, ch, 16000, 16000, 1000.0, 32000.0)),
                     tanhSineHarmonic (0.5, 1), 0.01);
    }
}

TEST (DSP_Saturation, PassesAudioUntouchedBeforePrepare)
{
    DSP_Saturation saturation;
    configureNeutral (saturation, hardClipper, 24.0f);

    const auto input = ProcessorHarness::noise (blockSize, 1.0f);
    const auto output = run (saturation, input);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));
}
