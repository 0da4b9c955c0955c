#include "ImpulseFileCopy.h"

#include "velk/dsp/AudioFileValidator.h"
#include "velk/files/BoundedFileReader.h"
#include "velk/files/ReplacingFileWriter.h"

#include <filesystem>
#include <system_error>

namespace
{
    std::filesystem::path toImpulseCopyPath (const juce::File& file)
    {
        return std::filesystem::u8path (file.getFullPathName().toStdString());
    }

    bool impulseCopyStopRequested (const ImpulseFileCopy::StopCheck& shouldStop)
    {
        return shouldStop != nullptr && shouldStop();
    }

    /** True when the stream starts as a RIFF (or RF64) WAVE file; the stream is
        left at its start. */
    bool impulseStartsAsRiffWave (juce::InputStream& stream)
    {
        char header[12] = {};
        const auto got = stream.read (header, (int) sizeof (header));
        stream.setPosition (0);

        if (got != (int) sizeof (header))
            return false;

        const juce::String riff (header, 4), wave (header + 8, 4);
        return (riff == "RIFF" || riff == "RF64" || riff == "BW64") && wave == "WAVE";
    }
} // namespace

bool ImpulseFileCopy::isSameFile (const juce::File& a, const juce::File& b)
{
    if (a.getFullPathName() == b.getFullPathName())
        return true;

    std::error_code error;
    const auto same = std::filesystem::equivalent (toImpulseCopyPath (a), toImpulseCopyPath (b), error);
    return same && ! error;
}

bool ImpulseFileCopy::copyStreamReplacing (juce::InputStream& source, juce::int64 numBytes, const juce::File& target,
                                           const StopCheck& shouldStop)
{
    const auto folder = target.getParentDirectory();

    if (numBytes < 0 || ! folder.isDirectory() || target.isDirectory())
        return false;

    // The copy is hidden and has no impulse extension until it takes the
    // target's name, so a listing never shows a half-written impulse.
    juce::velk::ReplacingFileWriter out (target);
    constexpr int pieceSize = 64 * 1024;
    juce::HeapBlock<char> piece (pieceSize);
    juce::int64 left = numBytes;

    while (left > 0 && out.isOpen())
    {
        if (impulseCopyStopRequested (shouldStop))
            return false;

        const auto wanted = (int) juce::jmin ((juce::int64) pieceSize, left);
        const auto got = source.read (piece.get(), wanted);

        if (got != wanted || ! out.write (piece.get(), (size_t) got))
            return false;

        left -= got;
    }

    // A source that grew since it was opened is not the file that was checked.
    char extra = 0;
    return out.isOpen() && source.read (&extra, 1) == 0 && out.commit();
}

bool ImpulseFileCopy::copyFileReplacing (const juce::File& source, const juce::File& target,
                                         const StopCheck& shouldStop)
{
    const auto stream = juce::velk::BoundedFileReader::openRegularFile (source);

    if (stream == nullptr)
        return false;

    return copyStreamReplacing (*stream, stream->getTotalLength(), target, shouldStop);
}

ImpulseFileCopy::Import ImpulseFileCopy::importImpulse (const juce::File& source, const juce::File& target,
                                                        double maximumSeconds, const StopCheck& shouldStop)
{
    using Outcome = Import::Outcome;
    using juce::velk::AudioFileValidator;

    // One open file serves the check and the copy, so what is copied is what
    // was checked, even when the name is given to another file meanwhile.
    const auto stream = juce::velk::BoundedFileReader::openRegularFile (source);

    if (stream == nullptr || ! impulseStartsAsRiffWave (*stream))
        return { Outcome::notWav, {} };

    const auto size = stream->getTotalLength();
    const auto verdict = AudioFileValidator::validate (*stream);

    if (! verdict.accepted)
        return { Outcome::refused, verdict.reason };

    if (verdict.description.container != AudioFileValidator::Container::wav)
        return { Outcome::notWav, {} };

    if (verdict.description.getLengthSeconds() > maximumSeconds)
        return { Outcome::tooLong, {} };

    if (isSameFile (source, target))
        return { Outcome::copied, {} };

    if (impulseCopyStopRequested (shouldStop) || ! stream->setPosition (0)
        || ! copyStreamReplacing (*stream, size, target, shouldStop))
        return { Outcome::copyFailed, {} };

    return { Outcome::copied, {} };
}
