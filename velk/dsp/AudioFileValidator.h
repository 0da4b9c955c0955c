#pragma once

#include <juce_core/juce_core.h>

namespace juce::velk
{
/**
    Decides from an audio file's own header, read here within the file's real
    size, whether the file may be decoded at all: before any decoder sees it.

    Accepted: WAV (RIFF) and AIFF/AIFC holding PCM or IEEE float samples, FLAC
    and Ogg Vorbis, each within the limits below. Everything else, and every
    header whose fields disagree with each other or with the file's real size,
    is refused with a reason a user can read.

    - WAV: format tag 1 (PCM), 3 (float) or WAVE_FORMAT_EXTENSIBLE with one of
      those as its sub-format; block align = channels x bytes per sample; the
      first "fmt " and "data" chunks are used and every other chunk is skipped
      by its size, unread. A chunk (data included) running past the end of the
      file is refused. RF64, BW64 and RIFX are refused.
    - AIFF/AIFC: COMM and SSND, other chunks skipped by size; AIFC compression
      NONE/twos (big-endian), sowt (little-endian), fl32/FL32, fl64/FL64.
      The frames COMM declares must lie inside SSND.
    - Integer samples of 8, 16, 24 or 32 bits; floats of 32 or 64 bits.
    - FLAC: STREAMINFO first, 8 to 32 bits, a stated length, block sizes of at
      least 16, every metadata block inside the file, audio after them.
    - Ogg Vorbis: read through VorbisDecoder: one logical stream, every page's
      checksum right, the headers and codebooks within VorbisHeaders' bounds;
      the length is the last granule position less the stream's start.
    - All: 1 to 8 channels, 8 kHz to 384 kHz, 1 frame to the smaller of 60 s
      and maximumFrames, at most maximumChunks chunks or metadata blocks
      (OggPageReader::maximumPages pages).

    Any thread but the audio thread; reads the stream, allocates little, never
    throws.
*/
class AudioFileValidator
{
public:
    enum class Container
    {
        wav,
        aiff,
        flac,
        oggVorbis
    };

    enum class Encoding
    {
        integer,       ///< linear PCM
        floatingPoint, ///< IEEE float
        compressed     ///< FLAC or Vorbis: decoded by a bounded framework decoder
    };

    /** What is accepted. */
    static constexpr int maximumChannels = 8;
    static constexpr double minimumSampleRate = 8000.0;
    static constexpr double maximumSampleRate = 384000.0;
    /** The longest impulse, in seconds at the file's own rate. */
    static constexpr double maximumSeconds = 60.0;
    /** The most frames any file may give, whatever its rate: 60 s at 96 kHz. */
    static constexpr int64 maximumFrames = 5760000;
    /** The most chunks (WAV, AIFF) or metadata blocks (FLAC) walked before a
        file is refused: each costs a seek and a small read. */
    static constexpr int maximumChunks = 1000;

    /** The limits as a count of frames for a given rate: the smaller of
        maximumSeconds at that rate and maximumFrames. */
    static int64 getMaximumFramesAt (double sampleRate) noexcept;

    /** What an accepted header says. */
    struct Description
    {
        Container container = Container::wav;
        Encoding encoding = Encoding::integer;
        int numChannels = 0;
        int bitsPerSample = 0;
        bool bigEndian = false;
        double sampleRate = 0.0;
        int64 numFrames = 0;
        /** WAV and AIFF: where the first frame starts, and its width in bytes. */
        int64 dataOffset = 0;
        int bytesPerFrame = 0;

        double getLengthSeconds() const noexcept { return sampleRate > 0.0 ? (double) numFrames / sampleRate : 0.0; }
    };

    struct Result
    {
        bool accepted = false;
        Description description;
        /** Why the file was refused, in words for the user; empty when accepted. */
        String reason;
    };

    /** Checks the stream's header from its current position, within the
        stream's total length (a stream that cannot tell its length is refused).
        Reads only headers and chunk headers, however large the file (Ogg:
        every page, each checksum checked). The description's dataOffset is a
        position in this stream. For Ogg Vorbis numFrames is what the time
        stamps claim, which the decoder must still hold to the limits. */
    static Result validate (InputStream& stream);

    /** As validate, for a caller that decodes no more than framesToDecode
        frames (when positive): the length limits then apply to the smaller of
        that and the file's own length. */
    static Result validate (InputStream& stream, int64 framesToDecode);

    /** Opens a regular file only (see BoundedFileReader) and checks it. */
    static Result validateFile (const File& file);
};
} // namespace juce::velk
