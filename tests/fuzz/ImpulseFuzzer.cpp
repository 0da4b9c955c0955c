// libFuzzer target: feeds arbitrary bytes to the impulse file validator and to
// the impulse loader that relies on it.
//
// After every input: an accepted header describes what the plug-in supports;
// a WAV or AIFF header that was accepted also loads (its samples lie inside the
// bytes, which the validator checked); a load gives one or two channels of at
// most the frame limit at a supported rate, or nothing with a reason. An input
// made of Ogg pages is also tried with their checksums made right.

#include "velk/dsp/AudioFileValidator.h"
#include "velk/dsp/ImpulsePreparation.h"
#include "velk/dsp/OggPageReader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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

    void checkInput (const std::uint8_t* data, std::size_t size)
    {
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
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    checkInput (data, size);

    if (const auto mended = withOggChecksumsMended (data, size); ! mended.empty())
        checkInput (mended.data(), mended.size());

    return 0;
}
