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

    - WAV, RF64 and BW64: format tag 1 (PCM), 3 (float) or
      WAVE_FORMAT_EXTENSIBLE with one of those as its sub-format; block align =
      channels x container bytes; the first "fmt " and "data" chunks are used
      and every other chunk is skipped by its size, unread. RF64/BW64 begin
      with a ds64 chunk whose 64-bit sizes stand in for 32-bit fields of
      0xFFFFFFFF. A chunk running past the end of the file is refused, with
      one exception: the data chunk the walk ends on (the format already read)
      whose size a streaming writer left at 0, 0xFFFFFFFF or past the end runs
      to the end of the form (when the RIFF size is a finished one inside the
      file) or of the file, in whole frames. RIFX is refused.
    - AIFF/AIFC: COMM, SSND and CHAN wherever they stand in the form (some
      writers put CHAN first, others last), other chunks skipped by size; once
      COMM and SSND are known, the rest of the form is only searched for CHAN,
      and a damaged tail there ends the search rather than refusing the file.
      AIFC compression
      NONE/twos (big-endian), sowt (little-endian), fl32/FL32, fl64/FL64.
      The frames COMM declares must lie inside SSND. SSND's unfinished sizes
      (a streaming writer's, or a cut file's) are read as WAV's data; a COMM
      frame count of 0, or past the end of such data, then means whatever
      whole frames the data holds. With three or more channels, CHAN's
      channel descriptions, speaker bitmap or standard layout tag (CoreAudio's
      list: MPEG, AAC, Audio Unit, DTS, AC-3, SMPTE ... each by its channel
      order) say which channels are left and right.
    - Integer samples of 8 to 32 bits, read by their container (12 bits in
      two bytes, 20 in three: bitsPerSample gives the container); floats of 32
      or 64 bits.
    - FLAC, also behind an ID3v2 tag (skipped by its stated size): at most
      maximumFlacBytes in all, STREAMINFO first, 8 to 32 bits, block sizes of
      at least 16, every metadata block inside the file, audio after them. A
      FLAC that states no length is accepted with lengthIsStated false; its
      decoder holds it to the limits.
    - Ogg Vorbis: read through VorbisDecoder: one logical stream, every page's
      checksum right, the headers and codebooks within VorbisHeaders' bounds;
      the length is what the packets decode to, counted from their block
      sizes without decoding, less what the first and last time stamps trim
      (see VorbisDecoder); no time stamp lengthens, empties or refuses it.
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
    /** The largest FLAC file, ID3v2 tag included: 256 MiB, as for Ogg.

        The largest audio accepted is maximumFrames frames of 8 channels of
        32 bits, 184,320,000 bytes (176 MiB) as plain samples. FLAC never
        needs more than that plus its frame headers (under 0.5 % at the block sizes
        encoders use; an encoder falls back to verbatim subframes when its
        prediction would cost more), and a file may add metadata around it: a
        metadata block holds at most 16 MiB, so a large cover picture fits,
        and seek tables, tags and padding take less. That is about 193 MiB at
        the very worst real file; 256 MiB leaves room above it.

        Why a bound at all: a decoder that loses sync searches the bytes
        after it for the next frame, so a file of a short stream followed by
        gigabytes of anything (a sparse file costs no disk) would keep the
        loader reading for minutes. Within the bound, a search ends within a
        few seconds, and the loader's stop is looked at before every read. */
    static constexpr int64 maximumFlacBytes = (int64) 256 * 1024 * 1024;
    /** The most chunks (WAV, AIFF) or metadata blocks (FLAC) walked before a
        file is refused: each costs a seek and a small read. */
    static constexpr int maximumChunks = 1000;

    /** The limits as a count of frames for a given rate: the smaller of
        maximumSeconds at that rate and maximumFrames. */
    static int64 getMaximumFramesAt (double sampleRate) noexcept;

    /** A count as refusals write it: digits grouped by thousands ("1,048,576"). */
    static String formatCount (int64 value);

    /** The refusal for a length beyond the limits, in the one form every
        container's refusal takes ("The file is 60.5 s long; at most 60 s are
        supported.", or the count of frames where the rate allows more than
        maximumFrames); empty when numFrames, or framesToDecode of them when
        that is positive, lie within the limits. "The file holds no samples."
        for none. Decoders that only find the length while decoding use it too. */
    static String checkLength (int64 numFrames, double sampleRate, int64 framesToDecode = 0);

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
        /** WAV and AIFF: where the first frame starts, and its width in bytes.
            FLAC: where "fLaC" starts (after any ID3v2 tag). */
        int64 dataOffset = 0;
        int bytesPerFrame = 0;
        /** The file's channels that are the impulse's left and right: front left
            and front right by the file's channel mask or layout, or by its
            format's own channel order; both 0 for a mono file. */
        int leftChannel = 0;
        int rightChannel = 1;
        /** False for a FLAC that states no length: numFrames is then only the
            most the limits allow, and the decoder finds the real length. */
        bool lengthIsStated = true;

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
        position in this stream. For Ogg Vorbis numFrames is what decoding
        gives, which the decoder still holds to the limits. A check whose
        thread is asked to stop (LoadStop) while it reads is refused with
        LoadStop::stoppedMessage, never as a damaged or short file. */
    static Result validate (InputStream& stream);

    /** As validate, for a caller that decodes no more than framesToDecode
        frames (when positive): the length limits then apply to the smaller of
        that and the file's own length. */
    static Result validate (InputStream& stream, int64 framesToDecode);

    /** Opens a regular file only (see BoundedFileReader) and checks it. */
    static Result validateFile (const File& file);
};
} // namespace juce::velk
