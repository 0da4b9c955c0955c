#include "velk/dsp/AudioFileValidator.h"

#include "velk/dsp/VorbisDecoder.h"
#include "velk/files/BoundedFileReader.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace juce::velk
{
namespace
{
    using Validation = AudioFileValidator::Result;
    using Container = AudioFileValidator::Container;
    using Encoding = AudioFileValidator::Encoding;

    /** Header reads at absolute positions, never past the end the stream gave
        when the check started: a size field cannot make us read beyond it. */
    class AfvHeaderReader
    {
    public:
        AfvHeaderReader (InputStream& s, int64 first, int64 last) : stream (s), start (first), end (last) {}

        /** Reads exactly numBytes at position, or returns false. */
        bool readAt (int64 position, void* destination, int numBytes)
        {
            if (position < start || numBytes < 0 || position > end - numBytes)
                return false;

            if (! stream.setPosition (position))
                return false;

            return stream.read (destination, numBytes) == numBytes;
        }

        int64 getStart() const noexcept { return start; }
        int64 getEnd() const noexcept { return end; }
        InputStream& getStream() const noexcept { return stream; }

    private:
        InputStream& stream;
        int64 start, end;
    };

    /** FLAC's unsigned 24-bit big-endian fields (the framework's reading keeps the sign). */
    uint32 afvBig24 (const uint8* p) noexcept { return (uint32) ByteOrder::bigEndian24Bit (p) & 0xffffffu; }

    bool afvIsTag (const uint8* p, const char* tag) noexcept { return std::memcmp (p, tag, 4) == 0; }

    /** A chunk name as the user may see it: printable characters only. */
    String afvChunkName (const uint8* p)
    {
        String name;
        for (int i = 0; i < 4; ++i)
            name << (p[i] >= 32 && p[i] < 127 ? String::charToString ((juce_wchar) p[i]) : String ("?"));
        return name.trimEnd();
    }

    String afvNumber (int64 value)
    {
        // Digits grouped by thousands, so large counts read at a glance.
        auto digits = String (value < 0 ? -value : value);
        String grouped;

        for (int i = 0; i < digits.length(); ++i)
        {
            if (i > 0 && (digits.length() - i) % 3 == 0)
                grouped << ",";
            grouped << digits[i];
        }

        return value < 0 ? "-" + grouped : grouped;
    }

    Validation afvRefuse (const String& reason)
    {
        Validation result;
        result.reason = reason;
        return result;
    }

    //==============================================================================
    // Checks every container shares once its header is read.
    String afvCheckChannels (int64 channels)
    {
        if (channels <= 0)
            return "The file declares no channels.";

        if (channels > AudioFileValidator::maximumChannels)
            return "The file declares " + afvNumber (channels) + " channels; at most "
                   + String (AudioFileValidator::maximumChannels) + " are supported.";

        return {};
    }

    String afvCheckRate (double rate)
    {
        if (! std::isfinite (rate))
            return "The file's sample rate is not a number.";

        if (rate < AudioFileValidator::minimumSampleRate || rate > AudioFileValidator::maximumSampleRate)
            return "The file's sample rate of " + afvNumber ((int64) std::floor (jlimit (-1.0e15, 1.0e15, rate)))
                   + " Hz is outside the supported range of 8,000 to 384,000 Hz.";

        return {};
    }

    String afvCheckPlainBits (Encoding encoding, int64 bits)
    {
        if (encoding == Encoding::floatingPoint)
            return bits == 32 || bits == 64 ? String()
                                            : "The file uses " + afvNumber (bits)
                                                  + "-bit floating-point samples; only 32 and 64 bits are supported.";

        return bits == 8 || bits == 16 || bits == 24 || bits == 32
                   ? String()
                   : "The file uses " + afvNumber (bits) + "-bit samples; only 8, 16, 24 and 32 bits are supported.";
    }

    /** The length limits, applied to the frames that will be decoded. */
    String afvCheckLength (int64 numFrames, double rate, int64 framesToDecode)
    {
        if (numFrames <= 0)
            return "The file holds no samples.";

        const auto decoded = framesToDecode > 0 ? std::min (numFrames, framesToDecode) : numFrames;

        if ((double) decoded > AudioFileValidator::maximumSeconds * rate)
            return "The file is " + String ((double) decoded / rate, 1) + " s long; at most "
                   + String ((int) AudioFileValidator::maximumSeconds) + " s are supported.";

        if (decoded > AudioFileValidator::maximumFrames)
            return "The file holds " + afvNumber (decoded) + " sample frames; at most "
                   + afvNumber (AudioFileValidator::maximumFrames) + " are supported.";

        return {};
    }

    /** Channels, sample width and rate of a plain (WAV, AIFF) description. */
    String afvCheckFormat (const AudioFileValidator::Description& d)
    {
        for (const auto& reason : { afvCheckChannels (d.numChannels), afvCheckPlainBits (d.encoding, d.bitsPerSample),
                                    afvCheckRate (d.sampleRate) })
            if (reason.isNotEmpty())
                return reason;

        return {};
    }

    /** The checks of every plain description once its data is found. */
    Validation afvFinishPlain (AudioFileValidator::Description d, int64 dataBytes, int64 framesToDecode)
    {
        if (auto reason = afvCheckFormat (d); reason.isNotEmpty())
            return afvRefuse (reason);

        if (d.bytesPerFrame != d.numChannels * (d.bitsPerSample / 8))
            return afvRefuse ("The file's frame size of " + afvNumber (d.bytesPerFrame) + " bytes does not match its "
                              + String (d.numChannels) + " channels of " + String (d.bitsPerSample) + " bits.");

        if (d.numFrames < 0)
            d.numFrames = dataBytes / d.bytesPerFrame;

        if (d.numFrames > dataBytes / d.bytesPerFrame)
            return afvRefuse ("The file declares more samples than its data holds.");

        const auto reason = afvCheckLength (d.numFrames, d.sampleRate, framesToDecode);

        if (reason.isNotEmpty())
            return afvRefuse (reason);

        return { true, d, {} };
    }

    //==============================================================================
    // WAV: RIFF chunks, little-endian sizes, each padded to an even length.
    const uint8 afvGuidTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

    /** Walks the chunks of a RIFF or IFF file after its 12-byte form header,
        handing each to visit (tag, body position, size) until finished() holds
        or no further chunk header fits the file. Chunks are counted, and each
        must lie inside the file. Gives visit's refusal, or a refusal of its
        own, or an empty text once the walk has ended. */
    template <typename Visit, typename Finished>
    String afvWalkChunks (AfvHeaderReader& reader, bool bigEndian, const char* dataTag, Visit&& visit,
                          Finished&& finished)
    {
        auto position = reader.getStart() + 12;

        for (int chunk = 0; ! finished(); ++chunk)
        {
            // A tail too short for another chunk header ends the walk.
            uint8 header[8];
            if (! reader.readAt (position, header, 8))
                break;

            if (chunk >= AudioFileValidator::maximumChunks)
                return "The file holds more than " + afvNumber (AudioFileValidator::maximumChunks) + " chunks.";

            const auto size = (int64) (bigEndian ? ByteOrder::bigEndianInt (header + 4) : ByteOrder::littleEndianInt (header + 4));
            const auto body = position + 8;

            if (size > reader.getEnd() - body)
                return afvIsTag (header, dataTag) ? String ("The file's sample data runs past the end of the file.")
                                                  : "The file's \"" + afvChunkName (header)
                                                        + "\" chunk runs past the end of the file.";

            if (auto reason = visit (header, body, size); reason.isNotEmpty())
                return reason;

            // Every chunk visit does not take (LIST, bext, iXML, axml, cue, MARK,
            // COMT, ID3 ...) is skipped by its size, never parsed.
            position = body + size + (size & 1);
        }

        return {};
    }

    Validation afvValidateWav (AfvHeaderReader& reader, int64 framesToDecode)
    {
        AudioFileValidator::Description d;
        d.container = Container::wav;
        d.bigEndian = false;
        d.numFrames = -1;

        bool haveFormat = false, haveData = false;
        int64 dataBytes = 0;

        const auto visit = [&] (const uint8* header, int64 body, int64 size) -> String
        {
            if (afvIsTag (header, "fmt "))
            {
                if (haveFormat)
                    return "The file has more than one format chunk.";

                if (size < 16)
                    return "The file's format chunk is too short.";

                uint8 format[40] = {};
                if (! reader.readAt (body, format, (int) std::min<int64> (size, 40)))
                    return "The file ends inside its header.";

                auto tag = ByteOrder::littleEndianShort (format);
                d.numChannels = ByteOrder::littleEndianShort (format + 2);
                d.sampleRate = (double) ByteOrder::littleEndianInt (format + 4);
                d.bytesPerFrame = ByteOrder::littleEndianShort (format + 12);
                d.bitsPerSample = ByteOrder::littleEndianShort (format + 14);

                if (tag == 0xfffe)
                {
                    if (size < 40 || ByteOrder::littleEndianShort (format + 16) < 22)
                        return "The file's extended format chunk is too short.";

                    if (ByteOrder::littleEndianShort (format + 18) > d.bitsPerSample
                        || std::memcmp (format + 28, afvGuidTail, sizeof (afvGuidTail)) != 0
                        || ByteOrder::littleEndianShort (format + 26) != 0)
                        return "The file's sample format is not supported; only PCM and floating-point samples are.";

                    tag = ByteOrder::littleEndianShort (format + 24);
                }

                if (tag != 1 && tag != 3)
                    return "The file's sample format (code " + String (tag) + ") is not supported; only PCM and floating-point samples are.";

                d.encoding = tag == 3 ? Encoding::floatingPoint : Encoding::integer;
                haveFormat = true;
            }
            else if (afvIsTag (header, "data"))
            {
                if (haveData)
                    return "The file has more than one data chunk.";

                d.dataOffset = body;
                dataBytes = size;
                haveData = true;
            }

            return {};
        };

        if (auto reason = afvWalkChunks (reader, false, "data", visit, [&] { return haveFormat && haveData; });
            reason.isNotEmpty())
            return afvRefuse (reason);

        if (! haveFormat)
            return afvRefuse ("The file has no format chunk.");

        if (auto reason = afvCheckFormat (d); reason.isNotEmpty())
            return afvRefuse (reason);

        if (! haveData)
            return afvRefuse ("The file has no sample data.");

        return afvFinishPlain (d, dataBytes, framesToDecode);
    }

    //==============================================================================
    // AIFF and AIFC: IFF chunks, big-endian sizes, padded to an even length.
    double afvExtendedToDouble (const uint8* p) noexcept
    {
        const auto exponent = (int) (ByteOrder::bigEndianShort (p) & 0x7fff);
        const auto mantissa = ((uint64) ByteOrder::bigEndianInt (p + 2) << 32) | ByteOrder::bigEndianInt (p + 6);

        if (exponent == 0x7fff)
            return std::numeric_limits<double>::quiet_NaN();

        const auto magnitude = std::ldexp ((double) mantissa, exponent - 16383 - 63);
        return (p[0] & 0x80) != 0 ? -magnitude : magnitude;
    }

    Validation afvValidateAiff (AfvHeaderReader& reader, bool compressedForm, int64 framesToDecode)
    {
        AudioFileValidator::Description d;
        d.container = Container::aiff;
        d.bigEndian = true;

        bool haveCommon = false, haveData = false;
        int64 dataBytes = 0;

        const auto visit = [&] (const uint8* header, int64 body, int64 size) -> String
        {
            if (afvIsTag (header, "COMM"))
            {
                if (haveCommon)
                    return "The file has more than one format chunk.";

                const auto needed = compressedForm ? 22 : 18;
                uint8 common[22] = {};

                if (size < needed || ! reader.readAt (body, common, needed))
                    return "The file's format chunk is too short.";

                d.numChannels = (int) ByteOrder::bigEndianShort (common);
                d.numFrames = (int64) ByteOrder::bigEndianInt (common + 2);
                d.bitsPerSample = (int) ByteOrder::bigEndianShort (common + 6);
                d.sampleRate = afvExtendedToDouble (common + 8);
                d.encoding = Encoding::integer;

                if (compressedForm)
                {
                    const auto* type = common + 18;

                    if (afvIsTag (type, "NONE") || afvIsTag (type, "twos"))
                    {
                    }
                    else if (afvIsTag (type, "sowt"))
                    {
                        d.bigEndian = false;
                    }
                    else if (afvIsTag (type, "fl32") || afvIsTag (type, "FL32") || afvIsTag (type, "fl64") || afvIsTag (type, "FL64"))
                    {
                        d.encoding = Encoding::floatingPoint;
                        const auto width = type[2] == '3' ? 32 : 64;

                        if (d.bitsPerSample != width)
                            return "The file's compression type \"" + afvChunkName (type) + "\" does not match its "
                                   + afvNumber (d.bitsPerSample) + "-bit samples.";
                    }
                    else
                    {
                        return "The file's compression type \"" + afvChunkName (type) + "\" is not supported.";
                    }
                }

                haveCommon = true;
            }
            else if (afvIsTag (header, "SSND"))
            {
                if (haveData)
                    return "The file has more than one data chunk.";

                uint8 sound[8];
                if (size < 8 || ! reader.readAt (body, sound, 8))
                    return "The file's data chunk is too short.";

                const auto offset = (int64) ByteOrder::bigEndianInt (sound);

                if (offset > size - 8)
                    return "The file's sample data starts past the end of its data chunk.";

                d.dataOffset = body + 8 + offset;
                dataBytes = size - 8 - offset;
                haveData = true;
            }

            return {};
        };

        if (auto reason = afvWalkChunks (reader, true, "SSND", visit, [&] { return haveCommon && haveData; });
            reason.isNotEmpty())
            return afvRefuse (reason);

        if (! haveCommon)
            return afvRefuse ("The file has no format chunk.");

        // The frame width follows from the common chunk; checked before the
        // multiplication below can mean anything.
        if (auto reason = afvCheckFormat (d); reason.isNotEmpty())
            return afvRefuse (reason);

        if (! haveData)
            return afvRefuse ("The file has no sample data.");

        d.bytesPerFrame = d.numChannels * (d.bitsPerSample / 8);
        return afvFinishPlain (d, dataBytes, framesToDecode);
    }

    //==============================================================================
    // FLAC: "fLaC", then metadata blocks, STREAMINFO first.
    Validation afvValidateFlac (AfvHeaderReader& reader, int64 framesToDecode)
    {
        AudioFileValidator::Description d;
        d.container = Container::flac;
        d.encoding = Encoding::compressed;
        d.dataOffset = reader.getStart();

        auto position = reader.getStart() + 4;
        bool last = false;

        for (int block = 0; ! last; ++block)
        {
            if (block >= AudioFileValidator::maximumChunks)
                return afvRefuse ("The FLAC file holds more than " + afvNumber (AudioFileValidator::maximumChunks) + " metadata blocks.");

            uint8 header[4];
            if (! reader.readAt (position, header, 4))
                return afvRefuse ("The FLAC file ends inside its metadata.");

            last = (header[0] & 0x80) != 0;
            const auto type = header[0] & 0x7f;
            const auto length = (int64) afvBig24 (header + 1);
            const auto body = position + 4;

            if (length > reader.getEnd() - body)
                return afvRefuse ("The FLAC file's metadata runs past the end of the file.");

            if (type == 127)
                return afvRefuse ("The FLAC file's metadata is damaged.");

            if ((block == 0) != (type == 0))
                return afvRefuse (block == 0 ? "The FLAC file does not begin with its stream information."
                                             : "The FLAC file has more than one stream information block.");

            if (type == 0)
            {
                uint8 info[34];
                if (length != 34 || ! reader.readAt (body, info, 34))
                    return afvRefuse ("The FLAC file's stream information is damaged.");

                const auto minimumBlock = (int) ByteOrder::bigEndianShort (info);
                const auto maximumBlock = (int) ByteOrder::bigEndianShort (info + 2);
                const auto rate = (int) (afvBig24 (info + 10) >> 4);
                const auto channels = (int) ((info[12] >> 1) & 7) + 1;
                const auto bits = (int) (((info[12] & 1) << 4) | (info[13] >> 4)) + 1;
                const auto total = ((int64) (info[13] & 0x0f) << 32) | (int64) ByteOrder::bigEndianInt (info + 14);

                if (auto reason = afvCheckChannels (channels); reason.isNotEmpty())
                    return afvRefuse (reason);

                if (bits < 8)
                    return afvRefuse ("The file uses " + String (bits) + "-bit samples; FLAC files of 8 to 32 bits are supported.");

                if (auto reason = afvCheckRate ((double) rate); reason.isNotEmpty())
                    return afvRefuse (reason);

                if (minimumBlock < 16 || maximumBlock < minimumBlock)
                    return afvRefuse ("The FLAC file's stream information is inconsistent.");

                if (total == 0)
                    return afvRefuse ("The FLAC file does not state its length.");

                d.numChannels = channels;
                d.bitsPerSample = bits;
                d.sampleRate = (double) rate;
                d.numFrames = total;
            }

            position = body + length;
        }

        if (auto reason = afvCheckLength (d.numFrames, d.sampleRate, framesToDecode); reason.isNotEmpty())
            return afvRefuse (reason);

        if (position >= reader.getEnd())
            return afvRefuse ("The FLAC file holds no audio.");

        return { true, d, {} };
    }

    //==============================================================================
    // Ogg Vorbis: read by the decoder the loader uses, so that both see the same
    // pages and headers; the length is what the time stamps give, from the
    // stream's start.
    Validation afvValidateOgg (AfvHeaderReader& reader, int64 framesToDecode)
    {
        AudioFileValidator::Description d;
        d.container = Container::oggVorbis;
        d.encoding = Encoding::compressed;
        d.dataOffset = reader.getStart();

        VorbisDecoder vorbis (reader.getStream(), reader.getStart(), reader.getEnd());

        if (! vorbis.readIdentification())
            return afvRefuse (vorbis.getRefusal());

        if (auto reason = afvCheckChannels (vorbis.getNumChannels()); reason.isNotEmpty())
            return afvRefuse (reason);

        if (auto reason = afvCheckRate (vorbis.getSampleRate()); reason.isNotEmpty())
            return afvRefuse (reason);

        if (! vorbis.readSetup() || ! vorbis.measureLength (framesToDecode))
            return afvRefuse (vorbis.getRefusal());

        d.numChannels = vorbis.getNumChannels();
        d.sampleRate = vorbis.getSampleRate();
        d.numFrames = vorbis.getStatedLength();

        if (auto reason = afvCheckLength (d.numFrames, d.sampleRate, framesToDecode); reason.isNotEmpty())
            return afvRefuse (reason);

        return { true, d, {} };
    }
} // namespace

//==============================================================================
int64 AudioFileValidator::getMaximumFramesAt (double sampleRate) noexcept
{
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return 0;

    return std::min (maximumFrames, (int64) std::floor (maximumSeconds * std::min (sampleRate, maximumSampleRate)));
}

AudioFileValidator::Result AudioFileValidator::validate (InputStream& stream)
{
    return validate (stream, 0);
}

AudioFileValidator::Result AudioFileValidator::validate (InputStream& stream, int64 framesToDecode)
{
    const auto start = stream.getPosition();
    const auto total = stream.getTotalLength();

    if (total < 0 || start < 0 || start > total)
        return afvRefuse ("The file's length cannot be determined.");

    if (total == start)
        return afvRefuse ("The file is empty.");

    AfvHeaderReader reader (stream, start, total);
    uint8 magic[12] = {};

    if (! reader.readAt (start, magic, (int) std::min<int64> (12, total - start)))
        return afvRefuse ("The file cannot be read.");

    if (afvIsTag (magic, "fLaC"))
        return afvValidateFlac (reader, framesToDecode);

    if (afvIsTag (magic, "OggS"))
        return afvValidateOgg (reader, framesToDecode);

    if (total - start >= 12)
    {
        if (afvIsTag (magic, "RIFF") && afvIsTag (magic + 8, "WAVE"))
            return afvValidateWav (reader, framesToDecode);

        if (afvIsTag (magic, "RF64") || afvIsTag (magic, "BW64"))
            return afvRefuse ("RF64 and BW64 files are not supported.");

        if (afvIsTag (magic, "RIFX"))
            return afvRefuse ("Big-endian RIFX files are not supported.");

        if (afvIsTag (magic, "FORM") && (afvIsTag (magic + 8, "AIFF") || afvIsTag (magic + 8, "AIFC")))
            return afvValidateAiff (reader, afvIsTag (magic + 8, "AIFC"), framesToDecode);
    }

    return afvRefuse ("The file is not a WAV, AIFF, FLAC or Ogg Vorbis file.");
}

AudioFileValidator::Result AudioFileValidator::validateFile (const File& file)
{
    const auto stream = BoundedFileReader::openRegularFile (file);

    if (stream == nullptr)
        return afvRefuse ("The file cannot be opened.");

    return validate (*stream);
}
} // namespace juce::velk
