/*
 * Runs five dynamics and tone engines through six rounds of setter calls and processing while an
 * allocation counter is active, and expects a count of zero. Settings derive from the round index,
 * so modes and switches change between blocks, and the engines are not prepared again in between.
 * Each process call starts from a fresh copy of the same noise.
 */
#include "engine/effects/DSP_Compressor.h"
#include "engine/effects/DSP_EQ.h"
#include "engine/effects/DSP_Enhancer.h"
#include "engine/effects/DSP_Limiter.h"
#include "engine/effects/DSP_Saturation.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

// Everything the update pass and processBlock call on these engines runs on the
// audio thread: once prepared, no setter, process or reset may allocate, also
// when look-ahead, linking, curves and band types change between blocks.
TEST (DynamicsToneEngines, NeverAllocateAfterPrepare)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    DSP_Compressor compressor;
    DSP_Limiter limiter;
    DSP_EQ eq;
    DSP_Saturation saturation;
    DSP_Enhancer enhancer;

    compressor.prepare (rate, blockSize);
    limiter.prepare (rate, blockSize);
    eq.prepare (rate, blockSize);
    saturation.prepare (rate);
    enhancer.prepare (rate);

    const auto input = ProcessorHarness::noise (blockSize, 1.0f, 2, 43);
    // Allocated before the counter starts. The later makeCopyOf calls pass true to reuse this
    // storage, so refilling the buffer adds nothing to the count.
    auto buffer = input;

    AllocationCounter counter;

    for (int round = 0; round < 6; ++round)
    {
        const auto odd = round % 2 == 1;

        compressor.setThreshold (-30.0f + (float) round);
        compressor.setRatio (odd ? 999.0f : 3.0f);
        compressor.setAttack (0.001f * (float) (round + 1));
        compressor.setRelease (0.05f);
        compressor.setMix (0.2f * (float) round);
        compressor.setMakeup ((float) round);
        compressor.setAutoMakeup (odd);
        compressor.setDetectorMode (round % 2);
        compressor.setFullAutoMakeup (round > 2);
        // Off in rounds 0 and 3. Together with linking, which ends after round 2, this covers all
        // four combinations: round 0 off and linked, 1 on and linked, 3 off and unlinked, 4 on and
        // unlinked.
        compressor.setLookahead (round % 3 != 0);
        compressor.setLinked (round < 3);
        buffer.makeCopyOf (input, true);
        // The length shrinks from 512 to 507 samples, so the block size changes along with the
        // settings.
        compressor.process (juce::dsp::AudioBlock<float> (buffer), blockSize - round);
        // The value is not checked; the call is here so that the getter counts too.
        compressor.getGainReduction();

        limiter.setInputGain (1.0f + (float) round);
        limiter.setCeiling (-0.5f * (float) round);
        limiter.setLookahead (odd);
        limiter.setOutputGain (odd ? 0.5f : 1.0f);
        buffer.makeCopyOf (input, true);
        limiter.process (buffer, blockSize - round);

        for (int b = 0; b < DSP_EQ::numBands; ++b)
        {
            eq.setBandOn (b, (b + round) % 3 != 0);
            eq.setBandQ (b, 0.5f + (float) round);
            eq.setBandGain (b, 0.5f + 0.25f * (float) round);
            eq.setBandFrequency (b, 100.0f * (float) (b + round + 1));
            // A band changes type from round to round: band 0 goes through types 0 to 5.
            eq.setBandType (b, (b + round) % 7);
        }

        eq.setMix (0.2f * (float) round);
        eq.setOutputGain (1.0f);
        buffer.makeCopyOf (input, true);
        eq.process (buffer, blockSize);

        saturation.setDrive (8.0f * (float) round);
        saturation.setHighCut (odd ? 5000.0f : 22000.0f);
        saturation.setCharacter (0.2f * (float) round);
        saturation.setDynamic (0.1f * (float) round);
        saturation.setCurve (round);
        saturation.setMix (0.8f);
        saturation.setOutputGain (1.0f);
        buffer.makeCopyOf (input, true);
        saturation.process (buffer, blockSize);

        enhancer.setDrive (odd ? 12.0f : -12.0f);
        enhancer.setLowGain (1.0f + (float) round);
        enhancer.setLowFrequency (100.0f * (float) (round + 1));
        enhancer.setHighGain (4.0f - 0.5f * (float) round);
        enhancer.setHighFrequency (1000.0f * (float) (round + 1));
        enhancer.setDeEmphasis (odd);
        enhancer.setMix (0.4f * (float) round);
        enhancer.setOutputGain (1.0f);
        buffer.makeCopyOf (input, true);
        enhancer.process (buffer, blockSize - 3);
    }

    // Must come before the count is read, or an allocation in reset would go unnoticed.
    compressor.reset();
    EXPECT_EQ (counter.count(), 0);
}
