#include "Deliverables.h"
#include "ToolRun.h"
#include "support/StateBlocks.h"
#include "support/Utf8Samples.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
    std::unique_ptr<juce::XmlElement> elementOf (const juce::File& stateFile)
    {
        juce::MemoryBlock block;
        if (! stateFile.loadFileAsData (block))
            return {};
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    /** A short stereo WAV impulse; file's name is taken as it is. */
    bool writeImpulse (const juce::File& file)
    {
        juce::AudioBuffer<float> samples (2, 480);
        samples.clear();
        samples.setSample (0, 0, 0.5f);
        samples.setSample (1, 10, 0.5f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }

    /** Each test gets its own configuration folder, which the host tool is
        pointed at, so neither touches the user's presets or impulses. */
    class HostileStateTest : public ::testing::TestWithParam<Deliverable>
    {
    protected:
        void SetUp() override { ASSERT_TRUE (home.createDirectory()); }
        void TearDown() override { home.deleteRecursively(); }

        /** Renders a moment of silence, loading and/or saving a state file. The
            tool runs in the test's home folder. */
        ToolRun runHost (const juce::File& load, const juce::File& save) const
        {
            juce::StringArray command { "env", "-C", home.getFullPathName(),
                                        "XDG_CONFIG_HOME=" + config().getFullPathName(),
                                        "HOME=" + home.getFullPathName(), KALVORA_HOST_TOOL,
                                        "--plugin", GetParam().path, "--signal", "silence", "--seconds", "0.05" };

            if (load != juce::File())
                command.addArray ({ "--load-state", load.getFullPathName() });

            command.addArray ({ "--save-state", save.getFullPathName() });
            return runToEnd (command);
        }

        juce::File config() const { return home.getChildFile (".config"); }
        juce::File impulses() const { return config().getChildFile ("Ostrelmarque/Kalvora/Impulses"); }
        juce::File file (const juce::String& name) const { return home.getChildFile (name); }

        juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("kalvora-hostile-" + juce::Uuid().toString());
    };
} // namespace

// States nested far deeper than any the plug-in writes once ended the host on a
// stack overflow; now they are refused and the plug-in keeps its state.
TEST_P (HostileStateTest, ADeeplyNestedStateIsRefusedAndTheStateKept)
{
    const auto defaults = file ("defaults.bin");
    auto run = runHost ({}, defaults);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto deep = file ("deep.bin"), after = file ("after.bin");
    const auto block = makeStateBlock ("<Kalvora SENS=\"0.25\">" + juce::String::repeatedString ("<a>", 30000)
                                   + juce::String::repeatedString ("</a>", 30000) + "</Kalvora>");
    ASSERT_TRUE (deep.replaceWithData (block.getData(), block.getSize()));

    run = runHost (deep, after);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::MemoryBlock expected, actual;
    ASSERT_TRUE (defaults.loadFileAsData (expected));
    ASSERT_TRUE (after.loadFileAsData (actual));
    EXPECT_TRUE (actual == expected);
}

// Across two host processes: the impulse a state finds by name is the one the
// next save names, with a full path that resolves on this system, and all
// sixteen effects a state stacks on one row each get a row of their own.
TEST_P (HostileStateTest, WhatPlaysIsWhatTheNextProcessSaves)
{
    const auto plate = impulses().getChildFile ("User/Plate.wav");
    ASSERT_TRUE (plate.getParentDirectory().createDirectory());
    {
        juce::AudioBuffer<float> samples (2, 480);
        samples.clear();
        samples.setSample (0, 0, 0.5f);
        samples.setSample (1, 10, 0.5f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (plate.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
    }

    const char* const keys[] = { "CHORUS", "COMPRESSOR", "CONVOLUTION", "DELAY", "ENHANCER", "EQ", "FLANGER", "LIMITER",
                                 "LOFI", "PHASER", "PITCHSHIFTER", "REVERB", "SATURATION", "STEREOTOOLS", "TREMOLO", "VIBRATO" };
    juce::String text ("<Kalvora ATTACK_IMPULSE=\"Plate.wav\" ATTACK_IMPULSE_FULL_PATH=\"User\\Plate.wav\"");
    for (const auto* key : keys)
        text << " ATT_" << key << "_INDEX=\"0.0625\"";
    text << "/>";

    const auto written = file ("written.bin"), first = file ("first.bin"), second = file ("second.bin");
    const auto block = makeStateBlock (text);
    ASSERT_TRUE (written.replaceWithData (block.getData(), block.getSize()));

    auto run = runHost (written, first);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    run = runHost (first, second);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    for (const auto& saved : { first, second })
    {
        const auto element = elementOf (saved);
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getStringAttribute ("ATTACK_IMPULSE"), "Plate.wav");
        EXPECT_EQ (element->getStringAttribute ("ATTACK_IMPULSE_FULL_PATH"), "User/Plate.wav");

        for (int i = 0; i < (int) std::size (keys); ++i)
            EXPECT_NEAR (element->getDoubleAttribute (juce::String ("ATT_") + keys[i] + "_INDEX"), (i + 1) / 16.0, 1e-9) << keys[i];
    }

    juce::MemoryBlock once, twice;
    ASSERT_TRUE (first.loadFileAsData (once));
    ASSERT_TRUE (second.loadFileAsData (twice));
    EXPECT_TRUE (once == twice);
}

// A name or path beginning with "~" and longer than the impulses folder's path
// once ended the host on a stack overflow (95 bytes of state did it); then a
// leading "~" was refused, so an impulse the panel lists and plays, such as
// "~hall.wav", was lost on the next restore. Now each of the four impulse
// attributes reads "~" as part of a name inside the impulses folder: the file
// there is the one named by the next save, and by the save after a restore of
// that, while namesakes in the host's working folder and home folder are not;
// a name of no file there is kept as any missing impulse's name is (a full
// path alone names nothing), and the host saves and quits normally.
TEST_P (HostileStateTest, ATildeNameInAnyImpulseAttributeIsAPlainNameInsideTheFolder)
{
    ASSERT_TRUE (impulses().getChildFile ("User").createDirectory());
    ASSERT_TRUE (writeImpulse (juce::File (impulses().getFullPathName() + "/User/~hall.wav")));
    // The tool's working folder and home folder are both home.
    ASSERT_TRUE (writeImpulse (juce::File (home.getFullPathName() + "/~hall.wav")));
    ASSERT_TRUE (writeImpulse (juce::File (home.getFullPathName() + "/hall.wav")));
    const auto longName = "~" + juce::String::repeatedString ("t", impulses().getFullPathName().length() + 20);

    for (const auto* attribute : { "ATTACK_IMPULSE", "SUSTAIN_IMPULSE", "ATTACK_IMPULSE_FULL_PATH", "SUSTAIN_IMPULSE_FULL_PATH" })
    {
        const bool fullPath = juce::String (attribute).endsWith ("FULL_PATH");
        const auto half = juce::String (attribute).upToFirstOccurrenceOf ("_", false, false);
        const auto other = half == "ATTACK" ? juce::String ("SUSTAIN") : juce::String ("ATTACK");

        for (const auto& name : { longName, juce::String ("~hall.wav") })
        {
            const auto label = juce::String (attribute) + " " + name.substring (0, 12);
            const auto written = file ("tilde.bin"), saved = file ("saved.bin"), again = file ("again.bin");
            const auto block = makeStateBlock ("<Kalvora SENS=\"0.25\" " + juce::String (attribute) + "=\""
                                               + (fullPath ? "User/" + name : name) + "\"/>");
            ASSERT_TRUE (written.replaceWithData (block.getData(), block.getSize()));

            auto run = runHost (written, saved);
            ASSERT_EQ (run.exitCode, 0) << label << "\n" << run.output;

            const auto element = elementOf (saved);
            ASSERT_NE (element, nullptr) << label;
            EXPECT_NEAR (element->getDoubleAttribute ("SENS"), 0.25, 1e-6) << label;
            // A missing file's name is kept as the state gave it, as any
            // missing impulse's is; only a full path alone names nothing.
            const bool found = name == "~hall.wav";
            const bool kept = found || ! fullPath;
            EXPECT_EQ (element->getStringAttribute (half + "_IMPULSE"), kept ? name : juce::String()) << label;
            EXPECT_EQ (element->getStringAttribute (half + "_IMPULSE_FULL_PATH"),
                       found ? "User/" + name : kept ? "Factory/" + name : juce::String())
                << label;
            EXPECT_EQ (element->getStringAttribute (other + "_IMPULSE"), juce::String()) << label;
            EXPECT_EQ (element->getStringAttribute (other + "_IMPULSE_FULL_PATH"), juce::String()) << label;

            // Restored in another process, the state names the same file again.
            run = runHost (saved, again);
            ASSERT_EQ (run.exitCode, 0) << label << "\n" << run.output;
            juce::MemoryBlock once, twice;
            ASSERT_TRUE (saved.loadFileAsData (once));
            ASSERT_TRUE (again.loadFileAsData (twice));
            EXPECT_TRUE (once == twice) << label;
        }
    }
}

// A name holding a UTF-16 surrogate written as UTF-8 (bytes ED A0 80) once
// passed the framework's UTF-8 check; the state saved afterwards wrote it as
// "&#55296;", which the plug-in's own reader refuses whole, so the next session
// reopened with every parameter and chain row reset. Now the state holding it
// is refused whole, the session keeps its settings, and what it saves the next
// process restores and saves back byte for byte.
TEST_P (HostileStateTest, AStateItSavesAfterASurrogateNameIsReadBackWhole)
{
    // The impulse the name stands for is there, so nothing but the name can
    // keep it from being played and named.
    const juce::File named (impulses().getFullPathName() + "/User/" + rawString ("\xed\xa0\x80.wav"));
    ASSERT_TRUE (named.getParentDirectory().createDirectory());
    {
        juce::AudioBuffer<float> samples (2, 480);
        samples.clear();
        samples.setSample (0, 0, 0.5f);
        samples.setSample (1, 0, 0.5f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (named.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
    }

    const auto settings = file ("settings.bin"), hostile = file ("hostile.bin");
    const auto settingsBlock = makeStateBlock ("<Kalvora SENS=\"0.25\" ATT_CONVOLUTION_INDEX=\"0.0625\"/>");
    ASSERT_TRUE (settings.replaceWithData (settingsBlock.getData(), settingsBlock.getSize()));
    const char hostileText[] = "<Kalvora SENS=\"0.75\" ATT_CONVOLUTION_INDEX=\"0.0625\" ATTACK_IMPULSE=\"\xed\xa0\x80.wav\"/>";
    const auto hostileBlock = makeStateBlock (hostileText, sizeof (hostileText) - 1);
    ASSERT_TRUE (hostile.replaceWithData (hostileBlock.getData(), hostileBlock.getSize()));

    // Restore the session's settings and then the hostile state, and save;
    // restore what was saved in another process, and save again.
    const auto first = file ("first.bin"), second = file ("second.bin");
    juce::StringArray command { "env", "XDG_CONFIG_HOME=" + config().getFullPathName(), "HOME=" + home.getFullPathName(),
                                KALVORA_HOST_TOOL, "--plugin", GetParam().path, "--signal", "silence", "--seconds", "0.05",
                                "--load-state", settings.getFullPathName(), "--load-state", hostile.getFullPathName(),
                                "--save-state", first.getFullPathName() };
    auto run = runToEnd (command);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    run = runHost (first, second);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto element = elementOf (second);
    ASSERT_NE (element, nullptr);
    EXPECT_NEAR (element->getDoubleAttribute ("SENS"), 0.25, 1e-6);
    EXPECT_NEAR (element->getDoubleAttribute ("ATT_CONVOLUTION_INDEX"), 0.0625, 1e-9);

    juce::MemoryBlock once, twice;
    ASSERT_TRUE (first.loadFileAsData (once));
    ASSERT_TRUE (second.loadFileAsData (twice));
    EXPECT_TRUE (once == twice);
}

INSTANTIATE_TEST_SUITE_P (Deliverables, HostileStateTest, ::testing::ValuesIn (deliverables),
                          [] (const auto& info) { return std::string (info.param.label); });
