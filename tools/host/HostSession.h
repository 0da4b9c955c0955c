#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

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

    /** How load() sets the plug-in up before it is first prepared. */
    struct Setup
    {
        /** Channels of the main input and output bus. */
        int inputChannels = 2, outputChannels = 2;
        /** Tells the plug-in that it renders offline (non-realtime). */
        bool nonRealtime = false;
        /** False: load() leaves the plug-in unprepared until prepare(). */
        bool prepare = true;
    };

    /** Loads the plug-in at path and prepares it, with stereo buses. Returns an
        error message, empty on success. */
    juce::String load (const juce::File& path, double sampleRate, int blockSize) { return load (path, sampleRate, blockSize, {}); }
    /** Loads the plug-in at path as setup says. Returns an error message, empty
        on success; a layout of the main buses that the plug-in refuses is one. */
    juce::String load (const juce::File& path, double sampleRate, int blockSize, const Setup& setup);

    /** Releases the plug-in's resources and prepares it again at the session's
        rate and block size, as a host does when its settings change. */
    void prepare();

    /** Stops the plug-in through its format's own interface, which a block
        running on another thread does not hold up: a VST3's component is
        deactivated (JUCE's hosting would first wait for the block under its
        own lock), a VST2 is stopped and switched off (JUCE's hosting takes no
        lock there). As a host that stops a plug-in from its own thread does. */
    void deactivate();

    /** Destroys the plug-in instance (a VST2 is closed without being switched
        off first). Only the block a render on another thread has in progress
        may still run: stop that render first (see render). */
    void unload();

    /** The latency the plug-in states through its format's own interface, read
        from it at this moment: IAudioProcessor::getLatencySamples of a VST3,
        initialDelay of a VST2 (-1 when it cannot be read). JUCE's hosting keeps
        a copy of its own (getLatencySamples of the instance), which it renews
        when it prepares the plug-in and when the plug-in's notice of a change
        reaches it, for a VST3 only through the host's message loop. */
    int getFormatLatency() const;

    juce::AudioPluginInstance* getPlugin() const noexcept { return plugin.get(); }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    /** The parameter whose processor-side ID, VST3 parameter ID or name matches.
        A VST2 publishes no IDs: its parameters are matched by the IDs of the
        plug-in's own state, which names the host parameters first and in their
        order. "#n" names the parameter of index n. */
    juce::AudioProcessorParameter* findParameter (const juce::String& idOrName) const;

    /** Sets a parameter from a plain-value text, or from a normalised value
        written as "@0.25". For a text, the normalised value whose display text
        matches is searched (see findNormalisedValue), as hosts do: a VST2
        cannot parse texts. False when no parameter matches or the parameter
        never shows the text; the parameter is then left as it was. */
    bool setParameter (const juce::String& idOrName, const juce::String& valueText);

    /** The normalised value at which the parameter's display text reads text,
        as a host finds it: an exact match of the text (choices, switches) over
        the parameter's steps, else a bisection on the number the display text
        starts with, which needs the display to be monotonic in the value.
        textAt gives the display text of a normalised value. */
    static float findNormalisedValue (const juce::String& text, int numSteps,
                                      const std::function<juce::String (float)>& textAt);

    /** Runs the message loop until the plug-in's reported latency has stayed the
        same for stableMs, or at most maxMs, and returns it: a plug-in may tell
        its host a new latency from its message thread after a state change or
        a prepare. */
    int settleLatency (int stableMs = 300, int maxMs = 3000);

    /** Processes the block of input that starts at start (the rest of the block
        wraps round to the input's start), for a player that loops the input;
        the output is dropped. Audio thread of the caller's choosing. */
    void processLooped (const juce::AudioBuffer<float>& input, int start);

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
        as many channels as the plug-in's main output. With stop, the render
        ends after the block in progress once another thread sets it. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const std::atomic<bool>* stop = nullptr);

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

private:
    juce::Optional<PositionInfo> getPosition() const override;
    bool isVST3() const;
    /** Display text of a normalised value for a hosted VST2. */
    juce::String vst2TextAt (juce::AudioProcessorParameter& parameter, float value);
    /** Parameter IDs in index order as the plug-in's own state names them. */
    juce::StringArray readStateParameterIds() const;

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double tempo = 120.0;
    std::atomic<juce::int64> samplePosition { 0 };
    juce::AudioBuffer<float> loopBlock;
    juce::MidiBuffer loopMidi;
    mutable juce::StringArray stateParameterIds;
};
