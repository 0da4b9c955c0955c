/*
 * Each case writes a short stereo sine WAV at its own rate, runs the host tool on it as a separate
 * process, and checks the printed text. The exit code and output file are then judged by the
 * expected rate: a refusal must fail and leave no output, while a success must leave a WAV of the
 * same duration at that rate. Input and output share one temporary folder per test, removed
 * afterwards.
 */
#include "ToolRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

// The host tool runs the plug-in at the rate of the file it is given, unless
// --rate names another, and says when it resamples or refuses the file.

namespace
{
    struct RateCase
    {
        // Also the generated test's name suffix, so it must be unique and hold only characters
        // googletest accepts there.
        const char* name;
        double fileRate;
        const char* rateOption; // empty: none given
        double expectedRate;    // 0: refused
        const char* line;
    };

    void PrintTo (const RateCase& c, std::ostream* stream) { *stream << c.name; }

    class HostToolRate : public ::testing::TestWithParam<RateCase>
    {
    protected:
        // Runs even when an ASSERT has ended the test body early.
        void TearDown() override { folder.deleteRecursively(); }

        // Only picks an unused path; the test body creates the directory.
        juce::File folder = juce::File::createTempFile ("kalvora-rate");
    };

    bool writeSine (const juce::File& file, double sampleRate, int numSamples)
    {
        juce::AudioBuffer<float> samples (2, numSamples);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                samples.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / sampleRate));

        juce::WavAudioFormat wav;
        // The writer owns the stream and completes the WAV header when destroyed, so the file is
        // whole only after this function returns.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), sampleRate, 2, 24, {}, 0));
        return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, numSamples);
    }
} // namespace

TEST_P (HostToolRate, TakesTheInputsRateUnlessToldAnother)
{
    const auto& c = GetParam();
    ASSERT_TRUE (folder.createDirectory());
    const auto input = folder.getChildFile ("in.wav"), output = folder.getChildFile ("out.wav");
    const auto seconds = 0.25;
    ASSERT_TRUE (writeSine (input, c.fileRate, (int) (seconds * c.fileRate)));

    juce::StringArray command { KALVORA_HOST_TOOL, "--plugin", KALVORA_VST3_BUNDLE, "--input", input.getFullPathName(),
                                "--output", output.getFullPathName(), "--latency-settle", "0" };

    if (juce::String (c.rateOption).isNotEmpty())
        command.addArray ({ "--rate", c.rateOption });

    const auto run = runToEnd (command);
    EXPECT_TRUE (run.output.contains (c.line)) << run.output;

    // Exact comparison works because 0 is a literal marker, not a computed rate.
    if (c.expectedRate == 0.0)
    {
        EXPECT_NE (run.exitCode, 0) << run.output;
        EXPECT_FALSE (output.exists());
        return;
    }

    ASSERT_EQ (run.exitCode, 0) << run.output;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (output.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, c.expectedRate);
    // Duration must survive resampling: 24000 samples at 96000 Hz become 0.25 * 48000 = 12000.
    EXPECT_EQ ((double) reader->lengthInSamples, std::round (seconds * c.expectedRate));
}

INSTANTIATE_TEST_SUITE_P (
    HostTool, HostToolRate,
    ::testing::Values (RateCase { "TheFilesRate", 96000.0, "", 96000.0, "rate: 96000 Hz, the input's" },
                       RateCase { "Resampled", 96000.0, "48000", 48000.0, "resampling the input from 96000 Hz to 48000 Hz" },
                       RateCase { "Refused", 4000.0, "", 0.0, "refusing" }),
    [] (const ::testing::TestParamInfo<RateCase>& info) { return std::string (info.param.name); });
