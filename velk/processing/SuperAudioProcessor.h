#pragma once

#include "CustomAudioParameterGeneral.h"
#include "HostNotifier.h"

#include <atomic>

namespace juce::velk
{
/**
    The base of a plug-in processor built on the in-house module.

    On top of the framework's processor it keeps: a registry that finds
    parameters by ID, a list of internal parameters that the host never sees but
    that state and presets carry, the dirty flag that tells the audio thread to
    push parameter values into its engines, the current preset file with its
    modified flag, and the configuration folders under the user's
    application-data folder ("./Ostrelmarque/Kalvora").

    Every notice to the host (latency, display, program) goes through its
    HostNotifier, so the host is told from the message thread alone. No
    framework Timer is used: a host that never opens the editor never starts
    the framework's shared Timer thread.
*/
class SuperAudioProcessor : public AudioProcessor,
                            public ChangeBroadcaster
{
public:
    SuperAudioProcessor();
    ~SuperAudioProcessor() override;

    //==============================================================================
    const String getName() const override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    /** The current preset's file name without extension, or the default preset name. */
    const String getProgramName (int index) override;
    void changeProgramName (int, const String&) override {}
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    void getStateInformation (MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Every parameter back to its initial value, no current preset. Message thread. */
    virtual void loadDefaultPreset();
    /** Loads a preset file; unreadable or foreign files change nothing. Message thread. */
    virtual void loadPresetFile (const File& file);
    /** Saves the current state as a preset. Folders and other extensions are
        refused. The file is written beside the target and swapped in only when
        complete, so a failed save keeps the old file and the current preset;
        returns false then. Message thread. */
    virtual bool savePresetFile (const File& file);
    virtual String getDefaultPresetName() const { return "default preset"; }
    virtual File getAppDataFolder() const;
    /** The presets folder; the same for both values of the flag. */
    virtual File getPresetsFolder (bool userFolder) const;
    virtual String getPresetExtension() const { return ".pst"; }
    virtual void loadSettingsFile (const File& file);
    virtual void saveSettingsFile (const File& file);
    /** Pushes parameter values into the engines. Audio thread. */
    virtual void updateParameters() = 0;
    /** The latency in samples the host should be told now; the host notifier
        asks it on the message thread. The base keeps the latency it has. Any
        thread; lock- and allocation-free. */
    virtual int computeLatencySamples() const noexcept { return hostNotifier.getToldLatency(); }
    /** Applies a state element; false (and nothing changed) for null or foreign elements. */
    virtual bool loadStateFromXml (const XmlElement* element, bool presetLoad);
    /** A new state element with one attribute per parameter. */
    virtual std::unique_ptr<XmlElement> createStateXml();
    virtual bool loadSettingsFromXml (const XmlElement* element, bool withSettingsParameters, bool withExtraParameters);
    virtual std::unique_ptr<XmlElement> createSettingsXml (bool withSettingsParameters, bool withExtraParameters);

    //==============================================================================
    /** Takes ownership of a parameter that only state and presets carry. */
    void addInternalParameter (CustomAudioParameterGeneral* parameter);

    /** The first parameter with this ID (exact, case-sensitive): host parameters
        first, then, unless hostOnly, the internal ones. nullptr when none. */
    CustomAudioParameterGeneral* findParameter (const String& parameterID, bool hostOnly = false) const;

    const OwnedArray<CustomAudioParameterGeneral>& getInternalParameters() const noexcept { return internalParameters; }

    void setCurrentPresetFile (const File& file);
    File getCurrentPresetFile() const;

    /** The state element's tag: the product name without blanks and angle brackets. */
    String getStateTag() const;

    bool isPresetModified() const noexcept { return presetModified.load(); }
    void setPresetModified (bool modified) noexcept { presetModified.store (modified); }
    /** What a parameter change calls: marks the state as changed since the
        current preset, except while the grace period after a preset load runs,
        whose changes are the load's own echo. Any thread, the audio thread
        included: lock- and allocation-free. */
    void markPresetModified() noexcept;
    /** True while the grace period after a preset load runs
        (presetLoadGraceMilliseconds from the load). Any thread; lock-free. */
    bool isPresetLoadGraceRunning() const noexcept;
    /** The grace period after a preset load in which changes leave the preset unmodified. */
    static constexpr int presetLoadGraceMilliseconds = 250;

    /** Tells the host of this processor's changes from the message thread. */
    HostNotifier& getHostNotifier() noexcept { return hostNotifier; }

    /** Set by every parameter change and load, consumed by the audio thread. */
    std::atomic<bool> paramsDirty { false };

protected:
    /** Writes the text with "\r\n" line ends to a temporary file beside the
        target and replaces the target with it; false (target untouched) on
        failure, and when the text is longer than the readers of presets and
        settings accept (BoundedXmlReader::maximumBytes). */
    static bool writeTextWithCrLf (const File& file, const String& text);
    /** Empties every attribute value, in the element and below it, whose text
        is not well-formed UTF-8 (StrictUtf8). Such a value, a name taken as raw
        bytes from a file system, would be written as a reference the readers
        refuse (a surrogate) or as another character than it holds (an
        overlong "/"), and the readers refuse a document with either whole: the
        one value is not stored, so that everything else is. Every other text a
        framework string can hold, control characters included, the writer
        puts as itself or as a reference that the readers take back exactly. */
    static void emptyValuesThatCannotReadBack (XmlElement& element);
    /** The host state block of the element (the framework's copyXmlToBinary),
        written once emptyValuesThatCannotReadBack has passed over it. */
    static void writeStateBlock (XmlElement& element, MemoryBlock& destData);
    /** Reads the XML state block ("VC2!", length, text, NUL) strictly: a block
        that is truncated, framed wrongly or holds malformed XML gives nullptr,
        where the framework's lenient reader would return a partial element. */
    static std::unique_ptr<XmlElement> parseStateBlock (const void* data, int sizeInBytes);
    /** Adds FILEPRESET, PRESETUSER and PRESETSTAR for the current preset file
        to a host state element (never to a preset file). */
    void writePresetAttributes (XmlElement& element) const;
    /** The rest of a host state restore once its element has been applied:
        current preset file, paramsDirty, change message, host refresh and the
        modified flag from PRESETSTAR. */
    void restorePresetAttributes (const XmlElement& element);
    /** The preset file a FILEPRESET path names, or an empty File when the path
        is absent or leaves the presets folder. */
    File resolvePresetPath (const String& relativePath, bool userFolder) const;
    /** Sets every parameter of a list from the element's attributes (or host defaults). */
    static void applyAttributes (const XmlElement& element, const Array<CustomAudioParameterGeneral*>& parameters,
                                 bool skipExcluded);
    /** Writes one attribute per parameter: a choice as its index, others normalised. */
    static void writeAttributes (XmlElement& element, const Array<CustomAudioParameterGeneral*>& parameters);

    Array<CustomAudioParameterGeneral*> getHostParameters() const;
    static Array<CustomAudioParameterGeneral*> toArray (const OwnedArray<CustomAudioParameterGeneral>& list);

    /** Asks the host notifier to tell the host that the processor changed
        (the framework's default details: latency, parameter info, program,
        state). Any thread but the audio thread; on the message thread at once. */
    void requestHostDisplayUpdate();

    std::atomic<bool> presetModified { false };
    // The end of the grace period after the last preset load, on the
    // millisecond counter (Time::getMillisecondCounterHiRes); 0 before any load.
    std::atomic<double> presetLoadGraceEnd { 0.0 };
    File currentPresetFile;
    CriticalSection presetLock;
    OwnedArray<CustomAudioParameterGeneral> internalParameters;
    OwnedArray<CustomAudioParameterGeneral> extraParameters;
    OwnedArray<CustomAudioParameterGeneral> settingsParameters;

private:
    // Last, so it is stopped before anything else of the base goes.
    HostNotifier hostNotifier { *this, [this] { return computeLatencySamples(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuperAudioProcessor)
};
} // namespace juce::velk
