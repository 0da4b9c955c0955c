/*
 * Lowers the level of loud audio by a gain worked out from the input itself. Each chunk goes
 * through the sidechain buffer, which first holds detector values and then, overwritten in place,
 * the gains that are multiplied into the audio. Setters store their value, and several then call
 * updateGainComputer() to renew the derived numbers that processChunk() reads. prepare() sizes the
 * buffers and ends in reset(); process() does nothing before it. With look-ahead on, audio and
 * gains are held back by the same number of samples and must stay in step.
 */
#include "DSP_Compressor.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Stands in for a gain of 0, which has no finite value in dB. dbToGain() turns this floor back
    // into exactly 0.
    constexpr float gainFloorDb = -300.0f;

    inline float gainToDb (float gain) noexcept
    {
        return gain > 0.0f ? juce::jmax (gainFloorDb, 20.0f * std::log10 (gain)) : gainFloorDb;
    }

    inline float dbToGain (float dB) noexcept
    {
        return dB > gainFloorDb ? std::pow (10.0f, dB / 20.0f) : 0.0f;
    }

    /** The detector ignores what is not a number, so one bad sample cannot leave
        the followers stuck. */
    inline float detectorValue (float x) noexcept
    {
        return std::isfinite (x) ? x : 0.0f;
    }
} // namespace

DSP_Compressor::DSP_Compressor()
{
    envelopeFollower.setAttackTime (5.0f);
    envelopeFollower.setReleaseTime (10.0f);
    // No root is taken, so the output stays a mean square. The doubled threshold in
    // updateGainComputer() and the halved exponent in processChunk() depend on that.
    meanSquareFollower.rms = false;

    gainSmoother.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    gainSmoother.setCutoffFrequency (1000.0f);
    meterSmoother.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    meterSmoother.setCutoffFrequency (5.0f);

    mixer.setMix (1.0f);
    mixer.setRule (0);

    updateGainComputer();
}

//==============================================================================
int DSP_Compressor::lookaheadSamplesFor (double rate) noexcept
{
    // 5 ms, formed with the single-precision constant so that 44.1 kHz gives 220.
    return juce::roundToInt (rate * (double) 0.005f);
}

int DSP_Compressor::getLatencyInSamples() const noexcept
{
    // Before prepare() the sample rate is 0, and so is the latency even with look-ahead on.
    return lookahead ? lookaheadSamplesFor (sampleRate) : 0;
}

void DSP_Compressor::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    maximumBlockSize = juce::jmax (1, maximumBlockSize);

    // Compared with != so that a smaller block size resizes too: process() takes its chunk length
    // from this buffer, and the followers, mixer and look-ahead buffers are prepared for just that
    // many samples.
    if (sidechain.getNumChannels() != 2 || sidechain.getNumSamples() != maximumBlockSize)
        sidechain.setSize (2, maximumBlockSize);

    const juce::dsp::ProcessSpec spec { newSampleRate, (juce::uint32) maximumBlockSize, 2 };
    envelopeFollower.prepare (newSampleRate, maximumBlockSize, 2);
    meanSquareFollower.prepare (newSampleRate);
    gainSmoother.prepare (spec);
    meterSmoother.prepare (spec);

    // The delay holds exactly the reported latency at every rate.
    lookaheadLength = juce::jmax (0, lookaheadSamplesFor (newSampleRate));

    // Rebuilt only when the delay has outgrown it. Going from 96 kHz (480 samples) to 48 kHz (240)
    // keeps the longer line and just sets a shorter delay.
    if (lookaheadDelay == nullptr || lookaheadCapacity < lookaheadLength)
    {
        lookaheadDelay = std::make_unique<ThiranDelay> (lookaheadLength + 1);
        lookaheadCapacity = lookaheadLength;
    }

    lookaheadDelay->setDelay ((float) lookaheadLength);
    lookaheadDelay->prepare (newSampleRate, maximumBlockSize, 2);

    // The smoothers see the pending gains and a whole block in one go.
    for (auto& smoother : lookaheadSmoothers)
        smoother.prepare (lookaheadLength, maximumBlockSize + 1);

    // At 48 kHz with blocks of 512 this is 240 pending gains plus 512 new ones, 752 in all.
    const auto span = lookaheadLength + maximumBlockSize;

    if (rawGainHistory.getNumChannels() != 2 || rawGainHistory.getNumSamples() != span)
        rawGainHistory.setSize (2, span);

    if (lookaheadSpan.getNumChannels() != 1 || lookaheadSpan.getNumSamples() != span)
        lookaheadSpan.setSize (1, span);

    mixer.prepare (newSampleRate, maximumBlockSize, 2);

    // Sets the make-up target before reset() restarts the ramp that leads to it.
    updateGainComputer();
    prepared = true;
    reset();
}

void DSP_Compressor::reset()
{
    clearRunningState();

    // Before prepare() there is no rate to work out the ramp's length from.
    if (sampleRate > 0.0)
        makeupGain.reset (sampleRate, 0.002);

    gainReduction = 0.0f;
}

void DSP_Compressor::clearRunningState() noexcept
{
    envelopeFollower.reset (0.0f);
    std::fill (meanSquareFollower.meanSquare.begin(), meanSquareFollower.meanSquare.end(), 0.0f);
    // Both gain smoothers restart at unity. From 0 they would fade the audio in and make the meter
    // show a reduction that never took place.
    gainSmoother.reset (1.0f);
    meterSmoother.reset (1.0f);
    mixer.reset();

    clearLookahead();
}

void DSP_Compressor::clearLookahead() noexcept
{
    if (lookaheadDelay != nullptr)
        lookaheadDelay->reset();

    rawGainHistory.clear(); // 0 dB: no reduction pending
}

//==============================================================================
void DSP_Compressor::updateGainComputer() noexcept
{
    if (detectorMode == 0)
    {
        // In peak mode a threshold of -20 dB becomes 0.1.
        thresholdLinear = threshold > -150.0f ? std::pow (10.0f, threshold / 20.0f) : 0.0f;
    }
    else
    {
        // Squaring an amplitude doubles its value in dB, so -20 dB is taken as -40 dB, or 0.01, to
        // compare with a mean square.
        const auto doubled = 2.0f * threshold;
        thresholdLinear = doubled > -300.0f ? std::pow (10.0f, doubled / 20.0f) : 0.0f;
    }

    inverseThreshold = 1.0f / thresholdLinear;

    const auto manual = makeupDb > -300.0f ? std::pow (10.0f, makeupDb / 20.0f) : 0.0f;
    auto target = manual;

    if (autoMakeup)
    {
        // The static curve removes (1 - 1/ratio) of the distance from the threshold up to 0 dB. At
        // -20 dB and 4:1 that is 15 dB, restored whole in full mode and as 7.5 dB otherwise.
        const auto restored = fullAutoMakeup != 0 ? (1.0f - inverseRatio) * -threshold
                                                  : (1.0f - inverseRatio) * (-threshold / 2.0f);
        target = restored > -150.0f ? manual * std::pow (10.0f, restored / 20.0f) : 0.0f;
    }

    makeupGain.setTarget (target);
}

void DSP_Compressor::setThreshold (float thresholdDb) noexcept
{
    threshold = thresholdDb;
    updateGainComputer();
}

void DSP_Compressor::setRatio (float ratio) noexcept
{
    // Kept as a reciprocal so that an infinite ratio is simply 0: the peak exponent in
    // processChunk() becomes -1, which holds the level at the threshold. The lower limit of 1
    // keeps that exponent from turning positive, which would boost instead of reduce.
    inverseRatio = ratio >= 999.0f ? 0.0f : 1.0f / juce::jmax (1.0f, ratio);
}

void DSP_Compressor::setAttack (float seconds) noexcept
{
    const auto ms = seconds * 1000.0f;

    envelopeFollower.setAttackTime (ms < 0.001f ? 0.001f : juce::jmin (ms, 10000.0f));

    // The mean-square window: 20 ms either way for ordinary attacks, the attack
    // itself with the shortest release for very fast ones.
    const auto window = ms > 1.1f ? 20.0f : ms;
    // An attack of 5 ms gives a 20 ms window, one of 0.5 ms a window of 0.5 ms.
    meanSquareFollower.setAttackTime (window < 0.01f ? 0.01f : juce::jmin (window, 1000.0f));
    meanSquareFollower.setReleaseTime (window);
}

void DSP_Compressor::setRelease (float seconds) noexcept
{
    const auto ms = seconds * 1000.0f;
    envelopeFollower.setReleaseTime (ms < 10.0f ? 10.0f : juce::jmin (ms, 500000.0f));
}

void DSP_Compressor::setMix (float wetProportion) noexcept
{
    mixer.setMix (juce::jlimit (0.0f, 1.0f, wetProportion));
}

void DSP_Compressor::setMakeup (float newMakeupDb) noexcept
{
    makeupDb = newMakeupDb;
    updateGainComputer();
}

void DSP_Compressor::setAutoMakeup (bool shouldAutoMakeup) noexcept
{
    autoMakeup = shouldAutoMakeup;
    updateGainComputer();
}

void DSP_Compressor::setDetectorMode (int mode) noexcept
{
    // Stored before updateGainComputer() runs, since that chooses the threshold's domain by it.
    detectorMode = mode;
    gainSmoother.setCutoffFrequency (mode != 0 ? 100.0f : 1000.0f);
    updateGainComputer();
}

void DSP_Compressor::setFullAutoMakeup (bool full) noexcept
{
    fullAutoMakeup = full ? 1 : 0;
    updateGainComputer();
}

void DSP_Compressor::setLookahead (bool shouldLookahead) noexcept
{
    // The delay has not run while look-ahead was off: start it from silence
    // rather than replaying whatever it held from an earlier time.
    if (shouldLookahead && ! lookahead && prepared)
        clearLookahead();

    lookahead = shouldLookahead;
}

// Unlinking in mid-stream lets channel 1 carry on from the gains that were already acting on it,
// so its level does not jump. The channel count test skips the copy while the history has not been
// sized by prepare().
void DSP_Compressor::setLinked (bool shouldLink) noexcept
{
    // Channel 1's pending gains were not kept while linked: take channel 0's.
    if (linked && ! shouldLink && rawGainHistory.getNumChannels() == 2)
        rawGainHistory.copyFrom (1, 0, rawGainHistory, 0, 0, rawGainHistory.getNumSamples());

    linked = shouldLink;
}

//==============================================================================
void DSP_Compressor::process (const juce::dsp::AudioBlock<float>& block, int numSamples) noexcept
{
    if (! prepared)
        return;

    const auto total = juce::jmin (numSamples, (int) block.getNumSamples());
    const auto nc = juce::jmin ((int) block.getNumChannels(), 2);

    if (total <= 0 || nc <= 0)
        return;

    // Longer blocks than prepared for are taken in pieces that fit the buffers.
    const auto chunk = sidechain.getNumSamples();
    // Starts at unity, so the reading cannot rise above 0 dB, and keeps the lowest value over all
    // chunks.
    auto meterMin = 1.0f;

    for (int start = 0; start < total; start += chunk)
    {
        // 1200 samples with a prepared size of 512 run as 512, 512 and 176.
        const auto n = juce::jmin (chunk, total - start);
        meterMin = juce::jmin (meterMin, processChunk (block.getSubsetChannelBlock (0, (size_t) nc)
                                                           .getSubBlock ((size_t) start, (size_t) n)));
    }

    gainReduction = meterMin > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (meterMin)) : -100.0f;
}

float DSP_Compressor::processChunk (const juce::dsp::AudioBlock<float>& audio) noexcept
{
    const auto n = (int) audio.getNumSamples();
    const auto nc = (int) audio.getNumChannels();
    // Number of detector channels: a linked pair needs one gain, which both audio channels read in
    // step 4.
    const auto nd = linked ? 1 : nc;
    const auto rms = detectorMode != 0;

    // 1. Side chain.
    auto* side0 = sidechain.getWritePointer (0);
    auto* side1 = sidechain.getWritePointer (1);
    const auto* in0 = audio.getChannelPointer (0);

    // With a single channel the linked setting makes no difference, as nd is 1 either way.
    if (nc == 1)
    {
        for (int i = 0; i < n; ++i)
            side0[i] = detectorValue (rms ? in0[i] : std::abs (in0[i]));
    }
    else
    {
        const auto* in1 = audio.getChannelPointer (1);

        if (rms && linked)
        {
            // The signed average lets opposite channels cancel: 0.5 and -0.5 read as silence and
            // cause no reduction.
            for (int i = 0; i < n; ++i)
                side0[i] = detectorValue (in0[i] * 0.5f + in1[i] * 0.5f);
        }
        else if (rms)
        {
            for (int i = 0; i < n; ++i)
            {
                side0[i] = detectorValue (in0[i]);
                side1[i] = detectorValue (in1[i]);
            }
        }
        else if (linked)
        {
            for (int i = 0; i < n; ++i)
                side0[i] = detectorValue (juce::jmax (std::abs (in0[i]), std::abs (in1[i])));
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                side0[i] = detectorValue (std::abs (in0[i]));
                side1[i] = detectorValue (std::abs (in1[i]));
            }
        }
    }

    // 2. Level and envelope of the detector channels.
    auto detector = juce::dsp::AudioBlock<float> (sidechain).getSubsetChannelBlock (0, (size_t) nd).getSubBlock (0, (size_t) n);

    // Runs before the envelope, so attack and release act on the mean square and not on the signed
    // samples the side chain holds in RMS mode.
    if (rms)
        meanSquareFollower.process (detector);

    envelopeFollower.process (detector);

    // 3. Gain computer; a mean square needs half the exponent.
    const auto exponent = (inverseRatio - 1.0f) * (rms ? 0.5f : 1.0f);
    auto meterMin = 1.0f;

    for (int c = 0; c < nd; ++c)
    {
        auto* side = sidechain.getWritePointer (c);

        for (int i = 0; i < n; ++i)
        {
            const auto x = side[i];
            // With a threshold of -20 dB, 4:1 and a full-scale peak, this is 10 to the power
            // -0.75, about 0.178 or -15 dB. RMS mode reaches the same gain as 100 to the power
            // -0.375.
            const auto g = x > thresholdLinear ? std::pow (x * inverseThreshold, exponent) : 1.0f;
            const auto smoothed = gainSmoother.processSample (c, g);
            // The slower meter filter feeds only the reading; the audio gets the value from
            // gainSmoother.
            meterMin = juce::jmin (meterMin, meterSmoother.processSample (c, smoothed));
            side[i] = smoothed;
        }
    }

    // 4. Apply.
    mixer.pushDrySamples (audio);

    // Audio and gains are delayed together. Leaving out either call would put the reductions
    // lookaheadLength samples away from the peaks they belong to.
    if (lookahead)
    {
        lookaheadDelay->process (audio);
        applyLookahead (nd, n);
    }

    for (int c = 0; c < nc; ++c)
        juce::FloatVectorOperations::multiply (audio.getChannelPointer ((size_t) c),
                                               sidechain.getReadPointer (linked ? 0 : c), n);

    // Applied before the blend, so the make-up gain raises the wet signal and leaves the dry one
    // alone.
    makeupGain.applyGain (audio);
    mixer.mixWetSamples (audio);

    return meterMin;
}

// Swaps the new gains in the side chain for ones due lookaheadLength samples later. With 240
// pending and n = 512, the new gains go to history[240..751], the ramps are drawn over all 752
// values, the first 512 are handed back and the last 240 wait for the next call.
void DSP_Compressor::applyLookahead (int numDetectorChannels, int n) noexcept
{
    const auto pending = lookaheadLength;
    const auto spanLength = pending + n;
    auto* span = lookaheadSpan.getWritePointer (0);

    for (int c = 0; c < numDetectorChannels; ++c)
    {
        auto* gains = sidechain.getWritePointer (c);
        auto* history = rawGainHistory.getWritePointer (c);

        for (int i = 0; i < n; ++i)
            history[pending + i] = gainToDb (gains[i]);

        // The smoother works on a copy. The history has to stay raw, because values still pending
        // go through the smoother again with the next block.
        std::copy (history, history + spanLength, span);
        lookaheadSmoothers[(size_t) c].process (span, spanLength);

        // The oldest n values are due now: lookaheadLength samples late, like the audio.
        for (int i = 0; i < n; ++i)
            gains[i] = dbToGain (span[i]);

        // Moves the newest pending values to the front. The ranges overlap when n is less than the
        // pending length, which std::copy allows because it writes ahead of where it reads.
        std::copy (history + n, history + spanLength, history);
    }
}

void DSP_Compressor::snapToTargets() noexcept
{
    // Only the make-up and blend glides are finished; followers, gain filters and pending gains
    // carry on.
    makeupGain.snapToTarget();
    mixer.snapToTargets();
}
