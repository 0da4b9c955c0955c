/*
 * Builds a stereo reverb from a mono sum of the input, which feeds early reflections and a bank of
 * parallel combs followed by all-pass stages in series. process() first applies pending setting
 * changes, then cuts the buffer into chunks that fit the prepared filters and mixer, and those
 * into short sub-blocks for the delay lines. Setters for the late field only store a value and
 * raise a flag, while level and mix setters start glides that the audio path advances. prepare()
 * must run before any sound passes, and it finishes by computing the late field.
 */
#include "DSP_Reverb.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Late-field lengths in samples, the same at every sample rate.
    constexpr float combLengths[DSP_Reverb::numCombs] = { 1117, 1187, 1277, 1361, 1423, 1493,
                                                          1567, 1619, 1627, 1439, 1657, 1951 };
    // The shortest length, 223, less the deepest modulation of 100 leaves 123 samples, still more
    // than a sub-block. Keep such a margin when changing lengths.
    constexpr float allPassLengths[DSP_Reverb::numAllPasses] = { 557, 443, 347, 223 };

    constexpr int highShelf = 5;
    constexpr float shelfFrequency = 6000.0f;
    constexpr float inputShelfGain = 0.06f;
    constexpr float maximumPreDelayMs = 999.0f;
    constexpr float maximumModulationDepth = 100.0f; // samples, at modulation 1

    // The late field runs in sub-blocks shorter than its shortest delay.
    constexpr int subBlockSize = ReverbComb::maximumBlockSize;
    // Combs and all-passes are handed the same sub-blocks, so their limits must agree.
    static_assert (subBlockSize == ReverbAllPass::maximumBlockSize);
} // namespace

DSP_Reverb::DSP_Reverb()
{
    for (auto* set : { &allPassesLeft, &allPassesRight })
        for (auto& stage : *set)
            stage = std::make_unique<ReverbAllPass>();

    for (auto* set : { &combsLeft, &combsRight })
        for (auto& comb : *set)
            comb = std::make_unique<ReverbComb>();

    // The balanced rule keeps the dry signal at full gain up to a mix of 0.5 and the wet signal at
    // full gain from there on; a mix of 0.25 gives dry 1 and wet 0.5.
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
}

void DSP_Reverb::prepare (double newSampleRate, int maximumBlockSize)
{
    // Stored first because updateLateField(), called at the end, computes its delays from it.
    sampleRate = newSampleRate;
    // At least 1, since process() advances by this amount and a step of 0 would never finish.
    maximumBlock = juce::jmax (1, maximumBlockSize);

    lowCutFilter.prepare (newSampleRate, maximumBlock, 1);
    lowCutFilter.setMode (2);
    // A starting value only: updateLateField() below replaces it with the stored low-cut
    // frequency.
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

    // Resetting a ramp also puts it at its target, so levels set before prepare() apply from the
    // first sample.
    for (auto* ramp : { &outputGain, &earlyLevel, &lateLevel })
        ramp->reset (newSampleRate, 0.05);

    mixer.prepare ({ newSampleRate, (juce::uint32) maximumBlock, 2 });

    earlyLeft.prepare (newSampleRate, EarlyReflections::left, subBlockSize);
    earlyRight.prepare (newSampleRate, EarlyReflections::right, subBlockSize);

    // Each late-field delay holds its own longest reach: its length, 1 ms more on
    // the right, plus the deepest modulation.
    const auto fs = (float) newSampleRate;
    // For length 1117 at 48 kHz the right side needs about 1117 + 48 + 100 samples, plus 3 spare,
    // or 1268. This must cover whatever updateLateField() can set, so change the two together.
    const auto bufferLength = [fs] (float length, float extraMs)
    {
        const auto ms = length / fs * 1000.0f + extraMs;
        return (int) std::ceil (fs * ms * 0.001f + maximumModulationDepth) + 3;
    };

    for (size_t i = 0; i < (size_t) numCombs; ++i)
    {
        combsLeft[i]->prepare (newSampleRate, bufferLength (combLengths[i], 0.0f));
        combsRight[i]->prepare (newSampleRate, bufferLength (combLengths[i], 1.0f));
    }

    for (size_t i = 0; i < (size_t) numAllPasses; ++i)
    {
        allPassesLeft[i]->prepare (newSampleRate, bufferLength (allPassLengths[i], 0.0f));
        allPassesRight[i]->prepare (newSampleRate, bufferLength (allPassLengths[i], 1.0f));
    }

    updateLateField();
    prepared = true;
}

// The offsets keep the seeds apart: combs use seed + 1 to 12 on the left and + 101 to 112 on the
// right, all-passes + 201 to 204 and + 301 to 304. More than 100 stages in a group would make
// seeds collide.
void DSP_Reverb::setRandomSeed (juce::int64 seed)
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

void DSP_Reverb::setPreDelay (float ms)
{
    if (! std::isfinite (ms))
        return;

    // Rounded once from double, so a whole number of samples stays whole.
    predelay.delay = (float) ((double) juce::jlimit (0.0f, maximumPreDelayMs, ms) * (double) predelay.sampleRate / 1000.0);
    needsUpdate = true;
}

void DSP_Reverb::setDecayTime (float ms)
{
    if (! std::isfinite (ms))
        return;

    // The value is stored before the flag is raised, so a process() that sees the flag also sees
    // the new value. The other late-field setters keep this order.
    decayTime = juce::jmax (0.0f, ms);
    needsUpdate = true;
}

void DSP_Reverb::setDamping (float amount)
{
    if (! std::isfinite (amount))
        return;

    damping = juce::jlimit (0.0f, 1.0f, amount);
    needsUpdate = true;
}

void DSP_Reverb::setWidth (float newWidth)
{
    if (! std::isfinite (newWidth))
        return;

    width = juce::jlimit (0.0f, 1.0f, newWidth);
    needsUpdate = true;
}

void DSP_Reverb::setLateLevel (float gain)
{
    if (std::isfinite (gain))
        lateLevel.setTargetValue (juce::jmax (0.0f, gain));
}

void DSP_Reverb::setEarlyLevel (float gain)
{
    if (std::isfinite (gain))
        earlyLevel.setTargetValue (juce::jmax (0.0f, gain));
}

void DSP_Reverb::setClarity (float gain)
{
    // Zero is refused as well as negative gains, and the previous clarity then stays.
    if (std::isfinite (gain) && gain > 0.0f)
        clarityShelf.setGain (gain);
}

void DSP_Reverb::setMix (float proportion)
{
    if (std::isfinite (proportion))
        mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, proportion));
}

void DSP_Reverb::setOutputGain (float gain)
{
    if (std::isfinite (gain))
        outputGain.setTargetValue (juce::jmax (0.0f, gain));
}

void DSP_Reverb::setLowCut (float frequency)
{
    if (! std::isfinite (frequency))
        return;

    lowCutFrequency = juce::jmax (1.0f, frequency);
    needsUpdate = true;
}

void DSP_Reverb::setModulation (float amount)
{
    if (! std::isfinite (amount))
        return;

    modulation = juce::jlimit (0.0f, 1.0f, amount);
    needsUpdate = true;
}

// Turns the stored settings into delays, feedback and modulation depth for both sides, plus the
// low-cut frequency. It writes directly into the delay lines that processSubBlock() reads, so it
// runs between blocks, not during one.
void DSP_Reverb::updateLateField() noexcept
{
    const auto fs = (float) sampleRate;
    const auto seconds = decayTime.load() / 1000.0f;
    const auto depth = modulation.load() * maximumModulationDepth;
    const auto damp = damping.load();

    const auto setComb = [&] (ReverbComb& comb, float ms)
    {
        comb.delayInSamples = fs * ms * 0.001f;
        comb.line.delay = comb.delayInSamples;
        // Gives a loss of 60 dB over the decay time however long the comb is: 1117 samples at 44.1
        // kHz with a decay of 5 s give 10^(-0.0152), about 0.966. A decay of 0 takes the other
        // branch and avoids dividing by zero.
        comb.feedback = seconds > 0.0f ? std::pow (10.0f, comb.delayInSamples * -3.0f / fs / seconds) : 0.0f;
        comb.damping = damp;
        comb.line.depth = depth;
    };

    const auto setAllPass = [&] (ReverbAllPass& stage, float ms)
    {
        stage.delayInSamples = fs * ms * 0.001f;
        stage.line.delay = stage.delayInSamples;
        stage.line.depth = depth;
    };

    for (size_t i = 0; i < (size_t) numCombs; ++i)
    {
        // The length goes to milliseconds and back, so the left comb gets its tabled sample count
        // at any rate, while the extra 1 ms on the right grows with the rate.
        const auto ms = combLengths[i] / fs * 1000.0f;
        setComb (*combsLeft[i], ms);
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

void DSP_Reverb::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0 || buffer.getNumChannels() < 2)
        return;

    // The flag is cleared before the settings are read. A change that arrives during the update
    // raises it again and is picked up by the next call; clearing it afterwards could lose that
    // change.
    if (needsUpdate.exchange (false))
        updateLateField();

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    for (int start = 0; start < numSamples; start += maximumBlock)
        processChunk (buffer, start, juce::jmin (maximumBlock, numSamples - start));
}

void DSP_Reverb::processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, 2)
                                                      .getSubBlock ((size_t) start, (size_t) numSamples);
    // The dry copy is taken here because the sub-blocks below write the wet signal over the input.
    mixer.pushDrySamples (block);

    const auto k = width.load();
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    for (int done = 0; done < numSamples; done += subBlockSize)
        processSubBlock (left + done, right + done, juce::jmin (subBlockSize, numSamples - done), k);

    clarityShelf.process (block);
    mixer.mixWetSamples (block);

    for (int i = 0; i < numSamples; ++i)
    {
        // Advanced once per sample and shared by both sides, so the ramp keeps its length and the
        // stereo balance holds.
        const auto gain = outputGain.getNextValue();
        left[i] *= gain;
        right[i] *= gain;
    }
}

void DSP_Reverb::processSubBlock (float* left, float* right, int numSamples, float k) noexcept
{
    float x[subBlockSize], earlyL[subBlockSize], earlyR[subBlockSize], lateL[subBlockSize], lateR[subBlockSize];

    // The input is copied out first, which leaves left and right free to receive the result at the
    // end.
    for (int i = 0; i < numSamples; ++i)
        x[i] = left[i] + right[i];

    predelay.process (x, numSamples);

    for (int i = 0; i < numSamples; ++i)
        x[i] = lowCutFilter.processSample (0, x[i]);

    float* channels[] = { x };
    inputShelf.process (juce::dsp::AudioBlock<float> (channels, 1, (size_t) numSamples));

    for (int i = 0; i < numSamples; ++i)
        x[i] *= 0.25f;

    earlyLeft.process (x, earlyL, numSamples);
    earlyRight.process (x, earlyR, numSamples);

    // The combs of a side share one output array, which must start at zero because local arrays
    // hold indeterminate values.
    std::fill (lateL, lateL + numSamples, 0.0f);
    std::fill (lateR, lateR + numSamples, 0.0f);

    for (size_t c = 0; c < (size_t) numCombs; ++c)
    {
        combsLeft[c]->process (x, lateL, numSamples);
        combsRight[c]->process (x, lateR, numSamples);
    }

    // Inverted after the combs and before the all-passes, so the early reflections keep their
    // polarity.
    for (int i = 0; i < numSamples; ++i)
        lateR[i] = -lateR[i];

    for (size_t a = 0; a < (size_t) numAllPasses; ++a)
    {
        allPassesLeft[a]->process (lateL, numSamples);
        allPassesRight[a]->process (lateR, numSamples);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto early = earlyLevel.getNextValue();
        const auto late = lateLevel.getNextValue();

        const auto wetL = lateL[i] * late + early * earlyL[i];
        const auto wetR = lateR[i] * late + early * earlyR[i];
        // Width fades between the two sides and their mean. With wetL 1, wetR 0 and k 0.5 the mean
        // term is 0.25, so left gets 0.75 and right 0.25; their sum stays 1 at any width.
        const auto mean = (wetR + wetL) * 0.5f * (1.0f - k);

        left[i] = k * wetL + mean;
        right[i] = k * wetR + mean;
    }
}

// A late-field change still waiting on needsUpdate is not applied here; the next process() does
// that.
void DSP_Reverb::snapToTargets() noexcept
{
    for (auto* ramp : { &outputGain, &earlyLevel, &lateLevel })
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());

    inputShelf.snapWeights();
    clarityShelf.snapWeights();

    // With no wet latency the mixer's dry path holds nothing between blocks, so
    // its reset only ends the glide of the mix.
    mixer.reset();
}
