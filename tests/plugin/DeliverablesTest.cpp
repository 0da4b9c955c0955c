/*
 * Loads the built VST3 and VST2 plug-ins through HostSession and checks their identity, sound and
 * saved state, then runs the host tool once through runToEnd. The parameterised tests take one row
 * of the deliverables table and create their own sessions, so no instance is shared between tests.
 * A session must load before its plug-in, parameters or state are used, which is why load is
 * asserted to return an empty text first.
 */
#include "HostSession.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // formatName is separate from label because the host reports the VST2 format as "VST", while
    // label names the test instance.
    struct Deliverable
    {
        const char* label;
        const char* path;
        const char* formatName;
    };

    const Deliverable deliverables[] = {
        { "VST3", KALVORA_VST3_BUNDLE, "VST3" },
        { "VST2", KALVORA_VST2_BINARY, "VST" },
    };

    /** The processor's host parameters: the eleven globals and every effect's
        switch and own parameters in both halves (the INDEX parameters are internal). */
    constexpr int processorHostParameters = 295;

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // Deliverable; without it, a failure would print the raw bytes of the struct.
    void PrintTo (const Deliverable& deliverable, std::ostream* stream) { *stream << deliverable.label; }

    class DeliverableTest : public ::testing::TestWithParam<Deliverable>
    {
    };
} // namespace

TEST_P (DeliverableTest, LoadsWithItsIdentity)
{
    const auto& deliverable = GetParam();
    HostSession session;
    ASSERT_EQ (session.load (juce::File (deliverable.path), 48000.0, 512), juce::String());

    const auto& description = session.getDescription();
    EXPECT_EQ (description.pluginFormatName, deliverable.formatName);
    EXPECT_EQ (description.name, "Kalvora");
    EXPECT_EQ (description.manufacturerName, "Ostrelmarque");
    EXPECT_TRUE (description.version.startsWith ("1.0.1")) << description.version;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    auto* plugin = session.getPlugin();
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);

    if (juce::String (deliverable.formatName) == "VST3")
        EXPECT_TRUE (description.category.startsWith ("Fx")) << description.category;

    // Every host parameter of the processor, in its order, and no INDEX parameter.
    const auto& parameters = plugin->getParameters();
    // The VST3 client adds a bypass parameter of its own at the end.
    const auto clientParameters = juce::String (deliverable.formatName) == "VST3" ? 1 : 0;
    EXPECT_EQ (parameters.size(), processorHostParameters + clientParameters);
    // The eleven globals take indices 0 to 10, so index 11 is the first effect parameter. Checking
    // both places catches a shifted order that the count alone would miss.
    EXPECT_EQ (parameters[0]->getName (100), "Sensitivity");
    EXPECT_EQ (parameters[11]->getName (100).substring (0, 8), "Attack -");

    for (auto* p : parameters)
        EXPECT_FALSE (p->getName (100).endsWith ("Index")) << p->getName (100);
}

TEST_P (DeliverableTest, PassesASignalWithTheOutputGain)
{
    const auto& deliverable = GetParam();
    HostSession session;
    ASSERT_EQ (session.load (juce::File (deliverable.path), 48000.0, 512), juce::String());
    ASSERT_TRUE (session.setParameter ("Output", "@0.625")); // -24..24 dB: +6 dB

    juce::AudioBuffer<float> input (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 48000.0));

    const auto output = session.render (input);
    ASSERT_EQ (output.getNumChannels(), 2);

    const auto latency = session.getPlugin()->getLatencySamples();
    // This is an expectation, not an assertion, so after a wrong latency the loop below still
    // compares aligned samples. Starting at sample 4800 (100 ms) keeps i - latency from going
    // negative for latencies up to 4800.
    EXPECT_EQ (latency, 0);

    // Past the 50 ms ramp, the output is the input times 10^(6/20).
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 4800; i < output.getNumSamples(); i += 7)
            ASSERT_NEAR (output.getSample (ch, i), 1.99526f * input.getSample (ch, i - latency), 1e-4f) << i;
}

TEST_P (DeliverableTest, StateChunkRoundTrips)
{
    const auto& deliverable = GetParam();
    const auto folder = juce::File::createTempFile ("kalvora-state");
    const auto stateFile = folder.withFileExtension ("bin");

    {
        HostSession session;
        ASSERT_EQ (session.load (juce::File (deliverable.path), 48000.0, 256), juce::String());
        ASSERT_TRUE (session.setParameter ("Sensitivity", "@0.25"));
        ASSERT_TRUE (session.saveState (stateFile));
    }

    HostSession restored;
    ASSERT_EQ (restored.load (juce::File (deliverable.path), 48000.0, 256), juce::String());
    // The fresh instance must start at another value than 0.25, or the check after restoreState
    // would pass with nothing restored.
    EXPECT_NE (restored.findParameter ("Sensitivity")->getValue(), 0.25f);
    ASSERT_TRUE (restored.restoreState (stateFile));
    EXPECT_NEAR (restored.findParameter ("Sensitivity")->getValue(), 0.25f, 1e-6f);
    stateFile.deleteFile();
}

// The label becomes the last part of the test name, so labels must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Deliverables, DeliverableTest, ::testing::ValuesIn (deliverables),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (HostTool, RendersAGeneratedSignalToAWavFile)
{
    const auto output = juce::File::createTempFile ("wav");
    const auto run = runToEnd ({ KALVORA_HOST_TOOL, "--plugin", KALVORA_VST3_BUNDLE, "--signal", "drums", "--seconds", "1",
                                 "--output", output.getFullPathName() });
    const auto& text = run.output;
    EXPECT_EQ (run.exitCode, 0) << text;
    EXPECT_TRUE (text.contains ("latency: 0 samples")) << text;
    EXPECT_TRUE (text.contains ("parameters: ")) << text;
    // One second at 48 kHz, with two channels and three bytes a sample, is 288000 bytes; the file
    // must exceed that, as it also holds a header.
    EXPECT_GT (output.getSize(), 48000 * 2 * 3);
    output.deleteFile();
}
