#pragma once

#include "ChainParameters.h"
#include "EffectEngines.h"
#include "EffectType.h"
#include "ImpulseStatus.h"
#include "PluginFolders.h"
#include "TransientClassificator.h"
#include "editor/Meter.h"
#include "editor/WaveformDisplay.h"
#include "editor/lookandfeel/EditorLookAndFeelSet.h"
#include "engine/effects/ModulatedDelay.h"
#include "velk/processing/SuperAudioProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>

/**
    Kalvora's processor: splits every block into an attack and a sustain half,
    runs each half through its own chain of up to sixteen effects in the user's
    order, lines the halves up, sums them, applies the output gain and blends the
    result with the dry input.

    Threads: prepareToPlay, state and the editor's calls run on the host's message
    or control thread; processBlock and the update pass it triggers run on the
    audio thread, which never locks, allocates or does I/O.
*/
class KalvoraAudioProcessor : public juce::velk::SuperAudioProcessor,
                              public juce::VSTCallbackHandler
{
public:
    using FloatParameter = juce::velk::CustomAudioParameterFloat;
    using IntParameter = juce::velk::CustomAudioParameterInt;
    using BoolParameter = juce::velk::CustomAudioParameterBool;
    using ChoiceParameter = juce::velk::CustomAudioParameterChoice;
    using EffectSlot = ChainParameters::EffectSlot;

    KalvoraAudioProcessor();
    /** Blocks that arrive from now on do nothing (they leave silence), an
        offline block waiting for the loaders stops waiting, and any block
        still inside processBlock or processBlockBypassed is let finish before
        anything it reads is freed; only then do the loaders stop. Closing a
        plug-in during a block is the host's fault, but it costs no more than
        the block in progress. */
    ~KalvoraAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    /** Ends the wait of an offline block for the loaders at once, and no
        offline block waits for them again until the next prepareToPlay; frees
        nothing. Any thread, also while a block runs on another; lock-free. */
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass (the switch its wrapper adds): the input leaves delayed
        by the latency the plug-in reports, so a host that compensates latency
        keeps a bypassed track in place. Switching in either direction cross-fades
        over bypassFadeSeconds between the processed and the delayed input. The
        chains keep running underneath (a bypassed instance costs what a working
        one does), so leaving bypass plays their current state, never audio
        they held from when bypass began. Audio thread; lock- and allocation-free. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    //==============================================================================
    /** VST2 only: the host's callback, which the format's client hands over once,
        right after construction and before any block. From then on every block
        asks the host its process level and renders offline exactly when the
        host answers "offline" (as the VST3's client tells the mode with every
        block), so a host that switches to offline without resuming the plug-in
        is heard from its next block, and so is the way back to real time. */
    void handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback) override;
    /** No vendor-specific calls are handled. */
    juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32, juce::pointer_sized_int, void*, float) override
    {
        return 0;
    }

    /** The VST2 host callback's opcode that asks for the process level, and the
        level a host answers while it renders offline (the format's numbers). */
    static constexpr juce::int32 vst2GetCurrentProcessLevel = 23;
    static constexpr juce::pointer_sized_int vst2ProcessLevelOffline = 4;

    /** The longest time, in seconds, the output may go on sounding after the
        input falls silent: the reported latency plus, for each half that plays,
        the ringing of its active effects one after the other (Reverb decay and
        pre-delay, Delay repeats down to -60 dB, the length of the impulse its
        convolution plays, and pre-delay). 0 with POWER off or both chains
        empty; infinity for a Delay at full feedback; any finite tail is held to
        maximumTailSeconds.

        The impulses count as the audio thread plays them, never as the loaders
        finish them: a new impulse (or one rebuilt for a new rate or block
        size) counts from the end of the first block that found it in use and
        faded in, and only once every convolution that runs has caught up with
        what it was asked for; until then both halves count what they played
        before. So a tail that shows a new impulse means both halves play what
        they were asked for (see publishAudibleImpulses). prepareToPlay counts
        what plays right after it: nothing, in a half whose impulse is rebuilt
        for a new format.

        Until the first prepareToPlay it is unpreparedTailSeconds: the processor
        cannot know its chains' tails then (no rate, and a host restores its state
        after creating it), and a 0 read at that moment is taken for good by some
        formats' clients (JUCE's VST2 client reads it once, right after creating
        the processor, and tells the host "no sound in stop" when it is 0, which
        lets the host stop processing, and cut every tail, at transport stop).

        Computed from parameter values and atomics: any thread, lock-free, no
        allocation. */
    double getTailLengthSeconds() const override;

    /** The longest finite tail reported: ten minutes, far beyond any chain's real
        ringing, and small enough that the tail in samples fits a signed 32-bit
        integer at any rate up to 3 MHz (600 x 3,000,000 = 1.8e9), as the plug-in
        formats' clients convert it. */
    static constexpr double maximumTailSeconds = 600.0;
    /** The tail reported until the first prepareToPlay (see getTailLengthSeconds). */
    static constexpr double unpreparedTailSeconds = 0.1;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    /** The host state block: the state element, the current preset file and the
        two impulse files' paths relative to the impulses folder. Chain
        renumbering is held off while it runs. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Restores a host state block: parameters, impulses found by name, the
        current preset file, and the remembered impulse paths when they name a
        file inside the impulses folder (else they become empty). Chain
        renumbering is held off while the stored rows are applied one parameter
        at a time. A block that is not a complete state changes nothing. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The base's state element plus ATTACK_IMPULSE and SUSTAIN_IMPULSE, the
        impulse files' names; it goes into host state and preset files alike. */
    std::unique_ptr<juce::XmlElement> createStateXml() override;
    /** The base's reader, then each named impulse is looked up in the impulses
        folder's "Factory", then its "User" folder and loaded when found; an
        empty or unknown name leaves that convolution and its path as they are. */
    bool loadStateFromXml (const juce::XmlElement* element, bool presetLoad) override;

    /** The file-name part of an impulse path: what follows its last "/" or "\",
        so that a path written on any platform gives the name; empty when that
        part is no plain name (SafeRelativePath: well-formed UTF-8 included), as
        the reader would refuse it. */
    static juce::String impulseNameOf (const juce::String& path);

    juce::String getDefaultPresetName() const override { return "Default"; }
    juce::String getPresetExtension() const override { return ".kvp"; }

    /** The update pass: pushes parameter values into the classifier and the
        engines of every effect that is in a chain, then sets latency, alignment,
        output gain and mix. Audio thread (and prepareToPlay); allocation-free. */
    void updateParameters() override;

    /** The latency in samples the audio thread worked out at its last update
        pass, which its alignment and bypass use. Any thread, lock-free. */
    int getChainLatencySamples() const noexcept { return chainLatency.load(); }

    /** The latency in samples the chains have with the parameters as they stand:
        the Limiter's look-ahead and the Pitch Shifter of each half that plays
        them, the slower half's; 0 with POWER off. The audio thread's update pass
        and the host's latency both come from it. The Pitch Shifter's part is
        known once prepareToPlay has run. Any thread; lock- and allocation-free. */
    int computeLatencySamples() const noexcept override;

    /** Has the host told the latency the parameters give now
        (computeLatencySamples) when it differs from what the host was told,
        and returns once it has been told, so a host reads the right value at
        once, with or without a message loop of its own. The telling itself
        always happens on the message thread (see juce::velk::HostNotifier):
        called elsewhere, this waits for it (at most
        HostNotifier::maximumWaitMilliseconds). Runs at the end of
        prepareToPlay, of a host state restore and of the editor's preset
        actions. Single parameter changes, which may come on the audio thread,
        only mark the latency for the notifier's watcher (started by the first
        prepareToPlay), which has it told within
        HostNotifier::pollMilliseconds. Never on the audio thread: it may wait,
        lock and allocate. */
    void reportLatencyToHost();

    /** The longest an offline block waits for the impulses a restored state or a
        prepareToPlay asked for, in milliseconds. The longest impulse accepted,
        60 s of stereo at 96 kHz, took 22.5 s to load into both halves' 192 kHz
        engines (8.7 s at 48 kHz) on eight cores shared with a load of 22: the
        bound leaves more than twice that for a slower machine. Only a loader that
        never finishes costs a render the whole bound, once. A realtime block
        never waits. */
    static constexpr int offlineImpulseWaitMilliseconds = 60000;

    /** Bound of every sample that enters the classifier and the chains: far
        above any real signal (+24 dBFS is about 15.8), yet small enough that
        no engine's gains, feedback or decay can carry it to a float overflow. */
    static constexpr float inputBound = 16.0f;
    /** Length of the cross-fade into and out of the host's bypass, in seconds. */
    static constexpr double bypassFadeSeconds = 0.01;
    /** The per-effect part of the update pass, against any set of engines with
        the members of EffectEngines (tests pass recording doubles). Only effects
        whose chain position is a row are written, PitchShifter first and Chorus
        last, each attack before sustain. bpm is the tempo synced delays follow.
        Audio thread, allocation-free. */
    template <class Engines>
    void updateEffects (Engines& engines, double bpm);

    //==============================================================================
    /** The change callback of every parameter but the INDEX ones: marks the
        parameters dirty, the preset modified and the latency for the host
        notifier's watcher. Any thread; lock- and allocation-free, as it also
        runs on the audio thread (the synced delay writes its free time from the
        update pass, and hosts send automation there). */
    void onParameterChanged() noexcept;
    /** The change callback of the INDEX parameters: as onParameterChanged, then
        renumbers both chains. */
    void onChainIndexChanged();
    /** Copies the sixteen INDEX values of one half into its chain array. */
    void collectChainIndices (ChainHalf half);
    /** Re-collects one half and, while the state is ready, closes one step of the
        first gap in its rows. Writing a changed row back runs onChainIndexChanged
        again, so the steps repeat until the rows are 0 .. n-1. Duplicate rows are
        left as they are. */
    void updateChainOrder (ChainHalf half);

    /** The row of an effect in its half's chain, or -1 when it is not in it. */
    int getChainRow (ChainHalf half, EffectType type) const noexcept;
    /** The number of used rows of a half's chain. */
    int countChainRows (ChainHalf half) const noexcept;

    //==============================================================================
    /** True when chain renumbering may run: prepareToPlay or a state operation has
        finished once, and no state operation or preset action is under way. */
    bool isStateReady() const noexcept { return stateInitialised.load() && stateHolds.load() == 0; }

    /**
        Holds chain renumbering off for its lifetime: host state save and restore
        and the editor's preset actions each hold one while they run. Holds nest
        and may overlap across threads; renumbering resumes only when the last one
        ends. Ending a hold also counts as the state being set up, as prepareToPlay
        does. Ending the last one tells the host the latency the state gives
        (reportLatencyToHost), so never on the audio thread.
    */
    class ScopedStateHold
    {
    public:
        explicit ScopedStateHold (KalvoraAudioProcessor& processorToHold) noexcept;
        ~ScopedStateHold();

    private:
        KalvoraAudioProcessor& processor;
        JUCE_DECLARE_NON_COPYABLE (ScopedStateHold)
    };

    //==============================================================================
    /** Hands an impulse file to the attack convolution, whose loader reads it in
        the background (the audio thread then fades to it); returns at once. What
        the loader makes of it shows in getImpulseStatus: accepted, it plays and
        its path is remembered; refused, the previous impulse plays on and stays
        the one remembered. A path that names nothing, or a folder, is refused at
        once without reaching the loader; an empty path changes nothing. Only the
        file system's entry is looked at here (no file is opened on this thread).
        Any thread but the audio thread; allocates. */
    void loadAttackImpulse (const juce::File& file);
    /** The same for the sustain convolution. */
    void loadSustainImpulse (const juce::File& file);

    /** The full path of the attack impulse the state names: the file handed to
        the attack convolution while its loader has not finished with it (a state
        saved at that moment must not lose the impulse it was restored with),
        otherwise the file that plays (empty while none was ever accepted). A
        refused file is thus never named once its refusal is known. The saved
        state (ATTACK_IMPULSE and ATTACK_IMPULSE_FULL_PATH) follows this path.
        Any thread but the audio thread; allocates. */
    juce::String getAttackImpulsePath() const;
    /** The same for the sustain convolution. */
    juce::String getSustainImpulsePath() const;

    /** What the convolution of a half plays and what became of the last file
        handed to it (see ImpulseStatus). serial goes up by one for every request
        finished, accepted or refused (a request replaced by a newer one before
        the loader took it never finishes); a panel that polls it sees each
        outcome once. Lock-free reads; any thread but the audio thread. */
    ImpulseStatus getImpulseStatus (ChainHalf half) const;

    /** True the first time it is asked about path: an impulse or a sub-folder
        that a panel found under the impulses folder but does not list, as no
        state could name it again. Lets the two convolution panels, and every
        editor opened later, tell the user of it once per instance. Message
        thread only. */
    bool isFirstMentionOfUnlistedImpulse (const juce::String& path);

    /** The reason given when a path handed to loadAttackImpulse or
        loadSustainImpulse names nothing. */
    static constexpr const char* missingImpulseMessage = "The file cannot be found.";
    /** The reason given when it names something that is not a file. */
    static constexpr const char* notAFileImpulseMessage = "The file cannot be used.";

    /** Before an offline block: when a restored state or a prepareToPlay asked
        the loaders for work that no offline block has settled yet, waits (at
        most offlineImpulseWaitMilliseconds for both halves together) until that
        work is finished or superseded by a later request, which is not waited
        for, and puts what the loaders finished in use at once, ending any fade,
        so the render hears the impulses from its first sample. Realtime blocks
        in between neither wait nor settle anything: impulses arriving while the
        host plays fade in, and the first offline block after them still
        settles. releaseResources and the destructor end the wait at once (what
        was not finished stays to settle for the next offline block after a
        prepareToPlay). Called by processBlock; waits only offline. */
    void settleImpulsesBeforeOfflineBlock();

    /** Before an offline block: when a host state was restored since the last
        offline block (whatever realtime blocks came between), runs the update
        pass and puts every smoothed value of the processor, the classifier and
        the 32 engines at its target, so the render sounds at the restored
        settings from its first sample; the engines' audio state is kept.
        Realtime blocks leave the request alone and glide as usual, so a
        restore while playing never clicks. Called by processBlock; lock- and
        allocation-free. */
    void snapRampsBeforeOfflineBlock() noexcept;

    /** Marks, per half, the loader work asked so far as what the next offline
        block settles. State restores and prepareToPlay; any thread. */
    void markImpulsesToSettle() noexcept;

    //==============================================================================
    /** Every per-effect parameter of one half. */
    ChainParameters& getChainParameters (ChainHalf half) noexcept { return chains[(size_t) EffectInfo::toIndex (half)]; }
    const ChainParameters& getChainParameters (ChainHalf half) const noexcept
    {
        return chains[(size_t) EffectInfo::toIndex (half)];
    }

    const EffectSlot& getEffectSlot (ChainHalf half, EffectType type) const noexcept
    {
        return getChainParameters (half).slot (type);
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
    /** The looks, fonts and background that every editor and panel of this
        processor borrows. Their content is made on first use, normally by the
        first createEditor, and kept for later editors: message thread. */
    EditorLookAndFeelSet& getLookAndFeelSet() noexcept { return lookAndFeelSet; }
    EffectEngines& getEngines() noexcept { return *engines; }
    TransientClassificator& getClassifier() noexcept { return *classifier; }

    /** The tempo the last block's play head gave, or the last valid one before it
        (120 BPM until a host gives one); never 0, negative or NaN. */
    double getHostBpm() const noexcept { return hostBpm.load(); }

    /** The two compressors' gain reductions in dB, published after every block. */
    std::atomic<float> attackGainReduction { 0.0f }, sustainGainReduction { 0.0f };
    /** Tempo in use, and the tempo and display width of the last scale computation. */
    std::atomic<double> currentBpm { 1.0 }, lastBpm { 10.0 }, lastDisplayWidth { 384.0 };
    /** Beats the waveform display spans (1, 2, 4, 8 or 16), written by the editor; 0 until then. */
    std::atomic<int> beatsShown { 0 };
    /** The beatsShown value the display scale was last computed for. */
    std::atomic<int> previousBeatsShown { 0 };
    /** Set once the first editor of this processor has started its update check. */
    std::atomic<bool> updateCheckStarted { false };

protected:
    /** Runs one effect engine of a half on the first numSamples of its buffer.
        The chain loop calls it for the one effect it picks per row. Audio thread. */
    virtual void processEffect (ChainHalf half, EffectType type, juce::AudioBuffer<float>& halfBuffer, int numSamples);

private:
    /** The paths isFirstMentionOfUnlistedImpulse has answered true for. */
    juce::StringArray mentionedUnlistedImpulses;

    //==============================================================================
    void createGlobalParameters();

    /** Counts a block as inside the processor for its lifetime, so that the
        destructor frees nothing while it runs. The count goes up before the
        closing flag is read (both sequentially consistent, as are the
        destructor's store of the flag and its reads of the count): either the
        destructor sees the block and waits for it, or the block sees the flag
        and touches nothing else. Declared first in a block, so that leaving it
        is the block's last access to the processor. Lock-free. */
    class BlockScope
    {
    public:
        explicit BlockScope (KalvoraAudioProcessor& p) noexcept : processor (p) { processor.blocksInside.fetch_add (1); }
        ~BlockScope() { processor.blocksInside.fetch_sub (1); }

        /** False once destruction has begun: the block must do nothing more. */
        bool mayRun() const noexcept { return ! processor.closing.load(); }

    private:
        KalvoraAudioProcessor& processor;
        JUCE_DECLARE_NON_COPYABLE (BlockScope)
    };

    /** With a VST2 host's callback, asks the host its process level and
        renders offline exactly when it answers offline. Audio thread; the host's
        answer is all it costs (no lock or allocation of ours). */
    void followHostProcessLevel();

    /** Channel housekeeping, the play-head check and input cleaning shared by
        both roads; false when the block must stay as it is. */
    bool prepareHostBlock (juce::AudioBuffer<float>& buffer);
    /** The processing road of one block (both chains, mixer, bypass fade,
        meters, clamp). */
    void renderBlock (juce::AudioBuffer<float>& buffer);
    /** Writes one piece of input into the bypass delay line and reads it back
        delayed by the current latency into out (two channels, n samples). */
    void runBypassDelay (const juce::dsp::AudioBlock<float>& input, juce::dsp::AudioBlock<float> out, int n) noexcept;
    /** Resets an engine whose output has turned non-finite and silences the
        piece it spoiled. Audio thread; allocation-free. */
    void recoverEngine (ChainHalf half, EffectType type, juce::AudioBuffer<float>& halfBuffer, int numSamples) noexcept;
    /** The ringing of the active effects of one half, in seconds; see getTailLengthSeconds. */
    double getChainTailSeconds (ChainHalf half) const;
    /** End of a block: when every convolution that ran in it has caught up with
        what its loader was asked for, publishes the lengths of the impulses the
        halves play, both at once, for the tail. Audio thread; lock-free. */
    void publishAudibleImpulses() noexcept;

    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numInputChannels);
    void runChain (ChainHalf half, juce::AudioBuffer<float>& halfBuffer, int numRows, int numSamples);
    /** Passes a half's two channels through its pair of alignment delays (the
        first at firstDelay); the output replaces the signal only when holdBack. */
    void alignHalf (juce::AudioBuffer<float>& halfBuffer, size_t firstDelay, bool holdBack, int numSamples);
    /** The latency one half's chain adds, from its Limiter and Pitch Shifter. */
    float getChainLatency (ChainHalf half) const noexcept;
    void updateClassifier();
    /** Puts every smoothed value of the processor, the classifier and the 32
        engines at its target, keeping the audio state. */
    void snapRampsToTargets() noexcept;
    void updateLatencyAlignmentAndMix();
    void updateDisplayScale (double bpm, int displayWidth);
    void readHostTempo();
    /** Requests an impulse for a half. fromState: a host state restore asks for
        it, and should it be refused while no impulse of the user's plays, the
        state keeps naming it (see ImpulseRecord::unplayablePath). */
    void loadImpulse (ChainHalf half, const juce::File& file, bool fromState = false);
    /** A convolution's report of one finished request. Loader thread. */
    void onImpulseLoaded (ChainHalf half, const DSP_Convolution::LoadResult& result);
    /** Records a request refused before it reached the loader (see loadImpulse for fromState). */
    void refuseImpulse (ChainHalf half, const juce::String& path, const juce::String& reason, bool fromState);
    /** The impulses folder's "Factory" file of this name, else its "User" file;
        an empty File when neither exists. */
    static juce::File findImpulseByName (const juce::String& name);
    /** After a host state's impulses were looked up by name: when the state's
        relative path attribute names an existing file inside the impulses
        folder, that file is the one requested; otherwise the request made by
        name (or, without one, the impulse playing) stays the one the state
        names. When the state names an impulse that is not there at all, it is
        remembered as the state's choice (see ImpulseRecord::unplayablePath).
        Message or host thread; allocates. */
    void restoreImpulsePath (ChainHalf half, const juce::String& storedName, const juce::String& relativePath);
    /** Makes the stored rows of one half a dense, distinct order (by stored row,
        ties in EffectType order), so every effect a state puts into the chain
        plays and is saved back as it plays. Rows already dense and distinct are
        left as they are. Message or host thread. */
    void restoreChainOrder (ChainHalf half);

    //==============================================================================
    // Declared so that destruction runs: engines, buffers, classifier, alignment
    // delays, mixer, look-and-feel set, chain arrays, displays.
    std::unique_ptr<Meter> outputMeter;
    std::unique_ptr<WaveformDisplay> waveformDisplay;

    /** One half's impulses: what plays, the newest request and the last
        refusal. Never changed in place: writers build a new one under
        impulseLock and swap it in with std::atomic_store, readers take one with
        std::atomic_load, so a reader never sees half an update. */
    struct ImpulseRecord
    {
        ImpulseStatus status;         // loading and the unplayable impulse are worked out when read
        juce::String requestedPath;   // the newest file handed to the loader
        juce::uint64 requestId = 0;   // its number, 0 before the first
        juce::uint64 finishedId = 0;  // the number of the last request the loader finished
        juce::uint64 stateRequestId = 0; // the number of the last request a host state made

        // The impulse a host state named that could not be used (missing,
        // unreadable or refused) while no impulse of the user's played, and
        // why: the user's choice, kept until an impulse plays.
        juce::String unplayablePath, unplayableReason;

        bool isLoading() const noexcept { return requestId > finishedId; }
        /** The path the state names: the request while it loads, else what plays,
            else the state's impulse that could not be used. */
        const juce::String& getNamedPath() const noexcept
        {
            if (isLoading())
                return requestedPath;

            return status.playingPath.isNotEmpty() ? status.playingPath : unplayablePath;
        }
    };

    std::shared_ptr<const ImpulseRecord> getImpulseRecord (ChainHalf half) const;
    /** Replaces a half's record by a changed copy. The caller holds impulseLock. */
    template <typename Change>
    void changeImpulseRecord (ChainHalf half, Change&& change);

    // Declared before the engines: the loaders report into these until the
    // destructor has stopped them.
    std::array<std::shared_ptr<const ImpulseRecord>, 2> impulseRecords;
    // Serialises the writers of impulseRecords (requests, loader reports) and
    // numbers the requests. Never taken on the audio thread, never held while
    // a file is read.
    std::mutex impulseLock;
    juce::uint64 lastImpulseRequestId = 0;
    // The lengths in seconds of the impulses the halves play, as the tail counts
    // them (see getTailLengthSeconds): written by the audio thread and
    // prepareToPlay, both halves in one store; read lock-free by any thread.
    // Aligned as a whole, so that every compiler stores it in one instruction
    // rather than through a library call.
    struct alignas (8) AudibleImpulses
    {
        std::array<float, 2> seconds {};
    };
    std::atomic<AudibleImpulses> audibleImpulses { AudibleImpulses {} };
    static_assert (std::atomic<AudibleImpulses>::is_always_lock_free);
    // Per half: the convolution ran in this block (audio thread only).
    std::array<bool, 2> convolutionRunning {};

    std::array<ChainParameters, 2> chains;
    std::array<std::array<std::atomic<int>, numEffectTypes>, 2> chainIndices;

    EditorLookAndFeelSet lookAndFeelSet;
    std::atomic<int> stateHolds { 0 };
    std::atomic<bool> stateInitialised { false };

    std::unique_ptr<juce::dsp::DryWetMixer<float>> dryWetMixer;
    std::array<std::unique_ptr<ModulatedDelay>, 4> alignmentDelays; // attack L, attack R, sustain L, sustain R
    bool alignAttack = false, alignSustain = false;
    std::array<bool, 2> pitchShifterRan {}, pitchShifterRunning {}; // per half, in the last and this piece
    std::unique_ptr<TransientClassificator> classifier;

    juce::AudioBuffer<float> attackBuffer, sustainBuffer, displayBuffer;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain;
    double preparedSampleRate = 44100.0;
    int maximumBlockSize = 0;
    std::atomic<double> hostBpm { 120.0 };

    std::unique_ptr<EffectEngines> engines;

    // The latency of the last update pass, written on the audio thread.
    std::atomic<int> chainLatency { 0 };
    // Per half: the loader's generation a host state restore or prepareToPlay
    // asked for, and the one the last offline block settled (audio thread only).
    std::array<std::atomic<juce::uint64>, 2> impulseSettleTargets {};
    std::array<juce::uint64, 2> settledImpulseTargets {};
    // Set by a host state restore, taken by the next offline block (prepareToPlay
    // puts the restored values at their targets itself).
    std::atomic<bool> rampsToSnap { false };
    // Set by releaseResources and the destructor, cleared by prepareToPlay: no
    // offline block waits for the loaders meanwhile, and one waiting stops.
    std::atomic<bool> offlineWaitsEnded { false };
    // Set when destruction begins; never cleared.
    std::atomic<bool> closing { false };
    // Blocks inside processBlock or processBlockBypassed (see BlockScope).
    std::atomic<int> blocksInside { 0 };
    // The VST2 host's callback (see handleVstHostCallbackAvailable); empty in
    // every other format. Set once before the first block, then only read.
    std::function<VstHostCallbackType> vstHostCallback;
    // The framework's mixer keeps its glide to itself: the wet proportion it was
    // last given and the samples its glide to it has left.
    float mixerWetProportion = -1.0f;
    int mixerGlideSamples = 0;
    // The Pitch Shifter's latency at the host's rate, worked out by a state
    // restored before the first prepareToPlay (whose engines know theirs).
    std::atomic<float> unpreparedShifterLatency { 0.0f };
    // Set by the first prepareToPlay: the tail is known from then on.
    std::atomic<bool> preparedOnce { false };

    // The host's bypass: a two-channel ring long enough for the longest latency,
    // the delayed input of the current piece, and the cross-fade (1 = bypassed).
    juce::AudioBuffer<float> bypassDelayLine, bypassDelayed;
    int bypassWritePosition = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassFade;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalvoraAudioProcessor)
};

//==============================================================================
template <class Engines>
void KalvoraAudioProcessor::updateEffects (Engines& e, double bpm)
{
    // Effects that are not in a chain keep what they had; adding one to a chain
    // changes its INDEX, which requests the pass that updates it before it runs.
    const auto forEachHalfInChain = [this] (EffectType type, auto&& update)
    {
        for (auto half : { ChainHalf::attack, ChainHalf::sustain })
            if (getChainParameters (half).isInChain (type))
                update (half, getChainParameters (half));
    };

    using Type = EffectType;
    using Half = ChainHalf;
    using Chain = ChainParameters;

    forEachHalfInChain (Type::pitchShifter, [&] (Half h, Chain& p) { p.pitchShifter.update (engineOf (e.pitchShifter, h)); });
    forEachHalfInChain (Type::lofi, [&] (Half h, Chain& p) { p.lofi.update (engineOf (e.lofi, h)); });
    forEachHalfInChain (Type::stereoTools, [&] (Half h, Chain& p) { p.stereoTools.update (engineOf (e.stereoTools, h)); });
    forEachHalfInChain (Type::tremolo, [&] (Half h, Chain& p) { p.tremolo.update (engineOf (e.tremolo, h)); });
    forEachHalfInChain (Type::vibrato, [&] (Half h, Chain& p) { p.vibrato.update (engineOf (e.vibrato, h)); });
    forEachHalfInChain (Type::delay, [&] (Half h, Chain& p) { p.delay.update (engineOf (e.delay, h), bpm); });
    forEachHalfInChain (Type::flanger, [&] (Half h, Chain& p) { p.flanger.update (engineOf (e.flanger, h)); });
    forEachHalfInChain (Type::phaser, [&] (Half h, Chain& p) { p.phaser.update (engineOf (e.phaser, h)); });
    forEachHalfInChain (Type::enhancer, [&] (Half h, Chain& p) { p.enhancer.update (engineOf (e.enhancer, h)); });
    forEachHalfInChain (Type::convolution, [&] (Half h, Chain& p) { p.convolution.update (engineOf (e.convolution, h)); });
    forEachHalfInChain (Type::compressor, [&] (Half h, Chain& p) { p.compressor.update (engineOf (e.compressor, h)); });
    forEachHalfInChain (Type::saturation, [&] (Half h, Chain& p) { p.saturation.update (engineOf (e.saturation, h)); });
    forEachHalfInChain (Type::reverb, [&] (Half h, Chain& p) { p.reverb.update (engineOf (e.reverb, h)); });
    forEachHalfInChain (Type::eq, [&] (Half h, Chain& p) { p.eq.update (engineOf (e.eq, h)); });
    forEachHalfInChain (Type::limiter, [&] (Half h, Chain& p) { p.limiter.update (engineOf (e.limiter, h)); });
    forEachHalfInChain (Type::chorus, [&] (Half h, Chain& p) { p.chorus.update (engineOf (e.chorus, h)); });
}
