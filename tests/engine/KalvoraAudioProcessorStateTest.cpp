#include "support/ImpulseFiles.h"
#include "support/ProcessorHarness.h"
#include "support/StateBlocks.h"
#include "support/StuckLoader.h"
#include "support/Utf8Samples.h"
#include "support/WatchedProcessor.h"
#include "velk/processing/BoundedXmlReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

using juce::velk::CustomAudioParameterChoice;
using juce::velk::CustomAudioParameterGeneral;

namespace
{
    /** Host parameters first, in registration order, then the internal ones: the
        order of the state element. */
    std::vector<CustomAudioParameterGeneral*> allParameters (KalvoraAudioProcessor& processor)
    {
        std::vector<CustomAudioParameterGeneral*> result;

        for (auto* p : processor.getParameters())
            if (auto* custom = dynamic_cast<CustomAudioParameterGeneral*> (p))
                result.push_back (custom);

        for (auto* p : processor.getInternalParameters())
            result.push_back (p);

        return result;
    }

    std::vector<float> valuesOf (KalvoraAudioProcessor& processor)
    {
        std::vector<float> result;

        for (auto* p : allParameters (processor))
            result.push_back (p->getValue());

        return result;
    }

    /** Gives each chain a drawn number of drawn effects in a drawn order, on
        rows 0 .. n-1 as the chain lists make them; set while renumbering is held
        off. randomise also draws every other parameter first. */
    void drawChains (KalvoraAudioProcessor& processor, juce::Random& random)
    {
        const KalvoraAudioProcessor::ScopedStateHold hold (processor);

        for (auto half : { ChainHalf::attack, ChainHalf::sustain })
        {
            std::array<int, numEffectTypes> order {};
            std::iota (order.begin(), order.end(), 0);

            for (int i = numEffectTypes - 1; i > 0; --i)
                std::swap (order[(size_t) i], order[(size_t) random.nextInt (i + 1)]);

            const auto used = random.nextInt (numEffectTypes + 1);

            for (int row = 0; row < numEffectTypes; ++row)
                processor.getChainParameters (half).slots[(size_t) order[(size_t) row]].index->setValue (
                    row < used ? (float) (row + 1) / 16.0f : 0.0f);
        }
    }

    void randomise (KalvoraAudioProcessor& processor, juce::Random& random)
    {
        {
            const KalvoraAudioProcessor::ScopedStateHold hold (processor);

            for (auto* p : allParameters (processor))
                p->setValue (random.nextFloat());
        }

        drawChains (processor, random);
    }

    juce::MemoryBlock stateOf (KalvoraAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    std::unique_ptr<juce::XmlElement> elementOf (const juce::MemoryBlock& block)
    {
        return juce::parseXML (juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (block.getData()) + 8)));
    }


    void restore (KalvoraAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    /** Gives every test fresh presets and impulses folders under the test
        process's temporary configuration folder, and removes them afterwards. */
    class KalvoraAudioProcessorStateFiles : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            getPluginDataFolder().deleteRecursively();
            presets = processor.getPresetsFolder (true);
            factory = getImpulsesFolder().getChildFile ("Factory");
            user = getImpulsesFolder().getChildFile ("User");

            for (const auto& folder : { presets, factory, user })
                ASSERT_TRUE (folder.createDirectory());
        }

        void TearDown() override { getPluginDataFolder().deleteRecursively(); }

        /** A WAV impulse of a given length, so tests can tell the files apart by
            what the convolution holds. */
        juce::File writeImpulse (const juce::File& folder, const juce::String& name, int length)
        {
            const auto written = files.write (name, ImpulseFiles::decayingNoise (2, length, length / 4.0), 48000.0);
            const auto target = folder.getChildFile (written.getFileName());
            EXPECT_TRUE (written.moveFileTo (target));
            return target;
        }

        juce::File writePreset (const juce::String& name, const juce::String& text)
        {
            const auto file = presets.getChildFile (name);
            EXPECT_TRUE (file.replaceWithText (text));
            return file;
        }

        // Prepared, as a host has it, so that its convolutions load impulses.
        ProcessorHarness harness;
        KalvoraAudioProcessor& processor = harness.processor;
        ImpulseFiles files;
        juce::File presets, factory, user;
    };
} // namespace

//==============================================================================
TEST (KalvoraAudioProcessorState, HostBlockRoundTripsAllParametersWithChoicesAsIndices)
{
    juce::Random random (1102);

    for (int round = 0; round < 3; ++round)
    {
        KalvoraAudioProcessor source, target;
        ASSERT_EQ (source.getParameters().size(), 295);
        ASSERT_EQ (source.getInternalParameters().size(), 32);
        ASSERT_EQ (allParameters (source).size(), 327u);

        randomise (source, random);
        const auto block = stateOf (source);

        const auto element = elementOf (block);
        ASSERT_NE (element, nullptr);
        int choices = 0;

        for (auto* p : allParameters (source))
        {
            if (auto* choice = dynamic_cast<CustomAudioParameterChoice*> (p))
            {
                EXPECT_EQ (element->getStringAttribute (p->getParameterID()), juce::String (choice->getIndex()));
                ++choices;
            }
        }

        EXPECT_GT (choices, 0);

        restore (target, block);
        const auto expected = valuesOf (source), actual = valuesOf (target);

        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (actual[i], expected[i], 1e-6f) << allParameters (source)[i]->getParameterID();

        EXPECT_TRUE (target.paramsDirty.load());
        EXPECT_TRUE (target.isStateReady());
    }
}

TEST (KalvoraAudioProcessorState, EmptyElementSetsEveryParameterToItsHostDefault)
{
    juce::Random random (3);
    KalvoraAudioProcessor processor;
    randomise (processor, random);

    restore (processor, makeStateBlock ("<Kalvora/>"));

    for (auto* p : allParameters (processor))
        EXPECT_NEAR (p->getValue(), p->getNormalisedDefaultValue(), 1e-6f) << p->getParameterID();
}

TEST (KalvoraAudioProcessorState, ImpulseNameIsThePartAfterTheLastSlashOrBackslash)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/home/me/Impulses/User/Hall.wav", "Hall.wav" },
        { "C:\\Impulses\\Factory\\Plate A.wav", "Plate A.wav" },
        { "mixed/folders\\Room.aiff", "Room.aiff" },
        { "mixed\\folders/Room.aiff", "Room.aiff" },
        { "Bare.flac", "Bare.flac" },
        { "", "" },
    };

    for (const auto& [path, name] : cases)
        EXPECT_EQ (KalvoraAudioProcessor::impulseNameOf (path), juce::String (name)) << path;
}

//==============================================================================
TEST_F (KalvoraAudioProcessorStateFiles, HostBlockIsMagicLengthOneLineXmlAndNulWithAttributesInOrder)
{
    const auto hall = writeImpulse (user, "Hall", 300);
    const auto room = writeImpulse (factory, "Room", 200);
    processor.loadAttackImpulse (hall);
    processor.loadSustainImpulse (room);
    ASSERT_TRUE (presets.getChildFile ("Sub").createDirectory());
    ASSERT_TRUE (processor.savePresetFile (presets.getChildFile ("Sub/Current.kvp")));
    processor.setPresetModified (true);

    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);

    // Little-endian length of the text; one NUL after it ends the block.
    const auto length = (juce::uint32) (juce::uint8) bytes[4] | ((juce::uint32) (juce::uint8) bytes[5] << 8)
                        | ((juce::uint32) (juce::uint8) bytes[6] << 16) | ((juce::uint32) (juce::uint8) bytes[7] << 24);
    ASSERT_EQ ((size_t) length + 9, block.getSize());
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    EXPECT_EQ (std::memchr (bytes + 8, 0, length), nullptr);

    const juce::String text (juce::CharPointer_UTF8 (bytes + 8), length);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    const auto element = juce::parseXML (text);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "Kalvora");

    juce::StringArray expected;
    for (auto* p : allParameters (processor))
        expected.add (p->getParameterID());
    expected.addArray (juce::StringArray { "ATTACK_IMPULSE", "SUSTAIN_IMPULSE", "FILEPRESET", "PRESETUSER", "PRESETSTAR",
                                           "ATTACK_IMPULSE_FULL_PATH", "SUSTAIN_IMPULSE_FULL_PATH" });

    juce::StringArray actual;
    for (int i = 0; i < element->getNumAttributes(); ++i)
        actual.add (element->getAttributeName (i));

    EXPECT_EQ (actual, expected);
    EXPECT_EQ (element->getStringAttribute ("ATTACK_IMPULSE"), "Hall.wav");
    EXPECT_EQ (element->getStringAttribute ("SUSTAIN_IMPULSE"), "Room.wav");
    EXPECT_EQ (element->getStringAttribute ("FILEPRESET"), "Sub/Current.kvp");
    EXPECT_EQ (element->getStringAttribute ("PRESETUSER"), "1");
    EXPECT_EQ (element->getStringAttribute ("PRESETSTAR"), "1.0");
    EXPECT_EQ (element->getStringAttribute ("ATTACK_IMPULSE_FULL_PATH"), "User/Hall.wav");
    EXPECT_EQ (element->getStringAttribute ("SUSTAIN_IMPULSE_FULL_PATH"), "Factory/Room.wav");
}

TEST_F (KalvoraAudioProcessorStateFiles, PresetFileCarriesAllButTheExcludedParametersAndDefaultResetsThem)
{
    juce::Random random (1103);
    randomise (processor, random);
    const auto saved = valuesOf (processor);
    const auto file = presets.getChildFile ("All.kvp");
    ASSERT_TRUE (processor.savePresetFile (file));

    KalvoraAudioProcessor target;
    randomise (target, random);
    const auto before = valuesOf (target);
    {
        // As the editor's preset box does: rows are applied as stored.
        const KalvoraAudioProcessor::ScopedStateHold hold (target);
        target.loadPresetFile (file);
    }

    EXPECT_EQ (target.getCurrentPresetFile(), file);
    EXPECT_EQ (target.getProgramName (0), "All");

    const auto parameters = allParameters (target);
    const auto after = valuesOf (target);
    int carried = 0;

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& id = parameters[i]->getParameterID();

        if (id == "OUTPUT" || id == "MIX" || id == "POWER")
        {
            EXPECT_TRUE (parameters[i]->isExcludedFromPresets()) << id;
            EXPECT_EQ (after[i], before[i]) << id;
        }
        else
        {
            EXPECT_FALSE (parameters[i]->isExcludedFromPresets()) << id;
            EXPECT_NEAR (after[i], saved[i], 1e-6f) << id;
            ++carried;
        }
    }

    EXPECT_EQ (carried, 324);

    target.loadDefaultPreset();

    for (auto* p : allParameters (target))
        EXPECT_NEAR (p->getValue(), p->getNormalisedInitialValue(), 1e-6f) << p->getParameterID();

    EXPECT_EQ (target.getProgramName (0), "Default");
}

TEST_F (KalvoraAudioProcessorStateFiles, PresetFileIsWrappedAtSixtyWithCrLfAndNoHostOnlyAttributes)
{
    processor.loadAttackImpulse (writeImpulse (user, "Hall", 300));
    const auto file = presets.getChildFile ("Text.kvp");
    ASSERT_TRUE (processor.savePresetFile (file));
    processor.setPresetModified (true); // a current, modified preset: the host state would name it

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    for (const auto* hostOnly : { "FILEPRESET", "PRESETUSER", "PRESETSTAR", "_FULL_PATH" })
        EXPECT_FALSE (text.contains (hostOnly)) << hostOnly;

    EXPECT_TRUE (text.contains ("ATTACK_IMPULSE=\"Hall.wav\""));
    EXPECT_TRUE (text.contains ("SUSTAIN_IMPULSE=\"\""));

    // Every line ends with CRLF, and no CR or LF stands anywhere else.
    ASSERT_TRUE (text.endsWith ("\r\n"));
    const auto lines = juce::StringArray::fromTokens (text.dropLastCharacters (2), "\n", {});
    for (int i = 0; i < lines.size() - 1; ++i)
        ASSERT_TRUE (lines[i].endsWithChar ('\r')) << i;

    juce::StringArray content;
    for (const auto& line : lines)
        content.add (line.trimCharactersAtEnd ("\r"));
    for (const auto& line : content)
        ASSERT_FALSE (line.containsAnyOf ("\r\n"));

    ASSERT_GT (content.size(), 10);
    EXPECT_EQ (content[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    EXPECT_EQ (content[1], "");
    ASSERT_TRUE (content[2].startsWith ("<Kalvora "));
    EXPECT_TRUE (content[content.size() - 1].endsWith ("/>"));

    // The attributes of a line fill it until they pass 60 characters; the next
    // attribute starts a new line, indented under the first one.
    for (int i = 2; i < content.size(); ++i)
    {
        const auto attributes = content[i].substring (8); // after "<Kalvora" or the indentation

        if (i > 2)
        {
            EXPECT_TRUE (content[i].startsWith ("         ") && ! content[i].startsWith ("          ")) << content[i];
        }

        const auto withoutLast = attributes.upToLastOccurrenceOf (" ", false, false);
        EXPECT_LE (withoutLast.length(), 60) << content[i];

        if (i < content.size() - 1)
        {
            EXPECT_GT (attributes.length(), 60) << content[i];
        }
    }

    // Read back, it is the same element the processor would write.
    const auto reread = juce::parseXML (text);
    ASSERT_NE (reread, nullptr);
    EXPECT_TRUE (reread->isEquivalentTo (processor.createStateXml().get(), false));
}

TEST_F (KalvoraAudioProcessorStateFiles, LoadedPresetSoundsTheSameAsTheStateItWasSavedFrom)
{
    constexpr double rate = 48000.0;
    const auto input = ProcessorHarness::noise (24000, 0.5f, 2, 77);

    const auto configure = [] (ProcessorHarness& h)
    {
        juce::Random random (2103);

        for (auto* p : allParameters (h.processor))
            if (! p->isExcludedFromPresets() && ! p->getParameterID().endsWith ("_INDEX"))
                p->setValue (random.nextFloat());

        // Both halves heard at full level.
        h.setPlain ("ATT_VOL", 0.0f);
        h.setPlain ("SUS_VOL", 0.0f);
        h.setPlain ("ATT_SOLO", 0.0f);
        h.setPlain ("SUS_SOLO", 0.0f);

        int row = 0;
        for (auto type : { EffectType::compressor, EffectType::eq, EffectType::delay, EffectType::saturation })
        {
            h.setChainRow (ChainHalf::attack, type, row++);
            h.processor.getEffectSlot (ChainHalf::attack, type).active->setValue (1.0f);
        }

        row = 0;
        // Effects without random modulation phases, so that two instances match.
        for (auto type : { EffectType::phaser, EffectType::lofi, EffectType::tremolo, EffectType::enhancer })
        {
            h.setChainRow (ChainHalf::sustain, type, row++);
            h.processor.getEffectSlot (ChainHalf::sustain, type).active->setValue (1.0f);
        }
    };

    ProcessorHarness original (rate, 480);
    configure (original);
    const auto file = presets.getChildFile ("Sound.kvp");
    ASSERT_TRUE (original.processor.savePresetFile (file));
    const auto expected = original.process (input);

    ProcessorHarness loaded (rate, 480);
    {
        const KalvoraAudioProcessor::ScopedStateHold hold (loaded.processor);
        loaded.processor.loadPresetFile (file);
    }
    const auto loadedValues = valuesOf (loaded.processor), originalValues = valuesOf (original.processor);
    for (size_t i = 0; i < loadedValues.size(); ++i)
        EXPECT_NEAR (loadedValues[i], originalValues[i], 1e-6f) << allParameters (loaded.processor)[i]->getParameterID();
    const auto actual = loaded.process (input);

    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.005f);

    float largest = 0.0f;
    for (int ch = 0; ch < expected.getNumChannels(); ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (actual.getSample (ch, i) - expected.getSample (ch, i)));

    EXPECT_EQ (largest, 0.0f);
}

//==============================================================================
TEST_F (KalvoraAudioProcessorStateFiles, NamedImpulsesComeFromFactoryBeforeUser)
{
    writeImpulse (factory, "Room", 300);
    const auto userRoom = writeImpulse (user, "Room", 500);
    const auto plate = writeImpulse (user, "Plate", 700);

    processor.loadPresetFile (writePreset ("Both.kvp", "<Kalvora ATTACK_IMPULSE=\"Room.wav\" SUSTAIN_IMPULSE=\"Plate.wav\"/>"));
    EXPECT_EQ (processor.getAttackImpulsePath(), factory.getChildFile ("Room.wav").getFullPathName());
    EXPECT_EQ (processor.getSustainImpulsePath(), plate.getFullPathName());
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::attack), 300);
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::sustain), 700);

    // Names stored with another platform's folders are still found by name.
    ASSERT_TRUE (factory.getChildFile ("Room.wav").deleteFile());
    processor.loadPresetFile (writePreset ("Windows.kvp", "<Kalvora ATTACK_IMPULSE=\"C:\\Impulses\\Room.wav\" "
                                                          "SUSTAIN_IMPULSE=\"D:\\Other\\Room.wav\"/>"));
    EXPECT_EQ (processor.getAttackImpulsePath(), userRoom.getFullPathName());
    EXPECT_EQ (processor.getSustainImpulsePath(), userRoom.getFullPathName());
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::attack), 500);
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::sustain), 500);
}

TEST_F (KalvoraAudioProcessorStateFiles, EmptyUnknownOrEscapingNamesLeaveTheConvolutionAsItIs)
{
    const auto hall = writeImpulse (user, "Hall", 300);
    processor.loadAttackImpulse (hall);
    processor.loadSustainImpulse (hall);

    // A file outside both folders that a climbing name would reach.
    const auto outside = writeImpulse (getPluginDataFolder(), "Outside", 900);

    const juce::String presetsToTry[] = {
        "<Kalvora ATTACK_IMPULSE=\"\" SUSTAIN_IMPULSE=\"\"/>",
        "<Kalvora/>",
        "<Kalvora ATTACK_IMPULSE=\"Missing.wav\" SUSTAIN_IMPULSE=\"..\"/>",
        "<Kalvora ATTACK_IMPULSE=\"../../Outside.wav\" SUSTAIN_IMPULSE=\"" + outside.getFullPathName() + "\"/>",
        "<Kalvora ATTACK_IMPULSE=\"Factory\" SUSTAIN_IMPULSE=\"User/\"/>",
    };

    for (const auto& text : presetsToTry)
    {
        processor.loadPresetFile (writePreset ("Try.kvp", text));
        EXPECT_EQ (processor.getAttackImpulsePath(), hall.getFullPathName()) << text;
        EXPECT_EQ (processor.getSustainImpulsePath(), hall.getFullPathName()) << text;
        EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::attack), 300) << text;
        EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::sustain), 300) << text;
    }
}

TEST_F (KalvoraAudioProcessorStateFiles, HostStateRestoresTheImpulsePathsInsideTheImpulsesFolderOnly)
{
    const auto plate = writeImpulse (user, "Plate", 400);
    const auto room = writeImpulse (factory, "Room", 200);
    processor.loadAttackImpulse (plate);
    processor.loadSustainImpulse (room);
    const auto block = stateOf (processor);

    ProcessorHarness restoredHost;
    auto& restored = restoredHost.processor;
    restore (restored, block);
    EXPECT_EQ (restored.getAttackImpulsePath(), plate.getFullPathName());
    EXPECT_EQ (restored.getSustainImpulsePath(), room.getFullPathName());
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (restored, ChainHalf::attack), 400);
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (restored, ChainHalf::sustain), 200);

    // Full paths that leave the folder are not followed; the engines keep what
    // their names found, and the remembered paths name what plays.
    const auto outside = writeImpulse (getPluginDataFolder(), "Outside", 900);
    auto element = elementOf (block);
    element->setAttribute ("ATTACK_IMPULSE_FULL_PATH", "../Outside.wav");
    element->setAttribute ("SUSTAIN_IMPULSE_FULL_PATH", outside.getFullPathName());

    ProcessorHarness escapingHost;
    auto& escaping = escapingHost.processor;
    restore (escaping, makeStateBlock (element->toString (juce::XmlElement::TextFormat().singleLine())));
    EXPECT_EQ (escaping.getAttackImpulsePath(), plate.getFullPathName());
    EXPECT_EQ (escaping.getSustainImpulsePath(), room.getFullPathName());
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (escaping, ChainHalf::attack), 400);
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (escaping, ChainHalf::sustain), 200);

    // Without an impulses folder (another machine) nothing is loaded, and the
    // state goes on naming the files it was saved with, as the user chose them.
    ASSERT_TRUE (getImpulsesFolder().deleteRecursively());
    KalvoraAudioProcessor withoutFolder;
    restore (withoutFolder, block);
    EXPECT_EQ (withoutFolder.getAttackImpulsePath(), plate.getFullPathName());
    EXPECT_EQ (withoutFolder.getSustainImpulsePath(), room.getFullPathName());
    EXPECT_TRUE (withoutFolder.getImpulseStatus (ChainHalf::attack).playingPath.isEmpty());
    EXPECT_EQ (withoutFolder.getImpulseStatus (ChainHalf::attack).unplayableReason,
               KalvoraAudioProcessor::missingImpulseMessage);
}

//==============================================================================
// A host may restore a state and save it again before the loaders have read
// the impulses it names (a project saved right after opening): the saved state
// must name those impulses, not the ones that happened to be playing.
TEST_F (KalvoraAudioProcessorStateFiles, AStateSavedWhileItsImpulsesAreReadNamesThem)
{
    const auto plate = writeImpulse (user, "Plate", 400);
    const auto room = writeImpulse (factory, "Room", 200);
    processor.loadAttackImpulse (plate);
    processor.loadSustainImpulse (room);
    ASSERT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::attack), 400);
    ASSERT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::sustain), 200);
    const auto block = stateOf (processor);

    ProcessorHarness restoredHost;
    auto& restored = restoredHost.processor;
    const auto loaderOf = [&restored] (ChainHalf half) -> juce::velk::BackgroundMessageQueue&
    {
        return engineOf (restored.getEngines().convolution, half).getConvolution().getState().getMessageQueue();
    };

    juce::MemoryBlock resaved;

    {
        StuckLoader attackStuck (loaderOf (ChainHalf::attack)), sustainStuck (loaderOf (ChainHalf::sustain));
        ASSERT_TRUE (attackStuck.isHolding() && sustainStuck.isHolding());
        restore (restored, block);
        EXPECT_TRUE (restored.getImpulseStatus (ChainHalf::attack).loading);
        EXPECT_EQ (restored.getImpulseStatus (ChainHalf::attack).playingPath, juce::String());
        resaved = stateOf (restored);
    }

    const auto element = elementOf (resaved);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("ATTACK_IMPULSE"), "Plate.wav");
    EXPECT_EQ (element->getStringAttribute ("SUSTAIN_IMPULSE"), "Room.wav");
    EXPECT_EQ (element->getStringAttribute ("ATTACK_IMPULSE_FULL_PATH"), "User/Plate.wav");
    EXPECT_EQ (element->getStringAttribute ("SUSTAIN_IMPULSE_FULL_PATH"), "Factory/Room.wav");

    // Once read, they play and the state goes on naming them.
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (restored, ChainHalf::attack), 400);
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (restored, ChainHalf::sustain), 200);
    EXPECT_EQ (restored.getImpulseStatus (ChainHalf::attack).playingPath, plate.getFullPathName());
    EXPECT_EQ (restored.getImpulseStatus (ChainHalf::sustain).playingPath, room.getFullPathName());
    EXPECT_EQ (stateOf (restored), resaved);
}

TEST_F (KalvoraAudioProcessorStateFiles, AStateNamingAFileTheLoaderRefusesKeepsNamingWhatPlays)
{
    const auto plate = writeImpulse (user, "Plate", 400);
    processor.loadAttackImpulse (plate);
    ASSERT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::attack), 400);

    // A file named like an impulse that holds no audio.
    const auto broken = user.getChildFile ("Broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("not a sound"));

    auto element = elementOf (stateOf (processor));
    element->setAttribute ("ATTACK_IMPULSE", "Broken.wav");
    element->setAttribute ("ATTACK_IMPULSE_FULL_PATH", "User/Broken.wav");
    restore (processor, makeStateBlock (element->toString (juce::XmlElement::TextFormat().singleLine())));
    ASSERT_TRUE (engineOf (processor.getEngines().convolution, ChainHalf::attack).waitForLoader (20000));

    const auto status = processor.getImpulseStatus (ChainHalf::attack);
    EXPECT_EQ (status.refusedPath, broken.getFullPathName());
    EXPECT_EQ (status.playingPath, plate.getFullPathName());
    EXPECT_EQ (processor.getAttackImpulsePath(), plate.getFullPathName());

    const auto saved = elementOf (stateOf (processor));
    EXPECT_EQ (saved->getStringAttribute ("ATTACK_IMPULSE"), "Plate.wav");
    EXPECT_EQ (saved->getStringAttribute ("ATTACK_IMPULSE_FULL_PATH"), "User/Plate.wav");
}

// An offline render: the host creates the plug-in, restores its state and
// prepares it at once. The first block already plays the restored impulse.
TEST_F (KalvoraAudioProcessorStateFiles, PreparingRightAfterARestoreStartsWithTheRestoredImpulses)
{
    const auto plate = writeImpulse (user, "Plate", 400);
    processor.loadSustainImpulse (plate);
    ASSERT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::sustain), 400);
    const auto block = stateOf (processor);

    KalvoraAudioProcessor render;
    restore (render, block);
    render.setRateAndBufferSizeDetails (48000.0, 512);
    render.prepareToPlay (48000.0, 512);

    const auto status = render.getImpulseStatus (ChainHalf::sustain);
    EXPECT_FALSE (status.loading);
    EXPECT_EQ (status.playingPath, plate.getFullPathName());
    EXPECT_EQ (render.getSustainImpulsePath(), plate.getFullPathName());
}

//==============================================================================
TEST_F (KalvoraAudioProcessorStateFiles, RandomTruncatedFlippedAndHostileInputsNeverHarmTheState)
{
    juce::Random random (20261213);
    writeImpulse (factory, "Room", 64);
    randomise (processor, random);

    const auto good = stateOf (processor);
    const auto goodText = elementOf (good)->toString();
    const auto goodPreset = juce::MemoryBlock (goodText.toRawUTF8(), goodText.getNumBytesAsUTF8());
    const auto presetFile = presets.getChildFile ("Fuzz.kvp");

    juce::StringArray ids;
    for (auto* p : allParameters (processor))
        ids.add (p->getParameterID());
    ids.addArray (juce::StringArray { "ATTACK_IMPULSE", "SUSTAIN_IMPULSE", "FILEPRESET", "PRESETUSER", "PRESETSTAR",
                                      "ATTACK_IMPULSE_FULL_PATH", "SUSTAIN_IMPULSE_FULL_PATH" });

    const juce::StringArray hostile {
        "nan", "NaN", "-nan", "inf", "-inf", "infinity", "1e308", "-1e308", "1e999", "1e-320", "0x7f", "", "  ",
        "1.0.0", "--1", "-0", "0.5", "7", "-7", "99999999999999999999999", "Room.wav", "../../Room.wav",
        "/etc/passwd", "C:\\Impulses\\Room.wav", "&lt;&amp;&quot;", "Factory/Room.wav", "..", "1.0",
    };

    const auto corrupt = [&random] (juce::MemoryBlock source, int kind)
    {
        if (kind == 0) // random bytes, half of them behind a plausible header
        {
            source.setSize ((size_t) random.nextInt (300));
            random.fillBitsRandomly (source.getData(), source.getSize());

            if (source.getSize() > 9 && random.nextBool())
            {
                std::memcpy (source.getData(), "VC2!", 4);
                const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) source.getSize() - 9);
                std::memcpy (static_cast<char*> (source.getData()) + 4, &length, 4);
            }
        }
        else if (kind == 1) // cut off anywhere
        {
            source.setSize ((size_t) random.nextInt ((int) source.getSize()));
        }
        else // a few bits flipped
        {
            for (int flips = 1 + random.nextInt (8); --flips >= 0;)
                static_cast<char*> (source.getData())[random.nextInt ((int) source.getSize())] ^= (char) (1 << random.nextInt (8));
        }

        return source;
    };

    int accepted = 0, rejected = 0;

    for (int round = 0; round < 10000; ++round)
    {
        const auto kind = round % 4;
        const auto asPresetFile = (round / 4) % 4 == 0;
        bool wellFormed = false;
        juce::MemoryBlock data;

        if (kind < 3)
        {
            data = corrupt (asPresetFile ? goodPreset : good, kind);
        }
        else // well formed but hostile: foreign tags, missing and repeated attributes, bad values
        {
            wellFormed = random.nextInt (8) != 0;
            juce::String xml ("<" + juce::String (wellFormed ? "Kalvora" : "KalvoraX"));

            for (int n = random.nextInt (16); --n >= 0;)
                xml << " " << ids[random.nextInt (ids.size())] << "=\""
                    << hostile[random.nextInt (hostile.size())] << "\"";

            xml << "/>";
            data = asPresetFile ? juce::MemoryBlock (xml.toRawUTF8(), xml.getNumBytesAsUTF8()) : makeStateBlock (xml);
        }

        const auto before = valuesOf (processor);
        const auto presetBefore = processor.getCurrentPresetFile();
        const auto attackBefore = processor.getAttackImpulsePath(), sustainBefore = processor.getSustainImpulsePath();
        processor.paramsDirty = false;

        if (asPresetFile)
        {
            ASSERT_TRUE (presetFile.replaceWithData (data.getData(), data.getSize()));
            processor.loadPresetFile (presetFile);
        }
        else
        {
            processor.setStateInformation (data.getData(), (int) data.getSize());
        }

        for (auto* p : allParameters (processor))
        {
            const auto v = p->getValue();
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << round << " " << p->getParameterID();
        }

        if (wellFormed)
        {
            ASSERT_TRUE (processor.paramsDirty.load()) << round;
        }

        if (processor.paramsDirty.load())
        {
            ++accepted;
            continue;
        }

        ++rejected;
        ASSERT_EQ (valuesOf (processor), before) << round;
        ASSERT_EQ (processor.getCurrentPresetFile(), presetBefore) << round;
        ASSERT_EQ (processor.getAttackImpulsePath(), attackBefore) << round;
        ASSERT_EQ (processor.getSustainImpulsePath(), sustainBefore) << round;
    }

    // Both roads were taken often.
    EXPECT_GT (accepted, 1000);
    EXPECT_GT (rejected, 1000);
}

TEST_F (KalvoraAudioProcessorStateFiles, FiftyMegabyteAttributesAreRefusedWhole)
{
    // One preset file with a 50 MB number and a 50 MB impulse name: far larger
    // than any preset, so it is refused unread and nothing changes.
    const auto before = valuesOf (processor);
    const auto huge = juce::String::repeatedString ("9", 50 * 1024 * 1024);
    const auto file = writePreset ("Huge.kvp", "<Kalvora SENS=\"" + huge + "\" MODE=\"" + huge + "\" ATTACK_IMPULSE=\""
                                                   + huge + "\"/>");
    processor.loadPresetFile (file);
    EXPECT_EQ (processor.getCurrentPresetFile(), juce::File());
    EXPECT_EQ (processor.getAttackImpulsePath(), juce::String());
    EXPECT_EQ (valuesOf (processor), before);

    for (auto* p : allParameters (processor))
    {
        const auto v = p->getValue();
        ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << p->getParameterID();
    }
}

//==============================================================================
namespace
{
    constexpr auto chorus = EffectType::chorus, compressor = EffectType::compressor, delay = EffectType::delay,
                   eq = EffectType::eq, flanger = EffectType::flanger, lofi = EffectType::lofi,
                   reverb = EffectType::reverb, vibrato = EffectType::vibrato;

    juce::String rowId (ChainHalf half, EffectType type)
    {
        return juce::String (EffectInfo::idPrefix (half)) + EffectInfo::idKeys[(size_t) EffectInfo::toIndex (type)]
               + "_INDEX";
    }

    /** An attribute putting an effect on a row, as the state stores it. */
    juce::String row (ChainHalf half, EffectType type, const juce::String& normalised)
    {
        return " " + rowId (half, type) + "=\"" + normalised + "\"";
    }

    juce::String row (ChainHalf half, EffectType type, int r) { return row (half, type, juce::String ((r + 1) / 16.0)); }

    juce::String everyEffect (ChainHalf half, const juce::String& normalised)
    {
        juce::String text;
        for (int i = 0; i < numEffectTypes; ++i)
            text << row (half, (EffectType) i, normalised);
        return text;
    }

    std::array<int, numEffectTypes> inEffectOrder()
    {
        std::array<int, numEffectTypes> rows {};
        std::iota (rows.begin(), rows.end(), 0);
        return rows;
    }

    std::array<int, numEffectTypes> rowsFor (std::initializer_list<std::pair<EffectType, int>> used)
    {
        std::array<int, numEffectTypes> rows;
        rows.fill (-1);
        for (const auto& [type, r] : used)
            rows[(size_t) EffectInfo::toIndex (type)] = r;
        return rows;
    }

    struct ChainRowCase
    {
        const char* label;
        ChainHalf half;
        juce::String attributes;
        std::array<int, numEffectTypes> expected;
    };

    /** A host clock: the processor renders nothing without one. */
    struct FixedTempo : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            return info;
        }
    };

    class ChainRowsFromState : public ::testing::TestWithParam<ChainRowCase>
    {
    };
} // namespace

// Rows that repeat, skip, run past the last row or are given twice become one
// effect per row, by stored row and then in effect order; what plays is saved.
TEST_P (ChainRowsFromState, BecomeADenseOrderThatPlaysAndIsSavedAsItPlays)
{
    const auto& c = GetParam();
    juce::String activeSwitches;
    for (int i = 0; i < numEffectTypes; ++i)
        activeSwitches << " " << EffectInfo::idPrefix (c.half) << EffectInfo::idKeys[(size_t) i] << "_ACTIVE=\"1.0\"";

    const auto state = makeStateBlock ("<Kalvora" + activeSwitches + c.attributes + "/>");

    for (const auto asPreset : { false, true })
    {
        FixedTempo tempo;
        WatchedProcessor processor;
        processor.setPlayHead (&tempo);
        processor.prepareToPlay (48000.0, 256);

        if (asPreset)
        {
            // As the editor's preset box does it.
            const KalvoraAudioProcessor::ScopedStateHold hold (processor);
            ASSERT_TRUE (processor.loadStateFromXml (elementOf (state).get(), true));
        }
        else
        {
            restore (processor, state);
        }

        std::vector<EffectType> expectedRuns (numEffectTypes, EffectType::chorus);
        int used = 0;

        for (int i = 0; i < numEffectTypes; ++i)
        {
            const auto type = (EffectType) i;
            EXPECT_EQ (processor.getChainRow (c.half, type), c.expected[(size_t) i]) << asPreset << " " << rowId (c.half, type);

            if (c.expected[(size_t) i] >= 0)
            {
                expectedRuns[(size_t) c.expected[(size_t) i]] = type;
                ++used;
            }
        }

        expectedRuns.resize ((size_t) used);
        EXPECT_EQ (processor.countChainRows (c.half), used);

        // Every effect in the chain runs, once, in row order.
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        std::vector<EffectType> ran;

        for (const auto& [half, type] : processor.runs)
            if (half == c.half)
                ran.push_back (type);

        EXPECT_EQ (ran, expectedRuns) << asPreset;

        // Saved as it plays, and loaded again unchanged.
        const auto saved = stateOf (processor);
        const auto element = elementOf (saved);
        for (int i = 0; i < numEffectTypes; ++i)
            EXPECT_NEAR (element->getDoubleAttribute (rowId (c.half, (EffectType) i)), (c.expected[(size_t) i] + 1) / 16.0, 1e-9);

        KalvoraAudioProcessor again;
        restore (again, saved);
        EXPECT_TRUE (stateOf (again) == saved);
    }
}

INSTANTIATE_TEST_SUITE_P (
    States, ChainRowsFromState,
    ::testing::Values (
        ChainRowCase { "AllSixteenOnRowZero", ChainHalf::attack, everyEffect (ChainHalf::attack, "0.0625"), inEffectOrder() },
        ChainRowCase { "AllSixteenPastTheLastRow", ChainHalf::sustain, everyEffect (ChainHalf::sustain, "7.5"), inEffectOrder() },
        ChainRowCase { "Gaps", ChainHalf::attack,
                       row (ChainHalf::attack, vibrato, 9) + row (ChainHalf::attack, eq, 3) + row (ChainHalf::attack, chorus, 0),
                       rowsFor ({ { chorus, 0 }, { eq, 1 }, { vibrato, 2 } }) },
        ChainRowCase { "TiesInEffectOrder", ChainHalf::sustain,
                       row (ChainHalf::sustain, reverb, 2) + row (ChainHalf::sustain, delay, 2) + row (ChainHalf::sustain, chorus, 5),
                       rowsFor ({ { delay, 0 }, { reverb, 1 }, { chorus, 2 } }) },
        ChainRowCase { "RowsPastTheLast", ChainHalf::attack,
                       row (ChainHalf::attack, lofi, "3.0") + row (ChainHalf::attack, flanger, "1.0") + row (ChainHalf::attack, compressor, 1),
                       rowsFor ({ { compressor, 0 }, { flanger, 1 }, { lofi, 2 } }) },
        ChainRowCase { "RepeatedAttribute", ChainHalf::attack,
                       row (ChainHalf::attack, chorus, 1) + row (ChainHalf::attack, chorus, 0) + row (ChainHalf::attack, delay, 0),
                       rowsFor ({ { delay, 0 }, { chorus, 1 } }) }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (KalvoraAudioProcessorState, AValidStateIsSavedBackByteForByte)
{
    juce::Random random (4711);

    for (int round = 0; round < 5; ++round)
    {
        // Values that survive the text form exactly, so only the chains can
        // make a difference.
        KalvoraAudioProcessor source, target;
        drawChains (source, random);
        const auto block = stateOf (source);

        restore (target, block);
        EXPECT_TRUE (stateOf (target) == block) << round;
    }
}

//==============================================================================
class ImpulsePathCase : public KalvoraAudioProcessorStateFiles,
                        public ::testing::WithParamInterface<std::pair<const char*, const char*>>
{
};

// A state whose full path does not lead to the impulse its name finds (another
// system's separators, another folder, nothing at all) still plays that
// impulse, and saves it so that the next load finds it again.
TEST_P (ImpulsePathCase, TheImpulseFoundByNameIsSavedAndComesBack)
{
    const auto plate = writeImpulse (user, "Plate", 400);
    const auto fullPath = juce::String (GetParam().second);
    juce::String text ("<Kalvora ATTACK_IMPULSE=\"Plate.wav\" SUSTAIN_IMPULSE=\"C:\\Impulses\\Plate.wav\"");

    if (fullPath != "(none)")
        text << " ATTACK_IMPULSE_FULL_PATH=\"" << fullPath << "\" SUSTAIN_IMPULSE_FULL_PATH=\"" << fullPath << "\"";

    ProcessorHarness firstHost;
    restore (firstHost.processor, makeStateBlock (text + "/>"));
    EXPECT_EQ (firstHost.processor.getAttackImpulsePath(), plate.getFullPathName());
    EXPECT_EQ (firstHost.processor.getSustainImpulsePath(), plate.getFullPathName());
    const auto saved = stateOf (firstHost.processor);

    // Another instance, as after closing and reopening the project.
    ProcessorHarness secondHost;
    restore (secondHost.processor, saved);

    for (auto half : { ChainHalf::attack, ChainHalf::sustain })
        EXPECT_EQ (ProcessorHarness::storedImpulseLength (secondHost.processor, half), 400);

    EXPECT_EQ (secondHost.processor.getAttackImpulsePath(), plate.getFullPathName());
    EXPECT_TRUE (stateOf (secondHost.processor) == saved);
}

INSTANTIATE_TEST_SUITE_P (FullPaths, ImpulsePathCase,
                          ::testing::Values (std::pair { "Backslashes", "User\\Plate.wav" },
                                             std::pair { "OtherFolder", "Elsewhere/Plate.wav" },
                                             std::pair { "Missing", "User/Gone.wav" },
                                             std::pair { "Escaping", "../../Plate.wav" },
                                             std::pair { "Empty", "" },
                                             std::pair { "Absent", "(none)" }),
                          [] (const auto& info) { return std::string (info.param.first); });

TEST_F (KalvoraAudioProcessorStateFiles, TheExactImpulseSavedComesBackWhereItsNameAloneWouldNotFindIt)
{
    // One below User, which the lookup by name does not search, and a user
    // impulse whose name a factory impulse shares.
    ASSERT_TRUE (user.getChildFile ("Rooms").createDirectory());
    const auto deep = writeImpulse (user.getChildFile ("Rooms"), "Deep", 600);
    writeImpulse (factory, "Hall", 200);
    const auto userHall = writeImpulse (user, "Hall", 300);
    processor.loadAttackImpulse (deep);
    processor.loadSustainImpulse (userHall);
    const auto saved = stateOf (processor);

    ProcessorHarness reopened;
    restore (reopened.processor, saved);
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (reopened.processor, ChainHalf::attack), 600);
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (reopened.processor, ChainHalf::sustain), 300);
    EXPECT_EQ (reopened.processor.getAttackImpulsePath(), deep.getFullPathName());
    EXPECT_EQ (reopened.processor.getSustainImpulsePath(), userHall.getFullPathName());
    EXPECT_TRUE (stateOf (reopened.processor) == saved);
}

//==============================================================================
/** Files placed outside the plug-in's folders for the length of a test: what a
    name beginning with "~" would reach were it read as a home folder or as a
    path relative to the working folder. */
class TildeDecoys
{
public:
    /** A copy of file as name in the working folder, in the home folder, and
        (for "~/name") as the rest of the name in the home folder. */
    void place (const juce::File& file, const juce::String& name)
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
        const auto here = juce::File::getCurrentWorkingDirectory().getFullPathName();

        for (const auto& path : { here + "/" + name, home + "/" + name, home + "/" + name.substring (1) })
        {
            const juce::File decoy (path);
            EXPECT_TRUE (file.copyFileTo (decoy)) << path;
            decoys.add (decoy);
        }
    }

    ~TildeDecoys()
    {
        for (const auto& decoy : decoys)
            decoy.deleteFile();
    }

private:
    juce::Array<juce::File> decoys;
};

struct TildeNameRow
{
    const char* label;
    /** The attribute given the name; a preset file's when preset is set. */
    const char* attribute;
    bool preset;
};

void PrintTo (const TildeNameRow& row, std::ostream* stream) { *stream << row.label; }

class TildeNameCase : public KalvoraAudioProcessorStateFiles, public ::testing::WithParamInterface<TildeNameRow>
{
};

// A stored name beginning with "~" is a plain name of a file inside the
// folder: never a home folder, never a path below the working folder, never
// the framework's relative "~name" whose folder test recursed until the stack
// ran out (a name longer than the impulses folder's path did it). The impulse
// of that name in User is the one that plays, while namesakes in the working
// and the home folder are not; a name of no file there leaves what plays. The
// state saved afterwards names the file again.
TEST_P (TildeNameCase, IsAPlainNameInsideTheImpulsesFolder)
{
    const auto& row = GetParam();
    const bool attack = juce::String (row.attribute).startsWith ("ATTACK");
    const bool fullPath = juce::String (row.attribute).endsWith ("FULL_PATH");
    const auto hall = writeImpulse (user, "Hall", 300);
    processor.loadAttackImpulse (hall);
    processor.loadSustainImpulse (hall);
    ASSERT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::attack), 300);
    const auto before = stateOf (processor);

    // Named after the row: shards running at once share the working folder.
    const auto tildeName = "~" + juce::String (row.label) + ".wav";
    const auto tilde = juce::File (user.getFullPathName() + "/" + tildeName);
    ASSERT_TRUE (writeImpulse (user, "Tilde", 500).moveFileTo (tilde));
    TildeDecoys decoys;
    decoys.place (writeImpulse (factory, "Decoy", 700), tildeName);
    ASSERT_TRUE (factory.getChildFile ("Decoy.wav").deleteFile());

    const auto restoreWith = [&] (const juce::String& name)
    {
        if (row.preset)
        {
            processor.loadPresetFile (writePreset ("Tilde.kvp", "<Kalvora " + juce::String (row.attribute) + "=\""
                                                                    + name + "\"/>"));
            return;
        }

        auto element = elementOf (before);
        element->setAttribute (row.attribute, fullPath && name == tildeName ? "User/" + name : name);

        // The file's name alone, without the full path of the one saved before.
        if (! fullPath && name == tildeName)
            element->removeAttribute (juce::String (row.attribute) + "_FULL_PATH");

        restore (processor, makeStateBlock (element->toString (juce::XmlElement::TextFormat().singleLine())));
    };

    const auto longName = "~" + juce::String::repeatedString ("k", getImpulsesFolder().getFullPathName().length() + 20);

    // Names of no file inside the folder.
    for (const auto& name : { longName, juce::String ("~"), juce::String ("~root"), "~/" + longName })
    {
        restoreWith (name);
        EXPECT_EQ (processor.getAttackImpulsePath(), hall.getFullPathName()) << name;
        EXPECT_EQ (processor.getSustainImpulsePath(), hall.getFullPathName()) << name;
        EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::attack), 300) << name;
        EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::sustain), 300) << name;

        if (! row.preset)
        {
            EXPECT_TRUE (stateOf (processor) == before) << name;
        }
    }

    restoreWith (tildeName);
    const auto named = attack ? ChainHalf::attack : ChainHalf::sustain;
    const auto other = attack ? ChainHalf::sustain : ChainHalf::attack;
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, named), 500);
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, other), 300);
    EXPECT_EQ (attack ? processor.getAttackImpulsePath() : processor.getSustainImpulsePath(), tilde.getFullPathName());

    // Saved by its name and found by it again.
    const auto saved = stateOf (processor);
    const auto element = elementOf (saved);
    EXPECT_EQ (element->getStringAttribute (attack ? "ATTACK_IMPULSE" : "SUSTAIN_IMPULSE"), tildeName);
    EXPECT_EQ (element->getStringAttribute (attack ? "ATTACK_IMPULSE_FULL_PATH" : "SUSTAIN_IMPULSE_FULL_PATH"),
               "User/" + tildeName);

    ProcessorHarness reopened;
    restore (reopened.processor, saved);
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (reopened.processor, named), 500);
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (reopened.processor, other), 300);
    EXPECT_EQ (attack ? reopened.processor.getAttackImpulsePath() : reopened.processor.getSustainImpulsePath(),
               tilde.getFullPathName());
    EXPECT_TRUE (stateOf (reopened.processor) == saved);
}

INSTANTIATE_TEST_SUITE_P (Attributes, TildeNameCase,
                          ::testing::Values (TildeNameRow { "AttackName", "ATTACK_IMPULSE", false },
                                             TildeNameRow { "SustainName", "SUSTAIN_IMPULSE", false },
                                             TildeNameRow { "AttackFullPath", "ATTACK_IMPULSE_FULL_PATH", false },
                                             TildeNameRow { "SustainFullPath", "SUSTAIN_IMPULSE_FULL_PATH", false },
                                             TildeNameRow { "PresetAttackName", "ATTACK_IMPULSE", true },
                                             TildeNameRow { "PresetSustainName", "SUSTAIN_IMPULSE", true }),
                          [] (const auto& info) { return std::string (info.param.label); });

// The preset a state names is looked up below the presets folder only, part by
// part: a leading "~" is part of a name there, never a home folder, and a
// namesake in the working or the home folder is not it. A preset whose name
// begins with "~" is saved as FILEPRESET and restored from it.
TEST_F (KalvoraAudioProcessorStateFiles, APresetPathWithATildeNamesThePresetInsideTheFolder)
{
    const auto mine = writePreset ("Mine.kvp", "<Kalvora/>");
    processor.loadPresetFile (mine);
    ASSERT_EQ (processor.getCurrentPresetFile(), mine);
    ASSERT_EQ (elementOf (stateOf (processor))->getStringAttribute ("FILEPRESET"), "Mine.kvp");

    const auto longName = "~" + juce::String::repeatedString ("p", presets.getFullPathName().length() + 20);
    ASSERT_TRUE (presets.getChildFile ("Sub").createDirectory());
    const juce::File tilde (presets.getFullPathName() + "/~state.kvp");
    const juce::File deeper (presets.getFullPathName() + "/Sub/~other.kvp");
    ASSERT_TRUE (tilde.replaceWithText ("<Kalvora/>"));
    ASSERT_TRUE (deeper.replaceWithText ("<Kalvora/>"));
    TildeDecoys decoys;
    decoys.place (tilde, "~state.kvp");

    // Names of no preset inside the folder: the current preset stays.
    for (const auto& path : { longName, longName + "/Mine.kvp", juce::String ("~/Mine.kvp"), juce::String ("~root"),
                              juce::String ("~/state.kvp") })
    {
        auto element = elementOf (stateOf (processor));
        element->setAttribute ("FILEPRESET", path);
        restore (processor, makeStateBlock (element->toString (juce::XmlElement::TextFormat().singleLine())));
        EXPECT_EQ (processor.getCurrentPresetFile(), mine) << path;
    }

    for (const auto& [path, file] : { std::pair { juce::String ("~state.kvp"), tilde },
                                      std::pair { juce::String ("Sub/~other.kvp"), deeper },
                                      std::pair { juce::String ("Sub\\~other.kvp"), deeper } })
    {
        processor.loadPresetFile (mine);
        auto element = elementOf (stateOf (processor));
        element->setAttribute ("FILEPRESET", path);
        restore (processor, makeStateBlock (element->toString (juce::XmlElement::TextFormat().singleLine())));
        EXPECT_EQ (processor.getCurrentPresetFile().getFullPathName(), file.getFullPathName()) << path;
        EXPECT_EQ (processor.getProgramName (0), file.getFileNameWithoutExtension()) << path;

        // Saved as it was found, and found again.
        const auto saved = stateOf (processor);
        EXPECT_EQ (elementOf (saved)->getStringAttribute ("FILEPRESET"), path.replace ("\\", "/")) << path;
        KalvoraAudioProcessor reopened;
        restore (reopened, saved);
        EXPECT_EQ (reopened.getCurrentPresetFile().getFullPathName(), file.getFullPathName()) << path;
    }
}

//==============================================================================
namespace
{
    /** A UTF-16 surrogate written as UTF-8, as names carried over from other
        systems can hold: the framework's own UTF-8 check lets it through, and
        its XML writer turns it into "&#55296;", which no reader takes. */
    const char* const surrogate = "\xed\xa0\x80";

    /** The text of a host state block, for messages. */
    std::string textOf (const juce::MemoryBlock& block)
    {
        return block.getSize() > 8 ? std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 8)
                                   : std::string();
    }

    /** True when the strict reader that restores host states takes the block's
        text whole. */
    bool isReadBackWhole (const juce::MemoryBlock& block)
    {
        const auto* bytes = static_cast<const char*> (block.getData());
        return block.getSize() > 8
               && juce::velk::BoundedXmlReader::parseUtf8Strictly (bytes + 8, block.getSize() - 8) != nullptr;
    }

    float valueOf (KalvoraAudioProcessor& processor, const char* id)
    {
        auto* parameter = processor.findParameter (id);
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    }

    enum class NameEntry
    {
        hostState,      // a host state's impulse name
        presetFile,     // a preset file's impulse name
        impulseFile,    // an impulse file listed and chosen (its own name)
        presetFileName, // a preset file chosen (its own name)
    };

    struct NameEntryRow
    {
        const char* label;
        NameEntry entry;
    };

    void PrintTo (const NameEntryRow& row, std::ostream* stream) { *stream << row.label; }
} // namespace

class SurrogateNameCase : public KalvoraAudioProcessorStateFiles, public ::testing::WithParamInterface<NameEntryRow>
{
};

// A name holding a surrogate, whichever way it reaches the plug-in, once made
// every state and preset saved afterwards one that the plug-in refused whole:
// reopening the session reset every parameter and chain row. Now the state and
// preset readers refuse it whole (the session keeps what it had), a name of
// the file system's that cannot be written is not stored, and restore, save,
// restore in a reopened session, save again gives the same document.
TEST_P (SurrogateNameCase, NeverMakesAStateOrPresetTheSessionSavesUnreadable)
{
    const auto entry = GetParam().entry;
    const auto impulse = writeImpulse (user, rawString (surrogate), 300);
    ASSERT_EQ (rawLength (impulse.getFileName()), 7u);

    // The session's own settings, the convolution in the attack chain's first row.
    const auto settings = juce::String ("<Kalvora SENS=\"0.25\" ATT_CONVOLUTION_INDEX=\"0.0625\"/>");
    restore (processor, makeStateBlock (settings));
    ASSERT_FLOAT_EQ (valueOf (processor, "ATT_CONVOLUTION_INDEX"), 0.0625f);

    const auto hostile = "<Kalvora SENS=\"0.25\" ATT_CONVOLUTION_INDEX=\"0.0625\" ATTACK_IMPULSE=\"" + std::string (surrogate)
                         + ".wav\"/>";

    switch (entry)
    {
        case NameEntry::hostState:
            restore (processor, makeStateBlock (hostile.data(), hostile.size()));
            break;

        case NameEntry::presetFile:
        {
            const auto file = presets.getChildFile ("Hostile.kvp");
            ASSERT_TRUE (file.replaceWithData (hostile.data(), hostile.size()));
            processor.loadPresetFile (file);
            break;
        }

        case NameEntry::impulseFile:
            processor.loadAttackImpulse (impulse);
            ASSERT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::attack), 300);
            break;

        case NameEntry::presetFileName:
        {
            const juce::File file (presets.getFullPathName() + "/" + rawString (surrogate) + ".kvp");
            ASSERT_TRUE (file.replaceWithText (settings));
            processor.loadPresetFile (file);
            ASSERT_EQ (processor.getCurrentPresetFile(), file);
            break;
        }
    }

    const auto saved = stateOf (processor);
    EXPECT_TRUE (isReadBackWhole (saved)) << textOf (saved);

    ProcessorHarness reopened;
    restore (reopened.processor, saved);
    EXPECT_FLOAT_EQ (valueOf (reopened.processor, "ATT_CONVOLUTION_INDEX"), 0.0625f);
    EXPECT_FLOAT_EQ (valueOf (reopened.processor, "SENS"), 0.25f);

    // A preset that is current but cannot be named is not carried over, and
    // with it goes its modified flag; everything else comes back as it was.
    const auto savedAgain = stateOf (reopened.processor);

    if (entry != NameEntry::presetFileName)
    {
        EXPECT_TRUE (savedAgain == saved) << textOf (saved) << "\n" << textOf (savedAgain);
    }

    // A preset saved now is read back whole too.
    const auto resaved = presets.getChildFile ("Resaved.kvp");
    ASSERT_TRUE (processor.savePresetFile (resaved));
    ProcessorHarness other;
    other.processor.loadPresetFile (resaved);
    EXPECT_EQ (other.processor.getCurrentPresetFile(), resaved);
    EXPECT_FLOAT_EQ (valueOf (other.processor, "ATT_CONVOLUTION_INDEX"), 0.0625f);
}

INSTANTIATE_TEST_SUITE_P (Entries, SurrogateNameCase,
                          ::testing::Values (NameEntryRow { "HostStateImpulseName", NameEntry::hostState },
                                             NameEntryRow { "PresetImpulseName", NameEntry::presetFile },
                                             NameEntryRow { "ChosenImpulseFile", NameEntry::impulseFile },
                                             NameEntryRow { "ChosenPresetFile", NameEntry::presetFileName }),
                          [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
class Utf8NameCase : public KalvoraAudioProcessorStateFiles, public ::testing::WithParamInterface<Utf8Sample>
{
};

// A state or preset holding a name that is not well-formed UTF-8 (an overlong
// form, a surrogate, a code point past U+10FFFF, a sequence cut short), in any
// of its name attributes, is refused whole: the state the session saves is the
// one before. The framework's own check let overlong forms through, and
// "User" C0 AF "valid.wav" played User/valid.wav. The same names well-formed
// are taken.
TEST_P (Utf8NameCase, AStateOrPresetNamingItIsRefusedWholeUnlessWellFormed)
{
    const auto& sample = GetParam();
    const std::string bytes (sample.bytes);
    const auto hall = writeImpulse (user, "Hall", 300);
    writeImpulse (user, "valid", 500);
    ASSERT_TRUE (presets.getChildFile ("Sub").createDirectory());
    writePreset ("Sub/Other.kvp", "<Kalvora/>");
    processor.loadPresetFile (writePreset ("Mine.kvp", "<Kalvora SENS=\"0.25\"/>"));
    processor.loadAttackImpulse (hall);
    processor.loadSustainImpulse (hall);
    ASSERT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::attack), 300);
    const auto before = stateOf (processor);

    const std::pair<const char*, std::string> attributes[] = {
        { "ATTACK_IMPULSE", "x" + bytes + "valid.wav" },
        { "SUSTAIN_IMPULSE", "C:\\x" + bytes + "valid.wav" },
        { "ATTACK_IMPULSE_FULL_PATH", "User" + bytes + "valid.wav" },
        { "SUSTAIN_IMPULSE_FULL_PATH", "User/x" + bytes + "valid.wav" },
        { "FILEPRESET", "Sub" + bytes + "Other.kvp" },
    };

    for (const auto& [attribute, value] : attributes)
    {
        restore (processor, before);
        const auto text = "<Kalvora SENS=\"0.75\" PRESETUSER=\"1\" " + std::string (attribute) + "=\"" + value + "\"/>";
        restore (processor, makeStateBlock (text.data(), text.size()));
        EXPECT_EQ (stateOf (processor) == before, ! sample.wellFormed) << text;
        EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::attack), 300) << text;
        EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::sustain), 300) << text;
        EXPECT_EQ (processor.getCurrentPresetFile(), presets.getChildFile ("Mine.kvp")) << text;
    }

    restore (processor, before);
    const auto text = "<Kalvora SENS=\"0.75\" ATTACK_IMPULSE=\"x" + bytes + "valid.wav\"/>";
    const auto file = presets.getChildFile ("Names.kvp");
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
    processor.loadPresetFile (file);
    EXPECT_EQ (processor.getCurrentPresetFile() == file, sample.wellFormed);
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::attack), 300);
}

INSTANTIATE_TEST_SUITE_P (IllFormed, Utf8NameCase, ::testing::ValuesIn (illFormedUtf8),
                          [] (const auto& info) { return std::string (info.param.label); });
INSTANTIATE_TEST_SUITE_P (WellFormed, Utf8NameCase, ::testing::ValuesIn (wellFormedUtf8),
                          [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
struct RoundTripRow
{
    const char* label;
    /** The state's text as bytes, well-formed or not. */
    std::string text;
};

void PrintTo (const RoundTripRow& row, std::ostream* stream) { *stream << row.label; }

class StateRoundTrip : public KalvoraAudioProcessorStateFiles, public ::testing::WithParamInterface<RoundTripRow>
{
};

// Whatever state the plug-in was given, the state it then saves it reads back
// whole, and restoring that in a reopened session and saving again gives the
// very same document: names beyond ASCII, markup characters, characters XML
// does not allow, control characters, impulses found, missing or deeper down,
// presets in sub-folders, numbers at their edges, a preset's text form.
TEST_P (StateRoundTrip, SaveRestoreSaveGivesTheSameDocument)
{
    writeImpulse (factory, rawString ("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"), 300);
    writeImpulse (user, "Hall", 400);
    ASSERT_TRUE (user.getChildFile ("Rooms").createDirectory());
    writeImpulse (user.getChildFile ("Rooms"), "Deep", 500);
    writePreset ("Mine.kvp", "<Kalvora/>");
    ASSERT_TRUE (presets.getChildFile ("Sub").createDirectory());
    ASSERT_TRUE (juce::File (presets.getFullPathName() + "/Sub/" + rawString ("Caf\xc3\xa9 \xe6\x97\xa5.kvp"))
                     .replaceWithText ("<Kalvora/>"));

    const auto& text = GetParam().text;
    restore (processor, makeStateBlock (text.data(), text.size()));
    const auto saved = stateOf (processor);
    ASSERT_TRUE (isReadBackWhole (saved)) << textOf (saved);

    ProcessorHarness reopened;
    restore (reopened.processor, saved);
    const auto savedAgain = stateOf (reopened.processor);
    EXPECT_TRUE (savedAgain == saved) << textOf (saved) << "\n" << textOf (savedAgain);
}

INSTANTIATE_TEST_SUITE_P (
    States, StateRoundTrip,
    ::testing::Values (
        RoundTripRow { "SurrogateName", "<Kalvora ATT_CONVOLUTION_INDEX=\"0.0625\" ATTACK_IMPULSE=\"\xed\xa0\x80.wav\"/>" },
        RoundTripRow { "OverlongSlash", "<Kalvora SENS=\"0.25\" ATTACK_IMPULSE_FULL_PATH=\"User\xc0\xafHall.wav\"/>" },
        RoundTripRow { "NamesBeyondAscii",
                       "<Kalvora ATTACK_IMPULSE=\"Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80.wav\" "
                       "SUSTAIN_IMPULSE=\"Hall.wav\" SUSTAIN_IMPULSE_FULL_PATH=\"User\\Hall.wav\" "
                       "FILEPRESET=\"Sub/Caf\xc3\xa9 \xe6\x97\xa5.kvp\" PRESETUSER=\"1\" PRESETSTAR=\"1.0\"/>" },
        RoundTripRow { "MarkupAndCharactersXmlDoesNotAllow",
                       "<Kalvora ATTACK_IMPULSE=\"a&amp;b&lt;c&gt;&quot;d'e&#xFFFE;&#1114111;&#x80;.wav\" "
                       "SUSTAIN_IMPULSE='&#x1F600;&#233;\"x\".wav' FILEPRESET=\"Mine.kvp\"/>" },
        RoundTripRow { "ControlCharacters", "<Kalvora ATTACK_IMPULSE=\"line&#10;break.wav\" SUSTAIN_IMPULSE=\"tab&#9;&#1;.wav\" "
                                            "ATTACK_IMPULSE_FULL_PATH=\"User/&#13;.wav\" FILEPRESET=\"&#127;.kvp\"/>" },
        RoundTripRow { "DeeperAndMissingFiles",
                       "<Kalvora ATTACK_IMPULSE=\"Deep.wav\" ATTACK_IMPULSE_FULL_PATH=\"User/Rooms/Deep.wav\" "
                       "SUSTAIN_IMPULSE=\"Gone.wav\" SUSTAIN_IMPULSE_FULL_PATH=\"User/Rooms/Gone.wav\" "
                       "FILEPRESET=\"Gone.kvp\" PRESETUSER=\"1\" PRESETSTAR=\"1.0\"/>" },
        RoundTripRow { "NumbersAtTheirEdges",
                       "<Kalvora SENS=\"nan\" MIX=\"1e400\" OUTPUT=\"-0\" MODE=\"7\" HOLD=\"-5\" POWER=\"0.5\" "
                       "ATT_CONVOLUTION_INDEX=\"0.0625\" ATT_REVERB_INDEX=\"0.0625\" SUS_EQ_INDEX=\"3.0\"/>" },
        // Ranges skewed about a centre: the normalised value a plain one gives
        // back sits a few units in the last place off, and must not move on.
        RoundTripRow { "SkewedRanges", "<Kalvora DECAY=\"0.1\" ATT_VOL=\"0.3\" SUS_VOL=\"0.7000001\" SENS=\"0.123456789\"/>" },
        RoundTripRow { "PresetTextForm", "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Kalvora SENS=\"0.5\"\r\n"
                                         "         ATT_CONVOLUTION_INDEX=\"0.0625\"><Extra a=\"&#1;\">text &amp; more</Extra>"
                                         "</Kalvora>\r\n" }),
    [] (const auto& info) { return std::string (info.param.label); });
