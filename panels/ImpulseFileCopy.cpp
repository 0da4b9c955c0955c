#include "ImpulseFileCopy.h"

#include "velk/dsp/AudioFileValidator.h"
#include "velk/files/BoundedFileReader.h"
#include "velk/files/RegularFileInputStream.h"
#include "velk/files/ReplacingFileWriter.h"

#include <cstring>
#include <vector>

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

    /** Bytes of the copy that differ from the source's: size fields rewritten
        so that the copy, cut after its samples, describes itself. */
    struct ImpulseCopyPatch
    {
        juce::int64 position = -1;
        juce::uint8 bytes[8] = {};
        int numBytes = 0;

        static ImpulseCopyPatch little (juce::int64 at, juce::uint64 value, int numBytes)
        {
            ImpulseCopyPatch patch { at, {}, numBytes };
            for (int i = 0; i < numBytes; ++i)
                patch.bytes[i] = (juce::uint8) (value >> (8 * i));
            return patch;
        }

        static ImpulseCopyPatch little32 (juce::int64 at, juce::uint32 value) { return little (at, value, 4); }
        static ImpulseCopyPatch little64 (juce::int64 at, juce::uint64 value) { return little (at, value, 8); }

        /** Writes the bytes of this patch that fall into piece, which holds the
            copy's bytes from pieceStart on. */
        void applyTo (char* piece, juce::int64 pieceStart, int pieceSize) const noexcept
        {
            for (int i = 0; i < numBytes; ++i)
                if (const auto at = position + i - pieceStart; at >= 0 && at < pieceSize)
                    piece[at] = (char) bytes[i];
        }
    };

    /** Copies numBytes from the stream's position into out, in bounded pieces,
        each looking at shouldStop first, with the patches applied (positions
        counted from the stream's position). False when stopped, short or a
        write failed. */
    bool impulseCopyPieces (juce::InputStream& source, juce::int64 numBytes, juce::velk::ReplacingFileWriter& out,
                            const ImpulseFileCopy::StopCheck& shouldStop,
                            const std::vector<ImpulseCopyPatch>& patches = {})
    {
        constexpr int pieceSize = 64 * 1024;
        juce::HeapBlock<char> piece (pieceSize);
        juce::int64 done = 0;

        while (done < numBytes && out.isOpen())
        {
            if (impulseCopyStopRequested (shouldStop))
                return false;

            const auto wanted = (int) juce::jmin ((juce::int64) pieceSize, numBytes - done);
            const auto got = source.read (piece.get(), wanted);

            if (got != wanted)
                return false;

            for (const auto& patch : patches)
                patch.applyTo (piece.get(), done, got);

            if (! out.write (piece.get(), (size_t) got))
                return false;

            done += got;
        }

        return out.isOpen();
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

    if (! impulseCopyPieces (source, numBytes, out, shouldStop))
        return false;

    // A source that grew since it was opened is not the file that was checked.
    char extra = 0;
    return source.read (&extra, 1) == 0 && out.commit();
}

ImpulseFileCopy::WavCopy ImpulseFileCopy::planWavCopy (const juce::velk::AudioFileValidator::Description& wav)
{
    WavCopy plan;
    plan.headerBytes = wav.dataOffset;
    plan.sampleBytes = wav.numFrames * (juce::int64) wav.bytesPerFrame;
    plan.totalBytes = plan.headerBytes + plan.sampleBytes + (plan.sampleBytes & 1);
    return plan;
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
    const auto stream = juce::velk::RegularFileInputStream::open (source);

    if (stream == nullptr || ! impulseStartsAsRiffWave (*stream))
        return { Outcome::notWav, {} };

    const auto verdict = AudioFileValidator::validate (*stream);

    if (! verdict.accepted)
        return { Outcome::refused, verdict.reason };

    const auto& wav = verdict.description;

    if (wav.container != AudioFileValidator::Container::wav)
        return { Outcome::notWav, {} };

    if (wav.getLengthSeconds() > maximumSeconds)
        return { Outcome::tooLong, {} };

    // Only what was checked is copied: the chunks before the samples and the
    // samples themselves, whatever the file holds after them.
    const auto plan = planWavCopy (wav);

    if (plan.headerBytes < 20 || plan.headerBytes > maximumHeaderBytes)
        return { Outcome::refused, headerTooLargeMessage };

    if (isSameFile (source, target))
        return { Outcome::copied, {} };

    const auto folder = target.getParentDirectory();

    if (impulseCopyStopRequested (shouldStop) || ! folder.isDirectory() || target.isDirectory()
        || ! stream->setPosition (0))
        return { Outcome::copyFailed, {} };

    // Cut after its samples, the copy's size fields would still count what
    // followed them in the source: they are written for the copy.
    char form[4] = {};
    if (stream->read (form, 4) != 4 || ! stream->setPosition (0))
        return { Outcome::copyFailed, {} };

    std::vector<ImpulseCopyPatch> patches;
    const auto riffSize = (juce::uint64) (plan.totalBytes - 8);
    const auto dataSizeField = plan.headerBytes - 4;

    if (std::memcmp (form, "RIFF", 4) == 0)
    {
        patches.push_back (ImpulseCopyPatch::little32 (4, (juce::uint32) riffSize));
        patches.push_back (ImpulseCopyPatch::little32 (dataSizeField, (juce::uint32) plan.sampleBytes));
    }
    else
    {
        // RF64 and BW64: the ds64 chunk, first after the form header, holds the
        // real sizes; a data size field of 0xFFFFFFFF defers to it.
        patches.push_back (ImpulseCopyPatch::little64 (20, riffSize));
        patches.push_back (ImpulseCopyPatch::little64 (28, (juce::uint64) plan.sampleBytes));

        juce::uint8 field[4] = {};
        if (! stream->setPosition (dataSizeField) || stream->read (field, 4) != 4 || ! stream->setPosition (0))
            return { Outcome::copyFailed, {} };

        if (juce::ByteOrder::littleEndianInt (field) != 0xffffffffu)
            patches.push_back (ImpulseCopyPatch::little32 (dataSizeField, (juce::uint32) plan.sampleBytes));
    }

    juce::velk::ReplacingFileWriter out (target);

    if (! impulseCopyPieces (*stream, plan.headerBytes + plan.sampleBytes, out, shouldStop, patches))
        return { Outcome::copyFailed, {} };

    // Chunks are padded to an even length.
    if ((plan.sampleBytes & 1) != 0 && ! out.write ("", 1))
        return { Outcome::copyFailed, {} };

    // Written to, cut or replaced while it was copied: not the file checked.
    if (! stream->isUnchangedSinceOpened())
        return { Outcome::changed, {} };

    return { out.commit() ? Outcome::copied : Outcome::copyFailed, {} };
}
