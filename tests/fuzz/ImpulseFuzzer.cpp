// libFuzzer target: feeds arbitrary bytes to the impulse file validator, to
// the impulse loader that relies on it, and through the whole preparation a
// convolution makes of what was loaded.
//
// After every input: an accepted header describes what the plug-in supports;
// a WAV or AIFF header that was accepted also loads (its samples lie inside the
// bytes, which the validator checked); a load gives one or two channels of at
// most the frame limit at a supported rate, or nothing with a reason. An input
// made of Ogg pages is also tried with their checksums made right.
//
// A loaded impulse then goes through the steps in the order the engine builder
// takes them: copy, trim, resample to a host rate, minimum phase, normalise.
// The input's last byte chooses the host rate and the options (see
// PreparationChoice); it is read, not removed, so every file in the corpus or
// among the seeds is still a whole file (WAV, AIFF and FLAC readers ignore a
// byte appended after the audio, and an Ogg file's last byte is audio, which
// the mended copy keeps). Each step's result is checked against what its
// header promises, and the heap must never hold more than a small multiple of
// the impulse's audio at the file's rate and at the host rate plus a fixed
// allowance (see checkMemory): the resampler is where a short file at a low
// rate becomes millions of frames, and a step that keeps extra copies of them
// is a step that runs a real host out of memory. The minimum-phase step sees
// a bounded prefix (see minimumPhaseSamples) so that every input stays quick.

#include "velk/dsp/AudioFileValidator.h"
#include "velk/dsp/ImpulsePreparation.h"
#include "velk/dsp/OggPageReader.h"

#include "LiveHeapMeter.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The harness's own loops over samples: they check, and should neither cost
// coverage tracing on every sample nor count as features of an input.
#define KALVORA_HARNESS_LOOP __attribute__ ((no_sanitize ("coverage")))

namespace
{
    using juce::velk::AudioFileValidator;
    using juce::velk::ImpulsePreparation;

    void require (bool condition)
    {
        if (! condition)
            std::abort();
    }

    void checkDescription (const AudioFileValidator::Result& result, std::size_t size)
    {
        if (! result.accepted)
        {
            require (result.reason.isNotEmpty());
            return;
        }

        const auto& d = result.description;
        require (result.reason.isEmpty());
        require (d.numChannels >= 1 && d.numChannels <= AudioFileValidator::maximumChannels);
        require (d.sampleRate >= AudioFileValidator::minimumSampleRate && d.sampleRate <= AudioFileValidator::maximumSampleRate);
        require (d.numFrames >= 1 && d.numFrames <= AudioFileValidator::getMaximumFramesAt (d.sampleRate));
        require (d.leftChannel >= 0 && d.leftChannel < d.numChannels && d.rightChannel >= 0 && d.rightChannel < d.numChannels);

        if (d.encoding != AudioFileValidator::Encoding::compressed)
        {
            require (d.bytesPerFrame == d.numChannels * d.bitsPerSample / 8);
            require (d.dataOffset >= 0 && d.dataOffset + d.numFrames * d.bytesPerFrame <= (juce::int64) size);
        }
    }

    void checkLoad (const ImpulsePreparation::ReadResult& read, juce::int64 maxLength)
    {
        if (! read.isValid())
        {
            require (read.refusal.isNotEmpty());
            require (read.samples.getNumSamples() == 0 && read.sampleRate == 0.0);
            return;
        }

        require (read.refusal.isEmpty());
        require (read.samples.getNumChannels() >= 1 && read.samples.getNumChannels() <= 2);
        require (read.samples.getNumSamples() <= AudioFileValidator::getMaximumFramesAt (read.sampleRate));
        require (maxLength <= 0 || read.samples.getNumSamples() <= maxLength);
        require (read.sampleRate >= AudioFileValidator::minimumSampleRate && read.sampleRate <= AudioFileValidator::maximumSampleRate);
    }
    /** The input with the checksum of every Ogg page it begins with made
        right: almost every mutation of an Ogg file breaks a checksum, and the
        mended copy lets it reach the Vorbis headers and the decoder behind
        them. Empty when the input holds no Ogg page. */
    std::vector<std::uint8_t> withOggChecksumsMended (const std::uint8_t* data, std::size_t size)
    {
        std::vector<std::uint8_t> mended (data, data + size);
        std::size_t position = 0;

        while (position + 27 <= size && std::memcmp (data + position, "OggS", 4) == 0)
        {
            const std::size_t segments = data[position + 26];
            if (position + 27 + segments > size)
                break;

            std::size_t body = 0;
            for (std::size_t i = 0; i < segments; ++i)
                body += data[position + 27 + i];

            const auto pageSize = 27 + segments + body;
            if (position + pageSize > size)
                break;

            auto* page = mended.data() + position;
            std::memset (page + 22, 0, 4);
            const auto checksum = juce::velk::OggPageReader::updateChecksum (0, page, pageSize);
            for (int i = 0; i < 4; ++i)
                page[22 + i] = (std::uint8_t) (checksum >> (8 * i));

            position += pageSize;
        }

        if (position == 0)
            mended.clear();

        return mended;
    }

    //==============================================================================
    /** How an input is prepared, chosen by its last byte: bits 0-3 pick the
        host rate (0: the file's own, so the equal-rate copy is reached too),
        bit 4 turns trimming off, bit 5 asks for minimum phase, bit 6 turns
        normalisation off. A zero byte gives the plug-in's own choice: trimmed,
        normalised, no minimum phase, at the file's rate. */
    struct PreparationChoice
    {
        double hostRate = 0.0;
        bool trim = true;
        bool minimumPhase = false;
        bool normalise = true;

        static PreparationChoice fromByte (std::uint8_t byte) noexcept
        {
            static constexpr double rates[] = { 0.0,     8000.0,  11025.0,  16000.0,  22050.0,  32000.0,
                                                44100.0, 48000.0, 64000.0,  88200.0,  96000.0,  176400.0,
                                                192000.0, 352800.0, 384000.0, 24000.0 };
            PreparationChoice choice;
            choice.hostRate = rates[byte & 15];
            choice.trim = (byte & 16) == 0;
            choice.minimumPhase = (byte & 32) != 0;
            choice.normalise = (byte & 64) == 0;
            return choice;
        }
    };

    /** The minimum-phase step sees at most this many samples of each prepared
        impulse. Its transforms are 80 times the impulse's length (up to two
        million points), which on a long impulse costs about a second per input;
        a bounded prefix still runs every line of it, and at varying lengths
        both rebuilds and reuses the instance's transform. */
    constexpr int minimumPhaseSamples = 256;

    /** The heap an input may take: fileMultiple times its audio at the file's
        rate, plus hostMultiple times its audio at the host rate, plus
        memoryAllowance. At the file's rate a load and the steps hold the read,
        the stored copy while it is trimmed, and the resampler's own copy and
        buffer side by side; at the host rate only the working copy, so a step
        that keeps a second copy of a long resampled impulse fails the input.
        The allowance covers what does not grow with the audio (headers,
        codebooks, decoder state, the minimum-phase scratch). */
    constexpr double fileMultiple = 6.0;
    constexpr double hostMultiple = 1.5;
    constexpr std::int64_t memoryAllowance = std::int64_t { 16 } << 20;

    /** The live heap per input against its audio, for the figures printed at
        exit: the largest multiple among inputs whose audio outweighs the
        allowance's share (below that the fixed costs dominate any ratio), and
        the largest peak seen. */
    struct MemorySummary
    {
        static constexpr std::int64_t smallestTellingAudio = std::int64_t { 1 } << 20;

        double largestMultiple = 0.0;
        std::int64_t peakAtLargestMultiple = 0, audioAtLargestMultiple = 0;
        std::int64_t largestPeak = 0, audioAtLargestPeak = 0;

        void add (std::int64_t peak, std::int64_t audio) noexcept
        {
            if (peak > largestPeak)
            {
                largestPeak = peak;
                audioAtLargestPeak = audio;
            }

            if (audio >= smallestTellingAudio && (double) peak / (double) audio > largestMultiple)
            {
                largestMultiple = (double) peak / (double) audio;
                peakAtLargestMultiple = peak;
                audioAtLargestMultiple = audio;
            }
        }
    };

    MemorySummary memorySummary;

    ImpulsePreparation& sharedPreparation()
    {
        // One instance across inputs, as a builder keeps one across loads, so
        // its scratch is both grown and reused.
        static ImpulsePreparation preparation;
        return preparation;
    }

    KALVORA_HARNESS_LOOP bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (samples[i]))
                    return false;
        }

        return true;
    }

    KALVORA_HARNESS_LOOP bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (std::size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }

    KALVORA_HARNESS_LOOP void checkCopy (const juce::AudioBuffer<float>& source, const juce::AudioBuffer<float>& copy)
    {
        require (copy.getNumChannels() == source.getNumChannels() && copy.getNumSamples() == source.getNumSamples());

        for (int channel = 0; channel < copy.getNumChannels(); ++channel)
            for (int i = 0; i < copy.getNumSamples(); ++i)
            {
                const auto in = source.getSample (channel, i), out = copy.getSample (channel, i);
                require (std::isfinite (in) ? std::memcmp (&in, &out, sizeof (float)) == 0 : out == 0.0f);
            }
    }

    /** Trimming keeps, in every channel, the samples from the earliest sound
        over all channels to the latest one. */
    KALVORA_HARNESS_LOOP void checkTrim (const juce::AudioBuffer<float>& source, const juce::AudioBuffer<float>& trimmed)
    {
        const int length = source.getNumSamples();
        const auto isSound = [] (float x) { return std::abs (x) >= ImpulsePreparation::trimThreshold; };
        int first = length, last = -1;

        for (int channel = 0; channel < source.getNumChannels(); ++channel)
            for (int i = 0; i < length; ++i)
                if (isSound (source.getSample (channel, i)))
                {
                    first = std::min (first, i);
                    last = std::max (last, i);
                }

        require (trimmed.getNumChannels() == source.getNumChannels());

        if (last < 0)
        {
            require (trimmed.getNumSamples() == 1);
            for (int channel = 0; channel < trimmed.getNumChannels(); ++channel)
                require (trimmed.getSample (channel, 0) == 0.0f);
            return;
        }

        require (trimmed.getNumSamples() == last - first + 1);

        for (int channel = 0; channel < source.getNumChannels(); ++channel)
            require (std::memcmp (trimmed.getReadPointer (channel), source.getReadPointer (channel, first),
                                  sizeof (float) * (std::size_t) trimmed.getNumSamples())
                     == 0);
    }

    /** The loudest sample, in magnitude, of a buffer of finite samples. */
    KALVORA_HARNESS_LOOP float getPeak (const juce::AudioBuffer<float>& buffer)
    {
        float peak = 0.0f;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            peak = std::max (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));

        return peak;
    }

    void checkResample (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate,
                        const juce::AudioBuffer<float>& resampled)
    {
        require (resampled.getNumChannels() == source.getNumChannels());

        if (sourceRate == targetRate)
        {
            require (sameSamples (source, resampled));
            return;
        }

        // The header's rule is round (length x target / source); the division
        // may be done the other way round, so a tie may round either way.
        const auto exact = std::max (1.0, (double) source.getNumSamples() * targetRate / sourceRate);
        require (std::abs ((double) resampled.getNumSamples() - exact) <= 0.5 + 1.0e-6);
    }

    /** The minimum-phase step on a bounded prefix, and on the whole impulse
        only when that is past the step's limit (it then must leave it as it
        is, which costs nothing). */
    void makeMinimumPhaseBounded (juce::AudioBuffer<float>& impulse)
    {
        const int length = impulse.getNumSamples();
        const int size = ImpulsePreparation::getMinimumPhaseTransformSize (length);
        require (size >= 32 && juce::isPowerOfTwo (size) && size <= 2097152);
        require (size >= std::min ((std::int64_t) 80 * length, (std::int64_t) 1920000));

        if (length > ImpulsePreparation::maximumMinimumPhaseSize)
        {
            const auto first = impulse.getSample (0, 0), last = impulse.getSample (0, length - 1);
            sharedPreparation().makeMinimumPhase (impulse);
            require (impulse.getNumSamples() == length);
            require (std::memcmp (&first, impulse.getReadPointer (0), sizeof (float)) == 0);
            require (std::memcmp (&last, impulse.getReadPointer (0, length - 1), sizeof (float)) == 0);
            return;
        }

        const int kept = std::min (length, minimumPhaseSamples);
        juce::AudioBuffer<float> prefix (impulse.getNumChannels(), kept);

        for (int channel = 0; channel < impulse.getNumChannels(); ++channel)
            prefix.copyFrom (channel, 0, impulse, channel, 0, kept);

        sharedPreparation().makeMinimumPhase (prefix);
        require (prefix.getNumChannels() == impulse.getNumChannels() && prefix.getNumSamples() == kept);

        for (int channel = 0; channel < impulse.getNumChannels(); ++channel)
            impulse.copyFrom (channel, 0, prefix, channel, 0, kept);
    }

    /** A digest of every sample's bits, to see that a step left a buffer as
        it was without keeping a copy of it. */
    KALVORA_HARNESS_LOOP std::uint64_t digest (const juce::AudioBuffer<float>& buffer)
    {
        std::uint64_t hash = 14695981039346656037ull;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                std::uint32_t bits;
                std::memcpy (&bits, samples + i, sizeof (bits));
                hash = (hash ^ bits) * 1099511628211ull;
            }
        }

        return hash;
    }

    void normaliseAndCheck (juce::AudioBuffer<float>& impulse)
    {
        const auto energyBefore = ImpulsePreparation::getLargestChannelEnergy (impulse);
        const auto leftAlone = ! std::isfinite (energyBefore) || energyBefore < 1.0e-8;
        const auto digestBefore = leftAlone ? digest (impulse) : 0;

        ImpulsePreparation::normaliseImpulseResponse (impulse);

        if (leftAlone)
        {
            require (digest (impulse) == digestBefore);
            return;
        }

        const auto energyAfter = ImpulsePreparation::getLargestChannelEnergy (impulse);
        require (std::abs (energyAfter - 0.125 * 0.125) <= 1.0e-4 * 0.125 * 0.125);
    }

    /** Up to this sample magnitude (120 dB over full scale) every step must
        give finite samples. Louder float files are read as they are, and their
        steps are held to lengths, channels and levels only: a sum inside a
        single-precision transform of samples near the largest float may
        overflow. */
    constexpr float saneMagnitude = 1.0e6f;

    /** Runs the engine builder's steps on a loaded impulse, keeping alive
        what the builder keeps: the read, the stored (trimmed) copy and the
        working copy at the host rate. */
    void prepare (const ImpulsePreparation::ReadResult& read, const PreparationChoice& choice)
    {
        auto impulse = ImpulsePreparation::copyImpulseResponse (read.samples);
        checkCopy (read.samples, impulse);
        const auto mustStayFinite = getPeak (impulse) <= saneMagnitude;

        if (choice.trim)
        {
            auto trimmed = ImpulsePreparation::trimImpulseResponse (impulse);
            checkTrim (impulse, trimmed);
            impulse = std::move (trimmed);
        }

        // The builder refuses an impulse it cannot give a level to.
        if (choice.normalise && ! ImpulsePreparation::canBeNormalised (impulse))
            return;

        const auto hostRate = choice.hostRate > 0.0 ? choice.hostRate : read.sampleRate;
        auto working = ImpulsePreparation::resampleImpulseResponse (impulse, read.sampleRate, hostRate);
        checkResample (impulse, read.sampleRate, hostRate, working);

        if (choice.minimumPhase)
            makeMinimumPhaseBounded (working);

        if (choice.normalise)
            normaliseAndCheck (working);

        // What the engine would be built from: finite after every step.
        require (! mustStayFinite || allFinite (working));
    }

    /** Fails the input, with the figures, when its heap grew past the budget. */
    void checkMemory (std::int64_t peak, std::int64_t frames, int channels, double fileRate, double hostRate)
    {
        const auto framesAtHost = fileRate > 0.0 ? (std::int64_t) std::ceil ((double) frames * hostRate / fileRate) : 0;
        const auto bytesPerFrame = channels * (std::int64_t) sizeof (float);
        const auto fileAudio = frames * bytesPerFrame, hostAudio = framesAtHost * bytesPerFrame;
        const auto budget = fileMultiple * (double) fileAudio + hostMultiple * (double) hostAudio + (double) memoryAllowance;

        memorySummary.add (peak, std::max (fileAudio, hostAudio));

        if ((double) peak <= budget)
            return;

        std::fprintf (stderr,
                      "\n==== Impulse preparation held %" PRId64 " bytes on the heap, more than %.1f"
                      " x its audio at the file's rate (%" PRId64 " frames x %d channels at %.0f Hz) + %.1f"
                      " x its audio at the host rate (%" PRId64 " frames at %.0f Hz) + %" PRId64 " bytes ====\n\n",
                      peak, fileMultiple, frames, channels, fileRate, hostMultiple, framesAtHost, hostRate, memoryAllowance);
        std::abort();
    }

    void checkInput (const std::uint8_t* data, std::size_t size)
    {
        const auto choice = PreparationChoice::fromByte (size > 0 ? data[size - 1] : 0);
        const LiveHeapMeter meter;

        juce::MemoryInputStream stream (data, size, false);
        const auto validation = AudioFileValidator::validate (stream);
        checkDescription (validation, size);

        const auto read = ImpulsePreparation::loadStreamToBuffer (std::make_unique<juce::MemoryInputStream> (data, size, false), 0);
        checkLoad (read, 0);

        if (validation.accepted && validation.description.encoding != AudioFileValidator::Encoding::compressed)
            require (read.isValid());

        // A prefix read takes the other branch of the length rule.
        const auto prefix = ImpulsePreparation::loadStreamToBuffer (std::make_unique<juce::MemoryInputStream> (data, size, false), 100);
        checkLoad (prefix, 100);

        if (read.isValid())
            prepare (read, choice);

        // What a load may hold before it refuses is what the header promised.
        const auto& d = validation.description;
        const auto frames = std::max ((std::int64_t) read.samples.getNumSamples(), validation.accepted ? (std::int64_t) d.numFrames : 0);
        const auto channels = read.isValid() ? read.samples.getNumChannels() : std::min (2, std::max (1, d.numChannels));
        const auto fileRate = read.isValid() ? read.sampleRate : d.sampleRate;
        const auto hostRate = choice.hostRate > 0.0 ? choice.hostRate : fileRate;
        checkMemory (meter.getPeakGrowth(), frames, channels, fileRate, hostRate);
    }

    void printMemorySummary()
    {
        const auto& s = memorySummary;
        std::fprintf (stderr,
                      "[ figures  ] impulse preparation heap: at most %.2f x the audio where that was 1 MiB or more (%" PRId64
                      " bytes for %" PRId64 "); largest %" PRId64 " bytes, for %" PRId64 " bytes of audio\n",
                      s.largestMultiple, s.peakAtLargestMultiple, s.audioAtLargestMultiple, s.largestPeak, s.audioAtLargestPeak);
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (! LiveHeapMeter::installAndCheck())
    {
        std::fprintf (stderr, "The heap meter sees no allocations: the fuzzer must be built with AddressSanitizer.\n");
        std::abort();
    }

    std::atexit (printMemorySummary);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    checkInput (data, size);

    if (const auto mended = withOggChecksumsMended (data, size); ! mended.empty())
        checkInput (mended.data(), mended.size());

    return 0;
}
