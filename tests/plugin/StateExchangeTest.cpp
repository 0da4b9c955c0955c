/*
 * Moves plug-in state between the VST3 and the VST2 build and checks that nothing is lost, once in
 * each direction. One test works in process: it saves a randomised state through a HostSession,
 * restores it in both formats, then compares parameter values and rendered audio. The other does
 * the same exchange by running the host tool twice as a child process and compares the two saved
 * files byte for byte. Both pass the state through the fixture's temporary file.
 */
#include "HostSession.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    struct Exchange
    {
        const char* label;
        const char* from;
        const char* to;
    };

    const Exchange exchanges[] = {
        { "VST3toVST2", KALVORA_VST3_BUNDLE, KALVORA_VST2_BINARY },
        { "VST2toVST3", KALVORA_VST2_BINARY, KALVORA_VST3_BUNDLE },
    };

    // GoogleTest finds this by argument-dependent lookup and prints the label in failure messages
    // instead of the struct's raw bytes.
    void PrintTo (const Exchange& exchange, std::ostream* stream) { *stream << exchange.label; }

    /** The processor's own host parameters; the VST3 client adds a bypass after them. */
    constexpr int processorHostParameters = 295;

    // GoogleTest builds a new fixture for each test and direction, so no run sees another's state
    // file. TearDown also runs after a failed ASSERT, which ends the test body early.
    class StateExchangeTest : public ::testing::TestWithParam<Exchange>
    {
    protected:
        void TearDown() override { stateFile.deleteFile(); }

        // Values are matched by index alone, so both formats must list these parameters in the
        // same order, and the plug-in must have at least that many.
        static std::vector<float> valuesOf (HostSession& session)
        {
            std::vector<float> values;
            const auto& parameters = session.getPlugin()->getParameters();

            for (int i = 0; i < processorHostParameters; ++i)
                values.push_back (parameters[i]->getValue());

            return values;
        }

        juce::File stateFile = juce::File::createTempFile ("kalvora-state");
    };

    // The fixed seed makes each call return the same half second at 48 kHz. The generator runs on
    // from one channel to the next, so the channels share the sine but differ in their noise, and
    // the peak stays within 0.35.
    juce::AudioBuffer<float> testSignal()
    {
        juce::Random random (11);
        juce::AudioBuffer<float> signal (2, 24000);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample (ch, i, 0.3f * (float) std::sin (0.0571 * i) + 0.1f * (random.nextFloat() - 0.5f));

        return signal;
    }

    /** Runs the host tool and returns its exit code, with its output on failure. */
    int runHostTool (const juce::StringArray& arguments, juce::String& output)
    {
        juce::StringArray command { KALVORA_HOST_TOOL };
        command.addArray (arguments);

        const auto run = runToEnd (command);
        output = run.output;
        return run.exitCode;
    }
} // namespace

TEST_P (StateExchangeTest, StateSavedFromOneFormatRestoresInTheOther)
{
    const auto& exchange = GetParam();

    {
        // The inner scope destroys this session before the file is read, so what follows depends
        // on the saved file alone.
        HostSession source;
        ASSERT_EQ (source.load (juce::File (exchange.from), 48000.0, 256), juce::String());

        // Seeded values for every host parameter, switches and choices included.
        juce::Random random (295);
        const auto& parameters = source.getPlugin()->getParameters();
        for (int i = 0; i < processorHostParameters; ++i)
            parameters[i]->setValueNotifyingHost (random.nextFloat());

        ASSERT_TRUE (source.saveState (stateFile));
    }

    // The file is the processor's own block, whichever format wrote it.
    juce::MemoryBlock chunk;
    ASSERT_TRUE (stateFile.loadFileAsData (chunk));
    // The block is a 4-byte tag, a 4-byte length, the XML text and a closing zero: 9 bytes without
    // any text. This check also keeps the last-byte read below in range.
    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (juce::String (static_cast<const char*> (chunk.getData()), 4), "VC2!");
    EXPECT_EQ (static_cast<const char*> (chunk.getData())[chunk.getSize() - 1], 0);

    HostSession target, sameFormat;
    ASSERT_EQ (target.load (juce::File (exchange.to), 48000.0, 256), juce::String());
    ASSERT_EQ (sameFormat.load (juce::File (exchange.from), 48000.0, 256), juce::String());
    ASSERT_TRUE (target.restoreState (stateFile));
    ASSERT_TRUE (sameFormat.restoreState (stateFile));

    // The host side of a VST3 keeps the unquantised values it sent, so the
    // plug-in's own values are compared: restored in either format, they agree,
    // and they are the drawn ones rather than the defaults.
    HostSession fresh;
    ASSERT_EQ (fresh.load (juce::File (exchange.to), 48000.0, 256), juce::String());
    const auto restored = valuesOf (target), expected = valuesOf (sameFormat), defaults = valuesOf (fresh);
    int changed = 0;

    for (int i = 0; i < processorHostParameters; ++i)
    {
        EXPECT_NEAR (restored[(size_t) i], expected[(size_t) i], 1e-6f) << target.getPlugin()->getParameters()[i]->getName (100);
        // A drawn value can land on a parameter's default, above all for a switch with few
        // positions, so only more than half must differ: at least 148 of 295.
        changed += std::abs (restored[(size_t) i] - defaults[(size_t) i]) > 1e-6f ? 1 : 0;
    }

    EXPECT_GT (changed, processorHostParameters / 2);

    // Both formats play the restored state alike.
    const auto signal = testSignal();
    const auto inTarget = target.render (signal), inSameFormat = sameFormat.render (signal);
    ASSERT_EQ (inTarget.getNumSamples(), inSameFormat.getNumSamples());

    // ASSERT stops at the first differing sample, where EXPECT could report up to 48000 failures.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < inTarget.getNumSamples(); ++i)
            ASSERT_NEAR (inTarget.getSample (ch, i), inSameFormat.getSample (ch, i), 1e-6f) << ch << " " << i;
}

TEST_P (StateExchangeTest, HostToolCarriesAStateFileAcrossFormats)
{
    const auto& exchange = GetParam();
    const auto secondFile = stateFile.getSiblingFile (stateFile.getFileNameWithoutExtension() + "-again.bin");
    juce::String output;

    ASSERT_EQ (runHostTool ({ "--plugin", exchange.from, "--signal", "silence", "--seconds", "0.1", "--set",
                              "Sensitivity=@0.25", "--set", "Output=@0.75", "--save-state", stateFile.getFullPathName() },
                            output),
               0)
        << output;

    ASSERT_EQ (runHostTool ({ "--plugin", exchange.to, "--signal", "silence", "--seconds", "0.1", "--load-state",
                              stateFile.getFullPathName(), "--save-state", secondFile.getFullPathName() },
                            output),
               0)
        << output;

    // Restored in the other format and saved again, the state is the same block.
    juce::MemoryBlock first, second;
    ASSERT_TRUE (stateFile.loadFileAsData (first));
    ASSERT_TRUE (secondFile.loadFileAsData (second));
    EXPECT_TRUE (first == second);

    // Equal files alone would also result if neither run had applied the settings, so the two
    // values set in the first run are looked up in the final state.
    const auto element = juce::AudioProcessor::getXmlFromBinary (second.getData(), (int) second.getSize());
    ASSERT_NE (element, nullptr);
    EXPECT_NEAR (element->getDoubleAttribute ("SENS"), 0.25, 1e-6);
    EXPECT_NEAR (element->getDoubleAttribute ("OUTPUT"), 0.75, 1e-6);
    secondFile.deleteFile();
}

// The label becomes the test name's suffix, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P (Deliverables, StateExchangeTest, ::testing::ValuesIn (exchanges),
                          [] (const auto& info) { return std::string (info.param.label); });
