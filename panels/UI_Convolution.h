#pragma once

#include "EffectPanel.h"
#include "ImpulseFileWorker.h"
#include "ImpulseFolderScan.h"
#include "editor/StaticLabel.h"
#include "editor/lookandfeel/PlainTextButtonLAF.h"
#include "editor/lookandfeel/presetArrowLAF.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

/**
    The Convolution panel of one chain half: the Mix, Pre-delay, Low Cut, High
    Cut and Out knobs, and the road of an impulse from the user to the processor.

    The impulse box lists the impulse files under the impulses folder (see
    ImpulseFolderScan.h for the menu and its item ids), with a previous and a next
    arrow that step through the first two sub-folders. Below it a drop zone shows
    the waveform of the impulse that plays; while the mouse is over it, "Choose a
    file" opens a file chooser. A dropped or chosen WAV file of at most 10 seconds
    is copied into the impulses folder's "User" sub-folder under its own name,
    listed and selected. Selecting an item hands its file to the processor's
    loadAttackImpulse or loadSustainImpulse.

    The panel never opens an impulse file or lists a folder on the message
    thread: scans, file checks, copies and waveform building run on the panel's
    ImpulseFileWorker and their results arrive later. The waveform and the
    refusals come from the processor's impulse status (what its loader read and
    accepted), polled with the controls every 50 ms: a refused impulse is
    reported in a message box and the box goes back to the impulse that plays.
    While the impulse a restored state names cannot be used and nothing else
    plays, the drop zone says so, and why, for as long as it lasts.

    Errors are shown in message boxes through juce::velk::DialogFunctions; the
    panel goes on at once. Message thread only.
*/
class UI_Convolution : public EffectPanel, public juce::FileDragAndDropTarget
{
public:
    UI_Convolution (KalvoraAudioProcessor& processor, bool attack);
    ~UI_Convolution() override;

    /** PREDELAY, LC, HC, MIX and OUTPUT to their defaults, then the first listed
        impulse is selected (and so loaded, once the box's change message
        arrives, unless it was selected already). Without an impulses folder the
        "Missing folder" box is shown instead of the selection. */
    void resetToDefaults() override;
    const Layout& getLayout() const override;

    /** Asks for the impulse list to be read again. Returns at once: once the
        folder has been read in the background, the box is refilled and, with an
        asynchronous change message, the item of file is selected when
        selectGivenFile is true, else the item of the processor's current impulse
        of this half (as it is then). When the target is not listed the box is
        left empty and nothing is loaded. Of several refreshes on their way only
        the last one fills the box. */
    void refreshImpulseList (bool selectGivenFile, const juce::String& file);

    /** Runs the message loop until the panel's background work is done and its
        results, with the box's change message they caused, have arrived; false
        when timeoutMs passed first. For tests and tools: it runs a modal loop. */
    bool waitForPendingWork (int timeoutMs);

    /** Where the panel reads what the processor's convolution of a half plays and
        what became of the last impulse handed to it. The default asks
        KalvoraAudioProcessor::getImpulseStatus; tests may replace it. Message
        thread. */
    using ImpulseStatusReader = std::function<ImpulseStatus (KalvoraAudioProcessor&, ChainHalf)>;
    static ImpulseStatusReader readImpulseStatus;

    /** Where the arrows go from item id: within and between the first two
        sub-folders (firstCount and secondCount impulses, -1 for a missing
        folder), wrapping past the last and the first listed impulse of those
        two; everywhere else one id on or back. An empty folder is skipped by the
        wrap. */
    static int stepImpulseId (int id, bool forward, int firstCount, int secondCount) noexcept;

    /** The file chooser's answer: a file goes the road of a dropped file;
        File() (the chooser was cancelled) does nothing. */
    void fileChosen (const juce::File& file);

    /** The 50 ms poll: follows the impulse status (waveform, refusals), then the
        controls as every panel does. */
    void timerCallback() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Highlights the drop zone and shows the two text buttons while the mouse is
        over the waveform area. */
    void mouseMove (const juce::MouseEvent& event) override;

    void buttonClicked (juce::Button* button) override;
    /** A choice in the impulse box hands the file to the thumbnail and the
        processor. */
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    /** Only the thumbnail's changes reach this panel: each one takes the drop-zone
        highlight away. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray&, int, int) override {}
    void fileDragExit (const juce::StringArray& files) override;
    /** Checks, copies, lists and selects one dropped WAV file: the checks that
        need no file (one file, ".wav") at once, the rest in the background. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    juce::ComboBox& getImpulseBox() noexcept { return impulseBox; }
    juce::ToggleButton& getPreviousArrow() noexcept { return previousArrow; }
    juce::ToggleButton& getNextArrow() noexcept { return nextArrow; }
    juce::TextButton& getChooseFileButton() noexcept { return chooseFileButton; }
    juce::TextButton& getDragHereButton() noexcept { return dragHereButton; }
    StaticLabel& getImpulseCaption() noexcept { return impulseCaption; }
    const juce::StringArray& getImpulsePaths() const noexcept { return impulsePaths; }
    const juce::Array<int>& getImpulseItemIds() const noexcept { return impulseItemIds; }
    juce::AudioThumbnail& getThumbnail() noexcept { return thumbnail; }
    juce::AudioThumbnailCache& getThumbnailCache() noexcept { return thumbnailCache; }
    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }
    /** The chooser last opened by "Choose a file", kept while it is open. */
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }
    juce::Rectangle<int> getWaveformArea() const noexcept { return waveformArea; }
    juce::Colour getWaveformColour() const noexcept { return waveformColour; }
    bool isDropZoneHighlighted() const noexcept { return dropZoneHighlighted; }
    /** What the drop zone says of the state's impulse that cannot be used
        (describeRefusal's words); empty while there is none. */
    const juce::String& getUnplayableMessage() const noexcept { return unplayableMessage; }
    bool isFileDragInProgress() const noexcept { return fileDragInProgress; }

    /** The texts of the message boxes. */
    static const char* const errorTitle;
    static const char* const oneFileOnlyMessage;
    static const char* const mustBeWavMessage;
    static const char* const tooLongMessage;
    static const char* const couldNotCopyMessage;
    static const char* const changedWhileCopiedMessage;
    static const char* const unusableNameMessage;
    /** Files found under the impulses folder but not listed: "<files>" stands
        for their names. */
    static const char* const unlistedTitle;
    static const char* const unlistedMessage;
    static const char* const missingFolderTitle;
    static const char* const missingFolderMessage;
    /** A refused impulse: "<file>" stands for the file's name, "<reason>" for
        the loader's or the validator's words. */
    static const char* const refusedMessage;

    /** The message telling of files found but not listed (paths are full paths). */
    static juce::String describeUnlisted (const juce::StringArray& paths);

    /** The refusal's message for a file and a reason. */
    static juce::String describeRefusal (const juce::String& path, const juce::String& reason);

    /** The longest impulse a drop accepts, in seconds. */
    static constexpr double maximumLengthSeconds = 10.0;

private:
    /** Shows a box without icon; returns at once. */
    static void showMessage (const juce::String& title, const juce::String& message);
    static void showMissingFolder();
    /** Tells, once per plug-in instance, of what a listing found but left out. */
    void tellOfUnlisted (const juce::StringArray& unlisted);
    void launchFileChooser();
    /** Fills the box from the listing that refresh number request asked for,
        unless a later refresh is on its way. */
    void applyListing (const ImpulseMenu::Listing& listing, int request, bool selectGivenFile,
                       const juce::String& file);
    /** Shows what the status says plays and tells a refusal that is new. */
    void followImpulseStatus();
    /** The waveform of samples (none: an empty waveform), built in the background. */
    void showWaveform (std::shared_ptr<const juce::AudioBuffer<float>> samples, double sampleRate);
    /** The box to the item of path without notification; no item when it is not
        listed. */
    void selectItemOf (const juce::String& path);
    /** Selects the first listed impulse (none when the list is empty), with a
        change message, as a reset asks. */
    void selectFirstImpulse();
    void stepImpulse (bool forward);
    void setDropZoneHighlighted (bool shouldBeHighlighted);

    // The thumbnail is handed the samples the loader accepted and never given a
    // file to read; it still refers to the format manager and the cache it was
    // built with, so both are declared (and so built) before it and destroyed
    // after it.
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { 1 };
    juce::AudioThumbnail thumbnail { 32, formatManager, thumbnailCache };

    // Looks before the controls that use them.
    presetArrowLAF previousArrowLAF { true }, nextArrowLAF { false };
    PlainTextButtonLAF plainTextLAF;

    StaticLabel impulseCaption { "Impulse" };
    juce::ComboBox impulseBox;
    juce::ToggleButton previousArrow, nextArrow;
    juce::TextButton chooseFileButton { "Choose a file" }, dragHereButton { "or drag it here" };

    juce::StringArray impulsePaths;
    juce::Array<int> impulseItemIds;
    std::unique_ptr<juce::FileChooser> fileChooser;

    juce::Rectangle<int> waveformArea;
    const juce::Colour waveformColour;
    bool dropZoneHighlighted = false, fileDragInProgress = false;

    // The listed impulses of the first two sub-folders at the last scan, which
    // the arrows step through (-1: no such folder).
    int firstFolderCount = -1, secondFolderCount = -1;
    int refreshRequests = 0;
    bool listPending = false, selectFirstWhenListed = false;

    // What the impulse status showed at the last poll.
    juce::uint32 seenStatusSerial = 0;
    std::shared_ptr<const juce::AudioBuffer<float>> shownSamples;
    juce::String unplayableMessage;

    // Last, so it is the first member to go; the destructor stops it before that,
    // as its jobs use the thumbnail.
    ImpulseFileWorker worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_Convolution)
};
