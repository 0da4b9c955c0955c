#pragma once

#include "EffectType.h"
#include "editor/Meter.h"
#include "editor/WaveformDisplay.h"
#include "editor/lookandfeel/EditorLookAndFeelSet.h"
#include "engine/effects/ModulatedDelay.h"
#include "velk/processing/CustomAudioParameterBool.h"
#include "velk/processing/CustomAudioParameterChoice.h"
#include "velk/processing/CustomAudioParameterDoubleLog.h"
#include "velk/processing/CustomAudioParameterFloat.h"
#include "velk/processing/CustomAudioParameterInt.h"
#include "velk/processing/SuperAudioProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

/**
    Kalvora's processor: splits every block into an attack and a sustain half,
    runs each half through its own chain of up to sixteen effects in the user's
    order, lines the halves up, sums them, applies the output gain and blends the
    result with the dry input.

    Threads: prepareToPlay, state and the editor's calls run on the host's message
    or control thread; processBlock and the update pass it triggers run on the
    audio thread, which never locks, allocates or does I/O.
*/
class KalvoraAudioProcessor : public juce::velk::SuperAudioProcessor
{
public:
    using FloatParameter = juce::velk::CustomAudioParameterFloat;
    using IntParameter = juce::velk::CustomAudioParameterInt;
    using BoolParameter = juce::velk::CustomAudioParameterBool;
    using ChoiceParameter = juce::velk::CustomAudioParameterChoice;

    KalvoraAudioProcessor();
    ~KalvoraAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    juce::String getDefaultPresetName() const override { return "Default"; }
    juce::String getPresetExtension() const override { return ".kvp"; }

    /** The update pass: pushes parameter values into the classifier and the
        engines, then sets latency, alignment, output gain and mix. Audio thread. */
    void updateParameters() override;

    //==============================================================================
    /** The change callback of every parameter but the INDEX ones: marks the
        parameters dirty and the preset modified. Any thread, lock-free. */
    void onParameterChanged();
    /** The change callback of the INDEX parameters: as onParameterChanged, then
        renumbers both chains. */
    void onChainIndexChanged();
    /** Copies the sixteen INDEX values of one half into its chain array. */
    void collectChainIndices (ChainHalf half);
    /** Re-collects one half and closes one step of the first gap in its rows
        (only while stateReady is set). Writing a changed row back runs
        onChainIndexChanged again, so the steps repeat until no gap is left. */
    void updateChainOrder (ChainHalf half);

    /** The row of an effect in its half's chain, or -1 when it is not in it. */
    int getChainRow (ChainHalf half, EffectType type) const noexcept;
    /** The number of used rows of a half's chain. */
    int countChainRows (ChainHalf half) const noexcept;

    //==============================================================================
    /** The switch and chain position that every effect has in each half. */
    struct EffectSlot
    {
        BoolParameter* active = nullptr;
        IntParameter* index = nullptr;
    };

    const EffectSlot& getEffectSlot (ChainHalf half, EffectType type) const noexcept
    {
        return effectSlots[(size_t) EffectInfo::toIndex (half)][(size_t) EffectInfo::toIndex (type)];
    }

    /** The eleven global parameters. */
    FloatParameter* sens = nullptr;
    FloatParameter* decay = nullptr;
    FloatParameter* attackVolume = nullptr;
    FloatParameter* sustainVolume = nullptr;
    BoolParameter* attackSolo = nullptr;
    BoolParameter* sustainSolo = nullptr;
    ChoiceParameter* mode = nullptr;
    FloatParameter* hold = nullptr;
    FloatParameter* output = nullptr;
    FloatParameter* mix = nullptr;
    BoolParameter* power = nullptr;

    //==============================================================================
    Meter& getOutputMeter() noexcept { return *outputMeter; }
    WaveformDisplay& getWaveformDisplay() noexcept { return *waveformDisplay; }
    EditorLookAndFeelSet& getLookAndFeelSet() noexcept { return lookAndFeelSet; }

    /** The two compressors' gain reductions, published after every block. */
    std::atomic<float> attackGainReduction { 0.0f }, sustainGainReduction { 0.0f };
    /** Tempo in use, and the tempo and display width of the last scale computation. */
    std::atomic<double> currentBpm { 1.0 }, lastBpm { 10.0 }, lastDisplayWidth { 384.0 };
    /** Beats the waveform display spans (1, 2, 4, 8 or 16), written by the editor; 0 until then. */
    std::atomic<int> beatsShown { 0 };
    /** The beatsShown value the display scale was last computed for. */
    std::atomic<int> previousBeatsShown { 0 };
    /** Set once prepareToPlay has finished; cleared while state is saved or
        restored and during the editor's preset actions. */
    std::atomic<bool> stateReady { false };
    /** Set once the first editor of this processor has started its update check. */
    std::atomic<bool> updateCheckStarted { false };

private:
    //==============================================================================
    void createGlobalParameters();
    void createEffectParameters (ChainHalf half, EffectType type);

    FloatParameter* addFloat (const juce::String& id, const juce::String& name, float start, float end,
                              float hostDefault, float initial, const juce::String& label);
    BoolParameter* addBool (const juce::String& id, const juce::String& name, bool hostDefault, bool initial);

    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numInputChannels);
    void runChain (ChainHalf half, juce::AudioBuffer<float>& halfBuffer, int numRows, int numSamples);
    /** Runs one effect engine of a half on the first numSamples of a buffer. */
    void processEffect (ChainHalf half, EffectType type, juce::AudioBuffer<float>& halfBuffer, int numSamples);
    /** The latency one half's chain adds, from its Limiter and Pitch Shifter. */
    float getChainLatency (ChainHalf half) const;
    void updateLatencyAlignmentAndMix();
    void updateDisplayScale (double bpm, int displayWidth);

    //==============================================================================
    std::array<std::array<EffectSlot, numEffectTypes>, 2> effectSlots {};
    std::array<std::array<std::atomic<int>, numEffectTypes>, 2> chainIndices;

    EditorLookAndFeelSet lookAndFeelSet;
    std::unique_ptr<juce::dsp::DryWetMixer<float>> dryWetMixer;
    std::array<std::unique_ptr<ModulatedDelay>, 4> alignmentDelays; // attack L, attack R, sustain L, sustain R
    bool alignAttack = false, alignSustain = false;

    std::unique_ptr<Meter> outputMeter;
    std::unique_ptr<WaveformDisplay> waveformDisplay;

    juce::AudioBuffer<float> attackBuffer, sustainBuffer, displayBuffer;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain;
    double preparedSampleRate = 44100.0;
    int maximumBlockSize = 0;
    double hostBpm = 120.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalvoraAudioProcessor)
};
