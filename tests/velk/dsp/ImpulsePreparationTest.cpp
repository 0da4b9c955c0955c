/*
 * Checks the steps that turn an audio file into an impulse response: reading, copying, trimming,
 * resampling, normalising and conversion to minimum phase. Inputs are made on the spot, as written
 * files, crafted bytes or small buffers whose results can be worked out by hand, and helpers in
 * the unnamed namespaces give references such as a resampling done in one pull. The steps are
 * called as static functions, except the minimum-phase one, which needs an instance that can serve
 * several lengths in turn. A second group of tests asks a load or a step to stop at a chosen look,
 * then checks how it ended and, where looks are counted, that none followed.
 */
#include "velk/dsp/ImpulsePreparation.h"

#include "support/CraftedAudioFiles.h"
#include "support/ImpulseFiles.h"
#include "support/StopLookRecorder.h"
#include "support/TemporaryFolder.h"
#include "support/ZeroTailStream.h"
#include "velk/files/LoadStop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <thread>
#include <iostream>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using juce::velk::ImpulsePreparation;

namespace
{
    // Goes through a stream rather than a path, so a file that cannot be opened reaches the loader
    // as a null stream and has to be refused there. A maxLength of 0 means no cap.
    ImpulsePreparation::ReadResult read (const juce::File& file, juce::int64 maxLength = 0)
    {
        return ImpulsePreparation::loadStreamToBuffer (file.createInputStream(), maxLength);
    }

    // The first channel sets the length, so the list must hold at least one channel and the others
    // must match it: a longer one would write past the buffer, and a shorter one would leave
    // samples that nothing has set.
    juce::AudioBuffer<float> bufferOf (std::initializer_list<std::vector<float>> channels)
    {
        juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels.begin()->size());
        int c = 0;
        for (const auto& channel : channels)
            buffer.copyFrom (c++, 0, channel.data(), (int) channel.size());
        return buffer;
    }

    // A vector lets EXPECT_EQ compare a whole channel and print both sides on failure. The
    // pointers do not convert to float, so the braces choose the constructor that copies a range;
    // a channel of no samples gives an empty vector.
    std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel)
    {
        const auto* p = buffer.getReadPointer (channel);
        return { p, p + buffer.getNumSamples() };
    }

    /** |DFT| of x zero-padded to n points, by direct summation. */
    std::vector<double> magnitudeResponse (const std::vector<float>& x, int n)
    {
        // Real input has a mirrored spectrum, so bins 0 to n/2 say everything: n = 256 gives 129
        // magnitudes. Summing directly keeps the reference independent of the transforms under
        // test, at a cost of bins times samples, 129 * 64 = 8256 terms for the noise burst below.
        std::vector<double> magnitudes ((size_t) n / 2 + 1);
        for (size_t k = 0; k < magnitudes.size(); ++k)
        {
            std::complex<double> sum;
            for (size_t i = 0; i < x.size(); ++i)
                sum += (double) x[i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * (double) (k * i) / n);
            magnitudes[k] = std::abs (sum);
        }
        return magnitudes;
    }

    struct FormatCase
    {
        ImpulseFiles::Format format;
        const char* name;
        double tolerance; // largest sample error allowed
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // FormatCase. Without it, a failing case would be shown as raw bytes instead of by its
    // format's name.
    void PrintTo (const FormatCase& c, std::ostream* stream) { *stream << c.name; }

    class EveryBasicFormat : public ::testing::TestWithParam<FormatCase>
    {
    };
} // namespace

//==============================================================================
TEST_P (EveryBasicFormat, ReadsChannelsRateAndSamples)
{
    ImpulseFiles files;
    const auto impulse = ImpulseFiles::decayingNoise (2, 4800, 600.0, 7);
    const auto file = files.write ("impulse", impulse, 48000.0, GetParam().format);

    const auto result = read (file);
    ASSERT_TRUE (result.isValid());
    EXPECT_EQ (result.sampleRate, 48000.0);
    EXPECT_EQ (result.samples.getNumChannels(), 2);
    // The loops below index the result by the impulse's length, so a mismatch has to end the test
    // here and not just be noted.
    ASSERT_EQ (result.samples.getNumSamples(), impulse.getNumSamples());

    // Two measures, because each misses something: the worst single error bounds any one sample,
    // while the energy ratio catches a decode that is slightly too quiet or too loud throughout.
    // With the wide lossy tolerance of 0.1, the decayed tail could vanish without the first
    // measure noticing.
    double worst = 0.0, energyIn = 0.0, energyOut = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < impulse.getNumSamples(); ++i)
        {
            worst = std::max (worst, (double) std::abs (result.samples.getSample (c, i) - impulse.getSample (c, i)));
            energyIn += impulse.getSample (c, i) * impulse.getSample (c, i);
            energyOut += result.samples.getSample (c, i) * result.samples.getSample (c, i);
        }

    EXPECT_LT (worst, GetParam().tolerance);
    EXPECT_NEAR (energyOut / energyIn, 1.0, 0.05);
}

// The lossless formats must return the samples to within 1e-6. Vorbis does not keep the waveform
// exactly, so it gets a loose limit per sample and relies on the energy check, which allows 5 %.
INSTANTIATE_TEST_SUITE_P (Formats, EveryBasicFormat,
                          ::testing::Values (FormatCase { ImpulseFiles::Format::wav, "WAV", 1.0e-6 },
                                             FormatCase { ImpulseFiles::Format::aiff, "AIFF", 1.0e-6 },
                                             FormatCase { ImpulseFiles::Format::flac, "FLAC", 1.0e-6 },
                                             FormatCase { ImpulseFiles::Format::oggVorbis, "Ogg Vorbis", 0.1 }));

TEST (ImpulsePreparation, ReadsTheFirstTwoOfFourChannels)
{
    ImpulseFiles files;
    // Each channel holds its own constant, 0.1 to 0.4, so the value read tells which channel it
    // came from. A mix of the four would show as another number, for instance 0.25 for their
    // average, and not as 0.1 and 0.2.
    juce::AudioBuffer<float> quad (4, 100);
    for (int c = 0; c < 4; ++c)
        juce::FloatVectorOperations::fill (quad.getWritePointer (c), 0.1f * (float) (c + 1), 100);

    const auto result = read (files.write ("quad", quad, 44100.0));
    ASSERT_EQ (result.samples.getNumChannels(), 2);
    EXPECT_NEAR (result.samples.getSample (0, 50), 0.1f, 1.0e-6f);
    EXPECT_NEAR (result.samples.getSample (1, 50), 0.2f, 1.0e-6f);

    const auto mono = read (files.write ("mono", ImpulseFiles::spike (1, 10, 3), 44100.0));
    EXPECT_EQ (mono.samples.getNumChannels(), 1);
}

TEST (ImpulsePreparation, MaxLengthCapsLongFilesOnly)
{
    ImpulseFiles files;
    const auto shortFile = files.write ("short", ImpulseFiles::spike (1, 500, 0), 48000.0);
    const auto longFile = files.write ("long", ImpulseFiles::spike (1, 5000, 0), 48000.0);

    // The cap is an upper bound and not a target: 500 frames under a cap of 1000 stay 500 and are
    // not padded, 5000 are cut to 1000, and a cap of 0 leaves 5000 untouched.
    EXPECT_EQ (read (shortFile, 1000).samples.getNumSamples(), 500);
    EXPECT_EQ (read (longFile, 1000).samples.getNumSamples(), 1000);
    EXPECT_EQ (read (longFile, 0).samples.getNumSamples(), 5000);
}

TEST (ImpulsePreparation, RefusesFilesThatCannotMakeAnImpulse)
{
    ImpulseFiles files;

    // A WAV whose header says 0 Hz: the rate sits 12 bytes into the "fmt " chunk.
    juce::MemoryBlock zeroRate;
    files.write ("rate", ImpulseFiles::spike (1, 100, 0), 48000.0).loadFileAsData (zeroRate);
    auto* bytes = static_cast<char*> (zeroRate.getData());
    const char tag[] = "fmt ";
    auto* formatChunk = std::search (bytes, bytes + zeroRate.getSize(), tag, tag + 4);
    // std::search returns the end of the range when the tag is absent, so this check also covers a
    // chunk that was not found, before the rate field is read and overwritten. The next check
    // makes sure that the four bytes really are the rate.
    ASSERT_LT (formatChunk + 16, bytes + zeroRate.getSize());
    auto* rate = formatChunk + 12;
    ASSERT_EQ (juce::ByteOrder::littleEndianInt (rate), 48000u);
    std::fill_n (rate, 4, 0);

    juce::MemoryBlock garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append ("\x13\x77\xa0", 3);

    // Whatever the reason for refusing, the caller must get the same empty result: not valid, no
    // samples and a rate of 0, so that nothing half-read can be used by mistake. The long entry is
    // one frame past the limit, 8000 * 60 + 1 = 480001 frames at 8 kHz.
    const struct
    {
        const char* what;
        juce::File file;
    } cases[] = {
        { "bytes that no format reads", files.writeBytes ("garbage.wav", garbage) },
        { "an empty file", files.writeBytes ("empty.wav", {}) },
        { "a file without samples", files.write ("nothing", juce::AudioBuffer<float> (1, 0), 48000.0) },
        { "a sample rate of 0", files.writeBytes ("zero-rate.wav", zeroRate) },
        { "more than 60 s", files.write ("long", ImpulseFiles::spike (1, 8000 * 60 + 1, 0), 8000.0, ImpulseFiles::Format::wav, 16) },
        { "a missing file", files.getFolder().getChildFile ("missing.wav") },
    };

    for (const auto& c : cases)
    {
        const auto result = read (c.file);
        EXPECT_FALSE (result.isValid()) << c.what;
        EXPECT_EQ (result.samples.getNumSamples(), 0) << c.what;
        EXPECT_EQ (result.sampleRate, 0.0) << c.what;
    }

    // Exactly 60 s is accepted; so is a 61 s file read with a maximum length.
    EXPECT_TRUE (read (files.write ("sixty", ImpulseFiles::spike (1, 8000 * 60, 0), 8000.0, ImpulseFiles::Format::wav, 16)).isValid());
    // Index 4 is the "more than 60 s" entry, so its place in the table matters when cases are
    // added. The file refused above loads once the cap asks for 8000 frames, because the limit
    // then applies to what is read and not to the file's full length.
    EXPECT_TRUE (read (cases[4].file, 8000).isValid());
}

//==============================================================================
TEST (ImpulsePreparation, CopyCleansNonFiniteSamplesAndNeverReturnsEmpty)
{
    const auto copy = ImpulsePreparation::copyImpulseResponse (
        bufferOf ({ { 0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.25f } }));
    EXPECT_EQ (channelOf (copy, 0), (std::vector<float> { 0.5f, 0.0f, 0.0f, -0.25f }));

    // Two ways of being empty: no channels at all, and two channels without samples. Both must
    // become a single mono sample of 1, an impulse that passes sound through unchanged, so later
    // steps have at least one frame to work on.
    for (const auto& empty : { juce::AudioBuffer<float>(), juce::AudioBuffer<float> (2, 0) })
    {
        const auto unit = ImpulsePreparation::copyImpulseResponse (empty);
        ASSERT_EQ (unit.getNumChannels(), 1);
        EXPECT_EQ (channelOf (unit, 0), (std::vector<float> { 1.0f }));
    }
}

TEST (ImpulsePreparation, TrimCutsSilenceAndKeepsChannelsAligned)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // Ten zeros, one sample of 0.5, then twenty samples at 1e-5, which is -100 dB. The tail is not
    // zero but lies below the threshold of 1e-4 (-80 dB), so only the 0.5 may remain.
    std::vector<float> mono (10, 0.0f);
    mono.push_back (0.5f);
    mono.insert (mono.end(), 20, 1.0e-5f);

    // One start and one end are chosen for the whole buffer, since trimming channels separately
    // would shift them against each other. In the stereo case the first audible sample is at index
    // 2 on the left and the last at index 4 on the right, so both channels keep indices 2 to 4,
    // three frames. An impulse with nothing audible keeps one zero frame per channel rather than
    // becoming empty.
    const struct
    {
        const char* what;
        juce::AudioBuffer<float> input;
        std::vector<std::vector<float>> expected;
    } cases[] = {
        { "mono with quiet tail", bufferOf ({ mono }), { { 0.5f } } },
        { "stereo: earliest start and latest end over both channels",
          bufferOf ({ { 0, 0, 0.3f, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0.2f, 0, 0 } }),
          { { 0.3f, 0, 0 }, { 0, 0, 0.2f } } },
        { "a sample at the threshold counts", bufferOf ({ { 0, 1.0e-4f, 0 } }), { { 1.0e-4f } } },
        { "NaN counts as silence", bufferOf ({ { nan, 0.7f, nan } }), { { 0.7f } } },
        { "all below -80 dB", bufferOf ({ { 1.0e-5f, 0, -2.0e-5f }, { 0, 0, 0 } }), { { 0 }, { 0 } } },
        { "a silent channel shortens neither end", bufferOf ({ { 0, 0, 0, 0, 0 }, { 0, 0.4f, 0.3f, 0, 0 } }),
          { { 0, 0 }, { 0.4f, 0.3f } } },
    };

    for (const auto& c : cases)
    {
        const auto trimmed = ImpulsePreparation::trimImpulseResponse (c.input);
        ASSERT_EQ (trimmed.getNumChannels(), (int) c.expected.size()) << c.what;

        for (int channel = 0; channel < trimmed.getNumChannels(); ++channel)
            EXPECT_EQ (channelOf (trimmed, channel), c.expected[(size_t) channel]) << c.what;
    }
}

TEST (ImpulsePreparation, ResamplingFollowsTheLengthRule)
{
    // The length is the input length divided by sourceRate / targetRate, rounded, and at least 1.
    // Here 144000 * 44100 / 48000 = 132300. Below, 3 frames at half the rate give 1.5, which
    // rounds up to 2, and 1 frame at a 24th of the rate gives 0.04, which is raised to 1.
    const auto stereo = ImpulseFiles::decayingNoise (2, 144000, 20000.0);
    const auto at44 = ImpulsePreparation::resampleImpulseResponse (stereo, 48000.0, 44100.0);
    EXPECT_EQ (at44.getNumChannels(), 2);
    EXPECT_EQ (at44.getNumSamples(), 132300);

    EXPECT_EQ (ImpulsePreparation::resampleImpulseResponse (ImpulseFiles::spike (1, 3, 0), 96000.0, 48000.0).getNumSamples(), 2);
    EXPECT_EQ (ImpulsePreparation::resampleImpulseResponse (ImpulseFiles::spike (1, 1, 0), 192000.0, 8000.0).getNumSamples(), 1);

    // Equal or unusable rates give a plain copy, and nothing divides by zero.
    for (const auto& rates : { std::pair { 48000.0, 48000.0 }, std::pair { 0.0, 48000.0 }, std::pair { 48000.0, 0.0 } })
    {
        const auto copy = ImpulsePreparation::resampleImpulseResponse (stereo, rates.first, rates.second);
        ASSERT_EQ (copy.getNumSamples(), stereo.getNumSamples());
        EXPECT_EQ (copy.getSample (1, 777), stereo.getSample (1, 777));
    }
}

namespace
{
    /** The framework's resampler pulled once for the whole length, from a
        memory source: what the resampling step must match piece by piece. */
    juce::AudioBuffer<float> resampledInOnePull (const juce::AudioBuffer<float>& impulse, double sourceRate,
                                                 double targetRate)
    {
        const auto factor = sourceRate / targetRate;
        const auto length = (int) std::round (std::max (1.0, impulse.getNumSamples() / factor));

        // MemoryAudioSource takes a non-const buffer and is told not to copy it, so it gets this
        // local copy, which has to outlive it. Declaring the source, the memory and the resampler
        // in this order destroys them in the reverse one, so no pointer is left dangling.
        juce::AudioBuffer<float> source (impulse);
        juce::MemoryAudioSource memory (source, false, false);
        juce::ResamplingAudioSource resampler (&memory, false, impulse.getNumChannels());
        // The ratio counts input samples per output sample, hence source over target: 48 when
        // going from 384 kHz to 8 kHz. It is set before prepareToPlay, which sizes the resampler's
        // input buffer from it.
        resampler.setResamplingRatio (factor);
        resampler.prepareToPlay (length, sourceRate);

        juce::AudioBuffer<float> result (impulse.getNumChannels(), length);
        result.clear();
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&result, 0, length));
        return result;
    }
} // namespace

TEST (ImpulsePreparation, ResamplingInPiecesGivesTheSamplesOfOnePull)
{
    // The resampler keeps its phase, read position and filter states from one
    // pull to the next, so the pieces must agree with one pull to the bit:
    // upsampling (filter after), downsampling (filter before), and ratios so
    // close to 1 that no filter runs.
    const struct
    {
        double sourceRate, targetRate;
        int length, channels;
    } cases[] = {
        { 8000.0, 384000.0, 3000, 2 },   { 384000.0, 8000.0, 200000, 2 }, { 48000.0, 44100.0, 150000, 2 },
        { 44100.0, 48000.0, 150000, 1 }, { 96000.0, 95999.0, 140000, 2 },
    };

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.sourceRate) + " Hz to " + juce::String (c.targetRate) + " Hz";
        const auto impulse = ImpulseFiles::decayingNoise (c.channels, c.length, c.length / 4.0, 7);
        const auto reference = resampledInOnePull (impulse, c.sourceRate, c.targetRate);
        const auto pieces = ImpulsePreparation::resampleImpulseResponse (impulse, c.sourceRate, c.targetRate);

        const auto factor = c.sourceRate / c.targetRate;
        // A case that fitted into one piece would pass without testing a boundary. When
        // downsampling, an output piece shrinks by the factor: 384 kHz to 8 kHz turns 200000
        // frames into 4167, which are compared with two pieces divided by 48. When upsampling, the
        // divisor stays 1.
        ASSERT_GT (reference.getNumSamples(), 2.0 * ImpulsePreparation::resamplingPieceFrames / std::max (1.0, factor))
            << what << ": the case must span several pieces";
        ASSERT_EQ (pieces.getNumChannels(), reference.getNumChannels()) << what;
        ASSERT_EQ (pieces.getNumSamples(), reference.getNumSamples()) << what;

        // Comparing bytes is stricter than comparing floats, as it also tells -0 from +0. It is
        // safe only because the channel and frame counts were asserted equal just above.
        for (int channel = 0; channel < c.channels; ++channel)
            EXPECT_EQ (std::memcmp (pieces.getReadPointer (channel), reference.getReadPointer (channel),
                                    sizeof (float) * (size_t) pieces.getNumSamples()),
                       0)
                << what << ", channel " << channel;
    }
}

TEST (ImpulsePreparation, EachStepEndsAtTheLookThatAsksItToStop)
{
    // Every step is run once to count its looks, then stopped at the first,
    // a middle and the last of them: it must end there, without another look,
    // and a step that returns something returns what cannot pass for a result.
    const auto longPiece = 3 * ImpulsePreparation::samplesPerLook;
    // The spike sits one and a half look intervals from either end, so there is a long stretch of
    // silence to cross on both sides before trimming can settle its start and end.
    const auto middleSpike = ImpulseFiles::spike (1, longPiece, longPiece / 2);
    const auto noise = ImpulseFiles::decayingNoise (1, longPiece, longPiece / 3.0);
    const auto shortNoise = ImpulseFiles::decayingNoise (2, 40000, 4000.0);

    // What a step's result shows: in-place steps leave nothing to tell by.
    enum class Shows
    {
        complete,
        stopped,
        nothing
    };
    const auto shows = [] (bool stopped) { return stopped ? Shows::stopped : Shows::complete; };
    using Run = std::function<Shows()>;
    const struct
    {
        const char* what;
        int minimumLooks;
        Run run;
    } steps[] = {
        { "trimming", 4, [&] { return shows (ImpulsePreparation::trimImpulseResponse (middleSpike).getNumChannels() == 0); } },
        { "resampling", 4,
          [&]
          { return shows (ImpulsePreparation::resampleImpulseResponse (shortNoise, 8000.0, 48000.0).getNumChannels() == 0); } },
        { "energy", 3, [&] { return shows (std::isnan (ImpulsePreparation::getLargestChannelEnergy (noise))); } },
        { "normalising", 6,
          [&]
          {
              // Each run normalises a fresh copy. Working on the shared noise would hand the next
              // run samples that are already scaled, or scaled only in part after a stop, and the
              // look counts would no longer describe the same work.
              auto copy = noise;
              ImpulsePreparation::normaliseImpulseResponse (copy);
              return Shows::nothing;
          } },
        { "minimum phase", 5,
          [&]
          {
              // A new instance each time: the first use of a transform size
              // has a look of its own.
              auto copy = ImpulseFiles::decayingNoise (2, 1000, 100.0);
              ImpulsePreparation preparation;
              preparation.makeMinimumPhase (copy);
              return Shows::nothing;
          } },
    };

    for (const auto& step : steps)
    {
        int total = 0;
        {
            // The inner block ends this recorder's life before the loop below creates its own, so
            // the counting run and the stopped runs do not overlap.
            StopLookRecorder recorder;
            EXPECT_NE (step.run(), Shows::stopped) << step.what << " was stopped without a stop";
            total = recorder.getLooks();
        }
        EXPECT_GE (total, step.minimumLooks) << step.what;

        // Looks count from 1. A total of 5 stops at looks 1, 3 and 5, and a total of 4 at 1, 2 and
        // 4. Stopping at the last one shows that the final look is obeyed too, and is not followed
        // by a result that appears complete.
        for (const int stopAt : { 1, (total + 1) / 2, total })
        {
            StopLookRecorder recorder (stopAt);
            EXPECT_NE (step.run(), Shows::complete) << step.what << " stopped at look " << stopAt;
            // Equality matters in both directions: fewer looks would mean that the chosen one was
            // never reached, more would mean that the step carried on after it had been told to
            // stop.
            EXPECT_EQ (recorder.getLooks(), stopAt) << step.what << " went on after look " << stopAt;
        }
    }
}

TEST (ImpulsePreparation, StepsLookOftenOnTheLongestImpulses)
{
    // The largest inputs the loader meets: a minute at 8 kHz resampled to
    // 384 kHz (23 million frames per channel), normalised; a minute at 96 kHz
    // trimmed; the longest channel the minimum-phase step transforms. Each
    // piece is sized to a few milliseconds, so the looks below follow from the
    // sizes alone; the gaps are printed, not asserted, being the machine's.
    const int minuteAt8k = 480000, minuteAt96k = 5760000;
    const auto look = ImpulsePreparation::samplesPerLook;
    std::cout << "[ figures  ] longest gap between looks (ms):";

    // Only the number of looks can fail the test. The times are printed for a reader to compare,
    // because they depend on the machine and its load.
    const auto measure = [] (const char* what, int minimumLooks, auto&& step)
    {
        StopLookRecorder recorder;
        step();
        recorder.finish();
        EXPECT_GE (recorder.getLooks(), minimumLooks) << what;
        std::cout << " " << what << " " << juce::String (recorder.getLongestGapMilliseconds(), 1) << " of "
                  << juce::roundToInt (recorder.getTotalMilliseconds()) << ";";
    };

    {
        const auto spike = ImpulseFiles::spike (2, minuteAt96k, minuteAt96k / 2);
        // The spike is halfway, so silence of 2880000 frames lies on both sides of it. The bound
        // counts those frames once per end and once per channel, which gives the factor 4, and the
        // inner division drops the incomplete last interval.
        measure ("trim", 4 * ((minuteAt96k / 2) / look), [&] { ImpulsePreparation::trimImpulseResponse (spike); });
    }

    // Built inside a lambda that is called at once, so the one-minute source is freed before
    // normalising starts, while the large result is handed on to the next measurement.
    auto resampled = [&]
    {
        const auto minute = ImpulseFiles::decayingNoise (2, minuteAt8k, 8000.0 * 3.0);
        juce::AudioBuffer<float> result;
        measure ("resample", minuteAt8k * 48 / ImpulsePreparation::resamplingPieceFrames,
                 [&] { result = ImpulsePreparation::resampleImpulseResponse (minute, 8000.0, 384000.0); });
        return result;
    }();
    ASSERT_EQ (resampled.getNumSamples(), minuteAt8k * 48);

    measure ("normalise", 2 * 2 * (resampled.getNumSamples() / look),
             [&] { ImpulsePreparation::normaliseImpulseResponse (resampled); });
    // Two channels of 23040000 floats take about 184 MB. They are released here so that the
    // minimum-phase measurement does not run with that memory still held.
    resampled = {};

    auto longest = ImpulseFiles::decayingNoise (1, ImpulsePreparation::maximumMinimumPhaseSize, 20000.0);
    ImpulsePreparation preparation;
    measure ("minimum phase", 4 + 4 * (ImpulsePreparation::maximumMinimumPhaseSize / 2 / look),
             [&] { preparation.makeMinimumPhase (longest); });
    std::cout << std::endl;
}

TEST (ImpulsePreparation, NormalisationSetsTheLoudestChannelToMinus18dBEnergy)
{
    // The target energy is 1/64, which is -18 dB. One sample of 4 has energy 16, so the factor is
    // sqrt (1 / (64 * 16)) = 1/32, and 4 / 32 = 0.125.
    auto single = bufferOf ({ { 4.0f } });
    ImpulsePreparation::normaliseImpulseResponse (single);
    EXPECT_FLOAT_EQ (single.getSample (0, 0), 0.125f);

    // The channel with the larger energy (3^2 + 4^2 = 25) sets one factor for both.
    auto stereo = bufferOf ({ { 3.0f, 4.0f }, { 1.0f, 0.0f } });
    // An energy of 25 gives the factor 1 / (8 * 5) = 0.025, so 4 becomes 0.1 and the 1 in the
    // other channel becomes 0.025. A factor per channel would have raised that 1 to 0.125 and lost
    // the balance between left and right.
    ImpulsePreparation::normaliseImpulseResponse (stereo);
    EXPECT_FLOAT_EQ (stereo.getSample (0, 1), 0.1f);
    EXPECT_FLOAT_EQ (stereo.getSample (1, 0), 0.025f);

    // Below the floor the samples must come back bit for bit, hence EXPECT_EQ. Dividing by so
    // small an energy would otherwise lift near-silence to full level.
    auto quiet = bufferOf ({ { 5.0e-5f, 5.0e-5f } }); // energy 5e-9, below the floor
    ImpulsePreparation::normaliseImpulseResponse (quiet);
    EXPECT_EQ (quiet.getSample (0, 0), 5.0e-5f);
}

class ImpulsePreparationLoudness : public ::testing::TestWithParam<float>
{
};

// The same stereo impulse at any finite scale normalises to the same samples:
// energy 1/64 in the louder channel, the channels' ratio kept. At 1e20 and
// above the squares overflow single precision.
TEST_P (ImpulsePreparationLoudness, NormalisesLikeTheSameImpulseAtOrdinaryScale)
{
    const auto scale = GetParam();
    juce::Random random (42);
    juce::AudioBuffer<float> ordinary (2, 3000);

    // Channel 0 is made the louder one, with a peak of 0.8 against 0.3, so it decides the factor
    // at each scale. The fixed seed gives every parameter the same impulse.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < ordinary.getNumSamples(); ++i)
            ordinary.setSample (ch, i, (ch == 0 ? 0.8f : 0.3f) * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-0.002f * (float) i));

    // The scaled version has to be derived before either buffer is normalised; taken afterwards,
    // it would start from samples that already have the target energy.
    juce::AudioBuffer<float> scaled (ordinary);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < scaled.getNumSamples(); ++i)
            scaled.setSample (ch, i, ordinary.getSample (ch, i) * scale);

    ImpulsePreparation::normaliseImpulseResponse (ordinary);
    ImpulsePreparation::normaliseImpulseResponse (scaled);

    EXPECT_NEAR (ImpulsePreparation::getLargestChannelEnergy (scaled), 1.0 / 64.0, 1.0e-6);
    EXPECT_NEAR (ImpulsePreparation::getLargestChannelEnergy (ordinary), 1.0 / 64.0, 1.0e-6);

    // The tolerance has an absolute part for samples close to zero and a relative part for larger
    // ones, because multiplying by the scale and dividing it out again rounds each sample in
    // proportion to its size.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < scaled.getNumSamples(); ++i)
            ASSERT_NEAR (scaled.getSample (ch, i), ordinary.getSample (ch, i), 1.0e-6f + 1.0e-5f * std::abs (ordinary.getSample (ch, i)))
                << ch << " " << i;
}

// The smallest scale still has to stay above the energy floor: the louder channel's energy is
// roughly 0.64 / 3 * 250 = 53, which becomes about 5e-5 at a scale of 1e-3. The largest keeps
// samples below 1e36, still finite as floats although their squares are not.
INSTANTIATE_TEST_SUITE_P (Scales, ImpulsePreparationLoudness,
                          ::testing::Values (1.0e-3f, 1.0f, 1.0e15f, 1.0e20f, 1.0e30f, 1.0e36f));

TEST (ImpulsePreparation, OnlySilentOrNonFiniteImpulsesCannotBeNormalised)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE (ImpulsePreparation::canBeNormalised (bufferOf ({ { 0.0f, 0.0f, 0.0f } })));
    EXPECT_FALSE (ImpulsePreparation::canBeNormalised (bufferOf ({ { 0.0f, 0.0f }, { 0.0f, 0.0f } })));
    EXPECT_FALSE (ImpulsePreparation::canBeNormalised (bufferOf ({ { 1.0f, inf } })));
    EXPECT_FALSE (ImpulsePreparation::canBeNormalised (bufferOf ({ { 1.0f }, { std::nanf ("") } })));
    // Both extremes count as usable although their squares do not fit a float: 3e38 squared
    // overflows and 1e-30 squared vanishes to 0. The answer therefore cannot rest on an energy
    // summed in single precision. One bad sample in either channel is enough for a refusal, as the
    // cases above show.
    EXPECT_TRUE (ImpulsePreparation::canBeNormalised (bufferOf ({ { 0.0f, 3.0e38f } })));
    EXPECT_TRUE (ImpulsePreparation::canBeNormalised (bufferOf ({ { 0.0f }, { 1.0e-30f } })));
}

//==============================================================================
TEST (ImpulsePreparation, MinimumPhaseTransformSizes)
{
    // The sizes are powers of two. For 1000 samples, 128 * 1000 = 128000 rounds up to 131072, and
    // a single sample gets 128. The factor is not the same at every length: 100000 samples get
    // 2097152 points, about 21 times their length. Length 0 still yields a usable size.
    EXPECT_EQ (ImpulsePreparation::getMinimumPhaseTransformSize (1000), 131072);
    EXPECT_EQ (ImpulsePreparation::getMinimumPhaseTransformSize (0), 32);
    EXPECT_EQ (ImpulsePreparation::getMinimumPhaseTransformSize (1), 128);
    EXPECT_EQ (ImpulsePreparation::getMinimumPhaseTransformSize (100000), 2097152);
}

TEST (ImpulsePreparation, MinimumPhaseKeepsTheMagnitudeAndMovesEnergyForward)
{
    // One instance serves both lengths below, 2 and 64 samples, so this also covers an instance
    // that has to change its transform size between calls.
    juce::velk::ImpulsePreparation preparation;

    // 0.5 + z^-1 has its zero at -2, outside the unit circle; its minimum-phase
    // counterpart with the same magnitude is 1 + 0.5 z^-1.
    auto twoTaps = bufferOf ({ { 0.5f, 1.0f } });
    preparation.makeMinimumPhase (twoTaps);
    EXPECT_NEAR (twoTaps.getSample (0, 0), 1.0f, 1.0e-3f);
    EXPECT_NEAR (twoTaps.getSample (0, 1), 0.5f, 1.0e-3f);

    // A noise burst that grows: the same magnitude response afterwards, and at
    // every length at least as much energy in the leading samples.
    auto growing = ImpulseFiles::decayingNoise (1, 64, -20.0, 5);
    const auto before = channelOf (growing, 0);
    preparation.makeMinimumPhase (growing);
    const auto after = channelOf (growing, 0);

    const auto magnitudeBefore = magnitudeResponse (before, 256);
    const auto magnitudeAfter = magnitudeResponse (after, 256);
    // Each bin may differ by 1 % of its own magnitude plus 1 % of the first bin's. The second part
    // gives room to deep notches, where a purely relative limit would be close to zero.
    for (size_t k = 0; k < magnitudeBefore.size(); ++k)
        EXPECT_NEAR (magnitudeAfter[k], magnitudeBefore[k], 0.01 * magnitudeBefore[0] + 0.01 * magnitudeBefore[k]) << "bin " << k;

    // Among impulses with the same magnitude response, the minimum-phase one has gathered the most
    // energy after any number of samples. The running sums test that prefix by prefix; the factor
    // 0.999 and the 1e-9 leave room for rounding where both sums are nearly equal, as at the full
    // length.
    double partialBefore = 0.0, partialAfter = 0.0;
    for (size_t i = 0; i < before.size(); ++i)
    {
        partialBefore += (double) before[i] * before[i];
        partialAfter += (double) after[i] * after[i];
        EXPECT_GE (partialAfter, partialBefore * 0.999 - 1.0e-9) << "first " << i + 1 << " samples";
    }
}

TEST (ImpulsePreparation, MinimumPhaseOfSamplesNearTheFloatRangeIsTheSameShapeScaled)
{
    // The transforms overflowed single precision for samples near 1e37 and
    // the impulse came back as NaN; scaled by any factor, the counterpart is
    // the unit-level counterpart scaled by the same factor.
    // Every sample positive, so the spectrum's first bin sums them all: 128
    // samples of 0.5e37 to 1e37 pass the largest float there.
    juce::velk::ImpulsePreparation preparation;
    constexpr int length = 128;
    auto unit = ImpulseFiles::decayingNoise (1, length, 1.0e6, 5); // flat noise of -1 to 1
    for (int i = 0; i < length; ++i)
        unit.setSample (0, i, 1.5f + unit.getSample (0, i));
    // Scales the peak to 1, so the huge copy peaks at 1e37 and each of its samples is still
    // finite. The mean before this gain is about 1.5 against a peak of at most 2.5, so the first
    // bin sums to roughly 128 * 0.6e37 = 7.7e38 or more, past the float limit of 3.4e38.
    unit.applyGain (1.0f / unit.getMagnitude (0, length));
    auto huge = unit;
    huge.applyGain (1.0e37f);

    preparation.makeMinimumPhase (unit);
    preparation.makeMinimumPhase (huge);

    for (int i = 0; i < length; ++i)
    {
        ASSERT_TRUE (std::isfinite (huge.getSample (0, i))) << "sample " << i;
        // Dividing by the scale first puts both shapes at unit level, where a fixed tolerance of
        // 1e-5 has a meaning.
        EXPECT_NEAR (huge.getSample (0, i) / 1.0e37f, unit.getSample (0, i), 1.0e-5f) << "sample " << i;
    }

    auto silent = bufferOf ({ { 0.0f, 0.0f, 0.0f } });
    preparation.makeMinimumPhase (silent);
    EXPECT_EQ (silent.getMagnitude (0, 3), 0.0f) << "a silent channel stays silent";
}

//==============================================================================
namespace
{
    /** A stream that claims more bytes than it gives: the header passes, the
        samples stop part-way. */
    class StreamThatStopsEarly : public juce::InputStream
    {
    public:
        StreamThatStopsEarly (juce::MemoryBlock b, juce::int64 claimed) : bytes (std::move (b)), claimedLength (claimed) {}

        juce::int64 getTotalLength() override { return claimedLength; }
        // Exhaustion goes by the bytes really held, while getTotalLength reports the claimed size.
        // That contradiction is the purpose of the class: a reader that trusts the length finds
        // nothing where samples should be.
        bool isExhausted() override { return position >= (juce::int64) bytes.getSize(); }
        juce::int64 getPosition() override { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            // Limits the position to the claimed length and not to the real one, so seeking past
            // the held bytes succeeds, as it would in a file of the promised size.
            position = juce::jlimit ((juce::int64) 0, claimedLength, newPosition);
            return true;
        }

        int read (void* destination, int numBytes) override
        {
            // After such a seek the difference is negative: with 100 bytes held and the position
            // at 150 it is -50. Raising it to 0 makes the read return nothing instead of copying
            // from beyond the block.
            const auto available = std::max ((juce::int64) 0, (juce::int64) bytes.getSize() - position);
            const auto count = (int) std::min ((juce::int64) numBytes, available);
            if (count > 0)
                std::memcpy (destination, static_cast<const char*> (bytes.getData()) + position, (size_t) count);
            position += count;
            return count;
        }

    private:
        juce::MemoryBlock bytes;
        juce::int64 claimedLength, position = 0;
    };

    juce::MemoryBlock monoWavBytes (int frames)
    {
        CraftedAudioFiles::WavFields f;
        // Two zeroed bytes per frame, matching the 16-bit mono layout that WavFields starts with.
        // Changing those defaults would change the frame count that callers of this helper expect.
        f.data = juce::MemoryBlock ((size_t) frames * 2, true);
        return CraftedAudioFiles::makeWav (f);
    }
} // namespace

TEST (ImpulsePreparation, AStreamThatEndsInsideItsSamplesIsRefused)
{
    const auto whole = monoWavBytes (100000);
    // Half of the whole file keeps the header and about 50000 of the 100000 frames. The stream
    // below still claims the full size, so a check of the header against the length finds nothing
    // wrong and the shortage shows only while samples are read.
    juce::MemoryBlock cut (whole.getData(), whole.getSize() / 2);

    const auto result = ImpulsePreparation::loadStreamToBuffer (
        std::make_unique<StreamThatStopsEarly> (cut, (juce::int64) whole.getSize()), 0);
    EXPECT_FALSE (result.isValid());
    EXPECT_EQ (result.refusal, "The file ends before its samples do.");
    EXPECT_EQ (result.samples.getNumSamples(), 0);
}

TEST (ImpulsePreparation, LoadFileToBufferOpensRegularFilesOnly)
{
    TemporaryFolder folder;
    const auto fifo = folder / "fifo.wav";
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto linkToFifo = folder / "link-to-fifo.wav";
    const auto linkToZero = folder / "zero.wav";
    ASSERT_EQ (symlink (fifo.getFullPathName().toRawUTF8(), linkToFifo.getFullPathName().toRawUTF8()), 0);
    // /dev/zero can be opened and never ends, so a loader that merely guarded against blocking on
    // open would still read from it without limit. The link gives it an ordinary .wav name.
    ASSERT_EQ (symlink ("/dev/zero", linkToZero.getFullPathName().toRawUTF8()), 0);

    const auto regular = folder / "regular.wav";
    regular.replaceWithData (monoWavBytes (10).getData(), monoWavBytes (10).getSize());
    const auto linkToRegular = folder / "link-to-regular.wav";
    ASSERT_EQ (symlink (regular.getFullPathName().toRawUTF8(), linkToRegular.getFullPathName().toRawUTF8()), 0);

    // Nothing writes to the FIFO: opening it for reading would block for ever,
    // so a hang shows as the worker not finishing within the bound.
    for (const auto& file : { fifo, linkToFifo, linkToZero, folder.get(), folder / "missing.wav" })
    {
        std::atomic<bool> finished { false };
        ImpulsePreparation::ReadResult result;
        // The result is assigned before the flag is set, so a true flag means the load has
        // returned. The main thread reads the result only after joining.
        std::thread worker ([&] { result = ImpulsePreparation::loadFileToBuffer (file, 0); finished = true; });

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (! finished && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        if (! finished)
        {
            worker.detach();
            FAIL() << file.getFileName() << " blocked the loader";
        }

        worker.join();
        EXPECT_FALSE (result.isValid()) << file.getFileName();
        EXPECT_EQ (result.refusal, "The file cannot be opened.") << file.getFileName();
        // The validator runs on the test's own thread without a time limit, but only for a path on
        // which the loader has already been seen to return.
        EXPECT_EQ (juce::velk::AudioFileValidator::validateFile (file).reason, "The file cannot be opened.") << file.getFileName();
    }

    // What a link points to decides, not the link itself: this one leads to a regular file and
    // loads its 10 frames, while the links to a FIFO and a device were refused.
    const auto linked = ImpulsePreparation::loadFileToBuffer (linkToRegular, 0);
    EXPECT_TRUE (linked.isValid()) << linked.refusal;
    EXPECT_EQ (linked.samples.getNumSamples(), 10);
}

TEST (ImpulsePreparation, AThreadAskedToStopGivesUpBetweenPieces)
{
    // Longer than one piece, so the loop checks at least once.
    const auto bytes = monoWavBytes (ImpulsePreparation::framesPerPiece * 3);

    for (const bool compressed : { false, true })
    {
        juce::MemoryBlock fileBytes = bytes;

        // The encoded file is read into memory inside this block, so the loader needs nothing from
        // the folder once the ImpulseFiles object is gone. The FLAC has as many frames as the WAV,
        // so both readers have several pieces to get through.
        if (compressed)
        {
            ImpulseFiles files;
            files.write ("long", ImpulseFiles::spike (1, ImpulsePreparation::framesPerPiece * 3, 5), 48000.0,
                         ImpulseFiles::Format::flac, 16).loadFileAsData (fileBytes);
        }

        struct Loader : juce::Thread
        {
            explicit Loader (juce::MemoryBlock b) : juce::Thread ("Stopped loader"), bytes (std::move (b)) {}

            void run() override
            {
                // The thread signals itself from inside run, because startThread clears the exit
                // flag and an earlier request would be lost. The load thus begins with the stop
                // already asked for, which makes the outcome independent of timing.
                signalThreadShouldExit();
                result = ImpulsePreparation::loadStreamToBuffer (std::make_unique<juce::MemoryInputStream> (bytes, false), 0);
            }

            // The memory stream in run refers to these bytes without copying them, so they are
            // kept as a member that lives as long as the thread's object.
            juce::MemoryBlock bytes;
            ImpulsePreparation::ReadResult result;
        } loader (fileBytes);

        loader.startThread();
        ASSERT_TRUE (loader.waitForThreadToExit (10000));
        EXPECT_FALSE (loader.result.isValid()) << (compressed ? "FLAC" : "WAV");
        EXPECT_EQ (loader.result.refusal, "Loading was stopped.") << (compressed ? "FLAC" : "WAV");
    }

    // Off a loader thread nothing asks to stop: the same bytes load.
    EXPECT_TRUE (ImpulsePreparation::loadStreamToBuffer (std::make_unique<juce::MemoryInputStream> (bytes, false), 0).isValid());
}

TEST (ImpulsePreparation, DecodesPiecesAcrossTheirBoundariesExactly)
{
    // 2.5 pieces of a 24-bit stereo ramp: every frame lands where it belongs.
    const int frames = ImpulsePreparation::framesPerPiece * 5 / 2;
    std::vector<std::vector<juce::int64>> ramp (2, std::vector<juce::int64> ((size_t) frames));
    for (int i = 0; i < frames; ++i)
    {
        // The channels have different slopes, so swapped channels or a piece written one frame off
        // would show at once: neighbouring frames differ by 97 on the left and by 31 on the right.
        ramp[0][(size_t) i] = i * 97 - 4000000;
        ramp[1][(size_t) i] = -i * 31;
    }

    CraftedAudioFiles::WavFields f;
    f.channels = 2;
    f.bits = 24;
    f.data = CraftedAudioFiles::encodeIntegers (ramp, 24, false, false);
    const auto read = ImpulsePreparation::loadStreamToBuffer (std::make_unique<juce::MemoryInputStream> (CraftedAudioFiles::makeWav (f), true), 0);

    ASSERT_EQ (read.samples.getNumSamples(), frames);
    for (int i = 0; i < frames; ++i)
    {
        // Exact equality is justified: a float holds any 24-bit integer exactly, and dividing by
        // 8388608, which is 2 to the power of 23, changes only the exponent. For example, frame 0
        // on the left is -4000000 / 8388608.
        ASSERT_EQ (read.samples.getSample (0, i), (float) ramp[0][(size_t) i] / 8388608.0f) << i;
        ASSERT_EQ (read.samples.getSample (1, i), (float) ramp[1][(size_t) i] / 8388608.0f) << i;
    }
}

TEST (ImpulsePreparation, MaxLengthReadsAPrefixOfALongFileWithinTheLimits)
{
    // 61 s is refused whole; its first second is read.
    CraftedAudioFiles::WavFields f;
    f.sampleRate = 8000;
    // 8000 frames a second for 61 s at 2 bytes each, 976000 bytes of silence. The cap of 8000 used
    // below is therefore exactly one second.
    f.data = juce::MemoryBlock (8000 * 61 * 2, true);
    const auto bytes = CraftedAudioFiles::makeWav (f);

    EXPECT_EQ (ImpulsePreparation::loadStreamToBuffer (std::make_unique<juce::MemoryInputStream> (bytes, false), 0).refusal,
               "The file is 61.0 s long; at most 60 s are supported.");
    EXPECT_EQ (ImpulsePreparation::loadStreamToBuffer (std::make_unique<juce::MemoryInputStream> (bytes, false), 8000).samples.getNumSamples(), 8000);
}

// Four samples, then zeros up to the size bound in which the decoder searches
// for its next frame inside one call. A stop asked for during the search ends
// the load at the decoder's next read, whatever stream it reads: a stream that
// knows nothing of the stop (nothing more than one read is taken after it), and
// a file whose reads look at the stop themselves (refused as stopped, never
// loaded as if the file had ended there).
TEST (ImpulsePreparation, AStopEndsAFlacSearchAtTheNextRead)
{
    using Clock = std::chrono::steady_clock;
    const auto head = CraftedAudioFiles::makeFlacOfFrames (48000, 48000, 4, 1, { 1000, -1000, 1000, -1000 });
    const auto size = juce::velk::AudioFileValidator::maximumFlacBytes;

    TemporaryFolder folder;
    const auto sparse = folder / "search.flac";
    ASSERT_TRUE (sparse.replaceWithData (head.getData(), head.getSize()));
    // Extending a file with truncate adds a hole that reads as zeros, so the file reaches the size
    // bound without that much data being written to disk.
    ASSERT_EQ (truncate (sparse.getFullPathName().toRawUTF8(), (off_t) size), 0);

    for (const bool fromFile : { false, true })
    {
        SCOPED_TRACE (fromFile ? "sparse file" : "stream");
        std::atomic<bool> stop { false };
        auto stream = std::make_unique<ZeroTailStream> (head, size, &stop);
        // The counters are fetched before the stream is moved into the loader, as the pointer to
        // the stream is no longer usable afterwards. The requester polls them during the load and
        // the checks read them after it.
        const auto counted = stream->counts;
        Clock::time_point stoppedAt, returnedAt;
        // Gives the requester a way out: should the load return before 8 MiB have been read, the
        // byte count would stop growing and the wait, and with it the join, would never end.
        std::atomic<bool> loading { true };

        // The stop comes once the search is under way (a few megabytes read),
        // or, from the file, after a moment.
        std::thread requester ([&]
        {
            const auto started = Clock::now();
            while (loading && (fromFile ? Clock::now() - started < std::chrono::milliseconds (50)
                                        : counted->bytesRead.load() < (8 << 20)))
                std::this_thread::sleep_for (std::chrono::microseconds (200));

            // The time is taken before the flag is raised, so the printed delay covers the whole
            // reaction. The main thread reads it only after the join, so it needs no atomic.
            stoppedAt = Clock::now();
            stop = true;
        });

        ImpulsePreparation::ReadResult result;
        {
            // The stop condition applies while this scope object lives, so the load has to run
            // inside the block. Both kinds of source consult the same flag through it.
            juce::velk::LoadStop::Scope scope ([&] { return stop.load(); });
            result = fromFile ? ImpulsePreparation::loadFileToBuffer (sparse, 0)
                              : ImpulsePreparation::loadStreamToBuffer (std::move (stream), 0);
            returnedAt = Clock::now();
        }

        loading = false;
        requester.join();

        EXPECT_FALSE (result.isValid());
        EXPECT_EQ (result.refusal, "Loading was stopped.");

        if (! fromFile)
        {
            // Only the counting stream can tell how much was read after the flag went up. The
            // limit of 1 MiB leaves room for a read already under way, and is far less than the
            // rest of the search.
            EXPECT_LE (counted->bytesReadAfterFlag.load(), (juce::int64) 1 << 20);
        }

        const auto milliseconds = std::chrono::duration<double, std::milli> (returnedAt - stoppedAt).count();
        std::cout << "[ figures  ] FLAC search of " << (size >> 20) << " MiB from a " << (fromFile ? "sparse file" : "stream")
                  << ": returned " << milliseconds << " ms after the stop" << std::endl;
    }
}

// A stop that comes at any look of a load from a file, whose reads look at the
// stop themselves and read nothing once it is asked for, is reported as a
// stop by every reader: never as a damaged, short or empty file, and never as
// a load. The check alone says the same. Each file is loaded once to count
// its looks, then stopped at each of them in turn.
TEST (ImpulsePreparation, AStopAtAnyLookIsReportedAsAStop)
{
    ImpulseFiles files;
    const auto samples = ImpulseFiles::decayingNoise (2, ImpulsePreparation::framesPerPiece * 5 / 2, 20000.0);
    const juce::String stopped (juce::velk::LoadStop::stoppedMessage);

    const struct
    {
        const char* name;
        ImpulseFiles::Format format;
    } formats[] = {
        { "wav", ImpulseFiles::Format::wav },
        { "aiff", ImpulseFiles::Format::aiff },
        { "flac", ImpulseFiles::Format::flac },
        { "ogg", ImpulseFiles::Format::oggVorbis },
    };

    for (const auto& format : formats)
    {
        SCOPED_TRACE (format.name);
        const auto file = files.write (format.name, samples, 48000.0, format.format, 16);

        const auto countLooks = [] (auto&& step)
        {
            StopLookRecorder recorder;
            step();
            return recorder.getLooks();
        };

        const auto load = [&] { return ImpulsePreparation::loadFileToBuffer (file, 0); };
        const auto check = [&] { return juce::velk::AudioFileValidator::validateFile (file); };

        int loadLooks = 0, checkLooks = 0;
        // A fatal assertion returns from the function it stands in, which must return void, so it
        // is placed in the inner lambda and ends that lambda, not the test. The looks are counted
        // without a stop, which fixes how far the loops below must go.
        loadLooks = countLooks ([&] { ASSERT_TRUE (load().isValid()); });
        checkLooks = countLooks ([&] { ASSERT_TRUE (check().accepted); });
        // Loading has to look more often than the check alone, otherwise the loop over its looks
        // would test no stop beyond those that the check already has.
        ASSERT_GT (loadLooks, checkLooks);
        std::cout << "[ figures  ] " << format.name << ": " << loadLooks << " looks per load, " << checkLooks
                  << " per check" << std::endl;

        // Each round loads the file from the start and stops one look later than the last, so the
        // stop falls in turn on the opening, the check, the header and the samples, wherever this
        // format happens to look.
        for (int stopAt = 1; stopAt <= loadLooks; ++stopAt)
        {
            StopLookRecorder recorder (stopAt);
            const auto result = load();
            EXPECT_FALSE (result.isValid()) << "stopped at look " << stopAt;
            ASSERT_EQ (result.refusal, stopped) << "stopped at look " << stopAt;
        }

        // The validator is also used by itself, so its own reason must name the stop. Otherwise a
        // caller would take an interrupted check for a verdict on the file.
        for (int stopAt = 1; stopAt <= checkLooks; ++stopAt)
        {
            StopLookRecorder recorder (stopAt);
            ASSERT_EQ (check().reason, stopped) << "stopped at look " << stopAt;
        }
    }
}
