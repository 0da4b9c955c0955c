/*
 * Measures a five-band equaliser by feeding it known signals and comparing the output with figures
 * worked out independently. Most tests write the settings, call prepare() and then send a whole
 * signal through in blocks; level checks read only the part after the start-up fade. The response
 * tests take the spectrum of an impulse response and hold it against the framework's own filter
 * formulas. The jump test changes settings between two runs of one instance, which works because
 * the filter state carries over from call to call.
 */
#include "engine/effects/DSP_EQ.h"
#include "support/ProcessorHarness.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
    // Used by the measuring helpers as well as by prepare(), so a test that prepares at another
    // rate cannot use measuredMagnitude().
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    // The output ramps up from silence over this many samples after prepare(), so a comparison
    // with the input has to start behind it.
    constexpr int fadeIn = 2400; // floor (0.05 x 48000)

    // Filter modes of the band types, in the order of the effect's TYPE choice.
    enum Mode
    {
        // The numbers matter, not just the names: they go to setBandType() as plain ints, so
        // reordering them would select other filters.
        lowPass = 0, bandPass = 1, highPass = 2, bell = 3, lowShelf = 4, highShelf = 5, notch = 6
    };

    // Decibels to a linear amplitude factor: 12 dB gives 3.981, 0 dB gives 1 and -6 dB gives
    // 0.501.
    float dbToGain (float dB) { return std::pow (10.0f, dB / 20.0f); }

    // Leaves the input as it is and returns the processed signal. The equaliser keeps its state
    // between calls, so two runs in a row act like one continuous stream.
    juce::AudioBuffer<float> run (DSP_EQ& eq, const juce::AudioBuffer<float>& input)
    {
        return SignalMeasure::processInBlocks (input, { blockSize }, [&] (juce::AudioBuffer<float>& block, int n)
                                               { eq.process (block, n); });
    }

    /** The effect's parameter defaults as the update pass writes them. */
    void configureDefaults (DSP_EQ& eq)
    {
        const float frequencies[] = { 42.0f, 167.0f, 639.0f, 2520.0f, 9600.0f };
        const int modes[] = { lowShelf, bell, bell, bell, highShelf };

        for (int b = 0; b < DSP_EQ::numBands; ++b)
        {
            eq.setBandOn (b, true);
            eq.setBandQ (b, 0.707f);
            // Band gains are linear factors, so 1 means 0 dB. A bell or a shelf at that gain is
            // flat, which is why these defaults must give back the input.
            eq.setBandGain (b, 1.0f);
            eq.setBandFrequency (b, frequencies[b]);
            eq.setBandType (b, modes[b]);
        }

        eq.setMix (1.0f);
        eq.setOutputGain (1.0f);
    }

    /** One band in use, the other four off. */
    void configureSingleBand (DSP_EQ& eq, int mode, float frequency, float q, float gainDb, float mix = 1.0f)
    {
        configureDefaults (eq);

        // Starts at 1 because band 0 is the one under test; configureDefaults() has already
        // switched it on.
        for (int b = 1; b < DSP_EQ::numBands; ++b)
            eq.setBandOn (b, false);

        eq.setBandType (0, mode);
        eq.setBandFrequency (0, frequency);
        eq.setBandQ (0, q);
        // Callers give decibels, the setter takes a factor. For the pass and notch types the cases
        // give 0 dB, a factor of 1.
        eq.setBandGain (0, dbToGain (gainDb));
        eq.setMix (mix);
    }

    /** The framework's coefficients of a band type, as the equaliser panel draws them. */
    juce::IIRCoefficients panelCoefficients (int mode, double sampleRate, double frequency, double q, float gainFactor)
    {
        // The gain factor reaches only the bell and the two shelves. An unknown mode falls through
        // to a peak filter of gain 1, which is a flat response.
        switch (mode)
        {
            case bell:      return juce::IIRCoefficients::makePeakFilter (sampleRate, frequency, q, gainFactor);
            case highPass:  return juce::IIRCoefficients::makeHighPass (sampleRate, frequency, q);
            case lowShelf:  return juce::IIRCoefficients::makeLowShelf (sampleRate, frequency, q, gainFactor);
            case lowPass:   return juce::IIRCoefficients::makeLowPass (sampleRate, frequency, q);
            case highShelf: return juce::IIRCoefficients::makeHighShelf (sampleRate, frequency, q, gainFactor);
            case bandPass:  return juce::IIRCoefficients::makeBandPass (sampleRate, frequency, q);
            case notch:     return juce::IIRCoefficients::makeNotchFilter (sampleRate, frequency, q);
            default:        return juce::IIRCoefficients::makePeakFilter (sampleRate, frequency, q, 1.0f);
        }
    }

    /** |H (e^jw)| of normalised biquad coefficients b0 b1 b2 a1 a2, summed in
        powers of 1 / z as the curve editor's response record does. */
    double magnitudeOf (const juce::IIRCoefficients& c, double frequency, double sampleRate)
    {
        // Angle in radians per sample: 1 kHz at 48 kHz gives 2 pi / 48 = 0.1309.
        const auto w = frequency * juce::MathConstants<double>::twoPi / sampleRate;
        const auto z = std::polar (1.0, w);
        // Dividing by z delays by one sample, so each coefficient is divided by z as often as the
        // samples it reaches back. The stored set has no a0; it is normalised to 1 and appears as
        // the leading 1.0 of the denominator.
        const std::complex<double> numerator = (double) c.coefficients[0] + (double) c.coefficients[1] / z
                                               + (double) c.coefficients[2] / (z * z);
        const std::complex<double> denominator = 1.0 + (double) c.coefficients[3] / z + (double) c.coefficients[4] / (z * z);
        return std::abs (numerator / denominator);
    }

    /** The band's frequency response measured on the engine: the DFT of its
        impulse response, one second long. */
    double measuredMagnitude (const juce::AudioBuffer<float>& impulseResponse, double frequency)
    {
        // Reads the left channel only. The DFT of an impulse response is the frequency response
        // itself, so no division by an input level is needed.
        return std::abs (SignalMeasure::dft (impulseResponse.getReadPointer (0), impulseResponse.getNumSamples(),
                                             frequency, rate));
    }
} // namespace

//==============================================================================
TEST (DSP_EQ, DefaultsNullTheInput)
{
    DSP_EQ eq;
    configureDefaults (eq);
    eq.prepare (rate, blockSize);

    // Noise holds energy across the whole spectrum, so a deviation in any band would show in the
    // difference.
    const auto input = ProcessorHarness::noise (48000, 0.9f, 2, 3);
    auto output = run (eq, input);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Adding the input with gain -1 leaves only the error. The limit of -100 dB is a peak of
        // 0.00001, against noise of up to 0.9.
        output.addFrom (ch, 0, input, ch, 0, input.getNumSamples(), -1.0f);
        EXPECT_LT (SignalMeasure::toDb (SignalMeasure::peak (output, ch, fadeIn, input.getNumSamples() - fadeIn)), -100.0)
            << ch;
    }
}

TEST (DSP_EQ, BellOf12DbMeasures12DbAtItsCentre)
{
    DSP_EQ eq;
    configureSingleBand (eq, bell, 1000.0f, 0.707f, 12.0f);
    eq.prepare (rate, blockSize);

    const auto output = run (eq, ProcessorHarness::sine (48000, 1000.0, rate, 0.1f));

    // The window is the second half of the signal, well clear of the 2400-sample fade. Its 24000
    // samples hold exactly 500 cycles of 1 kHz, so the tone reading has no leakage, and dividing
    // by the input amplitude of 0.1 leaves the gain.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (SignalMeasure::toDb (std::abs (SignalMeasure::tone (output, ch, 24000, 24000, 1000.0, rate)) / 0.1),
                     12.0, 0.01);
}

// Runs no engine code: it pins down that the framework's band-pass peaks at 1 whatever its Q. The
// band-pass response cases below rest on that scaling, since they compare absolute levels.
TEST (DSP_EQ, FrameworkBandPassHasTheEnginesUnityPeak)
{
    for (const auto q : { 0.3, 0.707, 5.0 })
    {
        const auto c = juce::IIRCoefficients::makeBandPass (rate, 1000.0, q);
        EXPECT_NEAR (magnitudeOf (c, 1000.0, rate), 1.0, 1e-4) << q;
    }
}

//==============================================================================
struct ResponseCase
{
    // One of the Mode values, kept as an int because that is what setBandType() takes.
    int mode;
    float frequency, q, gainDb;
};

class EqBandResponse : public ::testing::TestWithParam<ResponseCase>
{
};

// Builds the same band twice, once in the engine and once from the framework's formulas, and
// compares the two in decibels over the audible range.
TEST_P (EqBandResponse, MatchesTheDrawnCurveWithinATenthOfADecibel)
{
    const auto& c = GetParam();

    DSP_EQ eq;
    configureSingleBand (eq, c.mode, c.frequency, c.q, c.gainDb);
    eq.prepare (rate, blockSize);

    const auto impulseResponse = run (eq, ProcessorHarness::impulse ((int) rate));
    const auto reference = panelCoefficients (c.mode, rate, (double) c.frequency, (double) c.q, dbToGain (c.gainDb));

    // 30 frequencies spaced evenly in log from 20 Hz to 20 kHz.
    for (int k = 0; k < 30; ++k)
    {
        // Each step multiplies the frequency by 1000^(1/29), about 1.27: k = 0 gives 20 Hz and k =
        // 29 gives 20 kHz.
        const auto f = 20.0 * std::pow (1000.0, k / 29.0);

        // Near the centre both levels plunge so steeply that a tiny error becomes many decibels.
        // 0.05 octaves is about 3.5 %: for the 6 kHz notch this skips k = 24, which lands at about
        // 6079 Hz.
        if (c.mode == notch && std::abs (std::log2 (f / c.frequency)) < 0.05)
            continue; // the notch's centre is -inf dB in both

        const auto expected = SignalMeasure::toDb (magnitudeOf (reference, f, rate));
        EXPECT_NEAR (SignalMeasure::toDb (measuredMagnitude (impulseResponse, f)), expected, 0.1) << f << " Hz";
    }
}

// Each type appears twice, with differing frequency and Q, and the bell and shelves also with both
// boost and cut, so an error that cancels at one setting can show at the other.
INSTANTIATE_TEST_SUITE_P (DSP_EQ, EqBandResponse,
                          ::testing::Values (ResponseCase { bell, 1000.0f, 0.707f, 12.0f },
                                             ResponseCase { bell, 150.0f, 4.0f, -9.0f },
                                             ResponseCase { highPass, 100.0f, 0.707f, 0.0f },
                                             ResponseCase { highPass, 2000.0f, 3.0f, 0.0f },
                                             ResponseCase { lowShelf, 300.0f, 0.707f, 6.0f },
                                             ResponseCase { lowShelf, 80.0f, 1.5f, -12.0f },
                                             ResponseCase { lowPass, 5000.0f, 0.707f, 0.0f },
                                             ResponseCase { lowPass, 500.0f, 6.0f, 0.0f },
                                             ResponseCase { highShelf, 4000.0f, 0.707f, 9.0f },
                                             ResponseCase { highShelf, 12000.0f, 0.5f, -6.0f },
                                             ResponseCase { bandPass, 1000.0f, 0.707f, 0.0f },
                                             ResponseCase { bandPass, 300.0f, 8.0f, 0.0f },
                                             ResponseCase { notch, 1000.0f, 0.707f, 0.0f },
                                             ResponseCase { notch, 6000.0f, 10.0f, 0.0f }));

TEST (DSP_EQ, HighCutAt100HzPassesOneKilohertzAndCutsTenHertz)
{
    // "Low Cut" is the high-pass mode: two poles give -40 dB a decade under the corner.
    DSP_EQ eq;
    configureSingleBand (eq, highPass, 100.0f, 0.707f, 0.0f);
    eq.prepare (rate, blockSize);

    const auto impulseResponse = run (eq, ProcessorHarness::impulse ((int) rate));
    EXPECT_NEAR (SignalMeasure::toDb (measuredMagnitude (impulseResponse, 1000.0)), 0.0, 0.01);
    // 10 Hz is a tenth of the corner, so the gain is about 0.1 squared = 0.01, or -40 dB. At 1
    // kHz, ten times the corner, the loss is below 0.001 dB.
    EXPECT_NEAR (SignalMeasure::toDb (measuredMagnitude (impulseResponse, 10.0)), -40.0, 0.1);
}

//==============================================================================
struct BlendCase
{
    // The expected level follows (1 - mix + mix x band gain) x output gain, where a band switched
    // off counts as gain 1.
    float mix;
    bool bandOn;
    float outputGain;
    double expectedDb; // change of a 1 kHz sine with a +12 dB bell at 1 kHz
};

class EqBlend : public ::testing::TestWithParam<BlendCase>
{
};

TEST_P (EqBlend, MixAndOutputGainScaleTheBands)
{
    const auto& c = GetParam();

    DSP_EQ eq;
    configureSingleBand (eq, bell, 1000.0f, 0.707f, 12.0f, c.mix);
    // Has to follow configureSingleBand(), which switches band 0 on and resets the output gain to
    // 1.
    eq.setBandOn (0, c.bandOn);
    eq.setOutputGain (c.outputGain);
    eq.prepare (rate, blockSize);

    const auto output = run (eq, ProcessorHarness::sine (48000, 1000.0, rate, 0.1f));
    EXPECT_NEAR (SignalMeasure::toDb (std::abs (SignalMeasure::tone (output, 0, 24000, 24000, 1000.0, rate)) / 0.1),
                 c.expectedDb, 0.01);
}

// Half mix gives 0.5 + 0.5 x 3.981 = 2.491, or 7.93 dB. At mix 0 the bell drops out and only the
// output gain of 0.5 is left. With the band off, the mix of 0.3 cancels out, 0.7 + 0.3 = 1, which
// leaves the output gain of 2.
INSTANTIATE_TEST_SUITE_P (DSP_EQ, EqBlend,
                          ::testing::Values (BlendCase { 1.0f, true, 1.0f, 12.0 },
                                             BlendCase { 0.5f, true, 1.0f, SignalMeasure::toDb (0.5 + 0.5 * 3.9810717) },
                                             BlendCase { 0.0f, true, 0.5f, SignalMeasure::toDb (0.5) },
                                             BlendCase { 0.3f, false, 2.0f, SignalMeasure::toDb (2.0) }));

struct JumpCase
{
    int fromMode;
    float fromQ;
    int toMode;
    float toQ;
    // A linear factor: 3.981 for a bell of +12 dB, 0 for a notch and 1 for a band-pass, which
    // takes no part of the band's gain.
    double settledGain; // of a sine at the band's centre, after the change
};

class EqQAndTypeJump : public ::testing::TestWithParam<JumpCase>
{
};

TEST_P (EqQAndTypeJump, ActsAtOnceWithoutABurst)
{
    // A +12 dB band at 1 kHz under a 1 kHz sine of 0.1. Were the weights to
    // glide for 50 ms from values made for the old Q while the damping jumps,
    // a bell going from Q 0.707 to 20 would pass about 113 times the input
    // (+41 dB) at first.
    const auto& c = GetParam();

    DSP_EQ eq;
    configureSingleBand (eq, c.fromMode, 1000.0f, c.fromQ, 12.0f);
    eq.prepare (rate, blockSize);

    const auto input = ProcessorHarness::sine (48000, 1000.0, rate, 0.1f);
    // Two halves of one sine. The cut falls after 500 whole cycles, so the second half continues
    // the first without a step, and a burst in the output can only come from the change of
    // settings.
    juce::AudioBuffer<float> first (2, 24000), second (2, 24000);
    for (int ch = 0; ch < 2; ++ch)
    {
        first.copyFrom (ch, 0, input, ch, 0, 24000);
        second.copyFrom (ch, 0, input, ch, 24000, 24000);
    }

    // The output is dropped; this run is there to bring the filter states to their steady level
    // under the old settings.
    run (eq, first);
    // Both changes land between two blocks, with no prepare() in between, since that would start a
    // new fade and hide a burst.
    eq.setBandQ (0, c.toQ);
    eq.setBandType (0, c.toMode);
    const auto output = run (eq, second);

    // What the new band rings with while its states adjust stays near the
    // larger of the two steady levels (0.4).
    EXPECT_LT (SignalMeasure::peak (output, 0, 0, 24000), 0.6f);
    // Read over the last 12000 samples, 250 whole cycles, once the ringing of the narrow band has
    // died down. For the first case the target is 0.1 x 3.981 = 0.398.
    EXPECT_NEAR (std::abs (SignalMeasure::tone (output, 0, 12000, 12000, 1000.0, rate)), 0.1 * c.settledGain, 0.002);
}

// The Q rises in every case, up to 66-fold in the third, because a sudden drop in damping is what
// could make old weights overshoot.
INSTANTIATE_TEST_SUITE_P (DSP_EQ, EqQAndTypeJump,
                          ::testing::Values (JumpCase { bell, 0.707f, bell, 20.0f, 3.9810717 },
                                             JumpCase { bell, 0.707f, notch, 20.0f, 0.0 },
                                             JumpCase { lowShelf, 0.3f, bandPass, 20.0f, 1.0 },
                                             JumpCase { notch, 0.5f, bell, 10.0f, 3.9810717 }));

TEST (DSP_EQ, FadesInFromSilenceAfterPrepare)
{
    DSP_EQ eq;
    eq.prepare (rate, blockSize);
    // Written after prepare() here, so the fade must run whatever is set once the instance is
    // prepared.
    configureDefaults (eq);

    juce::AudioBuffer<float> ones (2, 2 * fadeIn);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, 2 * fadeIn);

    // Bands off, so only mix and output gain act: (1 - m + m) x g = g.
    for (int b = 0; b < DSP_EQ::numBands; ++b)
        eq.setBandOn (b, false);

    const auto output = run (eq, ones);
    // With an input of 1 the output is the fade itself, (i + 1) / 2400 at sample i: 1/2400 at
    // sample 0 and 1200/2400 = 0.5 at sample 1199. Behind the ramp the gain must be exactly 1,
    // hence the comparison without tolerance.
    EXPECT_NEAR (output.getSample (0, 0), 1.0f / fadeIn, 1e-6f);
    EXPECT_NEAR (output.getSample (0, fadeIn / 2 - 1), 0.5f, 1e-5f);
    EXPECT_EQ (output.getSample (1, fadeIn + 10), 1.0f);
}

TEST (DSP_EQ, CutoffsAboveNyquistStayFinite)
{
    // 20 kHz bands at 32 kHz lie above half the rate.
    DSP_EQ eq;
    configureDefaults (eq);

    for (int b = 0; b < DSP_EQ::numBands; ++b)
    {
        eq.setBandFrequency (b, 20000.0f);
        eq.setBandGain (b, dbToGain (12.0f));
        // Bands 0, 2 and 4 become high shelves, 1 and 3 bells, so both kinds meet a frequency
        // above the 16 kHz limit.
        eq.setBandType (b, b % 2 == 0 ? highShelf : bell);
    }

    eq.prepare (32000.0, blockSize);
    const auto output = run (eq, ProcessorHarness::noise (32000, 0.5f, 2, 5));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << ch << " " << i;

    // Finite values alone would not reveal a filter that is slowly running away, so the level gets
    // a loose ceiling too, 200 times the noise peak of 0.5.
    EXPECT_LT (output.getMagnitude (0, output.getNumSamples()), 100.0f);
}

// Without prepare() there is no sample rate to build filters for, so process() must hand the block
// back bit for bit. The +12 dB bell is set so that any filtering would show.
TEST (DSP_EQ, PassesAudioUntouchedBeforePrepare)
{
    DSP_EQ eq;
    configureSingleBand (eq, bell, 1000.0f, 1.0f, 12.0f);

    const auto input = ProcessorHarness::noise (blockSize, 1.0f);
    const auto output = run (eq, input);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));
}
