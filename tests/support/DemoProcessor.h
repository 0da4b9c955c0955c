#pragma once

#include "velk/processing/CustomAudioParameterBool.h"
#include "velk/processing/CustomAudioParameterChoice.h"
#include "velk/processing/CustomAudioParameterDoubleLog.h"
#include "velk/processing/CustomAudioParameterFloat.h"
#include "velk/processing/CustomAudioParameterInt.h"
#include "velk/processing/SuperAudioProcessor.h"

/**
    A small processor on the module's base for editor tests: one host parameter
    of each kind, an OUTPUT parameter that presets leave alone and an internal
    INDEX parameter. Every change marks the parameters dirty and the preset
    modified, as the plug-in's processor does. Its data folder (presets under
    "./Presets/") is a fresh folder inside the test process's temporary
    configuration folder, deleted with the processor.
*/
class DemoProcessor : public juce::velk::SuperAudioProcessor
{
public:
    DemoProcessor();
    ~DemoProcessor() override;

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    void updateParameters() override {}

    juce::String getDefaultPresetName() const override { return "Default"; }
    juce::String getPresetExtension() const override { return ".kvp"; }
    juce::File getAppDataFolder() const override { return dataFolder; }
    /** With separateFolders the factory and user presets live in "./Presets/Factory"
        and "./Presets/User"; otherwise both are "./Presets/", as in the plug-in. */
    juce::File getPresetsFolder (bool userFolder) const override;

    bool separateFolders = false;

    /** Writes a preset file holding the current values at a path under the
        user presets folder ("Factory/Warm.kvp"), creating folders as needed; the
        current preset and its modified flag stay as they were. */
    juce::File writePreset (const juce::String& relativePath);

    juce::velk::CustomAudioParameterFloat* gain = nullptr;         // GAIN, -24..24 dB, host default 6, starts at 0
    juce::velk::CustomAudioParameterInt* steps = nullptr;          // STEPS, 0..4
    juce::velk::CustomAudioParameterBool* enabled = nullptr;       // ENABLED
    juce::velk::CustomAudioParameterChoice* shape = nullptr;       // SHAPE: Sine, Triangle, Square
    juce::velk::CustomAudioParameterDoubleLog* frequency = nullptr; // FREQUENCY, 20..20000 Hz
    juce::velk::CustomAudioParameterFloat* output = nullptr;       // OUTPUT, not in presets
    juce::velk::CustomAudioParameterInt* index = nullptr;          // INDEX, internal, -1..15

private:
    void onParameterChanged();

    // The preset box reads and clears the flag on the message thread while
    // parameter callbacks set it on any thread.
    static_assert (std::is_same_v<decltype (presetModified), std::atomic<bool>>);

    juce::File dataFolder;
};
