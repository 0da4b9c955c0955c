#include "support/AllocationCounter.h"
#include "support/ImpulseFiles.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST (KalvoraAudioProcessorImpulses, FoldersLieUnderTheUserConfigurationFolder)
{
    // The test process's own temporary home, never the real user's.
    const auto home = juce::File (juce::String (std::getenv ("HOME")));
    const auto config = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    ASSERT_TRUE (config.isAChildOf (home));
    ASSERT_TRUE (home.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));

    EXPECT_EQ (getPluginDataFolder().getFullPathName(), config.getChildFile ("Ostrelmarque").getChildFile ("Kalvora").getFullPathName());
    EXPECT_EQ (getImpulsesFolder().getFullPathName(), getPluginDataFolder().getChildFile ("Impulses").getFullPathName());
    EXPECT_FALSE (getPluginDataFolder().exists()); // nothing is created

    EXPECT_FALSE (impulsesFolderExists());
    ASSERT_TRUE (getImpulsesFolder().getParentDirectory().createDirectory());
    ASSERT_TRUE (getImpulsesFolder().replaceWithText ("a file, not a folder"));
    EXPECT_FALSE (impulsesFolderExists());
    ASSERT_TRUE (getImpulsesFolder().deleteFile());
    ASSERT_TRUE (getImpulsesFolder().createDirectory());
    EXPECT_TRUE (impulsesFolderExists());
    getPluginDataFolder().deleteRecursively();
}

TEST (KalvoraAudioProcessorImpulses, LoadingAFileHandsItToItsHalfAndRemembersThePath)
{
    ImpulseFiles files;
    ProcessorHarness harness (48000.0, 256);
    auto& processor = harness.processor;
    EXPECT_EQ (processor.getAttackImpulsePath(), juce::String());
    EXPECT_EQ (processor.getSustainImpulsePath(), juce::String());

    const auto attack = files.write ("attack", ImpulseFiles::decayingNoise (2, 300, 50.0), 48000.0);
    const auto sustain = files.write ("sustain", ImpulseFiles::decayingNoise (2, 700, 100.0), 48000.0);

    processor.loadAttackImpulse (attack);
    EXPECT_EQ (processor.getAttackImpulsePath(), attack.getFullPathName());
    EXPECT_EQ (processor.getSustainImpulsePath(), juce::String());
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::attack), 300);
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::sustain), 1);

    processor.loadSustainImpulse (sustain);
    EXPECT_EQ (processor.getSustainImpulsePath(), sustain.getFullPathName());
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::sustain), 700);

    // What does not name an existing file changes nothing.
    for (const auto& file : { files.getFolder().getChildFile ("missing.wav"), files.getFolder(), juce::File() })
    {
        processor.loadAttackImpulse (file);
        processor.loadSustainImpulse (file);
    }

    EXPECT_EQ (processor.getAttackImpulsePath(), attack.getFullPathName());
    EXPECT_EQ (processor.getSustainImpulsePath(), sustain.getFullPathName());
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::attack), 300);
    EXPECT_EQ (ProcessorHarness::storedImpulseLength (processor, ChainHalf::sustain), 700);
}

TEST (KalvoraAudioProcessorImpulses, ProcessBlockNeverAllocatesOrFreesWhileImpulsesArrive)
{
    ImpulseFiles files;
    ProcessorHarness harness (48000.0, 512);
    auto& processor = harness.processor;
    harness.setChainRow (ChainHalf::attack, EffectType::convolution, 0);
    harness.setChainRow (ChainHalf::sustain, EffectType::convolution, 0);
    harness.setPlain ("ATT_CONVOLUTION_PREDELAY", 20.0f);
    harness.setPlain ("SUS_CONVOLUTION_MIX", 80.0f);

    juce::AudioBuffer<float> block = ProcessorHarness::noise (512, 0.3f);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi); // the update pass after the chain change

    const auto longer = files.write ("longer", ImpulseFiles::decayingNoise (2, 24000, 4000.0), 48000.0);
    const auto shorter = files.write ("shorter", ImpulseFiles::decayingNoise (1, 900, 100.0), 44100.0);

    for (const auto& [attack, sustain] : { std::pair { longer, shorter }, std::pair { shorter, longer } })
    {
        processor.loadAttackImpulse (attack);
        processor.loadSustainImpulse (sustain);
        ASSERT_TRUE (engineOf (processor.getEngines().convolution, ChainHalf::attack).waitForLoader (20000));
        ASSERT_TRUE (engineOf (processor.getEngines().convolution, ChainHalf::sustain).waitForLoader (20000));

        AllocationCounter counter;
        for (int i = 0; i < 20; ++i) // installation, the whole fade, the old engines handed back
            processor.processBlock (block, midi);

        EXPECT_EQ (counter.count(), 0);
        EXPECT_EQ (counter.frees(), 0);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (block.getSample (c, i)));
}
