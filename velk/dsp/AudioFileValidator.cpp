#include "velk/dsp/AudioFileValidator.h"

#include "velk/dsp/VorbisDecoder.h"
#include "velk/files/BoundedFileReader.h"
#include "velk/files/LoadStop.h"

#include <bitset>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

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

    String afvNumber (int64 value) { return AudioFileValidator::formatCount (value); }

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

        return bits >= 8 && bits <= 32
                   ? String()
                   : "The file uses " + afvNumber (bits) + "-bit samples; only 8 to 32 bits are supported.";
    }

    /** Bytes of the container an integer sample of bits bits is stored in. */
    int afvContainerBytes (int bits) noexcept { return (bits + 7) / 8; }


    /** Channels, sample width and rate of a plain (WAV, AIFF) description. */
    String afvCheckFormat (const AudioFileValidator::Description& d)
    {
        for (const auto& reason : { afvCheckChannels (d.numChannels), afvCheckPlainBits (d.encoding, d.bitsPerSample),
                                    afvCheckRate (d.sampleRate) })
            if (reason.isNotEmpty())
                return reason;

        return {};
    }

    //==============================================================================
    // Which two channels are the impulse's left and right when a file has three
    // or more.
    /** Speaker bits of a WAV channel mask (and of a CoreAudio channel bitmap,
        which numbers them alike), as left/right pairs in order of preference:
        front, front of centre, side, back, top front, top back. */
    const int afvSpeakerPairs[][2] = { { 0, 1 }, { 6, 7 }, { 9, 10 }, { 4, 5 }, { 12, 14 }, { 15, 17 } };

    /** The channels a mask puts the first complete pair of left/right speakers
        on (channels follow the mask's set bits in order); the first two when the
        mask names no such pair among the file's channels. */
    void afvPickChannelsByMask (AudioFileValidator::Description& d, uint32 mask) noexcept
    {
        const auto channelOf = [mask] (int bit)
        {
            if ((mask & (1u << bit)) == 0)
                return -1;
            return (int) std::bitset<32> (mask & ((1u << bit) - 1u)).count();
        };

        for (const auto& pair : afvSpeakerPairs)
        {
            const auto left = channelOf (pair[0]), right = channelOf (pair[1]);

            if (left >= 0 && right >= 0 && left < d.numChannels && right < d.numChannels)
            {
                d.leftChannel = left;
                d.rightChannel = right;
                return;
            }
        }
    }

    /** The first two channels, or the one channel twice. */
    void afvDefaultChannels (AudioFileValidator::Description& d) noexcept
    {
        d.leftChannel = 0;
        d.rightChannel = d.numChannels > 1 ? 1 : 0;
    }

    /** The checks of every plain description once its data is found. */
    Validation afvFinishPlain (AudioFileValidator::Description d, int64 dataBytes, int64 framesToDecode)
    {
        if (auto reason = afvCheckFormat (d); reason.isNotEmpty())
            return afvRefuse (reason);

        // Samples are read by their container: 12 bits in two bytes, 20 in three.
        const auto statedBits = d.bitsPerSample;

        if (d.encoding == Encoding::integer)
            d.bitsPerSample = 8 * afvContainerBytes (d.bitsPerSample);

        if (d.bytesPerFrame != d.numChannels * (d.bitsPerSample / 8))
            return afvRefuse ("The file's frame size of " + afvNumber (d.bytesPerFrame) + " bytes does not match its "
                              + String (d.numChannels) + " channels of " + String (statedBits) + " bits.");

        if (d.numFrames < 0)
            d.numFrames = dataBytes / d.bytesPerFrame;

        if (d.numFrames > dataBytes / d.bytesPerFrame)
            return afvRefuse ("The file declares more samples than its data holds.");

        const auto reason = AudioFileValidator::checkLength (d.numFrames, d.sampleRate, framesToDecode);

        if (reason.isNotEmpty())
            return afvRefuse (reason);

        return { true, d, {} };
    }

    //==============================================================================
    // WAV: RIFF chunks, little-endian sizes, each padded to an even length.
    const uint8 afvGuidTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

    /** How a chunk walk treats the chunk that holds the samples. */
    struct AfvSampleChunk
    {
        const char* tag = "data";
        /** Where samples of no usable size end: the form's end when its own size
            can be trusted, else the file's. */
        int64 end = 0;
        /** RF64 and BW64: the size that a data chunk of size 0xFFFFFFFF stands
            for (from ds64); negative for none. */
        int64 largeSize = -1;
    };

    /** A size field streaming writers leave when they cannot go back: 0,
        0xFFFFFFFF, or one that runs past the end. */
    bool afvIsUnfinishedSize (int64 size, int64 room) noexcept { return size == 0 || size == 0xffffffffll || size > room; }

    /** Where a form whose header at start states formSize ends: trusted only
        when the size is one a finished writer leaves, inside the file. */
    int64 afvFormEnd (int64 start, int64 formSize, int64 fileEnd) noexcept
    {
        return afvIsUnfinishedSize (formSize, fileEnd - start - 8) ? fileEnd : start + 8 + formSize;
    }

    /** Walks the chunks of a RIFF or IFF file after its 12-byte form header,
        handing each to visit (tag, body position, size, open-ended) until
        finished() holds or no further chunk header fits the file. Chunks are
        counted, and each must lie inside the file, with one exception: the
        sample chunk the walk ends on (samplesEndTheWalk() holds when it is
        reached) may carry a size a streaming writer left unfinished, and then
        runs to samples.end (open-ended). Once tailIsOptional() holds, what
        remains is only searched: the walk ends quietly at samples.end, at the
        chunk limit or at a chunk that runs past the end of the file. Gives
        visit's refusal, or a refusal of its own, or an empty text once the
        walk has ended. */
    template <typename Visit, typename Finished, typename SamplesEndTheWalk, typename TailIsOptional>
    String afvWalkChunks (AfvHeaderReader& reader, bool bigEndian, const AfvSampleChunk& samples, Visit&& visit,
                          Finished&& finished, SamplesEndTheWalk&& samplesEndTheWalk, TailIsOptional&& tailIsOptional)
    {
        auto position = reader.getStart() + 12;

        for (int chunk = 0; ! finished(); ++chunk)
        {
            const auto optional = tailIsOptional();

            // Bytes after the form (a finished form size says where it ends)
            // belong to no chunk of it.
            if (optional && position >= samples.end)
                break;

            // A tail too short for another chunk header ends the walk.
            uint8 header[8];
            if (! reader.readAt (position, header, 8))
                break;

            if (chunk >= AudioFileValidator::maximumChunks)
            {
                if (optional)
                    break;

                return "The file holds more than " + afvNumber (AudioFileValidator::maximumChunks) + " chunks.";
            }

            auto size = (int64) (bigEndian ? ByteOrder::bigEndianInt (header + 4) : ByteOrder::littleEndianInt (header + 4));
            const auto body = position + 8;
            const auto isSamples = afvIsTag (header, samples.tag);
            bool openEnded = false;

            if (isSamples && size == 0xffffffffll && samples.largeSize >= 0)
                size = samples.largeSize;

            if (isSamples && samplesEndTheWalk() && afvIsUnfinishedSize (size, reader.getEnd() - body))
            {
                size = (samples.end > body ? samples.end : reader.getEnd()) - body;
                openEnded = true;
            }
            else if (size > reader.getEnd() - body)
            {
                if (optional)
                    break;

                return isSamples ? String ("The file's sample data runs past the end of the file.")
                                 : "The file's \"" + afvChunkName (header) + "\" chunk runs past the end of the file.";
            }

            if (auto reason = visit (header, body, size, openEnded); reason.isNotEmpty())
                return reason;

            // Every chunk visit does not take (LIST, bext, iXML, axml, cue, MARK,
            // COMT, ID3 ...) is skipped by its size, never parsed.
            position = body + size + (size & 1);
        }

        return {};
    }

    /** WAV, and RF64/BW64 (sixtyFour) whose ds64 chunk, first after the form
        header, gives the 64-bit sizes that 32-bit fields of 0xFFFFFFFF stand
        for; each is held to the real file like any other size. */
    Validation afvValidateWav (AfvHeaderReader& reader, bool sixtyFour, int64 framesToDecode)
    {
        AudioFileValidator::Description d;
        d.container = Container::wav;
        d.bigEndian = false;
        d.numFrames = -1;

        bool haveFormat = false, haveData = false;
        int64 dataBytes = 0;
        int chunksSeen = 0;
        uint32 channelMask = 0;

        uint8 form[8];
        if (! reader.readAt (reader.getStart(), form, 8))
            return afvRefuse ("The file ends inside its header.");

        AfvSampleChunk samples;
        samples.end = afvFormEnd (reader.getStart(), ByteOrder::littleEndianInt (form + 4), reader.getEnd());

        const auto visit = [&] (const uint8* header, int64 body, int64 size, bool) -> String
        {
            if (sixtyFour && chunksSeen++ == 0)
            {
                uint8 sizes[28];
                if (! afvIsTag (header, "ds64"))
                    return "The RF64 file has no ds64 chunk.";

                if (size < 28 || ! reader.readAt (body, sizes, 28))
                    return "The file's ds64 chunk is too short.";

                // Its table of further large chunk sizes must fit the chunk; no
                // chunk this check reads needs it.
                if ((int64) ByteOrder::littleEndianInt (sizes + 24) * 12 > size - 28)
                    return "The file's ds64 chunk is damaged.";

                const auto formSize = (int64) ByteOrder::littleEndianInt64 (sizes);
                const auto dataSize = (int64) ByteOrder::littleEndianInt64 (sizes + 8);

                if (ByteOrder::littleEndianInt (form + 4) == 0xffffffffu && formSize >= 0)
                    samples.end = afvFormEnd (reader.getStart(), formSize, reader.getEnd());

                samples.largeSize = dataSize >= 0 ? dataSize : reader.getEnd();
                return {};
            }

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
                    channelMask = ByteOrder::littleEndianInt (format + 20);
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

        if (auto reason = afvWalkChunks (reader, false, samples, visit, [&] { return haveFormat && haveData; },
                                         [&] { return haveFormat; }, [] { return false; });
            reason.isNotEmpty())
            return afvRefuse (reason);

        if (sixtyFour && chunksSeen == 0)
            return afvRefuse ("The RF64 file has no ds64 chunk.");

        if (! haveFormat)
            return afvRefuse ("The file has no format chunk.");

        if (auto reason = afvCheckFormat (d); reason.isNotEmpty())
            return afvRefuse (reason);

        if (! haveData)
            return afvRefuse ("The file has no sample data.");

        afvDefaultChannels (d);

        if (d.numChannels > 2)
            afvPickChannelsByMask (d, channelMask);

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

    /** AIFF's own orders: three channels left, centre, right; six channels
        left, left centre, centre, right, right centre, surround; others (quad
        among them) left and right first. */
    void afvPickAiffChannels (AudioFileValidator::Description& d) noexcept
    {
        afvDefaultChannels (d);

        if (d.numChannels == 3)
            d.rightChannel = 2;
        else if (d.numChannels == 6)
            d.rightChannel = 3;
    }

    /** A standard layout a CoreAudio layout tag names: the tag is
        (family << 16) | channel count, and the order lists the channels'
        speakers in the file's order (L and R front left and right; Ls Rs
        surround, Rls Rrs rear surround, Lc Rc left and right of centre, C
        centre, Cs centre surround, LFE, and the height and wide speakers). */
    struct AfvNamedLayout
    {
        uint32 family;
        const char* order;
    };

    /** Every tag of Apple's list that holds a front left and right in at most
        maximumChannels channels, with its channel order. A tag that is another
        one's alias (AAC 5.1 is MPEG 5.1 D, ITU 3.2.1 is MPEG 5.1 A, DVD 12 is
        MPEG 5.1 A ...) stands once, under its first name. */
    constexpr AfvNamedLayout afvNamedLayouts[] = {
        { 108, "L R Ls Rs" },                  // Quadraphonic (Audio Unit 4, AAC Quadraphonic)
        { 109, "L R Rls Rrs C" },              // Pentagonal (Audio Unit 5)
        { 110, "L R Rls Rrs C Cs" },           // Hexagonal (Audio Unit 6)
        { 111, "L R Rls Rrs C Cs Ls Rs" },     // Octagonal (Audio Unit 8)
        { 113, "L R C" },                      // MPEG 3.0 A (ITU 3.0, DVD 7)
        { 114, "C L R" },                      // MPEG 3.0 B (AAC 3.0)
        { 115, "L R C Cs" },                   // MPEG 4.0 A (ITU 3.1, DVD 8)
        { 116, "C L R Cs" },                   // MPEG 4.0 B (AAC 4.0)
        { 117, "L R C Ls Rs" },                // MPEG 5.0 A (ITU 3.2, DVD 9)
        { 118, "L R Ls Rs C" },                // MPEG 5.0 B (Audio Unit 5.0, DVD 19)
        { 119, "L C R Ls Rs" },                // MPEG 5.0 C
        { 120, "C L R Ls Rs" },                // MPEG 5.0 D (AAC 5.0)
        { 121, "L R C LFE Ls Rs" },            // MPEG 5.1 A (ITU 3.2.1, DVD 12, Audio Unit 5.1)
        { 122, "L R Ls Rs C LFE" },            // MPEG 5.1 B (DVD 20)
        { 123, "L C R Ls Rs LFE" },            // MPEG 5.1 C (film order)
        { 124, "C L R Ls Rs LFE" },            // MPEG 5.1 D (AAC 5.1)
        { 125, "L R C LFE Ls Rs Cs" },         // MPEG 6.1 A (Audio Unit 6.1)
        { 126, "L R C LFE Ls Rs Lc Rc" },      // MPEG 7.1 A (Audio Unit 7.1 Front)
        { 127, "C Lc Rc L R Ls Rs LFE" },      // MPEG 7.1 B (AAC 7.1)
        { 128, "L R C LFE Ls Rs Rls Rrs" },    // MPEG 7.1 C (ITU 3.4.1, Audio Unit 7.1)
        { 129, "L R Ls Rs C LFE Lc Rc" },      // Emagic default 7.1
        { 130, "L R C LFE Ls Rs Lt Rt" },      // SMPTE DTV
        { 131, "L R Cs" },                     // ITU 2.1 (DVD 2)
        { 132, "L R Ls Rs" },                  // ITU 2.2 (DVD 3)
        { 133, "L R LFE" },                    // DVD 4
        { 134, "L R LFE Cs" },                 // DVD 5
        { 135, "L R LFE Ls Rs" },              // DVD 6
        { 136, "L R C LFE" },                  // DVD 10
        { 137, "L R C LFE Cs" },               // DVD 11
        { 138, "L R Ls Rs LFE" },              // DVD 18
        { 139, "L R Ls Rs C Cs" },             // Audio Unit 6.0
        { 140, "L R Ls Rs C Rls Rrs" },        // Audio Unit 7.0
        { 141, "C L R Ls Rs Cs" },             // AAC 6.0
        { 142, "C L R Ls Rs Cs LFE" },         // AAC 6.1
        { 143, "C L R Ls Rs Rls Rrs" },        // AAC 7.0
        { 144, "C L R Ls Rs Rls Rrs Cs" },     // AAC Octagonal
        { 148, "L R Ls Rs C Lc Rc" },          // Audio Unit 7.0 Front
        { 150, "L C R" },                      // AC-3 3.0
        { 151, "L C R Cs" },                   // AC-3 3.1
        { 152, "L C R LFE" },                  // AC-3 3.0.1
        { 153, "L R Cs LFE" },                 // AC-3 2.1.1
        { 154, "L C R Cs LFE" },               // AC-3 3.1.1
        { 155, "L C R Ls Rs Cs" },             // E-AC-3 6.0 A
        { 156, "L C R Ls Rs Rls Rrs" },        // E-AC-3 7.0 A
        { 157, "L C R Ls Rs LFE Cs" },         // E-AC-3 6.1 A
        { 158, "L C R Ls Rs LFE Ts" },         // E-AC-3 6.1 B
        { 159, "L C R Ls Rs LFE Vhc" },        // E-AC-3 6.1 C
        { 160, "L C R Ls Rs LFE Rls Rrs" },    // E-AC-3 7.1 A
        { 161, "L C R Ls Rs LFE Lc Rc" },      // E-AC-3 7.1 B
        { 162, "L C R Ls Rs LFE Lsd Rsd" },    // E-AC-3 7.1 C
        { 163, "L C R Ls Rs LFE Lw Rw" },      // E-AC-3 7.1 D
        { 164, "L C R Ls Rs LFE Vhl Vhr" },    // E-AC-3 7.1 E
        { 165, "L C R Ls Rs LFE Cs Ts" },      // E-AC-3 7.1 F
        { 166, "L C R Ls Rs LFE Cs Vhc" },     // E-AC-3 7.1 G
        { 167, "L C R Ls Rs LFE Ts Vhc" },     // E-AC-3 7.1 H
        { 168, "C L R LFE" },                  // DTS 3.1
        { 169, "C L R Cs LFE" },               // DTS 4.1
        { 170, "Lc Rc L R Ls Rs" },            // DTS 6.0 A
        { 171, "C L R Rls Rrs Ts" },           // DTS 6.0 B
        { 172, "C Cs L R Rls Rrs" },           // DTS 6.0 C
        { 173, "Lc Rc L R Ls Rs LFE" },        // DTS 6.1 A
        { 174, "C L R Rls Rrs Ts LFE" },       // DTS 6.1 B
        { 175, "C Cs L R Rls Rrs LFE" },       // DTS 6.1 C
        { 176, "Lc C Rc L R Ls Rs" },          // DTS 7.0
        { 177, "Lc C Rc L R Ls Rs LFE" },      // DTS 7.1
        { 178, "Lc Rc L R Ls Rs Rls Rrs" },    // DTS 8.0 A
        { 179, "Lc C Rc L R Ls Cs Rs" },       // DTS 8.0 B
        { 182, "C L R Ls Rs LFE Cs" },         // DTS 6.1 D
        { 183, "C L R Ls Rs Rls Rrs LFE" },    // AAC 7.1 B
        { 184, "C L R Ls Rs LFE Vhl Vhr" },    // AAC 7.1 C
        { 185, "L R Rls Rrs" },                // WAVE 4.0 B (Ogg 4.0)
        { 186, "L R C Rls Rrs" },              // WAVE 5.0 B
        { 187, "L R C LFE Rls Rrs" },          // WAVE 5.1 B
        { 188, "L R C LFE Cs Ls Rs" },         // WAVE 6.1
        { 189, "L R C LFE Rls Rrs Ls Rs" },    // WAVE 7.1
        { 194, "L R C LFE Ls Rs Ltm Rtm" },    // Atmos 5.1.2
        { 197, "L R Cs C" },                   // Logic 4.0 C
        { 198, "L R Ls Rs Cs C" },             // Logic 6.0 B
        { 199, "L R Ls Rs Cs C LFE" },         // Logic 6.1 B
        { 200, "L C R Ls Cs Rs LFE" },         // Logic 6.1 D
        { 201, "L R Ls Rs Rls Rrs C LFE" },    // Logic 7.1 B
        { 205, "L R C LFE Ls Rs Vhl Vhr" },    // CICP 14
        { 212, "L C R Rls Rrs" },              // Ogg 5.0
        { 213, "L C R Rls Rrs LFE" },          // Ogg 5.1
        { 214, "L C R Ls Rs Cs LFE" },         // Ogg 6.1
        { 215, "L C R Ls Rs Rls Rrs LFE" },    // Ogg 7.1
        { 216, "L R Rls Rrs C" },              // MPEG 5.0 E
        { 217, "L R Rls Rrs C LFE" },          // MPEG 5.1 E
        { 218, "L R Ls Rs C Cs LFE" },         // MPEG 6.1 B
        { 219, "L R Rls Rrs Ls Rs C LFE" },    // MPEG 7.1 D
    };

    /** The number of speakers in a layout's order. */
    constexpr int afvSpeakerCount (const char* order) noexcept
    {
        int count = *order != 0 ? 1 : 0;
        for (; *order != 0; ++order)
            count += *order == ' ' ? 1 : 0;
        return count;
    }

    /** Where the speaker named name (one letter: L or R) stands in a layout's
        order, or -1. */
    constexpr int afvSpeakerPosition (const char* order, char name) noexcept
    {
        for (int position = 0; *order != 0; ++position)
        {
            if (order[0] == name && (order[1] == ' ' || order[1] == 0))
                return position;

            while (*order != 0 && *order != ' ')
                ++order;
            while (*order == ' ')
                ++order;
        }

        return -1;
    }

    /** Each family once, each order with a left, a right and at most
        maximumChannels speakers. */
    constexpr bool afvNamedLayoutsAreWellFormed() noexcept
    {
        for (const auto& layout : afvNamedLayouts)
        {
            if (afvSpeakerPosition (layout.order, 'L') < 0 || afvSpeakerPosition (layout.order, 'R') < 0
                || afvSpeakerCount (layout.order) > AudioFileValidator::maximumChannels)
                return false;

            int seen = 0;
            for (const auto& other : afvNamedLayouts)
                seen += other.family == layout.family ? 1 : 0;

            if (seen != 1)
                return false;
        }

        return true;
    }

    static_assert (afvNamedLayoutsAreWellFormed());

    /** A layout named by its tag: left and right where the tag's order puts
        them, when the tag is one of the table's and counts the file's
        channels; otherwise left as they are. */
    void afvPickChannelsByTag (AudioFileValidator::Description& d, uint32 tag) noexcept
    {
        if ((int) (tag & 0xffffu) != d.numChannels)
            return;

        for (const auto& layout : afvNamedLayouts)
        {
            if (((layout.family << 16) | (uint32) afvSpeakerCount (layout.order)) == tag)
            {
                d.leftChannel = afvSpeakerPosition (layout.order, 'L');
                d.rightChannel = afvSpeakerPosition (layout.order, 'R');
                return;
            }
        }
    }

    /** An AIFF "CHAN" chunk (a CoreAudio channel layout): per-channel labels
        (1 left, 2 right), a speaker bitmap or a named layout's order decide;
        a layout tag of none of these keeps the first two channels. */
    void afvPickChannelsByLayout (AfvHeaderReader& reader, AudioFileValidator::Description& d, int64 body, int64 size)
    {
        afvDefaultChannels (d);

        uint8 layout[12];
        if (size < 12 || ! reader.readAt (body, layout, 12))
            return;

        const auto tag = ByteOrder::bigEndianInt (layout);

        if (tag == 0x10000u)
        {
            afvPickChannelsByMask (d, ByteOrder::bigEndianInt (layout + 4));
            return;
        }

        if (tag != 0)
        {
            afvPickChannelsByTag (d, tag);
            return;
        }

        const auto described = (int) std::min<int64> ({ (int64) ByteOrder::bigEndianInt (layout + 8), (int64) d.numChannels, (size - 12) / 20 });
        int left = -1, right = -1;

        for (int channel = 0; channel < described; ++channel)
        {
            uint8 label[4];
            if (! reader.readAt (body + 12 + 20 * channel, label, 4))
                return;

            const auto value = ByteOrder::bigEndianInt (label);
            if (value == 1 && left < 0)
                left = channel;
            else if (value == 2 && right < 0)
                right = channel;
        }

        if (left >= 0 && right >= 0)
        {
            d.leftChannel = left;
            d.rightChannel = right;
        }
    }

    Validation afvValidateAiff (AfvHeaderReader& reader, bool compressedForm, int64 framesToDecode)
    {
        AudioFileValidator::Description d;
        d.container = Container::aiff;
        d.bigEndian = true;

        bool haveCommon = false, haveData = false, dataRunsToTheEnd = false;
        int64 dataBytes = 0;
        // The first CHAN chunk, read once the channel count is known: writers
        // put it before COMM as well as after SSND.
        int64 layoutBody = -1, layoutSize = 0;
        uint8 form[8];

        if (! reader.readAt (reader.getStart(), form, 8))
            return afvRefuse ("The file ends inside its header.");

        AfvSampleChunk samples;
        samples.tag = "SSND";
        samples.end = afvFormEnd (reader.getStart(), ByteOrder::bigEndianInt (form + 4), reader.getEnd());

        const auto visit = [&] (const uint8* header, int64 body, int64 size, bool openEnded) -> String
        {
            if (afvIsTag (header, "CHAN"))
            {
                if (layoutBody < 0)
                {
                    layoutBody = body;
                    layoutSize = size;
                }
            }
            else if (haveCommon && haveData)
            {
                // Past both: only a layout is still looked for.
            }
            else if (afvIsTag (header, "COMM"))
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
                dataRunsToTheEnd = openEnded;
            }

            return {};
        };

        // Samples that run to the end leave nothing after them to search.
        if (auto reason = afvWalkChunks (reader, true, samples, visit, [&] { return haveData && dataRunsToTheEnd; },
                                         [&] { return haveCommon; }, [&] { return haveCommon && haveData; });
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

        if (d.numChannels > 2 && layoutBody >= 0)
            afvPickChannelsByLayout (reader, d, layoutBody, layoutSize);
        else
            afvPickAiffChannels (d);

        d.bytesPerFrame = d.numChannels * (d.encoding == Encoding::integer ? afvContainerBytes (d.bitsPerSample) : d.bitsPerSample / 8);

        // Samples whose size a streaming writer left unfinished, or that a cut
        // ended early, come with a frame count of the same kind: 0, 0xFFFFFFFF,
        // a placeholder (sox writes 0x7F000000 bytes' worth) or the count of
        // the uncut file. The samples then are the whole frames there are, as
        // for WAV. A count past finished samples is still refused.
        if (dataRunsToTheEnd && (d.numFrames == 0 || d.numFrames > dataBytes / d.bytesPerFrame))
            d.numFrames = -1;

        return afvFinishPlain (d, dataBytes, framesToDecode);
    }

    //==============================================================================
    // FLAC: "fLaC" at flacStart (after any ID3v2 tag), then metadata blocks,
    // STREAMINFO first.
    Validation afvValidateFlac (AfvHeaderReader& reader, int64 flacStart, int64 framesToDecode)
    {
        AudioFileValidator::Description d;
        d.container = Container::flac;
        d.encoding = Encoding::compressed;
        d.dataOffset = flacStart;

        // The whole file counts, ID3v2 tag included: it is what the decoder
        // may have to read through.
        if (reader.getEnd() - reader.getStart() > AudioFileValidator::maximumFlacBytes)
            return afvRefuse ("The FLAC file is larger than " + String (AudioFileValidator::maximumFlacBytes / (1024 * 1024))
                              + " MiB.");

        auto position = flacStart + 4;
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

                if (auto reason = afvCheckPlainBits (Encoding::integer, bits); reason.isNotEmpty())
                    return afvRefuse (reason);

                if (auto reason = afvCheckRate ((double) rate); reason.isNotEmpty())
                    return afvRefuse (reason);

                if (minimumBlock < 16 || maximumBlock < minimumBlock)
                    return afvRefuse ("The FLAC file's stream information is inconsistent.");

                d.numChannels = channels;
                d.bitsPerSample = bits;
                d.sampleRate = (double) rate;
                d.numFrames = total;

                // A stream written to a pipe states no length: the decoder finds
                // it, and stops at the limits.
                if (total == 0)
                {
                    d.lengthIsStated = false;
                    d.numFrames = AudioFileValidator::getMaximumFramesAt (d.sampleRate);
                }
            }

            position = body + length;
        }

        if (d.lengthIsStated)
            if (auto reason = AudioFileValidator::checkLength (d.numFrames, d.sampleRate, framesToDecode); reason.isNotEmpty())
                return afvRefuse (reason);

        if (position >= reader.getEnd())
            return afvRefuse ("The file has no sample data.");

        // Every channel order FLAC defines begins with front left and right.
        afvDefaultChannels (d);
        return { true, d, {} };
    }

    //==============================================================================
    // Ogg Vorbis: read by the decoder the loader uses, so that both see the same
    // pages and headers; the length is what the packets decode to, less what
    // the first and last time stamps trim (VorbisDecoder).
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
        std::tie (d.leftChannel, d.rightChannel) = VorbisDecoder::getSourceChannels (d.numChannels);

        if (auto reason = AudioFileValidator::checkLength (d.numFrames, d.sampleRate, framesToDecode); reason.isNotEmpty())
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

String AudioFileValidator::formatCount (int64 value)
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

String AudioFileValidator::checkLength (int64 numFrames, double rate, int64 framesToDecode)
{
    if (numFrames <= 0)
        return "The file holds no samples.";

    const auto decoded = framesToDecode > 0 ? std::min (numFrames, framesToDecode) : numFrames;

    if ((double) decoded > maximumSeconds * rate)
        return "The file is " + String ((double) decoded / rate, 1) + " s long; at most "
               + String ((int) maximumSeconds) + " s are supported.";

    if (decoded > maximumFrames)
        return "The file holds " + afvNumber (decoded) + " sample frames; at most " + afvNumber (maximumFrames)
               + " are supported.";

    return {};
}

AudioFileValidator::Result AudioFileValidator::validate (InputStream& stream)
{
    return validate (stream, 0);
}

namespace
{
    Validation afvValidateStream (InputStream& stream, int64 framesToDecode)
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
            return afvValidateFlac (reader, start, framesToDecode);

        // An ID3v2 tag that taggers put before FLAC: "ID3", version, flags and a
        // size of four 7-bit bytes, skipped by that size (and its footer's ten
        // bytes when the flags say it has one).
        if (std::memcmp (magic, "ID3", 3) == 0 && total - start >= 10 && magic[3] != 0xff && magic[4] != 0xff
            && (magic[6] | magic[7] | magic[8] | magic[9]) < 0x80)
        {
            const auto tagSize = ((int64) magic[6] << 21) | ((int64) magic[7] << 14) | ((int64) magic[8] << 7) | (int64) magic[9];
            const auto flacStart = start + 10 + tagSize + ((magic[5] & 0x10) != 0 ? 10 : 0);
            uint8 flacMagic[4];

            if (reader.readAt (flacStart, flacMagic, 4) && afvIsTag (flacMagic, "fLaC"))
                return afvValidateFlac (reader, flacStart, framesToDecode);
        }

        if (afvIsTag (magic, "OggS"))
            return afvValidateOgg (reader, framesToDecode);

        if (total - start >= 12)
        {
            if ((afvIsTag (magic, "RIFF") || afvIsTag (magic, "RF64") || afvIsTag (magic, "BW64")) && afvIsTag (magic + 8, "WAVE"))
                return afvValidateWav (reader, ! afvIsTag (magic, "RIFF"), framesToDecode);

            if (afvIsTag (magic, "RIFX"))
                return afvRefuse ("Big-endian RIFX files are not supported.");

            if (afvIsTag (magic, "FORM") && (afvIsTag (magic + 8, "AIFF") || afvIsTag (magic + 8, "AIFC")))
                return afvValidateAiff (reader, afvIsTag (magic + 8, "AIFC"), framesToDecode);
        }

        return afvRefuse ("The file is not a WAV, AIFF, FLAC or Ogg Vorbis file.");
    }
} // namespace

AudioFileValidator::Result AudioFileValidator::validate (InputStream& stream, int64 framesToDecode)
{
    auto result = afvValidateStream (stream, framesToDecode);

    // A stream that reads no further once the load is stopped (LoadStop) makes
    // a sound file look cut short or damaged: a stop is reported as a stop.
    if (! result.accepted && LoadStop::isRequested())
        result.reason = LoadStop::stoppedMessage;

    return result;
}

AudioFileValidator::Result AudioFileValidator::validateFile (const File& file)
{
    const auto stream = BoundedFileReader::openRegularFile (file);

    if (stream == nullptr)
        return afvRefuse ("The file cannot be opened.");

    return validate (*stream);
}
} // namespace juce::velk
