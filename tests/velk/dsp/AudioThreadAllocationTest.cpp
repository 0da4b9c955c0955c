/*
 * Runs a set of prepared DSP building blocks through four rounds of setters, processing calls and
 * resets, and expects that no allocation is counted meanwhile. The order carries the test:
 * buffers, vectors and prepare calls come first, then the counter, then the loop. Code added to
 * the loop must not allocate either, the test's own helpers included. The blocks share one stereo
 * buffer, so each one works on what the previous ones left in it.
 */
#include "support/AllocationCounter.h"

#include "velk/dsp/CurvedRamp.h"
#include "velk/dsp/DelayLine.h"
#include "velk/dsp/EnvelopeFollower.h"
#include "velk/dsp/LFO.h"
#include "velk/dsp/LevelDetector.h"
#include "velk/dsp/LevelFollower.h"
#include "velk/dsp/LinearRamp.h"
#include "velk/dsp/LookaheadGainSmoother.h"
#include "velk/dsp/MultiModeFilter.h"
#include "velk/dsp/MultichannelFifo.h"
#include "velk/dsp/SmoothedDryWetMixer.h"
#include "velk/dsp/StateVariableFilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    constexpr double fs = 48000.0;
    constexpr int blockSize = 256;

    juce::AudioBuffer<float> makeBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, (float) std::sin (0.05 * i + c));
        return buffer;
    }
} // namespace

TEST (AudioThreadAllocation, NoBuildingBlockAllocatesAfterPrepare)
{
    // Everything is built and prepared first, as an owner's prepareToPlay would.
    auto buffer = makeBlock();
    const auto block = juce::dsp::AudioBlock<float> (buffer);
    // Both vectors get their full size here because growing one inside the loop would itself be
    // counted.
    std::vector<float> gains ((size_t) blockSize, 0.0f), scratch ((size_t) blockSize);

    juce::velk::EnvelopeFollower envelope;
    envelope.dual = true;
    envelope.prepare (fs, blockSize, 2);
    juce::velk::LevelFollower level;
    level.prepare (fs);
    juce::velk::LevelDetector detector;
    detector.prepare (fs);
    juce::velk::LinearRamp linear;
    linear.reset (fs, 0.05);
    juce::velk::CurvedRamp curved;
    curved.reset (fs, 0.05);
    juce::velk::SmoothedDryWetMixer mixer;
    mixer.prepare (fs, blockSize, 2);
    juce::velk::MultichannelFifo fifo;
    fifo.setSize (2, 74240);
    juce::velk::LFO lfo;
    lfo.prepare (fs, 2);
    juce::velk::LookaheadGainSmoother smoother;
    smoother.prepare (240, blockSize);
    juce::velk::StateVariableFilter svf;
    svf.prepare (fs, blockSize, 2);
    juce::velk::MultiModeFilter filter;
    filter.prepare (fs, blockSize, 2);
    juce::velk::DelayLine<float> delay (1025);
    delay.prepare (fs, blockSize, 2);

    // Created only after the last prepare, so that the allocations above stay out of the count.
    AllocationCounter counter;

    for (int round = 0; round < 4; ++round)
    {
        envelope.setAttackTime (2.0f + (float) round);
        envelope.process (block);
        envelope.snapToZero();
        envelope.reset (0.0f);
        level.setReleaseTime (50.0f + (float) round);
        level.process (block);

        // Rounds 0 to 3 give the pairs (0, 0), (1, 0), (0, 1) and (1, 1), so each mode runs with
        // the smoother off and on.
        detector.levelMode = round % 2;
        detector.useSmoother = round / 2;
        detector.attackTime = 3.0f;
        detector.setTimes();
        for (int i = 0; i < blockSize; ++i)
            detector.processSample (buffer.getSample (0, i));
        detector.reset (0.0f);

        linear.setTarget ((float) round);
        linear.applyGain (block);
        curved.setTarget ((float) round + 1.0f);
        curved.applyGain (block);

        // Rounds 1 and 3 use the curved ramps, while the rule takes the values 0 to 3.
        mixer.setCurvedRamps (round % 2 == 1);
        mixer.setRule (round);
        mixer.setMix (0.25f * (float) round);
        mixer.pushDrySamples (block);
        mixer.mixWetSamples (block);
        mixer.reset();

        // Writing 256 samples but reading 128 leaves a remainder, so the next round on the same
        // channel starts with a fifo that is not empty.
        fifo.write (round % 2, buffer.getReadPointer (0), blockSize);
        fifo.read (round % 2, scratch.data(), blockSize / 2);

        lfo.setRate (1.0f + (float) round);
        lfo.setWaveform (round);
        lfo.setShape (0.3f);
        lfo.setAmplitude (1, 0.5f);
        lfo.setPhase (1, 1.0);
        for (int i = 0; i < blockSize; ++i)
            lfo.getNextValue (i % 2);

        gains[(size_t) (round * 20)] = -6.0f;
        smoother.process (gains.data(), blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            // The cutoffs move on every sample, from 500 to 755, so the cost of a parameter change
            // is exercised inside the sample loop and not just between blocks.
            svf.setCutoff (500.0f + (float) i);
            svf.setMode (round);
            filter.setCutoff (500.0f + (float) i);
            buffer.setSample (0, i, svf.processSample (0, buffer.getSample (0, i)));
            buffer.setSample (1, i, filter.processSample (1, buffer.getSample (1, i)));
        }
        filter.setMode (round + 3);
        filter.setGain (2.0f);
        filter.setQ (0.5f);
        // Saturation is on in round 2 and the biquad mode in round 3, so the two are never on
        // together here.
        filter.setSaturate (round == 2);
        filter.setBiquadCoefficients (0.5f, 0.1f, 0.2f, -0.3f, 0.2f);
        filter.setBiquadMode (round == 3);
        filter.process (block);

        delay.setDelay (10.5f + (float) round);
        delay.process (block);
        delay.popSample (0, 3.25f, false);
        delay.reset();

        buffer.applyGain (0.5f); // keep the levels sensible
    }

    // One count covers all four rounds, so a failure does not tell which call allocated.
    EXPECT_EQ (counter.count(), 0);
}
