#include "velk/dsp/AudioFileValidator.h"

#include "velk/processing/BoundedFileReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace juce::velk
{
// Placeholder until the header walker lands: asks the framework's readers.
AudioFileValidator::Result AudioFileValidator::validate (InputStream& stream)
{
    Result result;
    MemoryBlock bytes;

    if (! BoundedFileReader::readAll (stream, 64 * 1024 * 1024, bytes))
    {
        result.reason = "The file is too large.";
        return result;
    }

    WavAudioFormat wav;
    std::unique_ptr<AudioFormatReader> reader (
        wav.createReaderFor (new MemoryInputStream (bytes.getData(), bytes.getSize(), false), true));

    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->lengthInSamples <= 0)
    {
        result.reason = "The file is not a WAV file.";
        return result;
    }

    result.accepted = true;
    result.description.numChannels = (int) reader->numChannels;
    result.description.bitsPerSample = (int) reader->bitsPerSample;
    result.description.sampleRate = reader->sampleRate;
    result.description.numFrames = reader->lengthInSamples;
    return result;
}

AudioFileValidator::Result AudioFileValidator::validateFile (const File& file)
{
    const auto stream = BoundedFileReader::openRegularFile (file);

    if (stream == nullptr)
        return { false, {}, "The file cannot be opened." };

    return validate (*stream);
}
} // namespace juce::velk
