#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    One plug-in instance loaded from a VST3 bundle or a VST2 library, with the
    play head a host supplies, parameter access by ID or name, state chunks and
    offline rendering in blocks.
*/
class HostSession : private juce::AudioPlayHead
{
public:
    HostSession();
    ~HostSession() override;

    /** Loads the plug-in at path. Returns an error message, empty on success. */
    juce::String load (const juce::File& path, double sampleRate, int blockSize);

    juce::AudioPluginInstance* getPlugin() const noexcept { return plugin.get(); }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    /** The parameter whose processor-side ID, VST3 parameter ID or name matches. */
    juce::AudioProcessorParameter* findParameter (const juce::String& idOrName) const;

    /** Sets a parameter from a plain-value text through the plug-in's own
        parsing, or from a normalised value written as "@0.25". */
    bool setParameter (const juce::String& idOrName, const juce::String& valueText);

    /** The plug-in's own state chunk, as its processor wrote it, without the
        wrapping of the plug-in format: a chunk taken from the VST3 restores in
        the VST2 and the other way round. False without a plug-in or when the
        format's state holds no chunk. */
    bool getPluginChunk (juce::MemoryBlock& chunk) const;
    /** Hands a plug-in state chunk to the plug-in through its format. */
    bool setPluginChunk (const juce::MemoryBlock& chunk);

    /** Writes the plug-in's own state chunk to a file (getPluginChunk). */
    bool saveState (const juce::File& file) const;
    /** Restores a chunk file written by saveState from either format. */
    bool restoreState (const juce::File& file);

    /** Host tempo reported through the play head; 0 removes the tempo. */
    void setTempo (double bpm) noexcept { tempo = bpm; }
    /** With false the plug-in sees no play head at all. */
    void setPlayHeadEnabled (bool enabled);

    /** Processes input in blocks of blockSize and returns the output, which has
        as many channels as the plug-in's main output. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input);

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

private:
    juce::Optional<PositionInfo> getPosition() const override;
    bool isVST3() const;

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double tempo = 120.0;
    juce::int64 samplePosition = 0;
};
