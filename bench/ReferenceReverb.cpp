/*
 * Sums the input to mono, delays and filters it, then feeds it to a set of early taps and to
 * parallel combs followed by all-passes in series, with separate sets for left and right. Width, a
 * shelf on the wet signal, the dry/wet mix and the output gain follow. Settings that shape the
 * late field are stored in atomics and raise a flag; process() sees it at the start of a block and
 * recomputes the delays, feedback and low cut. prepare() must come first.
 */
#include "ReferenceReverb.h"

#include <cmath>

namespace
{
    // Late-field lengths in samples, the same at every sample rate.
    constexpr float combLengths[ReferenceReverb::numCombs] = { 1117, 1187, 1277, 1361, 1423, 1493,
                                                          1567, 1619, 1627, 1439, 1657, 1951 };
    constexpr float allPassLengths[ReferenceReverb::numAllPasses] = { 557, 443, 347, 223 };

    constexpr int highShelf = 5;
    constexpr float shelfFrequency = 6000.0f;
    constexpr float inputShelfGain = 0.06f;
    constexpr float maximumPreDelayMs = 999.0f;
} // namespace

ReferenceReverb::ReferenceReverb()
{
    for (auto* set : { &allPassesLeft, &allPassesRight })
        for (auto& stage : *set)
            stage = std::make_unique<AllPass>();

    for (auto* set : { &combsLeft, &combsRight })
        for (auto& comb : *set)
            comb = std::make_unique<Comb>();

    // With the balanced rule both signals are at full level at a mix of 0.5, and only the weaker
    // one is turned down on either side: 0.25 gives full dry and half wet.
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
}

void ReferenceReverb::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    // At least 1, because process() advances by this amount and would never finish with 0.
    maximumBlock = juce::jmax (1, maximumBlockSize);

    lowCutFilter.prepare (newSampleRate, maximumBlock, 1);
    lowCutFilter.setMode (2);
    // Only a starting value: updateLateField() at the end of prepare() replaces it with the stored
    // low cut.
    lowCutFilter.setCutoff (80.0f);

    inputShelf.prepare (newSampleRate, maximumBlock, 1);
    inputShelf.setMode (highShelf);
    inputShelf.setCutoff (shelfFrequency);
    inputShelf.setGain (inputShelfGain);
    inputShelf.setBiquadMode (false);

    clarityShelf.prepare (newSampleRate, maximumBlock, 2);
    clarityShelf.setMode (highShelf);
    clarityShelf.setCutoff (shelfFrequency);
    clarityShelf.setBiquadMode (false);

    predelay.prepare (newSampleRate);
    predelay.depth = 0.0f;

    for (auto* ramp : { &outputGain, &earlyLevel, &lateLevel })
        ramp->reset (newSampleRate, 0.05);

    mixer.prepare ({ newSampleRate, (juce::uint32) maximumBlock, 2 });

    earlyLeft.prepare (newSampleRate, EarlyReflections::left);
    earlyRight.prepare (newSampleRate, EarlyReflections::right);

    for (auto* set : { &combsLeft, &combsRight })
        for (auto& comb : *set)
            comb->prepare (newSampleRate);

    for (auto* set : { &allPassesLeft, &allPassesRight })
        for (auto& stage : *set)
            stage->prepare (newSampleRate);

    // Needs the new sample rate, so it runs after that is stored.
    updateLateField();
    prepared = true;
}

// Gives every delay line a seed of its own, so the lines do not share one random sequence while a
// run stays repeatable. Seed 1 gives the left combs 2 to 13 and the right ones 102 to 113.
void ReferenceReverb::setRandomSeed (juce::int64 seed)
{
    predelay.setRandomSeed (seed);

    for (size_t i = 0; i < (size_t) numCombs; ++i)
    {
        combsLeft[i]->line.setRandomSeed (seed + 1 + (juce::int64) i);
        combsRight[i]->line.setRandomSeed (seed + 101 + (juce::int64) i);
    }

    for (size_t i = 0; i < (size_t) numAllPasses; ++i)
    {
        allPassesLeft[i]->line.setRandomSeed (seed + 201 + (juce::int64) i);
        allPassesRight[i]->line.setRandomSeed (seed + 301 + (juce::int64) i);
    }
}

void ReferenceReverb::setPreDelay (float ms)
{
    if (! std::isfinite (ms))
        return;

    // Converted with the rate the line holds at the time of the call: 25 ms at 48 kHz is 1200
    // samples. Call it after prepare(), as the stored milliseconds are not kept for a later
    // conversion.
    predelay.delay = juce::jlimit (0.0f, maximumPreDelayMs, ms) * predelay.sampleRate * 0.001f;
    needsUpdate = true;
}

void ReferenceReverb::setDecayTime (float ms)
{
    if (! std::isfinite (ms))
        return;

    decayTime = juce::jmax (0.0f, ms);
    // Raised after the value is stored, so a block that sees the flag also sees the new value.
    needsUpdate = true;
}

void ReferenceReverb::setDamping (float amount)
{
    if (! std::isfinite (amount))
        return;

    damping = juce::jlimit (0.0f, 1.0f, amount);
    needsUpdate = true;
}

void ReferenceReverb::setWidth (float newWidth)
{
    if (! std::isfinite (newWidth))
        return;

    width = juce::jlimit (0.0f, 1.0f, newWidth);
    needsUpdate = true;
}

void ReferenceReverb::setLateLevel (float gain)
{
    if (std::isfinite (gain))
        lateLevel.setTargetValue (juce::jmax (0.0f, gain));
}

void ReferenceReverb::setEarlyLevel (float gain)
{
    if (std::isfinite (gain))
        earlyLevel.setTargetValue (juce::jmax (0.0f, gain));
}

void ReferenceReverb::setClarity (float gain)
{
    // Zero and negative gains are ignored, not clamped, so the previous gain stays.
    if (std::isfinite (gain) && gain > 0.0f)
        clarityShelf.setGain (gain);
}

void ReferenceReverb::setMix (float proportion)
{
    if (std::isfinite (proportion))
        mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, proportion));
}

void ReferenceReverb::setOutputGain (float gain)
{
    if (std::isfinite (gain))
        outputGain.setTargetValue (juce::jmax (0.0f, gain));
}

void ReferenceReverb::setLowCut (float frequency)
{
    if (! std::isfinite (frequency))
        return;

    // Only the lower limit is applied here; the upper one depends on the sample rate and is
    // applied in updateLateField().
    lowCutFrequency = juce::jmax (1.0f, frequency);
    needsUpdate = true;
}

void ReferenceReverb::setModulation (float amount)
{
    if (! std::isfinite (amount))
        return;

    modulation = juce::jlimit (0.0f, 1.0f, amount);
    needsUpdate = true;
}

// Turns the stored settings into values for each delay line. It runs from prepare() and, after a
// change, from process(), so it must not allocate or block.
void ReferenceReverb::updateLateField() noexcept
{
    const auto fs = (float) sampleRate;
    const auto seconds = decayTime.load() / 1000.0f;
    const auto depth = modulation.load() * 100.0f;
    const auto damp = damping.load();

    const auto setComb = [&] (Comb& comb, float ms)
    {
        comb.delayInSamples = fs * ms * 0.001f;
        comb.line.delay = comb.delayInSamples;
        // Chosen so that the loop falls by 60 dB in the decay time. A 1117-sample comb at 48 kHz
        // with 1.5 s gets 10^(-3 * 0.02327 / 1.5), about 0.898. A decay time of 0 would divide by
        // zero, so it gives no feedback.
        comb.feedback = seconds > 0.0f ? std::pow (10.0f, comb.delayInSamples * -3.0f / fs / seconds) : 0.0f;
        comb.damping = damp;
        comb.line.depth = depth;
    };

    const auto setAllPass = [&] (AllPass& stage, float ms)
    {
        stage.delayInSamples = fs * ms * 0.001f;
        stage.line.delay = stage.delayInSamples;
        stage.line.depth = depth;
    };

    for (size_t i = 0; i < (size_t) numCombs; ++i)
    {
        const auto ms = combLengths[i] / fs * 1000.0f;
        setComb (*combsLeft[i], ms);
        // The extra millisecond makes the right side differ from the left: at 48 kHz, 1165 samples
        // against 1117.
        setComb (*combsRight[i], ms + 1.0f);
    }

    for (size_t i = 0; i < (size_t) numAllPasses; ++i)
    {
        const auto ms = allPassLengths[i] / fs * 1000.0f;
        setAllPass (*allPassesLeft[i], ms);
        setAllPass (*allPassesRight[i], ms + 1.0f);
    }

    // Held below half the sample rate, where the filter would turn unstable.
    lowCutFilter.setCutoff (juce::jmin (lowCutFrequency.load(), 0.49f * fs));
}

void ReferenceReverb::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0 || buffer.getNumChannels() < 2)
        return;

    // Reads and clears the flag in one step, so a setter called during the update raises it again
    // for the next block.
    if (needsUpdate.exchange (false))
        updateLateField();

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    // The mixer and filters were prepared for maximumBlock samples at most. With 512, a buffer of
    // 1200 is handled as 512, 512 and 176.
    for (int start = 0; start < numSamples; start += maximumBlock)
        processChunk (buffer, start, juce::jmin (maximumBlock, numSamples - start));
}

void ReferenceReverb::processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, 2)
                                                      .getSubBlock ((size_t) start, (size_t) numSamples);
    // Must come before the loop, which overwrites the block with the wet signal.
    mixer.pushDrySamples (block);

    const auto k = width.load();
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        auto x = predelay.processSample (left[i] + right[i]);
        x = lowCutFilter.processSample (0, x);
        x = inputShelf.processSample (0, x) * 0.25f;

        const auto earlyL = earlyLeft.processSample (x);
        const auto earlyR = earlyRight.processSample (x);

        float lateL = 0.0f, lateR = 0.0f;

        for (size_t c = 0; c < (size_t) numCombs; ++c)
        {
            lateL += combsLeft[c]->processSample (x);
            lateR += combsRight[c]->processSample (x);
        }

        // Opposite sign on the right, so the late tails subtract when a narrow width averages the
        // channels.
        lateR = -lateR;

        for (size_t a = 0; a < (size_t) numAllPasses; ++a)
        {
            lateL = allPassesLeft[a]->processSample (lateL);
            lateR = allPassesRight[a]->processSample (lateR);
        }

        const auto early = earlyLevel.getNextValue();
        const auto late = lateLevel.getNextValue();

        const auto wetL = lateL * late + early * earlyL;
        const auto wetR = lateR * late + early * earlyR;
        // Width 1 leaves both channels alone and width 0 gives both their average. With 0.85, a
        // wet pair of 1 and 0 becomes 0.925 and 0.075, so the sum is kept.
        const auto mean = (wetR + wetL) * 0.5f * (1.0f - k);

        left[i] = k * wetL + mean;
        right[i] = k * wetR + mean;
    }

    // Applied before the dry signal is mixed back in, so it colours the reverb only.
    clarityShelf.process (block);
    mixer.mixWetSamples (block);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = outputGain.getNextValue();
        left[i] *= gain;
        right[i] *= gain;
    }
}

void ReferenceReverb::Early::prepare (double newSampleRate, const EarlyReflections::TapSet& taps)
{
    // One second of history, which every tap delay has to fit into.
    buffer.assign ((size_t) juce::jmax (1, juce::roundToInt (newSampleRate)), 0.0f);
    writeIndex = 0;

    for (int k = 0; k < EarlyReflections::numTaps; ++k)
    {
        const auto tap = (size_t) k;
        tapDelays[tap] = (float) newSampleRate * taps.delaysMs[tap] * 0.001f;
        tapGains[tap] = taps.gains[tap];
        filters[tap].prepare (newSampleRate, 1, 1);
        filters[tap].setMode (0);
        // Held below half the sample rate, where the filter would turn unstable.
        filters[tap].setCutoff (juce::jmin (taps.cutoffs[tap], 0.49f * (float) newSampleRate));
    }

    prepared = true;
}

float ReferenceReverb::Early::processSample (float x) noexcept
{
    // Also keeps an empty buffer away from the fmod and the modulo below.
    if (! prepared)
        return x;

    const auto length = (int) buffer.size();
    const auto lengthAsFloat = (float) length;
    const auto w = (float) writeIndex;
    float sum = 0.0f;

    for (size_t k = 0; k < (size_t) EarlyReflections::numTaps; ++k)
    {
        // The length is added first because fmod keeps the sign of its argument. With a length of
        // 48000, write index 100 and a delay of 480.5, the position is 47619.5.
        const auto position = std::fmod (w - tapDelays[k] + lengthAsFloat, lengthAsFloat);
        const auto index = juce::jlimit (0, length - 1, (int) position);
        const auto fraction = position - (float) index;
        // Blends the sample at the index with the one before it; adding the length lets index 0
        // wrap to the last sample.
        const auto value = (1.0f - fraction) * buffer[(size_t) ((index - 1 + length) % length)]
                         + fraction * buffer[(size_t) index];
        sum += filters[k].processSample (0, value * tapGains[k]);
    }

    // Written after the taps are read, so they see earlier input only.
    buffer[(size_t) writeIndex] = x;

    if (++writeIndex == length)
        writeIndex = 0;

    return sum;
}
