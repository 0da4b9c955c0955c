#include "Deliverables.h"
#include "HostSession.h"
#include "ToolRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

// The host tool finds a parameter by its ID or its name and sets it from a
// plain-value text in both deliverables: the VST3 parses the text itself, a VST2
// cannot, so the tool searches the value whose display text matches.

namespace
{
    class HostToolParameters : public ::testing::TestWithParam<Deliverable>
    {
    };

    /** The peak in dBFS of the second half of a rendered WAV file: past the
        output gain's 50 ms glide from its starting value. */
    double settledPeak (const juce::File& wav)
    {
        juce::AudioFormatManager wavFormats;
        wavFormats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (wavFormats.createReaderFor (wav));

        if (reader == nullptr || reader->lengthInSamples < 2)
            return 0.0;

        const auto half = (int) (reader->lengthInSamples / 2);
        juce::AudioBuffer<float> samples ((int) reader->numChannels, half);
        reader->read (&samples, 0, half, half, true, true);
        return juce::Decibels::gainToDecibels (samples.getMagnitude (0, half), -200.0f);
    }

    /** Every latency the tool printed, in order. */
    juce::Array<int> printedLatencies (const juce::String& text)
    {
        juce::Array<int> latencies;
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.startsWith ("latency: "))
                latencies.add (line.fromFirstOccurrenceOf ("latency: ", false, false).getIntValue());
        return latencies;
    }

    /** A state file of the plug-in's own chunk with attributes replaced. */
    bool writeStateWith (const char* pluginPath, const juce::StringPairArray& attributes, const juce::File& file)
    {
        HostSession session;
        if (session.load (juce::File (pluginPath), 48000.0, 512).isNotEmpty())
            return false;

        juce::MemoryBlock chunk;
        if (! session.getPluginChunk (chunk))
            return false;

        auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        if (xml == nullptr)
            return false;

        for (const auto& key : attributes.getAllKeys())
            xml->setAttribute (key, attributes[key]);

        juce::MemoryBlock patched;
        juce::AudioProcessor::copyXmlToBinary (*xml, patched);
        return file.replaceWithData (patched.getData(), patched.getSize());
    }
} // namespace

TEST_P (HostToolParameters, PlainValueTextsReachTheParameterFoundByIdOrName)
{
    HostSession session;
    ASSERT_EQ (session.load (juce::File (GetParam().path), 48000.0, 512), juce::String());

    struct Row
    {
        const char* key;
        const char* text;
        float normalised;    // expected, within tolerance; negative: not checked
        float tolerance;
        const char* display; // what the parameter then shows, at its start
    };

    // Output: -24 to +24 dB, linear; the first band's frequency: 20 Hz to 20 kHz,
    // logarithmic; the second band's type: seven choices.
    const Row rows[] = {
        { "OUTPUT", "-6", 0.375f, 0.002f, "-6" },
        { "Output", "-6", 0.375f, 0.002f, "-6" },
        { "OUTPUT", "12 dB", 0.75f, 0.002f, "12" },
        { "Output", "0", 0.5f, 0.002f, "0" },
        { "ATT_EQ_FREQUENCY_0", "1000", 0.5663233f, 0.003f, "1" },
        { "ATT_EQ_TYPE_1", "Notch", 1.0f, 0.09f, "Notch" },
        { "ATT_EQ_TYPE_1", "Low Cut", 1.0f / 6.0f, 0.09f, "Low Cut" },
        { "ATT_EQ_TYPE_1", "Bell", 0.0f, 0.09f, "Bell" },
    };

    for (const auto& row : rows)
    {
        const auto context = juce::String (row.key) + " = " + row.text;
        auto* parameter = session.findParameter (row.key);
        ASSERT_NE (parameter, nullptr) << context;
        ASSERT_TRUE (session.setParameter (row.key, row.text)) << context;
        EXPECT_NEAR (parameter->getValue(), row.normalised, row.tolerance) << context;
        EXPECT_TRUE (parameter->getCurrentValueAsText().startsWith (row.display))
            << context << ": " << parameter->getCurrentValueAsText();
    }

    // A text the parameter never shows changes nothing.
    auto* output = session.findParameter ("OUTPUT");
    const auto before = output->getValue();
    session.setParameter ("OUTPUT", "loud");
    EXPECT_EQ (output->getValue(), before);
}

TEST_P (HostToolParameters, TheToolSetsTheOutputGainByIdAndByName)
{
    const auto wav = juce::File::createTempFile ("wav");
    const auto render = [&] (const juce::StringArray& extra)
    {
        juce::StringArray command { KALVORA_HOST_TOOL, "--plugin", GetParam().path, "--signal", "sine", "--amplitude",
                                    "0.5", "--seconds", "0.5", "--output", wav.getFullPathName() };
        command.addArray (extra);
        return runToEnd (command);
    };

    const auto plain = render ({});
    ASSERT_EQ (plain.exitCode, 0) << plain.output;
    const auto plainPeak = settledPeak (wav);

    for (const auto* key : { "OUTPUT", "Output" })
    {
        const auto run = render ({ "--set", juce::String (key) + "=-6" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_NEAR (settledPeak (wav) - plainPeak, -6.0, 0.05) << key << "\n" << run.output;
    }

    const auto refused = render ({ "--set", "OUTPUT=loud" });
    EXPECT_NE (refused.exitCode, 0) << refused.output;
    EXPECT_TRUE (refused.output.contains ("OUTPUT")) << refused.output;
    wav.deleteFile();
}

TEST_P (HostToolParameters, TheToolReportsTheLatencyOfARestoredState)
{
    // A Pitch Shifter in the first row of the attack chain has latency.
    const auto state = juce::File::createTempFile ("kalvora-state");
    juce::StringPairArray attributes;
    attributes.set ("ATT_PITCHSHIFTER_INDEX", juce::String (1.0f / 16.0f));
    attributes.set ("ATT_PITCHSHIFTER_ACTIVE", "1");
    ASSERT_TRUE (writeStateWith (GetParam().path, attributes, state));

    HostSession reference;
    ASSERT_EQ (reference.load (juce::File (GetParam().path), 48000.0, 512), juce::String());
    ASSERT_TRUE (reference.restoreState (state));
    juce::AudioBuffer<float> silence (2, 4096);
    silence.clear();
    reference.render (silence);
    const auto expected = reference.settleLatency();
    ASSERT_GT (expected, 0);

    const auto run = runToEnd ({ KALVORA_HOST_TOOL, "--plugin", GetParam().path, "--load-state",
                                 state.getFullPathName(), "--signal", "silence", "--seconds", "0.2" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto latencies = printedLatencies (run.output);
    ASSERT_FALSE (latencies.isEmpty()) << run.output;
    EXPECT_EQ (latencies.getLast(), expected) << run.output;
    state.deleteFile();
}

INSTANTIATE_TEST_SUITE_P (Deliverables, HostToolParameters, ::testing::ValuesIn (deliverables),
                          [] (const auto& info) { return std::string (info.param.label); });
