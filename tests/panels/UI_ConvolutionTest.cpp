#include "engine/PluginFolders.h"
#include "panels/UI_Convolution.h"
#include "support/FakeDialogs.h"
#include "support/ImpulseFiles.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Painting.h"
#include "support/Utf8Samples.h"

#include <gtest/gtest.h>

#include "velk/dsp/AudioFileValidator.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include <sys/stat.h>

namespace
{
    using Box = FakeDialogs::Box;

    /**
        Stands in for the processor's loader in what the panel reads of it (its
        impulse status) for the life of the object. By default it follows the
        processor: a file handed to a half, or a new file under the same name, is
        read here and accepted, and the serial moves on; a file listed in
        refusals is refused with its reason and the previous one plays on. A test
        may also set a half's status outright (set), which ends the following.
    */
    class FakeImpulseStatus
    {
    public:
        FakeImpulseStatus()
            : previous (UI_Convolution::readImpulseStatus)
        {
            UI_Convolution::readImpulseStatus = [this] (KalvoraAudioProcessor& processor, ChainHalf half)
            { return statusOf (processor, half); };
        }

        ~FakeImpulseStatus() { UI_Convolution::readImpulseStatus = previous; }

        void set (ChainHalf half, const ImpulseStatus& status)
        {
            auto& state = states[half];
            state.status = status;
            state.following = false;
        }

        std::map<juce::String, juce::String> refusals;

    private:
        struct HalfState
        {
            ImpulseStatus status;
            juce::String lastSeen;
            bool following = true;
        };

        ImpulseStatus statusOf (KalvoraAudioProcessor& processor, ChainHalf half)
        {
            auto& state = states[half];

            if (! state.following)
                return state.status;

            const auto path = half == ChainHalf::attack ? processor.getAttackImpulsePath()
                                                        : processor.getSustainImpulsePath();
            const juce::File file (path);
            const auto seen = path + "|" + juce::String (file.getFileIdentifier()) + "|"
                              + juce::String (file.getLastModificationTime().toMilliseconds());

            if (path.isEmpty() || seen == state.lastSeen)
                return state.status;

            state.lastSeen = seen;
            auto& status = state.status;
            ++status.serial;

            if (const auto refusal = refusals.find (path); refusal != refusals.end())
            {
                status.refusedPath = path;
                status.refusalReason = refusal->second;
                return status;
            }

            auto stream = file.createInputStream();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> reader (stream != nullptr ? wav.createReaderFor (stream.release(), true)
                                                                               : nullptr);

            if (reader == nullptr)
                return status;

            auto samples = std::make_shared<juce::AudioBuffer<float>> ((int) reader->numChannels,
                                                                        (int) reader->lengthInSamples);
            reader->read (samples.get(), 0, samples->getNumSamples(), 0, true, true);
            status.playingPath = path;
            status.playingSamples = samples;
            status.playingSampleRate = reader->sampleRate;
            status.refusedPath = {};
            status.refusalReason = {};
            return status;
        }

        UI_Convolution::ImpulseStatusReader previous;
        std::map<ChainHalf, HalfState> states;
    };

    /** An impulses folder with Factory (A, B, C) and User (Mine, Yours), a
        temporary folder for files to drop, message boxes caught, and the panel
        of one half built on them. */
    class ConvolutionPanel : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            getImpulsesFolder().deleteRecursively();
            for (const auto* name : { "Factory/A.wav", "Factory/B.wav", "Factory/C.wav", "User/Mine.wav", "User/Yours.wav" })
                placeImpulse (name, 100);
        }

        void TearDown() override
        {
            panel.reset();
            getImpulsesFolder().deleteRecursively();
        }

        UI_Convolution& makePanel (bool attack = true)
        {
            panel = std::make_unique<UI_Convolution> (processor, attack);
            panel->setSize (429, 280);
            return *panel;
        }

        /** A mono 44.1 kHz WAV of length samples with a spike of height, in the
            drop folder under name. */
        juce::File writeWav (const juce::String& name, int length, float height = 0.9f, double sampleRate = 44100.0)
        {
            const auto file = sources.write ("." + juce::String (++fileCounter),
                                             ImpulseFiles::spike (1, length, length / 2, height), sampleRate,
                                             ImpulseFiles::Format::wav, 16);
            const auto named = sources.getFolder().getChildFile (name);
            named.getParentDirectory().createDirectory();
            EXPECT_TRUE (file.moveFileTo (named)) << name;
            return named;
        }

        /** Writes a WAV into the impulses folder at a relative path. */
        juce::File placeImpulse (const juce::String& relativePath, int length, float height = 0.9f)
        {
            const auto target = getImpulsesFolder().getChildFile (relativePath);
            target.getParentDirectory().createDirectory();
            EXPECT_TRUE (writeWav ("placed.wav", length, height).moveFileTo (target)) << relativePath;
            return target;
        }

        static juce::File impulse (const char* relativePath) { return getImpulsesFolder().getChildFile (relativePath); }

        void drop (const juce::File& file) { panel->filesDropped ({ file.getFullPathName() }, 10, 10); }

        /** Lets the panel's background work end and its results, with the box's
            asynchronous change message, arrive. */
        void settle() const { ASSERT_TRUE (panel->waitForPendingWork (10000)); }

        int selectedId() const { return panel->getImpulseBox().getSelectedId(); }

        std::vector<Box> errors() const { return dialogs.boxes; }

        static bool sameBoxes (const std::vector<Box>& boxes, const std::vector<std::pair<const char*, const char*>>& expected)
        {
            if (boxes.size() != expected.size())
                return false;

            for (size_t i = 0; i < boxes.size(); ++i)
                if (boxes[i].title != expected[i].first || boxes[i].message != expected[i].second || boxes[i].modal)
                    return false;

            return true;
        }

        static juce::String describe (const std::vector<Box>& boxes)
        {
            juce::StringArray texts;
            for (const auto& box : boxes)
                texts.add (box.title + " / " + box.message);
            return texts.joinIntoString ("; ");
        }

        FakeDialogs dialogs;
        FakeImpulseStatus loader;
        ImpulseFiles sources;
        KalvoraAudioProcessor processor;
        std::unique_ptr<UI_Convolution> panel;
        int fileCounter = 0;
    };

    const std::pair<const char*, const char*> missingFolderBox { UI_Convolution::missingFolderTitle,
                                                                 UI_Convolution::missingFolderMessage };
} // namespace

//==============================================================================
TEST_F (ConvolutionPanel, LaysOutTheImpulseBrowserAtItsWidth)
{
    auto& p = makePanel();
    EXPECT_EQ (p.getImpulseBox().getBounds(), juce::Rectangle<int> (105, 33, 243, 27));
    EXPECT_EQ (p.getPreviousArrow().getBounds(), juce::Rectangle<int> (352, 40, 11, 14));
    EXPECT_EQ (p.getNextArrow().getBounds(), juce::Rectangle<int> (362, 40, 11, 14));
    EXPECT_EQ (p.getChooseFileButton().getBounds(), juce::Rectangle<int> (208, 80, 85, 12));
    EXPECT_EQ (p.getDragHereButton().getBounds(), juce::Rectangle<int> (282, 80, 85, 12));
    EXPECT_EQ (p.getWaveformArea(), juce::Rectangle<int> (55, 73, 318, 86));
    EXPECT_EQ (p.getKnob (3).getBounds(), juce::Rectangle<int> (52, 204, 32, 32)); // Mix

    // From left to right: Mix, Pre-delay, Low Cut, High Cut, Out.
    for (const auto& [left, right] : { std::pair { 3, 0 }, { 0, 1 }, { 1, 2 }, { 2, 4 } })
        EXPECT_LT (p.getKnob (left).getX(), p.getKnob (right).getX());

    p.setSize (858, 560);
    EXPECT_EQ (p.getWaveformArea(), juce::Rectangle<int> (110, 146, 636, 172));
}

TEST_F (ConvolutionPanel, ListsTheImpulsesAndSelectsTheCurrentOne)
{
    processor.loadAttackImpulse (impulse ("User/Yours.wav"));
    auto& p = makePanel();

    // The folder is read in the background: the list arrives after the panel
    // was built, never inside its constructor.
    EXPECT_TRUE (p.getImpulseItemIds().isEmpty());
    EXPECT_EQ (p.getImpulseBox().getNumItems(), 0);

    // Opening the panel hands the current impulse to the processor once more.
    settle();
    EXPECT_EQ (p.getImpulseItemIds(), juce::Array<int> ({ 2000, 2001, 2002, 3000, 3001 }));
    EXPECT_EQ (p.getImpulsePaths()[3], impulse ("User/Mine.wav").getFullPathName());
    EXPECT_EQ (selectedId(), 3001);
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("User/Yours.wav").getFullPathName());
    EXPECT_TRUE (dialogs.boxes.empty());
}

TEST_F (ConvolutionPanel, ChoosingAnItemLoadsItIntoTheOwnHalfOnly)
{
    for (const bool attack : { true, false })
    {
        processor.loadAttackImpulse (impulse ("User/Mine.wav"));
        processor.loadSustainImpulse (impulse ("User/Mine.wav"));
        auto& p = makePanel (attack);
        settle();

        p.getImpulseBox().setSelectedId (2001, juce::sendNotificationSync);

        const auto chosen = impulse ("Factory/B.wav").getFullPathName();
        const auto untouched = impulse ("User/Mine.wav").getFullPathName();
        EXPECT_EQ (processor.getAttackImpulsePath(), attack ? chosen : untouched);
        EXPECT_EQ (processor.getSustainImpulsePath(), attack ? untouched : chosen);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return p.getThumbnail().getTotalLength() > 0.0; }));
        EXPECT_EQ (p.getWaveformColour(), juce::Colour (attack ? 0xffffc7aa : 0xffc7e0ff));
    }
}

TEST (ConvolutionPanelArrows, StepThroughTheFirstTwoFolders)
{
    struct Case
    {
        int id;
        bool forward;
        int first, second, expected;
    };

    const Case cases[] = {
        // Factory with 3 impulses, User with 2.
        { 2000, false, 3, 2, 3001 },
        { 3000, false, 3, 2, 2002 },
        { 2002, true, 3, 2, 3000 },
        { 3001, true, 3, 2, 2000 },
        { 2000, true, 3, 2, 2001 },
        { 3001, false, 3, 2, 3000 },
        // Nothing selected: no item either way.
        { 0, false, 3, 2, -1 },
        { 0, true, 3, 2, 1 },
        // Second folder empty or missing: the first wraps on itself.
        { 2002, true, 3, 0, 2000 },
        { 2000, false, 3, -1, 2002 },
        // First folder empty: the second wraps on itself, never into the
        // loose files' ids (1999 and below).
        { 3000, false, 0, 2, 3001 },
        { 3001, true, 0, 2, 3000 },
        { 1999, true, 0, 2, 2000 },
        // The last listed impulse of a full folder is 2999.
        { 2999, true, 1000, 2, 3000 },
        { 3000, false, 1000, 2, 2999 },
        // Later folders and loose files step by one.
        { 4000, false, 3, 2, 3999 },
        { 1000, true, 3, 2, 1001 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UI_Convolution::stepImpulseId (c.id, c.forward, c.first, c.second), c.expected)
            << c.id << (c.forward ? " next" : " previous") << " F=" << c.first << " S=" << c.second;
}

TEST_F (ConvolutionPanel, ArrowsSelectAndLoadTheNeighbour)
{
    auto& p = makePanel();
    settle();
    ASSERT_EQ (selectedId(), 0);

    // From nothing selected, neither arrow finds an item.
    for (auto* arrow : { &p.getPreviousArrow(), &p.getNextArrow() })
    {
        p.buttonClicked (arrow);
        settle();
        EXPECT_EQ (selectedId(), 0);
        EXPECT_EQ (processor.getAttackImpulsePath(), "");
    }

    struct Step
    {
        int from;
        bool forward;
        const char* loaded;
    };

    for (const auto& step : { Step { 2000, false, "User/Yours.wav" }, Step { 3000, false, "Factory/C.wav" },
                              Step { 2002, true, "User/Mine.wav" }, Step { 3001, true, "Factory/A.wav" } })
    {
        p.getImpulseBox().setSelectedId (step.from, juce::dontSendNotification);
        p.buttonClicked (step.forward ? &p.getNextArrow() : &p.getPreviousArrow());
        settle();
        EXPECT_EQ (processor.getAttackImpulsePath(), impulse (step.loaded).getFullPathName()) << step.from;
    }

    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);
}

TEST_F (ConvolutionPanel, MissingFolderIsReportedWhenAnImpulseIsWanted)
{
    auto& p = makePanel();
    settle();
    processor.loadAttackImpulse (impulse ("Factory/A.wav"));
    ASSERT_TRUE (engineOf (processor.getEngines().convolution, ChainHalf::attack).waitForLoader (20000)); // A plays
    getImpulsesFolder().deleteRecursively();

    const std::function<void()> actions[] = {
        [&] { p.getImpulseBox().setSelectedId (2001, juce::sendNotificationSync); },
        [&] { p.buttonClicked (&p.getNextArrow()); },
        [&] { p.buttonClicked (&p.getPreviousArrow()); },
        [&] { p.resetToDefaults(); },
    };

    for (const auto& action : actions)
    {
        dialogs.boxes.clear();
        action();
        settle();
        EXPECT_TRUE (sameBoxes (dialogs.boxes, { missingFolderBox })) << describe (dialogs.boxes);
    }

    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("Factory/A.wav").getFullPathName());

    // Building a panel without the folder is quiet: there is nothing to choose.
    dialogs.boxes.clear();
    auto& empty = makePanel();
    settle();
    EXPECT_TRUE (empty.getImpulseItemIds().isEmpty());
    EXPECT_TRUE (dialogs.boxes.empty());
}

TEST_F (ConvolutionPanel, ResetSelectsTheFirstListedImpulse)
{
    auto& p = makePanel();
    settle();
    p.getImpulseBox().setSelectedId (3001, juce::sendNotificationSync);

    p.resetToDefaults();
    settle();
    EXPECT_EQ (selectedId(), 2000);
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("Factory/A.wav").getFullPathName());
    EXPECT_TRUE (dialogs.boxes.empty());
}

//==============================================================================
TEST_F (ConvolutionPanel, DropRefusesWhatIsNotOneShortWavFile)
{
    auto& p = makePanel();
    settle();

    juce::MemoryBlock garbage;
    garbage.append ("not audio at all", 16);

    // A WAV whose sample rate field says 0.
    const auto zeroRate = writeWav ("ZeroRate.wav", 100);
    juce::MemoryBlock bytes;
    zeroRate.loadFileAsData (bytes);
    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();
    const char chunkName[] = "fmt ";
    const auto fmt = (size_t) (std::search (begin, end, chunkName, chunkName + 4) - begin);
    ASSERT_LT (fmt + 16, bytes.getSize());
    for (size_t i = fmt + 12; i < fmt + 16; ++i) // the sample rate, after id, size, format and channels
        bytes[i] = 0;
    zeroRate.replaceWithData (bytes.getData(), bytes.getSize());

    struct Case
    {
        const char* name;
        juce::StringArray files;
        const char* message;
    };

    const Case cases[] = {
        // A UTF-16 surrogate written as UTF-8, as names from other systems can
        // hold: no state could name the copy (the readers refuse it whole).
        { "name holding a surrogate",
          { writeWav (rawString ("Cave \xed\xa0\x80.wav"), 10).getFullPathName() },
          UI_Convolution::unusableNameMessage },
        { "two files", { writeWav ("One.wav", 10).getFullPathName(), writeWav ("Two.wav", 10).getFullPathName() },
          UI_Convolution::oneFileOnlyMessage },
        { "capital extension", { writeWav ("Upper.WAV", 10).getFullPathName() }, UI_Convolution::mustBeWavMessage },
        { "no extension", { writeWav ("NoExtension", 10).getFullPathName() }, UI_Convolution::mustBeWavMessage },
        { "other extension", { writeWav ("Other.aif", 10).getFullPathName() }, UI_Convolution::mustBeWavMessage },
        { "unreadable", { sources.writeBytes ("Garbage.wav", garbage).getFullPathName() },
          UI_Convolution::mustBeWavMessage },
        { "empty file", { sources.writeBytes ("Empty.wav", {}).getFullPathName() }, UI_Convolution::mustBeWavMessage },
        { "no samples", { writeWav ("NoSamples.wav", 0).getFullPathName() }, nullptr },
        { "sample rate 0", { zeroRate.getFullPathName() }, nullptr },
        { "missing file", { sources.getFolder().getChildFile ("Gone.wav").getFullPathName() },
          UI_Convolution::mustBeWavMessage },
        { "one sample too long", { writeWav ("Long.wav", 441001).getFullPathName() }, UI_Convolution::tooLongMessage },
        // Its copy could never be found by its name again: a state cannot hold it.
        { "name with a newline", { writeWav ("Cave\nLine.wav", 10).getFullPathName() },
          UI_Convolution::unusableNameMessage },
    };

    for (const auto& c : cases)
    {
        // A WAV file the validator refuses is refused in its words.
        const auto reason = juce::velk::AudioFileValidator::validateFile (juce::File (c.files[0])).reason;
        dialogs.boxes.clear();
        p.filesDropped (c.files, 0, 0);
        settle();
        EXPECT_TRUE (sameBoxes (dialogs.boxes, { { UI_Convolution::errorTitle,
                                                   c.message != nullptr ? c.message : reason.toRawUTF8() } }))
            << c.name << ": " << describe (dialogs.boxes);
        EXPECT_EQ (impulse ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << c.name;
        EXPECT_EQ (processor.getAttackImpulsePath(), "") << c.name;
    }

    // Exactly ten seconds pass.
    dialogs.boxes.clear();
    drop (writeWav ("TenSeconds.wav", 441000));
    settle();
    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("User/TenSeconds.wav").getFullPathName());
}

TEST_F (ConvolutionPanel, DroppedFileIsCopiedIntoUserSelectedAndLoaded)
{
    auto& p = makePanel();
    settle();

    const auto source = writeWav ("Cave.wav", 300);
    drop (source);
    settle();

    const auto copy = impulse ("User/Cave.wav");
    EXPECT_TRUE (copy.hasIdenticalContentTo (source));
    EXPECT_TRUE (source.existsAsFile());
    EXPECT_EQ (p.getImpulseItemIds(), juce::Array<int> ({ 2000, 2001, 2002, 3000, 3001, 3002 }));
    EXPECT_EQ (selectedId(), 3000);
    EXPECT_EQ (processor.getAttackImpulsePath(), copy.getFullPathName());
    EXPECT_EQ (processor.getSustainImpulsePath(), "");
    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);

    // The file chooser's answer takes the same road; a cancelled chooser none.
    p.fileChosen (writeWav ("Chosen.wav", 200));
    settle();
    EXPECT_TRUE (impulse ("User/Chosen.wav").existsAsFile());
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("User/Chosen.wav").getFullPathName());

    p.fileChosen (juce::File());
    settle();
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("User/Chosen.wav").getFullPathName());
    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);
}

// A leading "~" is an ordinary character of a file name: such an impulse is
// listed, chosen, stepped to with the arrows and copied when dropped, and a
// state that names it restores it. A name no state could hold (a newline in
// it, or in its folder's name) is not offered, and the panel says why, once
// per plug-in instance.
TEST_F (ConvolutionPanel, ListsWhatAStateCanNameAndSaysWhyTheRestIsNot)
{
    const auto tilde = placeImpulse ("User/~hall.wav", 200);
    const auto newline = placeImpulse ("User/Bad\nName.wav", 100);
    placeImpulse ("Odd\nFolder/Inside.wav", 100);
    const auto oddFolder = impulse ("Odd\nFolder");

    auto& p = makePanel();
    settle();

    // Factory, then User (the odd folder has no place): Mine, Yours, ~hall.
    EXPECT_EQ (p.getImpulseItemIds(), juce::Array<int> ({ 2000, 2001, 2002, 3000, 3001, 3002 }));
    EXPECT_EQ (p.getImpulsePaths()[5], tilde.getFullPathName());
    EXPECT_FALSE (p.getImpulsePaths().contains (newline.getFullPathName()));
    EXPECT_TRUE (sameBoxes (dialogs.boxes,
                            { { UI_Convolution::unlistedTitle,
                                UI_Convolution::describeUnlisted ({ oddFolder.getFullPathName(), newline.getFullPathName() })
                                    .toRawUTF8() } }))
        << describe (dialogs.boxes);
    EXPECT_TRUE (dialogs.boxes.empty() || dialogs.boxes[0].message.contains ("\"Bad?Name.wav\""));

    // The other half's panel, and a refresh, list the same without saying it again.
    dialogs.boxes.clear();
    UI_Convolution sustainPanel (processor, false);
    ASSERT_TRUE (sustainPanel.waitForPendingWork (10000));
    p.refreshImpulseList (false, {});
    settle();
    EXPECT_EQ (sustainPanel.getImpulsePaths(), p.getImpulsePaths());
    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);

    // Chosen, and reached with the arrows.
    p.getImpulseBox().setSelectedId (3002, juce::sendNotificationSync);
    EXPECT_EQ (processor.getAttackImpulsePath(), tilde.getFullPathName());
    p.getImpulseBox().setSelectedId (3001, juce::sendNotificationSync);
    p.buttonClicked (&p.getNextArrow());
    settle();
    EXPECT_EQ (selectedId(), 3002);
    EXPECT_EQ (processor.getAttackImpulsePath(), tilde.getFullPathName());

    // Saved by its name, and found by it in a state restored elsewhere.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto saved = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("ATTACK_IMPULSE"), "~hall.wav");
    EXPECT_EQ (saved->getStringAttribute ("ATTACK_IMPULSE_FULL_PATH"), "User/~hall.wav");

    KalvoraAudioProcessor reopened;
    reopened.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (reopened.getAttackImpulsePath(), tilde.getFullPathName());
    juce::MemoryBlock again;
    reopened.getStateInformation (again);
    EXPECT_EQ (again, state);

    // Dropped, a "~" file is copied under its own name and selected.
    dialogs.boxes.clear();
    drop (writeWav ("./~Cave.wav", 300)); // "./": the test's own writer parses paths
    settle();
    EXPECT_TRUE (impulse ("User/~Cave.wav").existsAsFile());
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("User/~Cave.wav").getFullPathName());
    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);
}

TEST_F (ConvolutionPanel, DroppingAFileThatIsAlreadyInUserCopiesNothing)
{
    auto& p = makePanel();
    settle();

    const auto mine = impulse ("User/Mine.wav");
    const auto identifier = mine.getFileIdentifier();
    juce::MemoryBlock original;
    mine.loadFileAsData (original);

    // The same file under its own path and under another spelling of it.
    const auto alias = sources.getFolder().getChildFile ("alias");
    std::filesystem::create_directory_symlink (impulse ("User").getFullPathName().toStdString(),
                                               alias.getFullPathName().toStdString());

    for (const auto& spelling : { mine, alias.getChildFile ("Mine.wav") })
    {
        p.getImpulseBox().setSelectedId (2000, juce::sendNotificationSync);
        drop (spelling);
        settle();

        EXPECT_EQ (mine.getFileIdentifier(), identifier) << spelling.getFullPathName();
        juce::MemoryBlock now;
        mine.loadFileAsData (now);
        EXPECT_EQ (now, original);
        EXPECT_EQ (selectedId(), 3000);
        EXPECT_EQ (processor.getAttackImpulsePath(), mine.getFullPathName());
    }

    EXPECT_EQ (impulse ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);
}

TEST_F (ConvolutionPanel, FileOfTheSameNameIsReplacedAndShownAnew)
{
    auto& p = makePanel();
    settle();

    p.getImpulseBox().setSelectedId (3000, juce::sendNotificationSync);
    auto& thumbnail = p.getThumbnail();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return thumbnail.isFullyLoaded() && thumbnail.getTotalLength() > 0.0; }));
    EXPECT_NEAR (thumbnail.getApproximatePeak(), 0.9f, 0.02f);

    // A different file of the same name from elsewhere, and one from a folder
    // whose name differs from "User" only in case (another folder here).
    for (const auto& [source, height] : { std::pair { writeWav ("Mine.wav", 100, 0.25f), 0.25f },
                                          std::pair { placeImpulse ("user/Mine.wav", 100, 0.5f), 0.5f } })
    {
        drop (source);
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return selectedId() == 3000 && thumbnail.isFullyLoaded()
                                                   && std::abs (thumbnail.getApproximatePeak() - height) < 0.02f; }))
            << source.getFullPathName() << " peak " << thumbnail.getApproximatePeak();

        EXPECT_TRUE (impulse ("User/Mine.wav").hasIdenticalContentTo (source));
        EXPECT_TRUE (source.existsAsFile());
        EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("User/Mine.wav").getFullPathName());
    }

    // No temporary file is left beside the copy.
    EXPECT_EQ (impulse ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                       | juce::File::ignoreHiddenFiles),
               2);
    EXPECT_EQ (impulse ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);
}

TEST_F (ConvolutionPanel, FailedCopyIsReportedAndChangesNothing)
{
    makePanel();
    settle();
    const auto source = writeWav ("Hall.wav", 100);

    // A folder where the copy should go.
    ASSERT_TRUE (impulse ("User/Hall.wav/inside").createDirectory());
    drop (source);
    settle();
    EXPECT_TRUE (sameBoxes (dialogs.boxes, { { UI_Convolution::errorTitle, UI_Convolution::couldNotCopyMessage } }))
        << describe (dialogs.boxes);
    EXPECT_TRUE (impulse ("User/Hall.wav/inside").isDirectory());
    EXPECT_EQ (impulse ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);

    // No impulses folder at all.
    dialogs.boxes.clear();
    getImpulsesFolder().deleteRecursively();
    drop (source);
    settle();
    EXPECT_TRUE (sameBoxes (dialogs.boxes, { { UI_Convolution::errorTitle, UI_Convolution::couldNotCopyMessage } }))
        << describe (dialogs.boxes);
    EXPECT_FALSE (getImpulsesFolder().exists());
    EXPECT_EQ (processor.getAttackImpulsePath(), "");
}

TEST_F (ConvolutionPanel, RefreshFindsAFileWrittenInAnotherCase)
{
    auto& p = makePanel();
    settle();

    p.refreshImpulseList (true, impulse ("Factory/B.wav").getFullPathName().toUpperCase());
    settle();
    EXPECT_EQ (selectedId(), 2001);

    p.refreshImpulseList (true, impulse ("Factory/Nothing.wav").getFullPathName());
    settle();
    EXPECT_EQ (selectedId(), 0);
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("Factory/B.wav").getFullPathName());
}

//==============================================================================
TEST_F (ConvolutionPanel, DropZoneFollowsTheMouseAndFileDrags)
{
    auto& p = makePanel();
    const auto move = [&] (juce::Component& origin, float x, float y)
    { p.mouseMove (makeMouseEvent (origin, { x, y }, {})); };
    const auto shown = [&]
    {
        return p.isDropZoneHighlighted() && p.getChooseFileButton().isVisible() && p.getDragHereButton().isVisible();
    };
    const auto hidden = [&]
    {
        return ! p.isDropZoneHighlighted() && ! p.getChooseFileButton().isVisible()
               && ! p.getDragHereButton().isVisible();
    };

    EXPECT_TRUE (hidden());
    move (p, 55, 100); // on the left edge
    EXPECT_TRUE (hidden());
    move (p, 56, 100);
    EXPECT_TRUE (shown());
    move (p.getChooseFileButton(), 1, 1);
    EXPECT_TRUE (shown());
    move (p.getKnob (0), 16, 16);
    EXPECT_TRUE (hidden());
    move (p.getDragHereButton(), 1, 1);
    EXPECT_TRUE (shown());
    move (p, 372, 158);
    EXPECT_TRUE (shown());
    move (p, 373, 158); // on the right edge
    EXPECT_TRUE (hidden());

    p.fileDragEnter ({ "/x.wav" }, 100, 100);
    EXPECT_TRUE (p.isDropZoneHighlighted() && p.isFileDragInProgress());
    EXPECT_FALSE (p.getChooseFileButton().isVisible());
    EXPECT_EQ (p.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CopyingCursor));
    p.fileDragExit ({ "/x.wav" });
    EXPECT_TRUE (hidden());
    EXPECT_FALSE (p.isFileDragInProgress());
    EXPECT_EQ (p.getMouseCursor(), juce::MouseCursor());

    // A change of the thumbnail takes the highlight away too.
    move (p, 100, 100);
    ASSERT_TRUE (shown());
    p.changeListenerCallback (&p.getThumbnail());
    EXPECT_TRUE (hidden());
}

TEST_F (ConvolutionPanel, PaintsTheDropZoneAndTheImpulse)
{
    auto& p = makePanel();
    settle();
    const auto paint = [&] { return paintImage (429, 280, [&] (juce::Graphics& g) { p.paint (g); }); };
    const auto area = p.getWaveformArea();

    EXPECT_TRUE (isBlank (paint()));

    // The dashed outline runs along the area's edge; the drag fill lies inside.
    p.mouseMove (makeMouseEvent (p, { 100, 100 }, {}));
    auto image = paint();
    int outlinePixels = 0;
    for (int x = area.getX() + 10; x < area.getRight() - 10; ++x)
        outlinePixels += image.getPixelAt (x, area.getY()).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (outlinePixels, 100);
    EXPECT_LT (outlinePixels, area.getWidth() - 40); // dashed, not solid
    EXPECT_EQ (image.getPixelAt (area.getCentreX(), area.getCentreY()).getAlpha(), 0);

    p.fileDragEnter ({ "/x.wav" }, 100, 100);
    EXPECT_GT (paint().getPixelAt (area.getCentreX(), area.getCentreY()).getAlpha(), 0);
    p.fileDragExit ({});

    // A loaded impulse is drawn in the half's colour inside the area.
    p.getImpulseBox().setSelectedId (2000, juce::sendNotificationSync);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return p.getThumbnail().getTotalLength() > 0.0
                                               && p.getThumbnail().isFullyLoaded(); }));
    p.fileDragExit ({});
    image = paint();
    EXPECT_FALSE (isBlank (image));
    const auto inner = area.reduced (10);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                ASSERT_TRUE (inner.contains (x, y)) << x << ", " << y;
            }
}

TEST_F (ConvolutionPanel, BothFileButtonsReadInFullWithoutCoveringEachOther)
{
    // The two buttons' places overlap by 11 units; each shows its text alone,
    // whole, and neither paints over the other's.
    for (const auto width : { 429, 858 })
    {
        auto& p = makePanel();
        p.setSize (width, width * 280 / 429);
        const auto area = p.getWaveformArea();
        p.mouseMove (makeMouseEvent (p, area.getCentre().toFloat(), {}));
        auto& choose = p.getChooseFileButton();
        auto& dragHere = p.getDragHereButton();
        ASSERT_TRUE (choose.isVisible() && dragHere.isVisible());
        ASSERT_TRUE (choose.getBounds().intersects (dragHere.getBounds()));

        const auto paintWith = [&] (bool showChoose, bool showDragHere)
        {
            choose.setVisible (showChoose);
            dragHere.setVisible (showDragHere);
            return paintImage (p.getWidth(), p.getHeight(), [&] (juce::Graphics& g) { p.paintEntireComponent (g, false); });
        };

        const auto neither = paintWith (false, false);
        const auto both = paintWith (true, true);

        for (auto* button : { &choose, &dragHere })
        {
            const auto context = juce::String (width) + ": " + button->getButtonText();
            const auto alone = paintWith (button == &choose, button == &dragHere);

            // Where the button alone changed the picture: its ink.
            juce::Rectangle<int> ink;
            for (int y = 0; y < alone.getHeight(); ++y)
                for (int x = 0; x < alone.getWidth(); ++x)
                    if (alone.getPixelAt (x, y) != neither.getPixelAt (x, y))
                        ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                            : ink.getUnion ({ x, y, 1, 1 });

            // The text's own extent in the font its look gives it at this height.
            auto& look = dynamic_cast<juce::LookAndFeel_V4&> (button->getLookAndFeel());
            const auto font = look.getTextButtonFont (*button, button->getHeight());
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (font, button->getButtonText(), 0.0f, 0.0f);
            const auto textWidth = glyphs.getBoundingBox (0, -1, false).getWidth();

            ASSERT_FALSE (ink.isEmpty()) << context;
            EXPECT_TRUE (button->getBounds().contains (ink)) << context << ": " << ink.toString();
            EXPECT_LE (font.getStringWidthFloat (button->getButtonText()), (float) button->getWidth()) << context;
            // As wide as the whole text, and no wider: no box behind it, no cut.
            EXPECT_NEAR ((float) ink.getWidth(), textWidth, 2.0f) << context << ": " << ink.toString();
            EXPECT_LE ((float) ink.getHeight(), font.getHeight() + 2.0f) << context << ": " << ink.toString();

            // With both shown, this text looks just as it does alone.
            for (int y = ink.getY(); y < ink.getBottom(); ++y)
                for (int x = ink.getX(); x < ink.getRight(); ++x)
                    if (alone.getPixelAt (x, y) != neither.getPixelAt (x, y))
                    {
                        ASSERT_EQ (both.getPixelAt (x, y), alone.getPixelAt (x, y)) << context << " at " << x << ", " << y;
                    }
        }

        // The two texts keep apart.
        const auto textSpan = [] (juce::TextButton& b)
        {
            auto& look = dynamic_cast<juce::LookAndFeel_V4&> (b.getLookAndFeel());
            const auto w = look.getTextButtonFont (b, b.getHeight()).getStringWidthFloat (b.getButtonText());
            return juce::Range<float> ((float) b.getBounds().getCentreX() - 0.5f * w, (float) b.getBounds().getCentreX() + 0.5f * w);
        };
        EXPECT_LT (textSpan (choose).getEnd(), textSpan (dragHere).getStart()) << width;
        panel.reset();
    }
}

TEST_F (ConvolutionPanel, ThumbnailGoesBeforeWhatItReadsThrough)
{
    // Members are built in address order and destroyed in reverse, so the
    // thumbnail must lie after the format manager and the cache it uses.
    auto& p = makePanel();
    const auto* thumbnail = reinterpret_cast<const char*> (&p.getThumbnail());
    EXPECT_LT (reinterpret_cast<const char*> (&p.getFormatManager()), thumbnail);
    EXPECT_LT (reinterpret_cast<const char*> (&p.getThumbnailCache()), thumbnail);
}

TEST_F (ConvolutionPanel, PanelCanGoWhileItsThumbnailIsReading)
{
    // A long impulse, so the thumbnail is still reading when the panel goes.
    placeImpulse ("Factory/Long.wav", 441000);
    auto& p = makePanel();
    settle();
    p.getImpulseBox().setSelectedId (2003, juce::sendNotificationSync);
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("Factory/Long.wav").getFullPathName());
    panel.reset();
}

//==============================================================================
TEST_F (ConvolutionPanel, ArrowsStepByTheCountsOfTheLastScanWithoutReadingTheFolder)
{
    auto& p = makePanel();
    settle();

    // The first sub-folder loses its files after the scan: the arrows still
    // step by what the scan saw (Factory 3, User 2), as a click reads nothing.
    for (const auto* name : { "Factory/A.wav", "Factory/B.wav", "Factory/C.wav" })
        ASSERT_TRUE (impulse (name).deleteFile());

    struct Step
    {
        int from;
        bool forward;
        int to;
    };

    for (const auto& step : { Step { 2002, true, 3000 }, Step { 2000, false, 3001 }, Step { 3000, false, 2002 } })
    {
        p.getImpulseBox().setSelectedId (step.from, juce::dontSendNotification);
        p.buttonClicked (step.forward ? &p.getNextArrow() : &p.getPreviousArrow());
        settle();
        EXPECT_EQ (selectedId(), step.to) << step.from;
    }

    // The last step named a file gone since: nothing was loaded.
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse ("User/Yours.wav").getFullPathName());
}

TEST_F (ConvolutionPanel, DroppingAFileThatCannotBeOpenedSafelyReturnsAtOnce)
{
    makePanel();
    settle();

    // A FIFO blocks whoever opens it until a writer comes; /dev/zero never ends.
    const auto fifo = sources.getFolder().getChildFile ("Pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zeroLink = sources.getFolder().getChildFile ("Zero.wav");
    std::filesystem::create_symlink ("/dev/zero", zeroLink.getFullPathName().toStdString());
    const auto fifoLink = sources.getFolder().getChildFile ("PipeLink.wav");
    std::filesystem::create_symlink (fifo.getFullPathName().toStdString(), fifoLink.getFullPathName().toStdString());

    for (const auto& file : { fifo, zeroLink, fifoLink })
    {
        dialogs.boxes.clear();
        drop (file); // returns: the file is only looked at in the background
        EXPECT_TRUE (dialogs.boxes.empty());
        settle();
        EXPECT_TRUE (sameBoxes (dialogs.boxes, { { UI_Convolution::errorTitle, UI_Convolution::mustBeWavMessage } }))
            << file.getFileName() << ": " << describe (dialogs.boxes);
    }

    EXPECT_EQ (impulse ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_EQ (processor.getAttackImpulsePath(), "");
}

TEST_F (ConvolutionPanel, DroppedWavTheValidatorRefusesIsReportedInItsWordsAndNotCopied)
{
    makePanel();
    settle();

    /** A 44-byte PCM header: fmt chunk with the given fields, then a data chunk
        header declaring dataBytes that the file does not hold. */
    const auto header = [] (int formatTag, int channels, juce::uint32 rate, int bits, juce::uint32 dataBytes)
    {
        juce::MemoryOutputStream out;
        const auto blockAlign = channels * bits / 8;
        out.write ("RIFF", 4);
        out.writeInt (36);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort ((short) formatTag);
        out.writeShort ((short) channels);
        out.writeInt ((int) rate);
        out.writeInt ((int) (rate * (juce::uint32) blockAlign));
        out.writeShort ((short) blockAlign);
        out.writeShort ((short) bits);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);
        return out.getMemoryBlock();
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    const Case cases[] = {
        // 2 GHz and a gigabyte of data declared in 44 bytes.
        { "TwoGigahertz.wav", header (1, 1, 2000000000u, 16, 1u << 30) },
        // An encoding no impulse may have (MPEG layer 3).
        { "Mpeg.wav", header (0x55, 2, 44100, 16, 4000) },
    };

    for (const auto& c : cases)
    {
        const auto file = sources.writeBytes (c.name, c.bytes);
        const auto verdict = juce::velk::AudioFileValidator::validateFile (file);
        ASSERT_FALSE (verdict.accepted) << c.name;

        dialogs.boxes.clear();
        drop (file);
        settle();
        EXPECT_TRUE (sameBoxes (dialogs.boxes, { { UI_Convolution::errorTitle, verdict.reason.toRawUTF8() } }))
            << c.name << ": " << describe (dialogs.boxes);
        EXPECT_FALSE (impulse ("User").getChildFile (c.name).exists()) << c.name;
        EXPECT_EQ (impulse ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << c.name;
        EXPECT_EQ (processor.getAttackImpulsePath(), "") << c.name;
    }
}

TEST_F (ConvolutionPanel, RefusedImpulseIsReportedAndTheBoxNamesWhatPlays)
{
    const auto refusedName = "Factory/B.wav";
    loader.refusals[impulse (refusedName).getFullPathName()] = "The sample rate is out of range.";
    loader.refusals[impulse ("Factory/C.wav").getFullPathName()] = "The file is too long.";

    auto& p = makePanel();
    settle();
    p.getImpulseBox().setSelectedId (2000, juce::sendNotificationSync);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p.getThumbnail().getTotalLength() > 0.0; }));

    // Chosen in the box: the loader refuses it, the panel says why and the box
    // goes back to what plays, without loading it again.
    p.getImpulseBox().setSelectedId (2001, juce::sendNotificationSync);
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse (refusedName).getFullPathName());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! dialogs.boxes.empty(); }));
    EXPECT_TRUE (sameBoxes (dialogs.boxes, { { UI_Convolution::errorTitle,
                                               "B.wav can't be used: The sample rate is out of range." } }))
        << describe (dialogs.boxes);
    EXPECT_EQ (selectedId(), 2000);
    settle();
    EXPECT_EQ (processor.getAttackImpulsePath(), impulse (refusedName).getFullPathName()); // not handed over again

    // Reached with an arrow: the same.
    dialogs.boxes.clear();
    p.getImpulseBox().setSelectedId (2001, juce::dontSendNotification);
    p.buttonClicked (&p.getNextArrow());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! dialogs.boxes.empty(); }));
    EXPECT_TRUE (sameBoxes (dialogs.boxes, { { UI_Convolution::errorTitle, "C.wav can't be used: The file is too long." } }))
        << describe (dialogs.boxes);
    EXPECT_EQ (selectedId(), 2000);
}

TEST_F (ConvolutionPanel, RefusalIsToldOnceAndOnlyWhenItIsNew)
{
    ImpulseStatus status;
    status.playingPath = impulse ("User/Mine.wav").getFullPathName();
    status.refusedPath = impulse ("Factory/C.wav").getFullPathName();
    status.refusalReason = "The file is too long.";
    status.serial = 7;
    loader.set (ChainHalf::attack, status);

    // Refused before the panel existed: not news.
    auto& p = makePanel();
    settle();
    runMessageLoop (120); // a few polls
    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);

    // Refused while it is open, while another file is being loaded: told once,
    // and the box keeps naming the file being loaded.
    p.getImpulseBox().setSelectedId (2002, juce::dontSendNotification);
    status.serial = 8;
    status.loading = true;
    loader.set (ChainHalf::attack, status);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! dialogs.boxes.empty(); }));
    runMessageLoop (120);
    EXPECT_TRUE (sameBoxes (dialogs.boxes, { { UI_Convolution::errorTitle, "C.wav can't be used: The file is too long." } }))
        << describe (dialogs.boxes);
    EXPECT_EQ (selectedId(), 2002);

    // Refused with nothing else on its way: the box names what plays.
    dialogs.boxes.clear();
    status.serial = 9;
    status.loading = false;
    loader.set (ChainHalf::attack, status);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! dialogs.boxes.empty(); }));
    EXPECT_EQ (selectedId(), 3000);

    // The other half's panel hears nothing of this half.
    dialogs.boxes.clear();
    auto& sustain = makePanel (false);
    status.serial = 10;
    loader.set (ChainHalf::attack, status);
    runMessageLoop (120);
    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);
    EXPECT_FALSE (sustain.isAttackHalf());
}

TEST_F (ConvolutionPanel, ThumbnailFollowsTheSamplesTheLoaderAccepted)
{
    const auto samplesOf = [] (int channels, int length, float height)
    {
        auto buffer = std::make_shared<juce::AudioBuffer<float>> (ImpulseFiles::spike (channels, length, length / 3, height));
        return std::shared_ptr<const juce::AudioBuffer<float>> (buffer);
    };

    auto& p = makePanel();
    settle();
    auto& thumbnail = p.getThumbnail();
    EXPECT_EQ (thumbnail.getTotalLength(), 0.0);

    struct Shown
    {
        int channels, length;
        double rate;
        float height;
    };

    for (const auto& shown : { Shown { 2, 48000, 48000.0, 0.5f }, Shown { 1, 100000, 44100.0, 0.75f } })
    {
        ImpulseStatus status;
        status.playingPath = impulse ("Factory/A.wav").getFullPathName(); // the same file, read anew
        status.playingSamples = samplesOf (shown.channels, shown.length, shown.height);
        status.playingSampleRate = shown.rate;
        status.serial = (juce::uint32) shown.length;
        loader.set (ChainHalf::attack, status);

        EXPECT_TRUE (runMessageLoopUntil (
            [&]
            {
                return thumbnail.getNumChannels() == shown.channels && thumbnail.isFullyLoaded()
                       && std::abs (thumbnail.getTotalLength() - shown.length / shown.rate) < 1e-9
                       && std::abs (thumbnail.getApproximatePeak() - shown.height) < 0.01f;
            }))
            << shown.length << ": " << thumbnail.getTotalLength() << " s, peak " << thumbnail.getApproximatePeak();
    }

    // Nothing accepted: nothing shown.
    loader.set (ChainHalf::attack, {});
    EXPECT_TRUE (runMessageLoopUntil ([&] { return thumbnail.getTotalLength() == 0.0; }));
}

TEST_F (ConvolutionPanel, PanelGoesWhileItsWorkerIsBusyAndLeavesNoHalfCopy)
{
    // Enough files that the scan is likely still running when the panel goes,
    // and a long waveform to build.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE (impulse ("Factory").getChildFile ("Many " + juce::String (i) + ".wav").create());

    ImpulseStatus status;
    status.playingSamples = std::make_shared<juce::AudioBuffer<float>> (ImpulseFiles::spike (2, 2000000, 10));
    status.playingSampleRate = 48000.0;
    loader.set (ChainHalf::attack, status);
    const auto dropped = writeWav ("Dropped.wav", 100000);

    for (int i = 0; i < 3; ++i)
    {
        makePanel();
        panel->refreshImpulseList (false, {});
        panel->filesDropped ({ dropped.getFullPathName() }, 0, 0);

        // Bounded jobs: the panel goes at once (the bound only catches a hang).
        const auto start = juce::Time::getMillisecondCounter();
        panel.reset();
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 5000u);
    }

    // The replies still on their way find no panel; the copy is whole or absent.
    runMessageLoop (50);
    const auto copy = impulse ("User/Dropped.wav");
    EXPECT_TRUE (! copy.exists() || copy.hasIdenticalContentTo (dropped));
    EXPECT_EQ (impulse ("User").findChildFiles (juce::File::findFiles, false, "*.part").size(), 0);
    EXPECT_TRUE (dialogs.boxes.empty()) << describe (dialogs.boxes);
}

TEST (ConvolutionPanelWithItsLoader, ImpulseTheLoaderRefusesIsReportedAndTheBoxNamesWhatPlays)
{
    // The processor's own loader and status this time: a text file named like
    // an impulse passes the listing and is refused when it is read.
    FakeDialogs dialogs;
    ImpulseFiles files;
    getImpulsesFolder().deleteRecursively();
    const auto good = getImpulsesFolder().getChildFile ("Factory/Good.wav");
    const auto text = getImpulsesFolder().getChildFile ("Factory/Text.wav");
    ASSERT_TRUE (good.getParentDirectory().createDirectory());
    ASSERT_TRUE (files.write ("Good", ImpulseFiles::spike (1, 480, 10), 48000.0).moveFileTo (good));
    ASSERT_TRUE (text.replaceWithText ("not an impulse at all, though named like one"));

    KalvoraAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    {
        UI_Convolution panel (processor, true);
        panel.setSize (429, 280);
        ASSERT_TRUE (panel.waitForPendingWork (10000));
        auto& box = panel.getImpulseBox();
        const auto playing = [&] { return processor.getImpulseStatus (ChainHalf::attack).playingPath; };

        box.setSelectedId (2000, juce::sendNotificationSync);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return playing() == good.getFullPathName(); }, 20000));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return panel.getThumbnail().getTotalLength() > 0.0; }, 20000));

        box.setSelectedId (2001, juce::sendNotificationSync);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! dialogs.boxes.empty(); }, 20000));

        const auto status = processor.getImpulseStatus (ChainHalf::attack);
        ASSERT_EQ (dialogs.boxes.size(), 1u);
        EXPECT_EQ (dialogs.boxes[0].title, UI_Convolution::errorTitle);
        EXPECT_EQ (dialogs.boxes[0].message, UI_Convolution::describeRefusal (text.getFullPathName(), status.refusalReason));
        EXPECT_TRUE (dialogs.boxes[0].message.startsWith ("Text.wav can't be used: ")) << dialogs.boxes[0].message;
        EXPECT_TRUE (status.refusalReason.isNotEmpty());
        EXPECT_EQ (status.playingPath, good.getFullPathName());
        EXPECT_EQ (box.getSelectedId(), 2000);
    }

    processor.releaseResources();
    getImpulsesFolder().deleteRecursively();
}

// A session whose impulse is away when it is opened: the drop zone says which
// file does not play and why, for as long as it is so, though the refusal
// happened before the panel was built; an impulse that plays ends it.
TEST (ConvolutionPanelWithItsLoader, TheStatesImpulseThatIsMissingIsNamedWithWhyItDoesNotPlay)
{
    FakeDialogs dialogs;
    ImpulseFiles files;
    getImpulsesFolder().deleteRecursively();
    const auto good = getImpulsesFolder().getChildFile ("Factory/Good.wav");
    ASSERT_TRUE (good.getParentDirectory().createDirectory());
    ASSERT_TRUE (files.write ("Good", ImpulseFiles::spike (1, 480, 10), 48000.0).moveFileTo (good));

    KalvoraAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    auto element = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    element->setAttribute ("ATTACK_IMPULSE", "Hall.wav");
    element->setAttribute ("ATTACK_IMPULSE_FULL_PATH", "User/Hall.wav");
    juce::AudioProcessor::copyXmlToBinary (*element, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    {
        UI_Convolution panel (processor, true);
        panel.setSize (429, 280);
        ASSERT_TRUE (panel.waitForPendingWork (10000));
        EXPECT_EQ (panel.getUnplayableMessage(),
                   juce::String ("Hall.wav can't be used: ") + KalvoraAudioProcessor::missingImpulseMessage);
        EXPECT_TRUE (dialogs.boxes.empty());

        processor.loadAttackImpulse (good);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return panel.getUnplayableMessage().isEmpty(); }, 20000));
    }

    processor.releaseResources();
    getImpulsesFolder().deleteRecursively();
}
