#pragma once

#include "EffectPanel.h"
#include "editor/StaticLabel.h"
#include "editor/lookandfeel/PlainTextButtonLAF.h"
#include "editor/lookandfeel/presetArrowLAF.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

/**
    The Convolution panel of one chain half: the Mix, Pre-delay, Low Cut, High
    Cut and Out knobs, and the road of an impulse from the user to the processor.

    The impulse box lists the impulse files under the impulses folder (see
    ImpulseFolderScan.h for the menu and its item ids), with a previous and a next
    arrow that step through the first two sub-folders. Below it a drop zone shows
    the selected impulse's waveform; while the mouse is over it, "Choose a file"
    opens a file chooser. A dropped or chosen WAV file of at most 10 seconds is
    copied into the impulses folder's "User" sub-folder under its own name,
    listed and selected. Selecting an item hands its file to the processor's
    loadAttackImpulse or loadSustainImpulse.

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

    /** Rebuilds the impulse list from the disk and selects, with an asynchronous
        change message, the item of file when selectGivenFile is true, else the
        item of the processor's current impulse of this half. When the target is
        not listed the box is left empty and nothing is loaded. */
    void refreshImpulseList (bool selectGivenFile, const juce::String& file);

    /** Where the arrows go from item id: within and between the first two
        sub-folders (firstCount and secondCount impulses, -1 for a missing
        folder), wrapping past the last and the first listed impulse of those
        two; everywhere else one id on or back. An empty folder is skipped by the
        wrap. */
    static int stepImpulseId (int id, bool forward, int firstCount, int secondCount) noexcept;

    /** The file chooser's answer: a file goes the road of a dropped file;
        File() (the chooser was cancelled) does nothing. */
    void fileChosen (const juce::File& file);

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
    /** Checks, copies, lists and selects one dropped WAV file. */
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
    bool isFileDragInProgress() const noexcept { return fileDragInProgress; }

    /** The texts of the message boxes. */
    static const char* const errorTitle;
    static const char* const oneFileOnlyMessage;
    static const char* const mustBeWavMessage;
    static const char* const tooLongMessage;
    static const char* const couldNotCopyMessage;
    static const char* const missingFolderTitle;
    static const char* const missingFolderMessage;

    /** The longest impulse a drop accepts, in seconds. */
    static constexpr double maximumLengthSeconds = 10.0;

private:
    /** Shows a box without icon; returns at once. */
    static void showMessage (const juce::String& title, const juce::String& message);
    static void showMissingFolder();
    /** The length in seconds of a file the WAV reader accepts, or a negative
        value when it cannot read it, it holds no samples or has no sample rate. */
    static double readWavLengthSeconds (const juce::File& file);

    void launchFileChooser();
    void stepImpulse (bool forward);
    void setDropZoneHighlighted (bool shouldBeHighlighted);

    // The thumbnail reads through the format manager and caches in the cache, so
    // both are declared (and so built) before it and destroyed after it.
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_Convolution)
};
