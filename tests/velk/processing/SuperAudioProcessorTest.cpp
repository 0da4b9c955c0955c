/*
 * Sends a processor's parameters through the host's state block, preset files and the settings
 * file, and checks what a load restores, what it resets and what it refuses. The test processor
 * counts parameter callbacks, so a refused input can be shown to have changed no value and run no
 * callback. Preset tests work in the folder the processor itself names and empty it before and
 * after, so they cannot run side by side on the same folder. Settings tests use a temporary folder
 * and a processor with two further parameter lists. Much of the input is malformed, oversized or
 * not a regular file.
 */
#include "velk/files/BoundedFileReader.h"
#include "velk/processing/CustomAudioParameterBool.h"
#include "velk/processing/CustomAudioParameterChoice.h"
#include "velk/processing/CustomAudioParameterDoubleLog.h"
#include "velk/processing/CustomAudioParameterFloat.h"
#include "velk/processing/CustomAudioParameterInt.h"
#include "velk/processing/SuperAudioProcessor.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/SpecialFiles.h"
#include "support/StateBlocks.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace juce::velk;

namespace
{
    /** A processor with one parameter of every kind, an internal one and the
        three kinds of preset exclusion the plug-in uses. */
    class TestProcessor : public SuperAudioProcessor
    {
    public:
        TestProcessor()
        {
            // Shared by the parameters below: a change is counted, flagged for the processor and
            // reported as an edit to the preset. Tests that change values first and then want to
            // see no callbacks have to reset the counter.
            const auto mark = [this] { ++changes; paramsDirty = true; markPresetModified(); };
            // From GAIN to FREQ the host default differs from the initial value, for example 0 dB
            // against 6 dB. That lets a test tell a reset to host defaults from a return to the
            // initial state. OUTPUT and ROW use the same value for both.
            addParameter (gain = new CustomAudioParameterFloat ("GAIN", "Gain", -24.0f, 24.0f, 0.0f, 6.0f, mark, "dB"));
            addParameter (steps = new CustomAudioParameterInt ("STEPS", "Steps", -1, 15, -1, 3, mark, {}));
            addParameter (toggle = new CustomAudioParameterBool ("TOGGLE", "Toggle", true, false, mark, "OFF", "ON"));
            addParameter (shape = new CustomAudioParameterChoice ("SHAPE", "Shape", { "A", "B", "C" }, 1, 2, mark));
            addParameter (frequency = new CustomAudioParameterDoubleLog ("FREQ", "Frequency", 20.0, 20000.0, 1000.0, 200.0, mark, "Hz"));
            addParameter (output = new CustomAudioParameterFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, 0.0f, mark, "dB"));
            // An excluded parameter is still written to a preset; loading a preset file leaves it
            // alone, while the default preset resets it.
            output->setExcludedFromPresets (true);
            // Kept apart from getParameters(), so code that wants the whole state has to walk both
            // lists, as values() and randomise() do.
            addInternalParameter (row = new CustomAudioParameterInt ("ROW", "Row", -1, 15, -1, -1, mark, {}));
        }

        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        void updateParameters() override {}
        // Saving insists on this extension; a target ending in .txt is refused.
        juce::String getPresetExtension() const override { return ".kvp"; }

        // Normalised values, the host's parameters first and then the internal ones. The order is
        // fixed, so two processors of this class can be compared index by index.
        std::vector<float> values()
        {
            std::vector<float> result;
            for (auto* p : getParameters())
                result.push_back (p->getValue());
            for (auto* p : getInternalParameters())
                result.push_back (p->getValue());
            return result;
        }

        void randomise (juce::Random& random)
        {
            for (auto* p : getParameters())
                p->setValue (random.nextFloat());
            for (auto* p : getInternalParameters())
                p->setValue (random.nextFloat());
        }

        // Plain pointers for the tests' convenience. The AudioProcessor owns its host parameters
        // from addParameter on, so nothing here deletes them.
        CustomAudioParameterFloat* gain;
        CustomAudioParameterInt* steps;
        CustomAudioParameterBool* toggle;
        CustomAudioParameterChoice* shape;
        CustomAudioParameterDoubleLog* frequency;
        CustomAudioParameterFloat* output;
        CustomAudioParameterInt* row;
        int changes = 0;
    };

    juce::MemoryBlock stateOf (SuperAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }


    // Gives each test a new processor and an empty preset folder. GoogleTest builds the fixture
    // anew for every test, so neither values nor the current preset carry over.
    struct PresetFolderTest : public ::testing::Test
    {
        void SetUp() override
        {
            // The folder goes first, because files left by an interrupted run would upset the
            // tests that list its contents. If it cannot be created, the assertion ends the set-up
            // and the test body does not run.
            presets = processor.getPresetsFolder (true);
            presets.deleteRecursively();
            ASSERT_TRUE (presets.createDirectory());
        }

        void TearDown() override { presets.deleteRecursively(); }

        TestProcessor processor;
        juce::File presets;
    };
} // namespace

TEST (SuperAudioProcessorState, BlockHasMagicLengthOneLineXmlAndNul)
{
    TestProcessor processor;
    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const char*> (block.getData());

    // Four bytes of magic, four of length and the final NUL make nine, so anything useful is
    // longer. The check has to stop the test, since the reads below rely on those bytes.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");

    // The length is stored little-endian whatever the machine: a text of 100 bytes makes a block
    // of 109.
    const auto length = (juce::uint32) juce::ByteOrder::littleEndianInt (bytes + 4);
    ASSERT_EQ (length + 9, block.getSize()); // the length counts the text, not its NUL
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text starts behind the eight header bytes and is read up to its NUL, which was checked
    // just above.
    const juce::String xml (juce::CharPointer_UTF8 (bytes + 8));
    EXPECT_FALSE (xml.containsChar ('\n'));
    EXPECT_TRUE (xml.contains ("<Kalvora "));
    EXPECT_TRUE (xml.contains ("SHAPE=\"2\""));  // a choice is written as its index
    // Apart from choices the attributes hold positions, not plain values: ROW stands at -1, the
    // bottom of its range, and is written as 0.0.
    EXPECT_TRUE (xml.contains ("ROW=\"0.0\""));  // internal parameters travel too
    EXPECT_TRUE (xml.contains ("TOGGLE=\"0.0\""));
}

TEST (SuperAudioProcessorState, RoundTripsEveryParameter)
{
    // A fixed seed makes a failing round repeat on the next run.
    juce::Random random (7);

    for (int round = 0; round < 20; ++round)
    {
        // The target starts from its initial values in each round, so a parameter the load missed
        // would show up as a difference.
        TestProcessor source, target;
        source.randomise (random);
        const auto block = stateOf (source);
        target.setStateInformation (block.getData(), (int) block.getSize());

        const auto expected = source.values(), actual = target.values();
        ASSERT_EQ (expected.size(), actual.size());
        // The values travel as decimal text, which is why a small tolerance is allowed.
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (actual[i], expected[i], 1e-6f) << i;

        EXPECT_TRUE (target.paramsDirty.load());
    }
}

TEST (SuperAudioProcessorState, MissingAttributesGiveHostDefaults)
{
    TestProcessor processor;
    // A valid root without attributes is accepted, not refused. GAIN therefore moves from its
    // initial 6 dB to the host default of 0 dB.
    const auto block = makeStateBlock ("<Kalvora/>");
    processor.setStateInformation (block.getData(), (int) block.getSize());

    for (auto* p : processor.getParameters())
        EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << p->getName (100);
    EXPECT_EQ (processor.row->get(), -1);
}

TEST (SuperAudioProcessorState, HostileAttributeValuesAreTamed)
{
    TestProcessor processor;
    // Three outcomes are mixed here. Non-finite numbers give the host default, finite ones outside
    // the range are clamped (7.5 turns the toggle on, -3 puts the output at -24 dB, index 99
    // becomes 2), and "abc" reads as 0, the bottom of ROW.
    const auto block = makeStateBlock ("<Kalvora GAIN=\"nan\" STEPS=\"inf\" FREQ=\"-inf\" TOGGLE=\"7.5\" OUTPUT=\"-3\" "
                                 "SHAPE=\"99\" ROW=\"abc\"/>");
    processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (processor.gain->getValue(), processor.gain->getDefaultValue());
    EXPECT_FLOAT_EQ (processor.steps->getValue(), processor.steps->getDefaultValue());
    EXPECT_FLOAT_EQ (processor.frequency->getValue(), processor.frequency->getDefaultValue());
    EXPECT_TRUE (processor.toggle->get());
    EXPECT_FLOAT_EQ (processor.output->get(), -24.0f);
    EXPECT_EQ (processor.shape->getIndex(), 2);
    EXPECT_EQ (processor.row->get(), -1); // text that is no number reads as 0

    // A choice's index: non-finite gives its host default (B), anything else is
    // held to the list; a fraction counts as its whole part.
    const std::pair<const char*, int> choiceCases[] = {
        { "nan", 1 }, { "-inf", 1 }, { "inf", 1 }, { "-5", 0 }, { "1e300", 2 }, { "99999999999999999999", 2 },
        { "1.9", 1 }, { "abc", 0 },
    };

    for (const auto& [text, index] : choiceCases)
    {
        // Puts the choice back on B, index 0.5 * 2 = 1, so that no case starts from the result of
        // the one before. 1e300 and the long row of nines do not fit an int, where a plain
        // conversion would be undefined.
        processor.shape->setValue (0.5f);
        const auto choiceBlock = makeStateBlock ("<Kalvora SHAPE=\"" + juce::String (text) + "\"/>");
        processor.setStateInformation (choiceBlock.getData(), (int) choiceBlock.getSize());
        EXPECT_EQ (processor.shape->getIndex(), index) << text;
    }
}

TEST (SuperAudioProcessorState, RejectedBlocksChangeNothing)
{
    // A foreign root, text that is no XML, a document cut off in the middle and an empty one.
    const juce::String rejected[] = {
        "<Other GAIN=\"1.0\"/>", "not xml at all", "<Kalvora GAIN=", "",
    };

    for (const auto& text : rejected)
    {
        TestProcessor processor;
        const auto before = processor.values();
        const auto block = makeStateBlock (text);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        // Five bytes end inside the eight-byte header, so not even the length can be read. The
        // call after it passes no data at all.
        processor.setStateInformation (block.getData(), 5);
        processor.setStateInformation (nullptr, 0);
        // Equal values alone would not rule out a write of the same value, so the callback count
        // and the dirty flag are checked as well.
        EXPECT_EQ (processor.values(), before) << text;
        EXPECT_EQ (processor.changes, 0) << text;
        EXPECT_FALSE (processor.paramsDirty.load());
    }
}

TEST (SuperAudioProcessorState, SurvivesRandomAndCorruptedBlocks)
{
    // The seed is fixed, and the assertion below prints the round, so a failure can be found
    // again.
    juce::Random random (20261212);
    TestProcessor reference;
    reference.randomise (random);
    const auto good = stateOf (reference);

    const juce::String hostile[] = {
        "nan", "inf", "-inf", "1e308", "-1e308", "1e-320", "0x7f", "", " ", "1.0.0", "--1",
    };

    // The four kinds of damage take turns, which gives 2500 rounds of each.
    for (int round = 0; round < 10000; ++round)
    {
        TestProcessor processor;
        juce::MemoryBlock block;

        switch (round % 4)
        {
            case 0: // random bytes
                // nextInt (200) gives 0 to 199, so empty blocks occur too.
                block.setSize ((size_t) random.nextInt (200));
                random.fillBitsRandomly (block.getData(), block.getSize());
                break;
            case 1: // truncated
                block = good;
                // The new size is below the full one, so at least the closing NUL is lost; a size
                // of 0 is possible.
                block.setSize ((size_t) random.nextInt ((int) good.getSize()));
                break;
            case 2: // bit flips
                block = good;
                // One to eight single-bit flips anywhere in the block, header included. Two flips
                // may hit the same bit and cancel out.
                for (int flips = 1 + random.nextInt (8); --flips >= 0;)
                    static_cast<char*> (block.getData())[random.nextInt ((int) block.getSize())] ^= (char) (1 << random.nextInt (8));
                break;
            default: // well formed but hostile
            {
                juce::String xml ("<Kalvora");
                // GAIN is listed twice so that some documents carry the same attribute two times.
                // Each entry is used with a chance of one half.
                for (const auto* id : { "GAIN", "STEPS", "TOGGLE", "SHAPE", "FREQ", "OUTPUT", "ROW", "GAIN" })
                    if (random.nextBool())
                        xml << " " << id << "=\"" << hostile[random.nextInt (juce::numElementsInArray (hostile))] << "\"";
                xml << "/>";
                block = makeStateBlock (xml);
            }
        }

        processor.setStateInformation (block.getData(), (int) block.getSize());

        // It does not matter here whether the block was taken or refused: either way each value
        // has to be finite and between 0 and 1, which a new processor already satisfies.
        for (auto v : processor.values())
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << round;
    }
}

TEST (SuperAudioProcessorState, HugeAttributeIsHandled)
{
    TestProcessor processor;
    // Fifty million digits in one number. The test leaves open whether the block is refused or the
    // number clamped; it asks only that the call returns and the gain is finite.
    const auto block = makeStateBlock ("<Kalvora GAIN=\"" + juce::String::repeatedString ("9", 50 * 1024 * 1024) + "\"/>");
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_TRUE (std::isfinite (processor.gain->get()));
}

//==============================================================================
TEST_F (PresetFolderTest, PresetLoadSkipsExcludedParametersAndDefaultResetsThem)
{
    // OUTPUT is excluded from presets and GAIN is not, so the two have to part ways when the file
    // is loaded.
    processor.output->setValue (0.75f);
    processor.gain->setValue (0.25f);
    const auto file = presets.getChildFile ("Sub/Mine.kvp");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (processor.savePresetFile (file));
    EXPECT_EQ (processor.getCurrentPresetFile(), file);
    // The program name is the bare file name, without the subfolder or the extension.
    EXPECT_EQ (processor.getProgramName (0), "Mine");

    // Both values move away from what the file holds. After the load OUTPUT keeps its 0.1 and GAIN
    // returns to the saved 0.25.
    processor.output->setValue (0.1f);
    processor.gain->setValue (0.9f);
    processor.loadPresetFile (file);
    EXPECT_FLOAT_EQ (processor.output->getValue(), 0.1f);
    EXPECT_FLOAT_EQ (processor.gain->getValue(), 0.25f);
    // Loading runs the parameters' callbacks, which report an edit, yet the preset has to count as
    // unmodified afterwards.
    EXPECT_FALSE (processor.isPresetModified());

    // The default preset brings back initial values, not host defaults: GAIN returns to 6 dB. It
    // also resets the excluded OUTPUT and the internal ROW.
    processor.loadDefaultPreset();
    EXPECT_FLOAT_EQ (processor.output->get(), 0.0f);
    EXPECT_FLOAT_EQ (processor.gain->get(), 6.0f);
    EXPECT_EQ (processor.row->get(), -1);
    EXPECT_EQ (processor.getProgramName (0), "default preset");
}

TEST_F (PresetFolderTest, PresetFileIsWrappedCrLfTextWithoutHostAttributes)
{
    const auto file = presets.getChildFile ("Text.kvp");
    ASSERT_TRUE (processor.savePresetFile (file));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // With the CR LF pairs taken out, any line break left over would be a lone one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\r'));
    // More than two lines means that the element itself is wrapped, unlike the one-line text in
    // the state block.
    EXPECT_GT (juce::StringArray::fromLines (text).size(), 2);
    // The preset's path and its modified mark belong to the host's state alone; a preset file does
    // not name itself.
    EXPECT_FALSE (text.contains ("FILEPRESET"));
    EXPECT_FALSE (text.contains ("PRESETSTAR"));
    EXPECT_TRUE (text.contains ("OUTPUT=")); // excluded parameters are written, only loading skips them
}

TEST_F (PresetFolderTest, SavingRefusesBadTargetsAndKeepsStateOnFailure)
{
    const auto good = presets.getChildFile ("Good.kvp");
    ASSERT_TRUE (processor.savePresetFile (good));
    // Set by hand because the save has just cleared the mark. A failed save that cleared it too
    // would be noticed below.
    processor.setPresetModified (true);

    // Three different reasons to refuse: the wrong extension, a folder as the target, and a path
    // that runs through a regular file.
    EXPECT_FALSE (processor.savePresetFile (presets.getChildFile ("Wrong.txt")));
    EXPECT_FALSE (processor.savePresetFile (presets));
    EXPECT_FALSE (processor.savePresetFile (good.getChildFile ("below/a/file.kvp"))); // cannot be written

    EXPECT_EQ (processor.getCurrentPresetFile(), good);
    EXPECT_TRUE (processor.isPresetModified());
    EXPECT_TRUE (good.existsAsFile());

    // Saving outside the preset folder works, but the file does not become the current preset. The
    // processor falls back to no file and the default name.
    const auto outside = juce::File::createTempFile (".kvp");
    EXPECT_TRUE (processor.savePresetFile (outside));
    EXPECT_EQ (processor.getCurrentPresetFile(), juce::File());
    EXPECT_EQ (processor.getProgramName (0), "default preset");
    outside.deleteFile();
}

TEST_F (PresetFolderTest, AFailedSaveOverAnExistingPresetKeepsItsBytesAndTheCurrentPreset)
{
    const auto target = presets.getChildFile ("Kept.kvp");
    // The target holds 0.75 while the failing saves carry 0.2, so even a partly written text would
    // change its bytes.
    processor.gain->setValue (0.75f);
    ASSERT_TRUE (processor.savePresetFile (target));
    juce::MemoryBlock before;
    ASSERT_TRUE (target.loadFileAsData (before));

    // The current preset holds exactly the text the failing saves try to write.
    const auto current = presets.getChildFile ("Current.kvp");
    processor.gain->setValue (0.2f);
    ASSERT_TRUE (processor.savePresetFile (current));
    // One byte less than this is the latest point at which the write can still fail, when all but
    // the last byte is on disk.
    const auto textSize = (rlim_t) current.getSize();
    processor.setPresetModified (true);

    // A cap of 0 fails the first write; the others cut the text short, as a
    // disk that fills up in the middle of the save does.
    for (const rlim_t cap : { rlim_t (0), rlim_t (64), textSize - 1 })
    {
        bool saved = true;
        {
            // The inner scope limits the cap to the save itself; the checks below have to read
            // files and report under normal conditions.
            ScopedFileSizeLimit limit (cap);
            ASSERT_TRUE (limit.isApplied());
            saved = processor.savePresetFile (target);
        }

        EXPECT_FALSE (saved) << cap;
        juce::MemoryBlock after;
        ASSERT_TRUE (target.loadFileAsData (after));
        EXPECT_TRUE (after == before) << cap;

        // Nothing beside the two presets: no temporary file was left behind.
        auto left = presets.findChildFiles (juce::File::findFilesAndDirectories, true, "*");
        // A directory search gives no fixed order, so the list is sorted before it is compared
        // with Current and Kept.
        left.sort();
        EXPECT_EQ (left, juce::Array<juce::File> ({ current, target })) << cap;

        EXPECT_EQ (processor.getCurrentPresetFile(), current) << cap;
        EXPECT_TRUE (processor.isPresetModified()) << cap;
    }

    // Once the disk takes it again the same save goes through.
    EXPECT_TRUE (processor.savePresetFile (target));
    // Both files now hold the same text because no parameter has changed since Current was saved.
    EXPECT_EQ (target.loadFileAsString(), current.loadFileAsString());
}

TEST_F (PresetFolderTest, HostStateRemembersThePresetButNeverOutsideTheFolder)
{
    const auto file = presets.getChildFile ("Kept.kvp");
    ASSERT_TRUE (processor.savePresetFile (file));
    // Gives the state a mark to carry: it is written as PRESETSTAR="1.0" and has to come back in
    // the restored processor.
    processor.setPresetModified (true);

    const auto block = stateOf (processor);
    const juce::String xml (juce::CharPointer_UTF8 (static_cast<const char*> (block.getData()) + 8));
    // The path is stored relative to the preset folder, and the restoring processor resolves it
    // against its own folder.
    EXPECT_TRUE (xml.contains ("FILEPRESET=\"Kept.kvp\""));
    EXPECT_TRUE (xml.contains ("PRESETUSER=\"1\""));
    EXPECT_TRUE (xml.contains ("PRESETSTAR=\"1.0\""));

    TestProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (restored.getCurrentPresetFile(), file);
    EXPECT_TRUE (restored.isPresetModified());

    // A file that really exists, so the refusal cannot be put down to a missing target.
    const auto victim = juce::File::createTempFile (".kvp");
    ASSERT_TRUE (victim.replaceWithText ("keep me"));

    // An absolute path, one that climbs out at once, and one that first goes down and then climbs
    // one level further, since a/../../x.kvp amounts to ../x.kvp.
    for (const auto& path : { victim.getFullPathName(), "../../" + victim.getFileName(), juce::String ("a/../../x.kvp") })
    {
        TestProcessor escaping;
        const auto hostile = makeStateBlock ("<Kalvora FILEPRESET=\"" + path + "\" PRESETUSER=\"1\" PRESETSTAR=\"1.0\"/>");
        escaping.setStateInformation (hostile.getData(), (int) hostile.getSize());
        // When the path is refused the modified mark goes with it, as there is no preset left for
        // it to describe.
        EXPECT_EQ (escaping.getCurrentPresetFile(), juce::File()) << path;
        EXPECT_FALSE (escaping.isPresetModified()) << path;
    }

    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    victim.deleteFile();
}

TEST_F (PresetFolderTest, ChangesInTheGracePeriodAfterALoadLeaveThePresetUnmodified)
{
    const auto file = presets.getChildFile ("Timer.kvp");
    ASSERT_TRUE (processor.savePresetFile (file));
    // The load starts the grace period in which changes do not mark the preset as modified.
    processor.loadPresetFile (file);

    // A change right after the load is its echo (checked only when the grace
    // period still runs after it, however slowly this machine got here).
    processor.gain->setValue (0.3f);
    if (processor.isPresetLoadGraceRunning())
        EXPECT_FALSE (processor.isPresetModified());

    // The grace period ends by itself, with no message loop and no timer.
    const auto end = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    // The limit of ten seconds turns a grace period that does not end into a failure instead of a
    // test that hangs.
    while (processor.isPresetLoadGraceRunning() && juce::Time::getMillisecondCounterHiRes() < end)
        juce::Thread::sleep (10);

    EXPECT_FALSE (processor.isPresetLoadGraceRunning());
    // The change made during the grace period is not counted later on; it takes the new one below
    // to set the mark.
    EXPECT_FALSE (processor.isPresetModified());
    processor.gain->setValue (0.4f);
    EXPECT_TRUE (processor.isPresetModified());
}

TEST_F (PresetFolderTest, TextThatIsNotUtf8IsRejectedWhole)
{
    // A broken UTF-8 sequence inside a preset path once sent the file-path
    // test into endless recursion.
    const char text[] = "<Kalvora GAIN=\"0.5\" FILEPRESET=\"Sub\xf4/Mine.kvp\" PRESETUSER=\"1\" PRESETSTAR=\"1.0\"/>";
    // The array ends in a NUL that sizeof counts but the text does not include. Byte 0xf4 opens a
    // four-byte UTF-8 sequence, and the slash after it cannot continue one.
    const auto numBytes = sizeof (text) - 1;

    // Built from the raw bytes and their count, because a juce::String is meant to hold valid
    // UTF-8 and could not carry this text unchanged.
    const auto block = makeStateBlock (text, numBytes);

    const auto file = presets.getChildFile ("Broken.kvp");
    ASSERT_TRUE (file.replaceWithData (text, numBytes));
    const auto before = processor.values();

    // The same bytes go in both ways, as host state and as a preset file. The GAIN in front of the
    // broken byte must not be applied either, since the text is refused as a whole.
    processor.setStateInformation (block.getData(), (int) block.getSize());
    processor.loadPresetFile (file);

    EXPECT_EQ (processor.values(), before);
    EXPECT_EQ (processor.changes, 0);
    EXPECT_EQ (processor.getCurrentPresetFile(), juce::File());

    // The same text with the byte made valid is taken, and so is a byte-order mark.
    juce::String valid (juce::CharPointer_UTF8 ("<Kalvora GAIN=\"0.5\" FILEPRESET=\"Sub\xc3\xb4/Mine.kvp\"/>"));
    // The mark is written first and the text appended behind it. The arguments of appendText ask
    // for UTF-8 with no header of its own and leave line ends as they are.
    ASSERT_TRUE (file.replaceWithData ("\xef\xbb\xbf", 3));
    ASSERT_TRUE (file.appendText (valid, false, false, nullptr));
    processor.loadPresetFile (file);
    // The current preset is the file that was loaded, not the path in its FILEPRESET attribute.
    EXPECT_EQ (processor.getCurrentPresetFile(), file);
    EXPECT_FLOAT_EQ (processor.gain->getValue(), 0.5f);
}

TEST_F (PresetFolderTest, UnreadablePresetsChangeNothing)
{
    const auto before = processor.values();
    // One file is cut off in the middle of an attribute; the other is well formed but has a root
    // that is not ours.
    const auto broken = presets.getChildFile ("Broken.kvp");
    ASSERT_TRUE (broken.replaceWithText ("<Kalvora GAIN="));
    const auto foreign = presets.getChildFile ("Foreign.kvp");
    ASSERT_TRUE (foreign.replaceWithText ("<Other GAIN=\"1.0\"/>"));

    // Files that are not regular files are refused at once: opening the FIFO
    // would wait for a writer for ever, /dev/zero would be read without end.
    const auto fifo = presets.getChildFile ("Fifo.kvp");
    ASSERT_TRUE (SpecialFiles::makeFifo (fifo));
    const auto linkToFifo = presets.getChildFile ("LinkToFifo.kvp");
    ASSERT_TRUE (SpecialFiles::makeLink (linkToFifo, fifo));
    const auto linkToZero = presets.getChildFile ("Zero.kvp");
    ASSERT_TRUE (SpecialFiles::makeLink (linkToZero, SpecialFiles::endlessDevice()));

    // The list also holds a path that does not exist and the preset folder itself. The checks
    // follow after the loop, so one file that gets through is enough to fail them.
    for (const auto& file : { broken, foreign, presets.getChildFile ("Missing.kvp"), presets, fifo, linkToFifo, linkToZero,
                              SpecialFiles::endlessDevice() })
        processor.loadPresetFile (file);

    EXPECT_EQ (processor.values(), before);
    EXPECT_EQ (processor.changes, 0);
    EXPECT_EQ (processor.getCurrentPresetFile(), juce::File());
}

TEST_F (PresetFolderTest, SavingOverAFifoOrALinkReplacesItWithoutWaiting)
{
    // The text goes to a new file beside the target, which then takes its
    // place: nothing opens the FIFO or the device, so the save cannot block.
    processor.gain->setValue (0.25f);
    const auto fifo = presets.getChildFile ("Fifo.kvp");
    ASSERT_TRUE (SpecialFiles::makeFifo (fifo));
    const auto linkToZero = presets.getChildFile ("Zero.kvp");
    ASSERT_TRUE (SpecialFiles::makeLink (linkToZero, SpecialFiles::endlessDevice()));

    for (const auto& target : { fifo, linkToZero })
    {
        ASSERT_TRUE (processor.savePresetFile (target)) << target.getFileName();
        EXPECT_TRUE (juce::velk::BoundedFileReader::isRegularFile (target)) << target.getFileName();
        // The link itself is replaced, not the file it points to; the last check of this test
        // confirms that the device is still there.
        EXPECT_FALSE (target.isSymbolicLink()) << target.getFileName();
        EXPECT_EQ (processor.getCurrentPresetFile(), target);

        // Moves the gain away so that only the text just saved can bring 0.25 back. The save to
        // the next target relies on this value too.
        processor.gain->setValue (0.75f);
        processor.loadPresetFile (target);
        EXPECT_FLOAT_EQ (processor.gain->getValue(), 0.25f) << target.getFileName();
    }

    EXPECT_TRUE (juce::File ("/dev/zero").exists());
}

namespace
{
    /** Documents no state, preset or settings file may take: nested far deeper
        than any the plug-in writes (the framework's parser would run out of
        stack), or far larger. */
    std::vector<std::pair<const char*, juce::String>> hostileDocuments()
    {
        // Both documents are well formed and ask for a GAIN of 1.0, so a refusal must come from
        // depth or size, and a load that gets through shows in the gain.
        juce::String deep ("<Kalvora GAIN=\"1.0\">");
        deep << juce::String::repeatedString ("<a>", 30000) << juce::String::repeatedString ("</a>", 30000) << "</Kalvora>";

        juce::String large ("<Kalvora GAIN=\"1.0\">");
        // The repeated element is ten characters long, so dividing by ten gives 524288 copies and
        // 5 MiB of text.
        large << juce::String::repeatedString ("<a x=\"1\"/>", 5 * 1024 * 1024 / 10) << "</Kalvora>";

        return { { "Deep", deep }, { "Large", large } };
    }
} // namespace

TEST_F (PresetFolderTest, TooDeepOrTooLargeDocumentsChangeNothing)
{
    processor.gain->setValue (0.25f);
    // Setting the gain has just run the callback, so the count starts again from zero.
    processor.changes = 0;
    const auto before = processor.values();
    const auto file = presets.getChildFile ("Hostile.kvp");

    for (const auto& [label, text] : hostileDocuments())
    {
        // State and presets expect one root name and settings the other. With both tried, each
        // loader meets a document it would accept by name, and only depth or size can stop it.
        for (const auto tag : { "Kalvora", "Kalvora_SETTINGS" })
        {
            // The blank after the opening name and the closing bracket in the second text limit
            // the swap to the root's own tags.
            const auto document = text.replace ("<Kalvora ", juce::String ("<") + tag + " ")
                                      .replace ("</Kalvora>", juce::String ("</") + tag + ">");
            const auto block = makeStateBlock (document);
            ASSERT_TRUE (file.replaceWithText (document));

            processor.setStateInformation (block.getData(), (int) block.getSize());
            processor.loadPresetFile (file);
            processor.loadSettingsFile (file);

            EXPECT_EQ (processor.values(), before) << label << " " << tag;
            EXPECT_EQ (processor.changes, 0) << label << " " << tag;
            EXPECT_EQ (processor.getCurrentPresetFile(), juce::File()) << label << " " << tag;
        }
    }
}

//==============================================================================
namespace
{
    /** The test processor with one parameter in each of the lists that only
        the settings file (and, for the extra one, state and presets) carry. */
    class SettingsProcessor : public TestProcessor
    {
    public:
        // The base constructor has already added its own parameters. This callback only counts:
        // unlike the base one it neither sets the dirty flag nor marks the preset as modified.
        SettingsProcessor()
        {
            const auto mark = [this] { ++changes; };
            settingsParameters.add (theme = new CustomAudioParameterChoice ("THEME", "Theme", { "Dark", "Light", "Blue" }, 0, 0, mark));
            settingsParameters.add (zoom = new CustomAudioParameterFloat ("ZOOM", "Zoom", 50.0f, 200.0f, 100.0f, 100.0f, mark, "%"));
            extraParameters.add (extra = new CustomAudioParameterBool ("EXTRA", "Extra", false, false, mark, "OFF", "ON"));
        }

        CustomAudioParameterChoice* theme;
        CustomAudioParameterFloat* zoom;
        CustomAudioParameterBool* extra;
    };

    // Names in the order they are stored, so a comparison checks the order of writing as well as
    // the selection.
    juce::StringArray attributeNames (const juce::XmlElement& element)
    {
        juce::StringArray names;
        for (int i = 0; i < element.getNumAttributes(); ++i)
            names.add (element.getAttributeName (i));
        return names;
    }

    // The members are initialised in the order they are declared, and file is built from folder,
    // so folder has to stay above it.
    class SettingsFileTest : public ::testing::Test
    {
    protected:
        SettingsProcessor processor;
        TemporaryFolder folder;
        juce::File file = folder / "settings.xml";
    };
} // namespace

TEST_F (SettingsFileTest, WritesAndReadsTheSettingsParametersOnly)
{
    processor.theme->setValue (1.0f);
    processor.zoom->setValue (0.25f);
    processor.extra->setValue (1.0f);
    processor.gain->setValue (0.75f);
    processor.saveSettingsFile (file);

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n")) << text;

    const auto element = juce::parseXML (text);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "Kalvora_SETTINGS");
    // The exact list shows that neither the host's GAIN nor EXTRA gets into the settings file.
    EXPECT_EQ (attributeNames (*element), (juce::StringArray { "THEME", "ZOOM" }));
    EXPECT_EQ (element->getStringAttribute ("THEME"), "2"); // a choice as its index
    // Zoom is written as its position, 0.25, and not as the plain 87.5 percent.
    EXPECT_NEAR (element->getDoubleAttribute ("ZOOM"), 0.25, 1e-6);

    // Everything changes; loading the file brings back the settings alone.
    processor.theme->setValue (0.0f);
    processor.zoom->setValue (0.9f);
    processor.extra->setValue (0.0f);
    processor.gain->setValue (0.1f);
    // Taken after the changes: the load has to leave the gain at 0.1 and must not bring back the
    // 0.75 it had when the file was saved.
    const auto othersBefore = processor.values();
    processor.loadSettingsFile (file);

    EXPECT_EQ (processor.theme->getIndex(), 2);
    EXPECT_NEAR (processor.zoom->getValue(), 0.25f, 1e-6f);
    EXPECT_EQ (processor.extra->getValue(), 0.0f);
    EXPECT_EQ (processor.values(), othersBefore);
}

TEST_F (SettingsFileTest, TheFlagsChooseTheListsWrittenAndRead)
{
    // Position 0.5 is index 1 of the three themes, which differs both from the default 0 and from
    // the 2 set on the target below.
    processor.theme->setValue (0.5f);
    processor.zoom->setValue (0.5f);
    processor.extra->setValue (1.0f);

    // The first flag selects the settings list, the second the extra one. With neither the element
    // is still created, only without attributes.
    const std::tuple<bool, bool, juce::StringArray> rows[] = {
        { true, false, { "THEME", "ZOOM" } },
        { false, true, { "EXTRA" } },
        { true, true, { "THEME", "ZOOM", "EXTRA" } },
        { false, false, {} },
    };

    for (const auto& [withSettings, withExtra, names] : rows)
    {
        const auto element = processor.createSettingsXml (withSettings, withExtra);
        EXPECT_EQ (element->getTagName(), "Kalvora_SETTINGS");
        EXPECT_EQ (attributeNames (*element), names) << withSettings << withExtra;

        // Read into an empty element, the lists asked for go to their host
        // defaults and the others stay.
        SettingsProcessor target;
        target.theme->setValue (1.0f);
        target.zoom->setValue (1.0f);
        target.extra->setValue (1.0f);
        const juce::XmlElement empty ("Kalvora_SETTINGS");
        // An empty element with the right name counts as valid, so the call succeeds and missing
        // attributes mean host defaults. For zoom that is (100 - 50) / 150, one third.
        ASSERT_TRUE (target.loadSettingsFromXml (&empty, withSettings, withExtra));
        EXPECT_EQ (target.theme->getIndex(), withSettings ? 0 : 2);
        EXPECT_NEAR (target.zoom->getValue(), withSettings ? target.zoom->getNormalisedDefaultValue() : 1.0f, 1e-6f);
        EXPECT_EQ (target.extra->getValue(), withExtra ? 0.0f : 1.0f);

        // And read from the element written, they take its values.
        ASSERT_TRUE (target.loadSettingsFromXml (element.get(), true, true));
        // This time both lists are read whatever was written. A list left out of the element
        // therefore falls back to its defaults, theme 0 and extra off.
        EXPECT_EQ (target.theme->getIndex(), withSettings ? 1 : 0);
        EXPECT_EQ (target.extra->getValue(), withExtra ? 1.0f : 0.0f);
    }
}

TEST_F (SettingsFileTest, BadFilesAndForeignElementsChangeNothing)
{
    processor.theme->setValue (1.0f);
    processor.zoom->setValue (0.75f);
    processor.changes = 0;

    // The root name of the state, not of the settings, so the element is refused just as a null
    // pointer is.
    const juce::XmlElement state ("Kalvora");
    EXPECT_FALSE (processor.loadSettingsFromXml (nullptr, true, true));
    EXPECT_FALSE (processor.loadSettingsFromXml (&state, true, true));

    juce::StringArray unreadable { "", "not xml", "<Kalvora_SETTINGS THEME=\"0\"", "<Kalvora THEME=\"0\"/>" };

    // Renaming the root gives the deep and the large document the name this loader expects, so the
    // name cannot be what stops them.
    for (const auto& [label, text] : hostileDocuments())
        unreadable.add (text.replace ("Kalvora", "Kalvora_SETTINGS"));

    for (const auto& text : unreadable)
    {
        ASSERT_TRUE (file.replaceWithText (text));
        processor.loadSettingsFile (file);
        // Only the start of the text is printed, as some of these documents are megabytes long.
        EXPECT_EQ (processor.theme->getIndex(), 2) << text.substring (0, 80);
        EXPECT_NEAR (processor.zoom->getValue(), 0.75f, 1e-6f) << text.substring (0, 80);
    }

    // A path that does not exist, a folder, and a File with no path at all.
    for (const auto& missing : { folder / "missing.xml", folder.get(), juce::File() })
        processor.loadSettingsFile (missing);

    // Files that are not regular files are refused at once, never opened.
    const auto fifo = folder / "fifo.xml";
    ASSERT_TRUE (SpecialFiles::makeFifo (fifo));
    const auto linkToZero = folder / "zero.xml";
    ASSERT_TRUE (SpecialFiles::makeLink (linkToZero, SpecialFiles::endlessDevice()));

    for (const auto& special : { fifo, linkToZero, SpecialFiles::endlessDevice() })
        processor.loadSettingsFile (special);

    EXPECT_EQ (processor.theme->getIndex(), 2);
    EXPECT_NEAR (processor.zoom->getValue(), 0.75f, 1e-6f);
    // The counter was reset after the two values were set, so this covers the null and foreign
    // elements as well as the files.
    EXPECT_EQ (processor.changes, 0);

    // Saving over the FIFO replaces it without opening it.
    processor.saveSettingsFile (fifo);
    EXPECT_TRUE (juce::velk::BoundedFileReader::isRegularFile (fifo));
    // Moves zoom away first, so that 0.75 can only come from the file that took the place of the
    // FIFO.
    processor.zoom->setValue (0.1f);
    processor.loadSettingsFile (fifo);
    EXPECT_NEAR (processor.zoom->getValue(), 0.75f, 1e-6f);
}

TEST (SuperAudioProcessorRegistry, FindsHostParametersBeforeInternalOnes)
{
    TestProcessor processor;
    EXPECT_EQ (processor.findParameter ("GAIN"), processor.gain);
    EXPECT_EQ (processor.findParameter ("ROW"), processor.row);
    // With true the search is limited to the host's parameters, so the internal ROW is not found.
    // The comparison of names is case-sensitive, as the next line shows.
    EXPECT_EQ (processor.findParameter ("ROW", true), nullptr);
    EXPECT_EQ (processor.findParameter ("gain"), nullptr);
    // The flag makes no difference to the folder for this processor.
    EXPECT_EQ (processor.getPresetsFolder (true), processor.getPresetsFolder (false));
    EXPECT_TRUE (processor.getPresetsFolder (true).getFullPathName().endsWith ("Ostrelmarque/Kalvora/Presets"));
}
