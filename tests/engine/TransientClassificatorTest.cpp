/*
 * Drives the classifier with synthetic signals, mostly seeded noise bursts, and checks the attack
 * half, the sustain half and the display buffer it fills. A classifier gets its settings, is
 * prepared, and is then fed a signal in blocks whose outputs are joined into one Split, so tests
 * can use positions in the whole signal. Gate, hold and filter state carry over from block to
 * block, which is why each signal runs through a freshly built classifier. Onset positions are
 * read back from the markers in display channel 0.
 */
#include "engine/TransientClassificator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    /** The classifier's three outputs over a whole signal. */
    struct Split
    {
        // Attack and sustain hold a left and a right channel. The display has four: 0 carries the
        // onset markers, 1 stays at zero, 2 is the attack peak and 3 a value within 0..1.
        juce::AudioBuffer<float> attack, sustain, display;

        std::vector<int> onsets() const
        {
            std::vector<int> found;
            for (int i = 0; i < display.getNumSamples(); ++i)
                if (display.getSample (0, i) != 0.0f)
                    found.push_back (i);
            return found;
        }
    };

    /** Settings as the processor's update pass writes them. */
    struct Settings
    {
        int mode = 0; // 0 Drums, 1 General, 2 Soft
        float decayMs = 100.0f;
        float holdMs = 0.0f;
        float sensitivity = 100.0f;
        float attackGain = 1.0f, sustainGain = 1.0f;
    };

    // Takes milliseconds and hands the setters seconds, so 80 ms arrives as 0.08. The mode indexes
    // the tables directly and must be 0, 1 or 2.
    void apply (TransientClassificator& c, const Settings& s)
    {
        // Each time belongs to its cutoff: 757.57574 x 0.002 and 1515.1515 x 0.001 both give
        // 1.51515, and a time of 0 goes with 20 kHz. Change the two tables together.
        const float times[] = { 0.0f, 0.002f, 0.001f };
        const float cutoffs[] = { 20000.0f, 757.57574f, 1515.1515f };
        c.setSmoothing (times[s.mode], cutoffs[s.mode]);
        c.setDecayTime (s.decayMs * 0.001f);
        c.setHoldTime (s.holdMs * 0.001f);
        c.setShapeExponent (1.0f);
        c.setAttackGain (s.attackGain);
        c.setSustainGain (s.sustainGain);
        c.setSensitivity (s.sensitivity);
    }

    // One classifier sees the whole input in order, so a hold still running at the end of a block
    // continues in the next. The last block may be short: 48000 samples make 93 blocks of 512 and
    // one of 384.
    Split run (TransientClassificator& c, const juce::AudioBuffer<float>& input, int inputChannels = 2,
               int block = blockSize)
    {
        const auto total = input.getNumSamples();
        Split out;
        out.attack.setSize (2, total);
        out.sustain.setSize (2, total);
        out.display.setSize (4, total);
        out.display.clear();

        juce::AudioBuffer<float> attack (2, block), sustain (2, block), display (4, block);
        // The classifier does not write channel 1, so this clear is what makes it read as 0 in the
        // joined display.
        display.clear();

        for (int start = 0; start < total; start += block)
        {
            const auto n = juce::jmin (block, total - start);
            const auto view = juce::dsp::AudioBlock<const float> (input).getSubBlock ((size_t) start, (size_t) n);
            c.process (view, attack, sustain, display, inputChannels);

            for (int ch = 0; ch < 2; ++ch)
            {
                out.attack.copyFrom (ch, start, attack, ch, 0, n);
                out.sustain.copyFrom (ch, start, sustain, ch, 0, n);
            }
            for (int ch = 0; ch < 4; ++ch)
                out.display.copyFrom (ch, start, display, ch, 0, n);
        }

        return out;
    }

    /** Seeded noise bursts with a sharp start and an exponential tail, silence between. */
    juce::AudioBuffer<float> drums (int numSamples, int spacing, int firstHit, float amplitude = 0.8f,
                                    juce::int64 seed = 7)
    {
        // The fixed seed makes equal arguments return equal samples, so onset counts are
        // repeatable. Both channels draw from this generator in turn and get different noise under
        // one envelope.
        juce::Random random (seed);
        juce::AudioBuffer<float> b (2, numSamples);
        b.clear();

        for (int hit = firstHit; hit < numSamples; hit += spacing)
        {
            // Half the spacing sounds and the rest is exact zero: 12000 gives 6000 samples of
            // noise. The second term cuts a late burst at the end of the buffer.
            const auto length = juce::jmin (spacing / 2, numSamples - hit);
            for (int i = 0; i < length; ++i)
            {
                // The tail falls by a factor of e every 720 samples, 15 ms at 48 kHz. A test at
                // another sample rate gets the same decay in samples, not in time.
                const auto envelope = amplitude * std::exp (-(float) i / (0.015f * (float) rate));
                b.setSample (0, hit + i, envelope * (random.nextFloat() * 2.0f - 1.0f));
                b.setSample (1, hit + i, envelope * (random.nextFloat() * 2.0f - 1.0f));
            }
        }

        return b;
    }

    // Settings go in before prepareToPlay. A test about changing a prepared classifier calls the
    // setter on the returned object, because that order can bring a gain ramp or a hold already
    // under way into play.
    std::unique_ptr<TransientClassificator> makeClassifier (const Settings& s, double sampleRate = rate)
    {
        auto c = std::make_unique<TransientClassificator>();
        apply (*c, s);
        c->prepareToPlay (sampleRate, blockSize);
        return c;
    }
} // namespace

TEST (TransientClassificator, AttackPlusSustainIsTheInputInEveryMode)
{
    const auto input = drums ((int) rate * 2, 12000, 3000);

    for (int mode = 0; mode < 3; ++mode)
    {
        auto c = makeClassifier ({ mode, 80.0f });
        const auto out = run (*c, input);
        ASSERT_GE (out.onsets().size(), 4u) << mode;

        // Putting the whole input into the sustain would pass the sum check too, so the energy of
        // the attack half is measured as well.
        double attackEnergy = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const auto sum = out.attack.getSample (ch, i) + out.sustain.getSample (ch, i);
                ASSERT_NEAR (sum, input.getSample (ch, i), 1e-6f) << "mode " << mode << " sample " << i;
                attackEnergy += out.attack.getSample (ch, i) * out.attack.getSample (ch, i);
            }

        EXPECT_GT (attackEnergy, 1.0) << mode; // the split really happens
    }
}

TEST (TransientClassificator, SensitivitySetsTheThreshold)
{
    // The expected values follow ((100 - sensitivity) / 200) cubed, with a floor of 0.001: 50
    // gives 0.25 cubed = 0.015625, while 100 would give 0 and lands on the floor. 300 is out of
    // range and ends there too.
    const std::pair<float, float> cases[] = { { 100.0f, 0.001f }, { -100.0f, 1.0f }, { 0.0f, 0.125f },
                                              { 50.0f, 0.015625f }, { 300.0f, 0.001f } };

    for (const auto& [sensitivity, threshold] : cases)
    {
        auto c = makeClassifier ({ 0, 100.0f, 0.0f, sensitivity });
        EXPECT_FLOAT_EQ (c->getThresholdTarget(), threshold) << sensitivity;
        EXPECT_FLOAT_EQ (c->getOnsetWeightTarget(), 0.2f);
    }
}

TEST (TransientClassificator, OneOnsetSoonAfterSilenceAndNoneDuringIt)
{
    // A hit after a whole second of digital silence, at the highest sensitivity
    // (the default) and the lowest.
    for (float sensitivity : { 100.0f, -100.0f })
    {
        auto c = makeClassifier ({ 0, 100.0f, 0.0f, sensitivity });
        // The signal has 60000 samples and a second hit would start at 72000, so there is one
        // burst, from 48000 to the end.
        const auto hit = (int) rate;
        const auto out = run (*c, drums (hit + 12000, 24000, hit));
        const auto onsets = out.onsets();

        ASSERT_EQ (onsets.size(), 1u) << sensitivity;
        EXPECT_GE (onsets[0], hit) << sensitivity;
        EXPECT_LE (onsets[0], hit + (int) (0.005 * rate)) << sensitivity;
    }
}

TEST (TransientClassificator, DecayZeroGivesAOneSampleGate)
{
    // With a DC step the attack share is the smoothed gate itself. Reference: the
    // gate (1 on the trigger sample, then 0 for decay 0, or falling by 1 / (fs x
    // decay)) through a trapezoidal one-pole with the filter's coefficient.
    for (float decayMs : { 0.0f, 2.0f })
    {
        auto c = makeClassifier ({ 0, decayMs });
        juce::AudioBuffer<float> step (2, 4800);
        step.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 1000; i < 4800; ++i)
                step.setSample (ch, i, 0.5f);

        const auto out = run (*c, step);
        const auto onsets = out.onsets();
        ASSERT_FALSE (onsets.empty());
        const auto t = onsets[0];
        const auto end = onsets.size() > 1 ? onsets[1] : 4800;
        // Another onset would set the gate back to 1, which the reference below does not model, so
        // the 200 compared samples must end before it.
        ASSERT_GT (end - t, 200);

        const auto tangent = std::tan (juce::MathConstants<double>::pi * 20000.0 / rate);
        const auto g = (float) (tangent / (1.0 + tangent));
        // For 2 ms the step is 1/96, so the gate reaches 0 after 96 samples; for 0 ms one step
        // closes it.
        const auto gateStep = decayMs == 0.0f ? 1.0f : 1.0f / ((float) rate * decayMs * 0.001f);

        float state = 0.0f, gate = 1.0f;
        for (int i = t; i < t + 200; ++i)
        {
            // Here g is about 0.789. With decay 0 the first values of y are about 0.789, 0.333 and
            // -0.192: the filter swings below zero at this high cutoff, so the expected share is
            // clamped to 0..1.
            const auto v = g * (gate - state);
            const auto y = v + state;
            state = y + v;
            EXPECT_NEAR (out.attack.getSample (0, i) / 0.5f, juce::jlimit (0.0f, 1.0f, y), 1e-4f)
                << decayMs << " ms, sample " << i - t;
            gate = juce::jmax (0.0f, gate - gateStep);
        }

        if (decayMs == 0.0f)
        {
            EXPECT_NEAR (out.attack.getMagnitude (0, t + 40, 100), 0.0f, 1e-6f);
        }
    }
}

TEST (TransientClassificator, HoldSpacesTheOnsets)
{
    // Hits every 25 ms: without hold nearly each one triggers; a 60 ms hold lets
    // a trigger through only after more than 2880 samples.
    const auto input = drums ((int) rate, (int) (0.025 * rate), 4800);

    auto free = makeClassifier ({ 0, 10.0f, 0.0f, 0.0f });
    const auto freeOnsets = run (*free, input).onsets();

    auto held = makeClassifier ({ 0, 10.0f, 60.0f, 0.0f });
    EXPECT_EQ (held->getHoldSamples(), 2880);
    const auto heldOnsets = run (*held, input).onsets();

    // The input has 36 hits, 1200 samples apart. With the hold, a hit 2400 samples after a trigger
    // comes too early and one about 3600 after it can pass, so roughly every third hit counts.
    EXPECT_GE (freeOnsets.size(), 30u);
    ASSERT_GE (heldOnsets.size(), 5u);
    EXPECT_LT (heldOnsets.size(), freeOnsets.size() / 2);

    for (size_t k = 1; k < heldOnsets.size(); ++k)
        EXPECT_GT (heldOnsets[k] - heldOnsets[k - 1], 2880);
}

// A longer hold given to a classifier that has waited longer than it, as
// the update pass does after prepareToPlay: the first hit still fires at once,
// as it does for a classifier that had the hold all along.
TEST (TransientClassificator, ALongerHoldKeepsAWaitingClassifierReady)
{
    const auto input = drums ((int) rate / 2, (int) rate, 1200);

    auto heldFromTheStart = makeClassifier ({ 0, 10.0f, 60.0f, 0.0f });
    const auto expected = run (*heldFromTheStart, input).onsets();
    ASSERT_FALSE (expected.empty());
    ASSERT_LT (expected.front(), 2880); // within the hold of the start

    auto heldLater = makeClassifier ({ 0, 10.0f, 0.0f, 0.0f });
    // Called after prepareToPlay, so the hold grows from 0 to 2880 samples on a classifier that is
    // already waiting. If this restarted the wait, the hit at 1200 would be missed.
    heldLater->setHoldTime (0.06f);
    EXPECT_EQ (run (*heldLater, input).onsets(), expected);
}

TEST (TransientClassificator, DisplayMarksOnlyOnsets)
{
    auto c = makeClassifier ({});
    const auto input = drums ((int) rate * 2, 12000, 3000);
    const auto out = run (*c, input);
    const auto onsets = out.onsets();

    ASSERT_GE (onsets.size(), 7u);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const auto marker = out.display.getSample (0, i);
        ASSERT_TRUE (marker == 0.0f || marker == 1.0f) << i;
        ASSERT_EQ (out.display.getSample (1, i), 0.0f) << i; // never written
        ASSERT_FLOAT_EQ (out.display.getSample (2, i),
                         juce::jmax (std::abs (out.attack.getSample (0, i)), std::abs (out.attack.getSample (1, i))));
        ASSERT_GE (out.display.getSample (3, i), 0.0f);
        ASSERT_LE (out.display.getSample (3, i), 1.0f);
    }

    // Every hit is marked near its start, and nothing is marked in the silences.
    for (int hit = 3000; hit < input.getNumSamples(); hit += 12000)
    {
        const auto near = std::count_if (onsets.begin(), onsets.end(),
                                         [hit] (int i) { return i >= hit && i < hit + 240; });
        EXPECT_GE (near, 1) << hit;
    }
    for (int i : onsets)
        EXPECT_NE (input.getSample (0, i), 0.0f) << i;
}

TEST (TransientClassificator, AttackVolumeOffSilencesTheAttackAfterItsRamp)
{
    auto c = makeClassifier ({});
    const auto input = drums ((int) rate * 2, 12000, 600); // the first hit falls inside the ramp
    // Set after preparation, so the gain ramps down from 1 instead of starting at 0.
    c->setAttackGain (0.0f);
    const auto out = run (*c, input);

    // This form takes a start and a length and covers both channels; the calls below name a
    // channel first. The hit at 600 must still be heard within the 2400 samples (50 ms) allowed
    // for the ramp.
    EXPECT_GT (out.attack.getMagnitude (0, 2400), 0.0f);
    EXPECT_EQ (out.attack.getMagnitude (0, 2400, input.getNumSamples() - 2400), 0.0f);
    EXPECT_EQ (out.attack.getMagnitude (1, 2400, input.getNumSamples() - 2400), 0.0f);

    // The sustain half is exactly what it is at full attack volume.
    auto reference = makeClassifier ({});
    const auto full = run (*reference, input);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (out.sustain.getSample (ch, i), full.sustain.getSample (ch, i)) << i;
}

TEST (TransientClassificator, MonoInputUsesTheLeftChannelForBoth)
{
    auto c = makeClassifier ({});
    auto input = drums ((int) rate, 12000, 3000);
    // The right channel gets other noise at other positions, so an output taken from it would fail
    // the comparisons below.
    input.clear (1, 0, input.getNumSamples());
    input.addFrom (1, 0, drums ((int) rate, 5000, 100, 0.8f, 99), 1, 0, input.getNumSamples()); // ignored

    const auto out = run (*c, input, 1);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        ASSERT_EQ (out.attack.getSample (0, i), out.attack.getSample (1, i)) << i;
        ASSERT_NEAR (out.attack.getSample (0, i) + out.sustain.getSample (1, i), input.getSample (0, i), 1e-6f);
    }
}

TEST (TransientClassificator, DrumsModeStaysStableAtLowRates)
{
    // At 32 kHz 20 kHz lies above half the rate; the gate filter must stay a
    // stable low-pass, so the attack share never leaves 0..1 and the split still
    // reconstructs the input.
    for (double lowRate : { 32000.0, 22050.0, 40000.0 })
    {
        auto c = makeClassifier ({ 0, 50.0f }, lowRate);
        // Strictly below: at 40 kHz half the rate is exactly 20 kHz, where the tangent in the
        // filter coefficient has no finite value.
        EXPECT_LT (c->getEffectiveSmoothingCutoff(), 0.5 * lowRate);

        const auto input = drums ((int) lowRate * 2, (int) lowRate / 4, 1000);
        const auto out = run (*c, input);
        ASSERT_GE (out.onsets().size(), 4u) << lowRate;

        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto x = input.getSample (0, i), a = out.attack.getSample (0, i);
            ASSERT_TRUE (std::isfinite (a)) << lowRate << " " << i;
            ASSERT_LE (std::abs (a), std::abs (x) + 1e-7f) << lowRate << " " << i;
            ASSERT_NEAR (a + out.sustain.getSample (0, i), x, 1e-6f);
        }
    }

    // At 44.1 kHz and above the Drums cutoff stays 20 kHz.
    EXPECT_FLOAT_EQ (makeClassifier ({}, 44100.0)->getEffectiveSmoothingCutoff(), 20000.0f);
    EXPECT_FLOAT_EQ (makeClassifier ({}, 96000.0)->getEffectiveSmoothingCutoff(), 20000.0f);
}

TEST (TransientClassificator, DoesNothingBeforePrepare)
{
    TransientClassificator c;
    juce::AudioBuffer<float> input (2, 64), attack (2, 64), sustain (2, 64), display (4, 64);
    input.clear();
    input.setSample (0, 3, 1.0f);
    attack.clear();
    sustain.clear();
    display.clear();
    // A marker value that survives if process returns without touching the buffers.
    attack.setSample (0, 0, 7.0f);

    c.process (juce::dsp::AudioBlock<const float> (input), attack, sustain, display, 2);
    EXPECT_EQ (attack.getSample (0, 0), 7.0f);
    EXPECT_EQ (sustain.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (c.getLatencyInSamples(), 0.0f);
}

TEST (TransientClassificator, SmoothingTimeGivesItsCutoff)
{
    TransientClassificator c;
    // Below the ceiling the cutoff is 1 / (0.66 x time), so 0.002 s gives about 757.6 Hz. A time
    // of 0.00001 s would give about 151515 Hz and is held at 20000.
    const std::pair<float, float> cases[] = { { 0.0f, 20000.0f }, { 0.002f, 757.57574f }, { 0.001f, 1515.1515f },
                                              { 0.00001f, 20000.0f } };
    for (const auto& [time, cutoff] : cases)
    {
        c.setSmoothingTime (time);
        EXPECT_FLOAT_EQ (c.getSmoothingCutoff(), cutoff) << time;
    }

    c.setShapeExponent (0.0f);
    EXPECT_FLOAT_EQ (c.getShapeExponent(), 0.01f);
}
