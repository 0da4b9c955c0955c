#include "KalvoraAudioProcessor.h"

#include <cmath>

namespace
{
    /** The order in which processBlock tests the effects for each row. */
    constexpr std::array<EffectType, numEffectTypes> chainTestOrder {
        EffectType::chorus, EffectType::compressor, EffectType::convolution, EffectType::eq,
        EffectType::delay, EffectType::enhancer, EffectType::flanger, EffectType::limiter,
        EffectType::phaser, EffectType::pitchShifter, EffectType::reverb, EffectType::saturation,
        EffectType::stereoTools, EffectType::tremolo, EffectType::lofi, EffectType::vibrato
    };

    /** Output bound: NaN becomes silence, everything else is held to +-2. */
    inline float clampOutputSample (float x) noexcept
    {
        if (std::isnan (x))
            return 0.0f;

        return juce::jlimit (-2.0f, 2.0f, x);
    }

    bool startsOff (ChainHalf half, EffectType type)
    {
        return half == ChainHalf::sustain
            && (type == EffectType::enhancer || type == EffectType::flanger
                || type == EffectType::limiter || type == EffectType::pitchShifter);
    }

    juce::String effectId (ChainHalf half, EffectType type, const char* suffix)
    {
        return juce::String (EffectInfo::idPrefix (half)) + EffectInfo::idKeys[(size_t) EffectInfo::toIndex (type)]
             + "_" + suffix;
    }

    juce::String effectName (ChainHalf half, EffectType type, const char* name)
    {
        return juce::String (EffectInfo::namePrefix (half)) + " - "
             + EffectInfo::nameWords[(size_t) EffectInfo::toIndex (type)] + " - " + name;
    }

    constexpr std::array<ChainHalf, 2> bothHalves { ChainHalf::attack, ChainHalf::sustain };
} // namespace

//==============================================================================
KalvoraAudioProcessor::KalvoraAudioProcessor()
{
    for (auto& half : chainIndices)
        for (auto& row : half)
            row.store (-1);

    dryWetMixer = std::make_unique<juce::dsp::DryWetMixer<float>> (44100);

    for (auto& delayLine : alignmentDelays)
        delayLine = std::make_unique<ModulatedDelay>();

    createGlobalParameters();

    outputMeter = std::make_unique<Meter>();
    waveformDisplay = std::make_unique<WaveformDisplay>();
    waveformDisplay->setSamplesPerPoint (1000.0f);

    for (int i = 0; i < numEffectTypes; ++i)
        for (auto half : bothHalves)
            createEffectParameters (half, static_cast<EffectType> (i));

    paramsDirty = false;
    updateCheckStarted = false;
}

KalvoraAudioProcessor::~KalvoraAudioProcessor() = default;

//==============================================================================
KalvoraAudioProcessor::FloatParameter* KalvoraAudioProcessor::addFloat (const juce::String& id,
                                                                        const juce::String& name, float start,
                                                                        float end, float hostDefault, float initial,
                                                                        const juce::String& label)
{
    auto* p = new FloatParameter (id, name, start, end, hostDefault, initial, [this] { onParameterChanged(); }, label);
    addParameter (p);
    return p;
}

KalvoraAudioProcessor::BoolParameter* KalvoraAudioProcessor::addBool (const juce::String& id, const juce::String& name,
                                                                      bool hostDefault, bool initial)
{
    auto* p = new BoolParameter (id, name, hostDefault, initial, [this] { onParameterChanged(); }, "OFF", "ON");
    addParameter (p);
    return p;
}

void KalvoraAudioProcessor::createGlobalParameters()
{
    sens = addFloat ("SENS", "Sensitivity", -100.0f, 100.0f, 100.0f, 100.0f, "%");
    decay = addFloat ("DECAY", "Decay time", 0.0f, 500.0f, 100.0f, 100.0f, "ms");
    attackVolume = addFloat ("ATT_VOL", "Attack Volume", -96.0f, 12.0f, 0.0f, 0.0f, "dB");
    sustainVolume = addFloat ("SUS_VOL", "Sustain Volume", -96.0f, 12.0f, 0.0f, 0.0f, "dB");
    attackSolo = addBool ("ATT_SOLO", "Solo", false, false);
    sustainSolo = addBool ("SUS_SOLO", "Solo", false, false);

    mode = new ChoiceParameter ("MODE", "Mode", { "Drums", "General", "Soft" }, 0, 0, [this] { onParameterChanged(); });
    addParameter (mode);

    hold = addFloat ("HOLD", "Hold time", 0.0f, 100.0f, 0.0f, 0.0f, "ms");

    decay->setSkewForCentre (100.0f);
    attackVolume->setSkewForCentre (0.0f);
    sustainVolume->setSkewForCentre (0.0f);

    output = addFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, "dB");
    mix = addFloat ("MIX", "Mix", 0.0f, 100.0f, 50.0f, 100.0f, "%");
    power = addBool ("POWER", "Power", true, true);

    output->setExcludedFromPresets (true);
    mix->setExcludedFromPresets (true);
    power->setExcludedFromPresets (true);
    attackVolume->setZeroText (true, "OFF");
    sustainVolume->setZeroText (true, "OFF");
}

void KalvoraAudioProcessor::createEffectParameters (ChainHalf half, EffectType type)
{
    auto& slot = effectSlots[(size_t) EffectInfo::toIndex (half)][(size_t) EffectInfo::toIndex (type)];

    slot.active = addBool (effectId (half, type, "ACTIVE"), effectName (half, type, "Active"), true,
                           ! startsOff (half, type));

    slot.index = new IntParameter (effectId (half, type, "INDEX"), effectName (half, type, "Index"), -1, 15, -1, -1,
                                   [this] { onChainIndexChanged(); }, {});
    addInternalParameter (slot.index);
}

//==============================================================================
void KalvoraAudioProcessor::onParameterChanged()
{
    paramsDirty.exchange (true);
    presetModified = true;
}

void KalvoraAudioProcessor::onChainIndexChanged()
{
    paramsDirty.exchange (true);
    presetModified = true;
    updateChainOrder (ChainHalf::attack);
    updateChainOrder (ChainHalf::sustain);
}

void KalvoraAudioProcessor::collectChainIndices (ChainHalf half)
{
    const auto h = (size_t) EffectInfo::toIndex (half);

    for (size_t i = 0; i < (size_t) numEffectTypes; ++i)
        chainIndices[h][i].store (effectSlots[h][i].index->get());
}

void KalvoraAudioProcessor::updateChainOrder (ChainHalf half)
{
    collectChainIndices (half);

    const auto h = (size_t) EffectInfo::toIndex (half);
    std::array<int, numEffectTypes> rows {};
    int count = 0, highest = -1;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        rows[i] = chainIndices[h][i].load();
        count += rows[i] != -1 ? 1 : 0;
        highest = juce::jmax (highest, rows[i]);
    }

    if (count > 0 && count <= highest && stateReady.load())
    {
        const auto holds = [&rows] (int row) { return std::find (rows.begin(), rows.end(), row) != rows.end(); };

        int gap = 0;
        while (gap < count && holds (gap))
            ++gap;

        if (gap < count)
        {
            // Move down the entry with the smallest row above the gap. For a gap
            // of one row that is the entry at gap + 1; for wider gaps it still
            // closes one step without ever looking outside the sixteen entries.
            int candidate = -1;

            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i] > gap && (candidate < 0 || rows[i] < rows[(size_t) candidate]))
                    candidate = (int) i;

            if (candidate >= 0)
                rows[(size_t) candidate] -= 1;
        }
    }

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto* index = effectSlots[h][i].index;
        chainIndices[h][i].store (index->clamp (rows[i]));
        index->storeAndNotify (rows[i]);
    }
}

int KalvoraAudioProcessor::getChainRow (ChainHalf half, EffectType type) const noexcept
{
    return chainIndices[(size_t) EffectInfo::toIndex (half)][(size_t) EffectInfo::toIndex (type)].load();
}

int KalvoraAudioProcessor::countChainRows (ChainHalf half) const noexcept
{
    int count = 0;

    for (auto& row : chainIndices[(size_t) EffectInfo::toIndex (half)])
        count += row.load() != -1 ? 1 : 0;

    return count;
}

//==============================================================================
bool KalvoraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto usable = [] (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };

    return usable (layouts.getMainInputChannelSet()) && usable (layouts.getMainOutputChannelSet());
}

void KalvoraAudioProcessor::prepareToPlay (double sampleRate, int maxBlockSize)
{
    preparedSampleRate = sampleRate;
    maximumBlockSize = juce::jmax (1, maxBlockSize);

    dryWetMixer->prepare ({ sampleRate, (juce::uint32) maximumBlockSize, 2 });
    outputMeter->prepare (sampleRate, maximumBlockSize, true);
    waveformDisplay->prepare (sampleRate, maximumBlockSize, true);

    currentBpm = 0.0;
    lastBpm = 0.0;

    displayBuffer.setSize (4, maximumBlockSize);
    displayBuffer.clear();

    outputGain.reset ((int) std::floor (0.05 * sampleRate));
    outputGain.setCurrentAndTargetValue (outputGain.getTargetValue());

    attackBuffer.setSize (2, maximumBlockSize);
    sustainBuffer.setSize (2, maximumBlockSize);
    attackBuffer.clear();
    sustainBuffer.clear();

    for (auto& delayLine : alignmentDelays)
    {
        delayLine->depth = 0.0f;
        delayLine->prepare (sampleRate);
    }

    for (auto& half : chainIndices)
        for (auto& row : half)
            row.store (-1);

    updateParameters();
    // The mixer and gain start where the parameters are, with no ramp pending.
    outputGain.setCurrentAndTargetValue (outputGain.getTargetValue());
    dryWetMixer->reset();

    updateChainOrder (ChainHalf::attack);
    updateChainOrder (ChainHalf::sustain);
    stateReady = true;
}

//==============================================================================
void KalvoraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    const auto ins = getTotalNumInputChannels();
    const auto outs = getTotalNumOutputChannels();

    if (outs == 1 || ins < 1 || outs < 1 || n < 1 || maximumBlockSize < 1)
        return;

    for (int ch = ins; ch < outs; ++ch)
        buffer.clear (ch, 0, n);

    if (ins == 1 && outs == 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    auto* playHead = getPlayHead();

    if (playHead == nullptr)
        return;

    if (const auto position = playHead->getPosition())
        if (const auto bpm = position->getBpm())
            if (std::isfinite (*bpm) && *bpm > 0.0)
                hostBpm = *bpm;

    const auto width = waveformDisplay->renderWidth.load();

    if (width > 0 && hostBpm == lastBpm.load() && (double) width == lastDisplayWidth.load()
        && beatsShown.load() == previousBeatsShown.load())
    {
        if (paramsDirty.exchange (false))
            updateParameters();
    }
    else
    {
        updateDisplayScale (hostBpm, width);
        updateParameters();
    }

    // Hosts may send more than they announced: work in pieces that fit our buffers.
    for (int start = 0; start < n; start += maximumBlockSize)
        processChunk (buffer, start, juce::jmin (maximumBlockSize, n - start), ins);
}

void KalvoraAudioProcessor::updateDisplayScale (double bpm, int displayWidth)
{
    currentBpm = bpm;
    lastBpm = bpm;
    lastDisplayWidth = (double) displayWidth;
    previousBeatsShown = beatsShown.load();

    const auto w = displayWidth <= 0 ? 384.0 : (double) displayWidth;
    const auto samplesPerPoint = 60.0 / currentBpm.load() * preparedSampleRate * beatsShown.load() / w;
    waveformDisplay->setSamplesPerPoint ((float) juce::jmax (10.0, samplesPerPoint));
}

void KalvoraAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int n, int ins)
{
    const auto numChannels = buffer.getNumChannels();
    auto hostBlock = juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) startSample, (size_t) n);

    dryWetMixer->pushDrySamples (hostBlock.getSubsetChannelBlock (0, (size_t) juce::jmin (2, numChannels)));

    // Until the transient classifier lands, the whole input is the sustain half.
    attackBuffer.clear();
    sustainBuffer.clear();
    displayBuffer.clear();

    for (int ch = 0; ch < 2; ++ch)
        sustainBuffer.copyFrom (ch, 0, buffer, juce::jmin (ch, juce::jmin (ins, numChannels) - 1), startSample, n);

    auto attackRows = countChainRows (ChainHalf::attack);
    auto sustainRows = countChainRows (ChainHalf::sustain);

    if (attackSolo->get())
    {
        sustainBuffer.clear();
        sustainRows = 0;
    }
    else if (sustainSolo->get())
    {
        attackBuffer.clear();
        attackRows = 0;
    }

    runChain (ChainHalf::attack, attackBuffer, attackRows, n);
    runChain (ChainHalf::sustain, sustainBuffer, sustainRows, n);

    if (alignAttack)
    {
        auto* left = attackBuffer.getWritePointer (0);
        auto* right = attackBuffer.getWritePointer (1);

        for (int i = 0; i < n; ++i)
        {
            left[i] = alignmentDelays[0]->processSample (left[i]);
            right[i] = alignmentDelays[1]->processSample (right[i]);
        }
    }

    if (alignSustain)
    {
        auto* left = sustainBuffer.getWritePointer (0);
        auto* right = sustainBuffer.getWritePointer (1);

        for (int i = 0; i < n; ++i)
        {
            left[i] = alignmentDelays[2]->processSample (left[i]);
            right[i] = alignmentDelays[3]->processSample (right[i]);
        }
    }

    attackBuffer.addFrom (0, 0, sustainBuffer, 0, 0, n);
    attackBuffer.addFrom (1, 0, sustainBuffer, 1, 0, n);

    const auto channelsOut = juce::jmin (numChannels, 2);

    for (int ch = 0; ch < channelsOut; ++ch)
        buffer.copyFrom (ch, startSample, attackBuffer, ch, 0, n);

    for (int i = 0; i < n; ++i)
    {
        const auto gain = outputGain.getNextValue();

        for (int ch = 0; ch < channelsOut; ++ch)
            buffer.getWritePointer (ch, startSample)[i] *= gain;
    }

    dryWetMixer->mixWetSamples (hostBlock.getSubsetChannelBlock (0, (size_t) channelsOut));

    outputMeter->pushBuffer (juce::dsp::AudioBlock<const float> (buffer).getSubBlock ((size_t) startSample, (size_t) n),
                             1.0f);
    waveformDisplay->pushBuffer (juce::dsp::AudioBlock<const float> (displayBuffer).getSubBlock (0, (size_t) n), 1.0f);

    for (int ch = 0; ch < getTotalNumOutputChannels() && ch < numChannels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch, startSample);

        for (int i = 0; i < n; ++i)
            samples[i] = clampOutputSample (samples[i]);
    }
}

void KalvoraAudioProcessor::runChain (ChainHalf half, juce::AudioBuffer<float>& halfBuffer, int numRows, int n)
{
    for (int row = 0; row < numRows; ++row)
    {
        for (auto type : chainTestOrder)
        {
            const auto& slot = getEffectSlot (half, type);

            if (slot.active->get() && slot.index->get() == row)
            {
                processEffect (half, type, halfBuffer, n);
                break;
            }
        }
    }
}

void KalvoraAudioProcessor::processEffect (ChainHalf, EffectType, juce::AudioBuffer<float>&, int)
{
    // The effect engines plug in here.
}

//==============================================================================
void KalvoraAudioProcessor::updateParameters()
{
    updateLatencyAlignmentAndMix();
}

float KalvoraAudioProcessor::getChainLatency (ChainHalf) const
{
    // Look-ahead of the Limiter and the Pitch Shifter's delay count here once
    // those engines are in place.
    return 0.0f;
}

void KalvoraAudioProcessor::updateLatencyAlignmentAndMix()
{
    const auto on = power->get();
    const auto attackLatency = on ? getChainLatency (ChainHalf::attack) : 0.0f;
    const auto sustainLatency = on ? getChainLatency (ChainHalf::sustain) : 0.0f;

    // The delays add one sample of their own, so the slower half passes through
    // untouched and the faster one is held back by the difference less one.
    alignAttack = sustainLatency > attackLatency;
    alignSustain = attackLatency > sustainLatency;
    const auto difference = std::abs (attackLatency - sustainLatency);

    for (size_t i = 0; i < 4; ++i)
        alignmentDelays[i]->delay = juce::jmax (0.0f, difference - 1.0f);

    const auto dB = output->get();
    outputGain.setTargetValue (dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f);

    dryWetMixer->setWetMixProportion (on ? mix->getValue() : 0.0f);

    const auto latency = juce::jmax (attackLatency, sustainLatency);
    dryWetMixer->setWetLatency (latency);
    setLatencySamples (juce::roundToInt (latency));
}

//==============================================================================
juce::AudioProcessorEditor* KalvoraAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
