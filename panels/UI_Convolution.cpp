/*
 * Lets the user pick, step to, drop or browse for an impulse, and shows the waveform of what
 * plays. A choice is made by changing impulseBox, whose comboBoxChanged asks the processor to load
 * the file; the waveform and any refusal come back later through followImpulseStatus on the timer.
 * Folder scans, file copies and thumbnail writes run as jobs on worker, and replies reach the
 * panel through a SafePointer. The item ids and the paths are parallel arrays, replaced together
 * in applyListing.
 */
#include "UI_Convolution.h"

#include "ImpulseFileCopy.h"
#include "ImpulseFolderScan.h"
#include "ScaledCentredBounds.h"
#include "engine/PluginFolders.h"
#include "velk/files/SafeRelativePath.h"
#include "velk/interface/DialogFunctions.h"

#include <utility>

const char* const UI_Convolution::errorTitle = "ERROR";
const char* const UI_Convolution::oneFileOnlyMessage = "You can drop 1 file only.";
const char* const UI_Convolution::mustBeWavMessage = "Impulse must be WAV.";
const char* const UI_Convolution::tooLongMessage = "Impulse can't be longer than 10 seconds.";
const char* const UI_Convolution::couldNotCopyMessage = "Impulse could not be copied.";
const char* const UI_Convolution::changedWhileCopiedMessage =
    "Impulse could not be copied: the file changed while it was copied.";
const char* const UI_Convolution::unusableNameMessage =
    "Impulse could not be copied: a session or a preset could not name it again (a control character or a "
    "backslash in its name, or a name too long). Rename it to use it.";
const char* const UI_Convolution::unlistedTitle = "Impulses not listed";
// describeUnlisted puts the quoted file names in place of the token in angle brackets, so the
// token must stay in the text.
const char* const UI_Convolution::unlistedMessage =
    "These files are not listed, as a session or a preset could not name them again (a control character or a "
    "backslash in the name, or a name too long): <files>. Rename them to use them.";
const char* const UI_Convolution::missingFolderTitle = "Missing folder";
const char* const UI_Convolution::missingFolderMessage =
    "Impulses folder not found. Run the installer again or make sure that the folder has read and write permissions.";
// describeRefusal fills in both tokens; renaming one here means renaming it there.
const char* const UI_Convolution::refusedMessage = "<file> can't be used: <reason>";

// Shared by all panels: the constructor and followImpulseStatus both read the status through it,
// so assigning another reader changes what each of them sees.
UI_Convolution::ImpulseStatusReader UI_Convolution::readImpulseStatus =
    [] (KalvoraAudioProcessor& processor, ChainHalf half) { return processor.getImpulseStatus (half); };

namespace
{
    // Design boxes of the children the panel places itself: centre x, centre y,
    // width, height on the 429-wide frame.
    constexpr EffectPanel::Box impulseBoxPlace { 226.5f, 46.5f, 243.0f, 27.0f };
    constexpr EffectPanel::Box impulseCaptionPlace { 77.5f, 46.5f, 60.0f, 15.0f };
    constexpr EffectPanel::Box previousArrowPlace { 358.0f, 47.0f, 11.0f, 14.0f };
    constexpr EffectPanel::Box nextArrowPlace { 368.0f, 47.0f, 11.0f, 14.0f };
    constexpr EffectPanel::Box chooseFilePlace { 250.0f, 86.0f, 85.0f, 12.0f };
    constexpr EffectPanel::Box dragHerePlace { 324.0f, 86.0f, 85.0f, 12.0f };

    /** Samples handed to the thumbnail at a time: a whole number of its blocks of
        32, so that the pieces join without a seam. */
    constexpr int convolutionWaveformPiece = 32 * 2048;
} // namespace

UI_Convolution::UI_Convolution (KalvoraAudioProcessor& processorToEdit, bool attack)
    : EffectPanel (processorToEdit, attack),
      waveformColour (attack ? 0xffffc7aa : 0xffc7e0ff)
{
    // A finished or growing waveform is announced to changeListenerCallback, which repaints the
    // panel.
    thumbnail.addChangeListener (this);
    formatManager.registerBasicFormats();

    // Both buttons stay hidden until the pointer is over the waveform area, when
    // setDropZoneHighlighted shows them.
    for (auto* button : { &chooseFileButton, &dragHereButton })
    {
        addAndMakeVisible (button);
        button->setLookAndFeel (&plainTextLAF);
        button->setVisible (false);
    }

    chooseFileButton.addListener (this);
    chooseFileButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0x66ffffff));
    chooseFileButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0x66ffffff));
    chooseFileButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    dragHereButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0x33ffffff));
    dragHereButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0x33ffffff));

    auto& convolution = getParameters().convolution;
    auto& knobLook = getLooks().getSmallKnobLook();
    // Same order as the rows of getLayout, which is not the order on screen: Mix is the fourth row
    // but stands furthest left.
    addKnob (*convolution.preDelay, knobLook, "Pre-delay");
    addKnob (*convolution.lowCut, knobLook, "Low Cut");
    addKnob (*convolution.highCut, knobLook, "High Cut");
    addKnob (*convolution.mix, knobLook, "Mix");
    addKnob (*convolution.output, knobLook, "Out");

    addAndMakeVisible (impulseBox);
    impulseBox.setLookAndFeel (&getLooks().getComboBoxLook());
    impulseBox.addListener (this);

    // A refusal that happened before the panel was built is not news; the
    // waveform of what plays is.
    const auto status = readImpulseStatus (*processor, getHalf());
    seenStatusSerial = status.serial;
    // Remembered here so that the first poll doesn't take the same buffer for a new one and queue
    // its waveform again.
    shownSamples = status.playingSamples;
    showWaveform (status.playingSamples, status.playingSampleRate);

    if (status.unplayablePath.isNotEmpty())
        unplayableMessage = describeRefusal (status.unplayablePath, status.unplayableReason);

    // Only posts a scan: the box has no items until applyListing gets the reply, which then
    // selects the current impulse if it is listed.
    refreshImpulseList (false, {});

    addAndMakeVisible (impulseCaption);
    impulseCaption.setAlpha (0.5f);

    for (auto* arrow : { &previousArrow, &nextArrow })
    {
        addAndMakeVisible (arrow);
        arrow->addListener (this);
        arrow->setLookAndFeel (arrow == &previousArrow ? &previousArrowLAF : &nextArrowLAF);
        arrow->setAlpha (0.5f);
        arrow->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    impulseBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    finishConstruction();
}

UI_Convolution::~UI_Convolution()
{
    // Its jobs use the thumbnail and its replies this panel.
    worker.stop();
    thumbnail.removeChangeListener (this);

    // The cache's thread is waited for here, however long it takes to get the
    // processor: the framework's own destructor of it stops it with a time-out
    // and kills it by force when it is late (on a loaded machine), which
    // aborts the host.
    thumbnailCache.getTimeSliceThread().stopThread (-1);

    // The looks are detached before they are destroyed, as JUCE asserts when a look-and-feel dies
    // while a component still refers to it.
    for (auto* component : std::initializer_list<juce::Component*> { &impulseBox, &previousArrow, &nextArrow,
                                                                      &chooseFileButton, &dragHereButton })
        component->setLookAndFeel (nullptr);
}

const EffectPanel::Layout& UI_Convolution::getLayout() const
{
    static const Layout layout {
        {
            { { 155.5f, 219.5f, 32, 32 }, { 155.5f, 188.5f, 80, 15 } }, // Pre-delay
            { { 214, 219.5f, 32, 32 }, { 214, 188.5f, 80, 15 } },       // Low Cut
            { { 272.5f, 219.5f, 32, 32 }, { 272.5f, 188.5f, 80, 15 } }, // High Cut
            { { 67.5f, 219.5f, 32, 32 }, { 67.5f, 188.5f, 80, 15 } },   // Mix
            { { 356.5f, 219.5f, 32, 32 }, { 356.5f, 188.5f, 80, 15 } }, // Out
        },
        {},
        {},
    };
    return layout;
}

//==============================================================================
void UI_Convolution::resetToDefaults()
{
    resetKnobs();

    // With a scan still under way, a selection made now would be lost when applyListing clears the
    // box, so the choice is left to it through the flag.
    if (! impulsesFolderExists())
        showMissingFolder();
    else if (listPending)
        selectFirstWhenListed = true; // the list on its way decides what is first
    else
        selectFirstImpulse();

    timerCallback();
}

void UI_Convolution::selectFirstImpulse()
{
    // With nothing listed, id 0 clears the selection, and comboBoxChanged finds no path for it and
    // loads nothing. If the first item is selected already, the box sees no change and the file is
    // not asked for again.
    impulseBox.setSelectedId (impulseItemIds.isEmpty() ? 0 : impulseItemIds.getFirst(), juce::sendNotification);
}

void UI_Convolution::refreshImpulseList (bool selectGivenFile, const juce::String& file)
{
    // Numbers the scans so that only the newest one counts. With requests 1 and 2 both posted,
    // refreshRequests is 2: reply 1 is dropped by applyListing and listPending stays true until
    // reply 2 arrives.
    const auto request = ++refreshRequests;
    listPending = true;

    // The reply may be delivered after the panel is gone; the pointer is null by then.
    juce::Component::SafePointer<UI_Convolution> panel (this);
    worker.post (
        [panel, request, selectGivenFile, file] (const ImpulseFileWorker::StopCheck& shouldStop)
            -> ImpulseFileWorker::Reply
        {
            // Held by a shared pointer, so that copying the reply doesn't copy the whole listing.
            auto listing = std::make_shared<const ImpulseMenu::Listing> (ImpulseMenu::readListing (shouldStop));

            return [panel, listing, request, selectGivenFile, file]
            {
                if (panel != nullptr)
                    panel->applyListing (*listing, request, selectGivenFile, file);
            };
        });
}

void UI_Convolution::applyListing (const ImpulseMenu::Listing& listing, int request, bool selectGivenFile,
                                   const juce::String& file)
{
    if (request != refreshRequests)
        return;

    listPending = false;
    // Kept for the arrows, which step through the first two folders without scanning them again.
    firstFolderCount = listing.countImpulses (0);
    secondFolderCount = listing.countImpulses (1);

    const auto current = isAttack ? processor->getAttackImpulsePath() : processor->getSustainImpulsePath();

    juce::PopupMenu menu;
    // Ids and paths are filled by the same call: entry i of one belongs to entry i of the other,
    // which the lookups in both directions rely on.
    ImpulseMenu::buildMenu (listing, current, menu, impulseItemIds, impulsePaths);

    // Clearing also empties the root menu, so it comes before the new menu is moved in. It sends
    // no notification, as the user has chosen nothing.
    impulseBox.clear (juce::dontSendNotification);
    *impulseBox.getRootMenu() = std::move (menu);
    tellOfUnlisted (listing.unlisted);

    // A reset that came during the scan wins over the current impulse and over a file just
    // dropped. The exchange lowers the flag, so that later scans keep the user's choice.
    if (std::exchange (selectFirstWhenListed, false))
    {
        selectFirstImpulse();
        return;
    }

    // After a drop this is the new copy, otherwise the impulse the processor already names. If it
    // isn't in the list, the box is left without a selection and nothing is loaded.
    const auto target = selectGivenFile ? file : current;
    const auto index = target.isEmpty() ? -1 : ImpulseMenu::findPath (impulsePaths, target);

    // The box was just cleared, so this always counts as a change: the file is
    // handed to the processor again.
    if (index >= 0)
        impulseBox.setSelectedId (impulseItemIds[index], juce::sendNotificationAsync);
}

// Runs the message loop until the worker and its follow-up work are done, so it must be called on
// the message thread; other messages are handled meanwhile. It gives false when time runs out. A
// timeout of 0 or less gives false even with an idle worker, because the marker message below
// can't arrive unless the loop runs.
bool UI_Convolution::waitForPendingWork (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    const auto timeLeft = [end] { return juce::Time::getMillisecondCounter() < end; };
    auto* messageManager = juce::MessageManager::getInstance();

    // A reply may post further work (a copied drop asks for a scan), so the
    // wait ends only when the worker is idle once every message posted so far
    // has been delivered.
    for (;;)
    {
        while (! worker.isIdle())
        {
            if (! timeLeft())
                return false;

            messageManager->runDispatchLoopUntil (2);
        }

        // The box's change message was posted before this one, so it has been
        // delivered once this one is.
        auto delivered = std::make_shared<bool> (false);
        // The flag is shared with the callback because this method may time out and return before
        // the message is delivered.
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });

        while (! *delivered)
        {
            if (! timeLeft())
                return false;

            messageManager->runDispatchLoopUntil (2);
        }

        // Asked again, since a reply delivered in the meantime may have posted another job; if so,
        // the whole wait starts over.
        if (worker.isIdle())
            return true;
    }
}

// Gives the id next to a listed one, wrapping at the ends of the folders. With 3 and 2 impulses,
// forward from the third of the first folder leads to the first of the second, and forward from
// that folder's second leads back to the start. It doesn't check that id is listed: any id that is
// not at an end just moves by one, also when both counts are 0.
int UI_Convolution::stepImpulseId (int id, bool forward, int firstCount, int secondCount) noexcept
{
    using namespace ImpulseMenu;

    // The listed impulses of the first two sub-folders form one ring; a folder
    // without impulses has no place in it.
    struct Range
    {
        int first, last;
    };

    Range ring[2];
    int numRanges = 0;

    // Each folder has its own block of ids, idsPerFolder apart, so the last id of one folder and
    // the first of the next are not neighbours and need the jump below.
    if (firstCount > 0)
        ring[numRanges++] = { firstFolderId, firstFolderId + firstCount - 1 };
    if (secondCount > 0)
        ring[numRanges++] = { firstFolderId + idsPerFolder, firstFolderId + idsPerFolder + secondCount - 1 };

    for (int r = 0; r < numRanges; ++r)
    {
        const auto& range = ring[r];

        // With a single range the modulo gives the same range again, so the step wraps within that
        // folder.
        if (forward && id == range.last)
            return ring[(r + 1) % numRanges].first;

        // Adding numRanges before taking 1 off keeps the index from going negative: from range 0
        // of 2 it gives 1, the last range.
        if (! forward && id == range.first)
            return ring[(r + numRanges - 1) % numRanges].last;
    }

    return forward ? id + 1 : id - 1;
}

//==============================================================================
void UI_Convolution::showMessage (const juce::String& title, const juce::String& message)
{
    juce::velk::DialogFunctions::showAsyncBox (juce::MessageBoxIconType::NoIcon, title, message);
}

void UI_Convolution::showMissingFolder()
{
    showMessage (missingFolderTitle, missingFolderMessage);
}

juce::String UI_Convolution::describeRefusal (const juce::String& path, const juce::String& reason)
{
    // The path serves only to get the name for the message, so it is taken as it is, without the
    // check of the usual constructor, which asserts on a path that isn't absolute.
    return juce::String (refusedMessage)
        .replace ("<file>", juce::File::createFileWithoutCheckingPath (path).getFileName())
        .replace ("<reason>", reason);
}

juce::String UI_Convolution::describeUnlisted (const juce::StringArray& paths)
{
    juce::StringArray names;

    for (const auto& path : paths)
    {
        // A control character is shown, not obeyed.
        const auto name = path.fromLastOccurrenceOf ("/", false, false);
        juce::String shown;

        // Goes through the name by whole characters, not bytes. A tab in the middle of a name, for
        // instance, comes out as a question mark, and the rest of the name is kept.
        for (auto p = name.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            shown << (c < 0x20 || c == 0x7f ? juce::String ("?") : juce::String::charToString (c));
        }

        names.add ("\"" + shown + "\"");
    }

    return juce::String (unlistedMessage).replace ("<files>", names.joinIntoString (", "));
}

void UI_Convolution::tellOfUnlisted (const juce::StringArray& unlisted)
{
    // Both panels and every later editor list the same folder: each file is
    // told of once per plug-in instance.
    juce::StringArray news;

    // Paths already told of are left out, and no box opens when none remain, so a rescan after a
    // drop doesn't repeat the message.
    for (const auto& path : unlisted)
        if (processor->isFirstMentionOfUnlistedImpulse (path))
            news.add (path);

    if (! news.isEmpty())
        showMessage (unlistedTitle, describeUnlisted (news));
}

//==============================================================================
void UI_Convolution::timerCallback()
{
    // The status goes first, so that the waveform, the message and the box follow the loader
    // before the base class does its own poll.
    followImpulseStatus();
    EffectPanel::timerCallback();
}

void UI_Convolution::followImpulseStatus()
{
    const auto status = readImpulseStatus (*processor, getHalf());

    // Compares buffers by address, not by content. shownSamples keeps the old buffer alive, so a
    // new one can't turn up at the same address and be missed.
    if (status.playingSamples != shownSamples)
    {
        shownSamples = status.playingSamples;
        showWaveform (status.playingSamples, status.playingSampleRate);
    }

    const auto unplayable = status.unplayablePath.isEmpty()
                                ? juce::String()
                                : describeRefusal (status.unplayablePath, status.unplayableReason);

    // The text is built at each poll but repainted only when it differs; an empty text means that
    // nothing is to be shown.
    if (unplayable != unplayableMessage)
    {
        unplayableMessage = unplayable;
        repaint();
    }

    // The serial tells a new event from one already handled, so a refusal opens one box and not
    // one per poll, even if the same file is refused again later.
    if (status.serial == seenStatusSerial)
        return;

    seenStatusSerial = status.serial;

    // A new serial without a reason isn't a refusal: it is noted as seen and needs no message.
    if (status.refusalReason.isEmpty())
        return;

    showMessage (errorTitle, describeRefusal (status.refusedPath, status.refusalReason));

    // While another file is being loaded the box names that one; else it goes
    // back to what plays, without asking for it to be loaded again.
    if (! status.loading)
        selectItemOf (status.playingPath);
}

void UI_Convolution::selectItemOf (const juce::String& path)
{
    const auto index = path.isEmpty() ? -1 : ImpulseMenu::findPath (impulsePaths, path);
    // Id 0 leaves the box empty when the path is no longer listed. Without a notification
    // comboBoxChanged isn't called, so nothing is loaded.
    impulseBox.setSelectedId (index >= 0 ? impulseItemIds[index] : 0, juce::dontSendNotification);
}

// Queues the drawing of one waveform and returns at once. The job uses the panel directly and not
// through a SafePointer, which holds only because the destructor stops the worker before any
// member goes. The captured pointer keeps the samples alive until the job is done.
void UI_Convolution::showWaveform (std::shared_ptr<const juce::AudioBuffer<float>> samples, double sampleRate)
{
    // The thumbnail is only written on the worker, so the pieces of one
    // waveform are never mixed with another's.
    worker.post (
        [this, samples = std::move (samples), sampleRate] (const ImpulseFileWorker::StopCheck& shouldStop)
            -> ImpulseFileWorker::Reply
        {
            const auto numSamples = samples != nullptr ? samples->getNumSamples() : 0;

            // A null buffer counts as 0 samples and so ends here before it is used. The rate test
            // is written as a negation so that NaN is turned away too.
            if (numSamples <= 0 || samples->getNumChannels() <= 0 || ! (sampleRate > 0.0))
            {
                thumbnail.clear();
                return {};
            }

            thumbnail.reset (samples->getNumChannels(), sampleRate, numSamples);

            // 100000 samples go in as pieces of 65536 and 34464. The stop check between pieces
            // means that a closing panel waits for one piece at most, not for the whole impulse.
            for (int start = 0; start < numSamples && ! shouldStop(); start += convolutionWaveformPiece)
                thumbnail.addBlock (start, *samples, start, juce::jmin (convolutionWaveformPiece, numSamples - start));

            return {};
        });
}

//==============================================================================
void UI_Convolution::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (comboBox != &impulseBox)
    {
        EffectPanel::comboBoxChanged (comboBox);
        return;
    }

    // Checked at each choice, as the folder can disappear while the panel is open.
    if (! impulsesFolderExists())
    {
        showMissingFolder();
        return;
    }

    // Id 0 or an id without a listed impulse gives -1 and is ignored, so emptying the box doesn't
    // unload what plays.
    const auto index = impulseItemIds.indexOf (impulseBox.getSelectedId());

    if (index < 0)
        return;

    // The waveform follows once the loader has read and accepted the file.
    const auto file = juce::velk::SafeRelativePath::fromAbsolutePath (impulsePaths[index]);

    // Each half has its own impulse in the processor; the panel only ever loads the one it was
    // built for.
    if (isAttack)
        processor->loadAttackImpulse (file);
    else
        processor->loadSustainImpulse (file);
}

void UI_Convolution::buttonClicked (juce::Button* button)
{
    if (button == &chooseFileButton)
        launchFileChooser();
    else if (button == &previousArrow)
        stepImpulse (false);
    else if (button == &nextArrow)
        stepImpulse (true);
    else
        EffectPanel::buttonClicked (button);
}

void UI_Convolution::stepImpulse (bool forward)
{
    if (! impulsesFolderExists())
    {
        showMissingFolder();
        return;
    }

    // The counts of the last scan: a click reads no folder.
    const auto next = stepImpulseId (impulseBox.getSelectedId(), forward, firstFolderCount, secondFolderCount);
    // The selection moves at once and the notification follows later, so quick clicks each step on
    // from the last, and those that come before it is delivered are merged into one load.
    impulseBox.setSelectedId (next, juce::sendNotificationAsync);
}

void UI_Convolution::launchFileChooser()
{
    // Kept as a member because the chooser has to outlive this call: the dialog is still open when
    // it returns.
    fileChooser = std::make_unique<juce::FileChooser> ("Select your impulse response", juce::File(), "*.wav", true);

    juce::Component::SafePointer<UI_Convolution> panel (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [panel] (const juce::FileChooser& chooser)
                              {
                                  if (panel != nullptr)
                                      panel->fileChosen (chooser.getResult());
                              });
}

void UI_Convolution::fileChosen (const juce::File& file)
{
    // A cancelled dialog gives an empty file, which is ignored. Anything else takes the path of a
    // drop, with the same checks and the same copy.
    if (file != juce::File())
        filesDropped ({ file.getFullPathName() }, 0, 0);
}

//==============================================================================
void UI_Convolution::fileDragEnter (const juce::StringArray&, int, int)
{
    // Sets the flag directly instead of calling setDropZoneHighlighted, so the outline appears
    // without bringing up the two buttons.
    dropZoneHighlighted = true;
    fileDragInProgress = true;
    setMouseCursor (juce::MouseCursor::CopyingCursor);
    repaint();
}

void UI_Convolution::fileDragExit (const juce::StringArray&)
{
    // Also called after a drop and at each thumbnail change, so it must do no harm when no drag is
    // going on.
    dropZoneHighlighted = false;
    fileDragInProgress = false;
    chooseFileButton.setVisible (false);
    dragHereButton.setVisible (false);
    setMouseCursor (juce::MouseCursor());
    repaint();
}

void UI_Convolution::filesDropped (const juce::StringArray& files, int, int)
{
    // Ends the drag look before any check, so that it goes away on the early returns as well.
    fileDragExit (files);

    if (files.size() > 1)
    {
        showMessage (errorTitle, oneFileOnlyMessage);
        return;
    }

    if (files.isEmpty())
        return;

    // Only an absolute path is a file: a text beginning with "~" is not a home folder.
    const auto source = juce::velk::SafeRelativePath::fromAbsolutePath (files[0]);

    // Exactly ".wav": the loader and the listing accept more, a drop does not.
    if (source.getFileExtension() != ".wav")
    {
        showMessage (errorTitle, mustBeWavMessage);
        return;
    }

    // The copy keeps the file's name, which must be one a state can name it by
    // again (a control character or a backslash, say, would not be).
    const auto target = juce::velk::SafeRelativePath::child (getImpulsesFolder().getChildFile ("User"),
                                                             source.getFileName());

    // An empty result means that the name was turned down, and nothing has been read or written
    // yet.
    if (target == juce::File())
    {
        showMessage (errorTitle, unusableNameMessage);
        return;
    }

    // The file is opened, checked and copied in the background: it may be a
    // FIFO, a device or a crafted header, none of which may stall the window.
    juce::Component::SafePointer<UI_Convolution> panel (this);
    worker.post (
        [panel, source, target] (const ImpulseFileWorker::StopCheck& shouldStop) -> ImpulseFileWorker::Reply
        {
            // Works only on values captured by the job, never on the panel, which may close during
            // the copy.
            const auto import = ImpulseFileCopy::importImpulse (source, target, maximumLengthSeconds, shouldStop);

            return [panel, import, target]
            {
                using Outcome = ImpulseFileCopy::Import::Outcome;

                // With the panel closed there is nobody to tell and no list to refresh, so the
                // outcome is dropped.
                if (panel == nullptr)
                    return;

                switch (import.outcome)
                {
                    case Outcome::copied:
                        // The copy is played through the list: the new scan finds it, applyListing
                        // selects it, and the change of the box loads it.
                        panel->refreshImpulseList (true, target.getFullPathName());
                        break;
                    case Outcome::notWav:
                        showMessage (errorTitle, mustBeWavMessage);
                        break;
                    case Outcome::tooLong:
                        showMessage (errorTitle, tooLongMessage);
                        break;
                    case Outcome::refused:
                        // The one case with a text of its own, which comes from the import; the
                        // others have fixed messages.
                        showMessage (errorTitle, import.reason);
                        break;
                    case Outcome::copyFailed:
                        showMessage (errorTitle, couldNotCopyMessage);
                        break;
                    case Outcome::changed:
                        showMessage (errorTitle, changedWhileCopiedMessage);
                        break;
                }
            };
        });
}

//==============================================================================
void UI_Convolution::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &thumbnail)
        return;

    // A change of the waveform also takes away the highlight and the buttons, so that the new
    // waveform is drawn on a plain background.
    fileDragExit ({});
    repaint();
}

void UI_Convolution::mouseMove (const juce::MouseEvent& event)
{
    const auto* origin = event.eventComponent;
    // The event may come from a child with its own coordinates, so the position is converted to
    // the panel's before it is compared.
    const auto position = event.getEventRelativeTo (this).getPosition();
    const auto& area = waveformArea;

    // The edges don't count. At a scale of 1 the area runs from x 55 to 373, so 55 and 373 are
    // outside while 56 and 372 are inside.
    const bool inside = origin == &chooseFileButton || origin == &dragHereButton
                        || (position.x > area.getX() && position.x < area.getRight() && position.y > area.getY()
                            && position.y < area.getBottom());

    setDropZoneHighlighted (inside);
}

void UI_Convolution::setDropZoneHighlighted (bool shouldBeHighlighted)
{
    // Mouse moves come in quick succession; without this each of them would repaint the panel.
    if (dropZoneHighlighted == shouldBeHighlighted)
        return;

    dropZoneHighlighted = shouldBeHighlighted;
    chooseFileButton.setVisible (shouldBeHighlighted);
    dragHereButton.setVisible (shouldBeHighlighted);
    repaint();
}

//==============================================================================
void UI_Convolution::paint (juce::Graphics& g)
{
    const auto s = getScale();
    const auto area = waveformArea.toFloat();

    if (dropZoneHighlighted)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));

        juce::Path outline;
        outline.addRoundedRectangle (area, 5.0f * s);

        const juce::PathStrokeType stroke (s, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        const float dashes[] = { 6.0f * s, 4.0f * s };
        juce::Path dashed;
        stroke.createDashedStroke (dashed, outline, dashes, 2, juce::AffineTransform(), 1.0f);
        g.strokePath (dashed, stroke);

        // Only a drag fills the area; a pointer resting on it gets the dashed outline alone.
        if (fileDragInProgress)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
            g.fillRoundedRectangle (area.reduced (5.0f * s), 2.5f * s);
        }
    }

    g.setColour (waveformColour);
    // Drawn over the highlight, and from 0 to the total length, so a short impulse fills the same
    // width as a long one.
    thumbnail.drawChannels (g, waveformArea.reduced (juce::roundToInt (10.0f * s)), 0.0, thumbnail.getTotalLength(),
                            1.0f);

    // The state's impulse that does not play, and why, where its waveform would be.
    if (unplayableMessage.isNotEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.setFont (11.0f * s);
        g.drawFittedText (unplayableMessage, waveformArea.reduced (juce::roundToInt (12.0f * s)),
                          juce::Justification::centred, 3);
    }
}

void UI_Convolution::resized()
{
    EffectPanel::resized();

    place (impulseBox, impulseBoxPlace);
    place (impulseCaption, impulseCaptionPlace);
    place (previousArrow, previousArrowPlace);
    place (nextArrow, nextArrowPlace);
    place (chooseFileButton, chooseFilePlace);
    place (dragHereButton, dragHerePlace);

    const auto s = getScale();
    // Both paint and mouseMove use this rectangle, so the area that reacts is the one that is
    // drawn. Each value is rounded on its own, halves to even: at a scale of 1.5 the left edge,
    // 82.5, becomes 82 and the top, 109.5, becomes 110.
    waveformArea = { juce::roundToInt (55.0f * s), juce::roundToInt (73.0f * s), juce::roundToInt (318.0f * s),
                     juce::roundToInt (86.0f * s) };
}
