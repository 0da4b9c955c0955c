#include "velk/dsp/VorbisDecoder.h"

#include "velk/dsp/AudioFileValidator.h"
#include "velk/files/LoadStop.h"

#include <vorbis/codec.h>

namespace juce::velk
{
namespace
{
    /** The Vorbis library's decoding state, cleared in the order it was made. */
    struct VorbisSynthesis
    {
        VorbisSynthesis()
        {
            vorbis_info_init (&info);
            vorbis_comment_init (&comment);
        }

        ~VorbisSynthesis()
        {
            if (blockReady)
                vorbis_block_clear (&block);
            if (dspReady)
                vorbis_dsp_clear (&dsp);
            vorbis_comment_clear (&comment);
            vorbis_info_clear (&info);
        }

        vorbis_info info {};
        vorbis_comment comment {};
        vorbis_dsp_state dsp {};
        vorbis_block block {};
        bool dspReady = false, blockReady = false;
    };

    ogg_packet vorbisPacketOf (uint8* data, size_t size, int64 number, int64 granule, bool ends) noexcept
    {
        ogg_packet op {};
        op.packet = data;
        op.bytes = (long) size;
        op.b_o_s = number == 0 ? 1 : 0;
        op.e_o_s = ends ? 1 : 0;
        op.granulepos = granule;
        op.packetno = number;
        return op;
    }

    /** Wrapping 64-bit arithmetic on time stamps, as the Vorbis library's own
        (a wild time stamp near the ends of the range must not be undefined). */
    int64 vorbisWrappingSum (int64 a, int64 b) noexcept { return (int64) ((uint64) a + (uint64) b); }
    int64 vorbisWrappingDifference (int64 a, int64 b) noexcept { return (int64) ((uint64) a - (uint64) b); }

    /**
        What the Vorbis library's synthesis gives for a stream's audio packets,
        found from their block sizes, time stamps and end flags alone, packet
        by packet as the decoder hands them over: the check counts with it
        what decoding will give, without decoding.

        Every packet but the first gives a quarter of its own block and of the
        one before. Time stamps only ever take samples away, and from one
        packet each: the first time stamp, when it lies below what the packets
        up to it give, trims the excess from the start of the packet that
        carries it (from its end when that packet also ends the stream); the
        stream's last packet, when its time stamp lies below where the packets
        before it and its own samples reach, loses the excess from its end. A
        time stamp above loses nothing; one in between pages re-bases the count
        and loses nothing either. A gap in the packet numbers (a packet the
        library could not decode) restarts the count as at the first time stamp.
    */
    struct VorbisPacketCount
    {
        /** Frames the packets give with the trims above, and without them. */
        int64 frames = 0, untrimmed = 0;

        /** One packet handed to the library; block is its block size, 0 or
            less for a packet the library cannot decode and skips. */
        void add (int block, int64 number, int64 granule, bool endsStream) noexcept
        {
            if (block <= 0)
                return;

            if (lastNumber < 0 || number != lastNumber + 1)
            {
                position = -1;
                counted = -1;
            }

            lastNumber = number;

            const auto samples = previousBlock > 0 ? (int64) (previousBlock / 4 + block / 4) : (int64) 0;
            previousBlock = block;
            counted = counted < 0 ? 0 : counted + samples;
            auto kept = samples;

            const auto trim = [&kept] (int64 excess) { kept -= std::min (std::max ((int64) 0, excess), kept); };

            if (position == -1)
            {
                if (granule != -1)
                {
                    position = granule;

                    if (counted > granule)
                        trim (vorbisWrappingDifference (counted, granule));
                }
            }
            else
            {
                position = vorbisWrappingSum (position, samples);

                if (granule != -1 && granule != position)
                {
                    if (endsStream && position > granule)
                        trim (vorbisWrappingDifference (position, granule));

                    position = granule;
                }
            }

            frames += kept;
            untrimmed += samples;
        }

    private:
        int64 counted = -1, position = -1, lastNumber = -1;
        int previousBlock = -1;
    };

    /** How often decoding asks whether its thread should stop. */
    constexpr int64 vorbisFramesPerPiece = 16384;
    constexpr int64 vorbisPacketsPerPiece = 64;

    const char* const vorbisDamagedHeaders = "The Ogg file's Vorbis headers are damaged.";
} // namespace

VorbisDecoder::VorbisDecoder (InputStream& streamToRead, int64 start, int64 end)
    : stream (streamToRead), streamStart (start), streamEnd (end)
{
    packets.emplace (stream, start, end);
}

VorbisDecoder::~VorbisDecoder() = default;

bool VorbisDecoder::refuse (const String& reason)
{
    refusal = reason;
    return false;
}

std::pair<int, int> VorbisDecoder::getSourceChannels (int numChannels) noexcept
{
    if (numChannels <= 1)
        return { 0, 0 };

    // Two and four channels put front right second; three and five to eight
    // put the centre between the front pair.
    return { 0, numChannels == 2 || numChannels == 4 ? 1 : 2 };
}

bool VorbisDecoder::readIdentification()
{
    if (packets->readPacket (packet) != OggPacketReader::Status::packet)
        return refuse (packets->getRefusal().isNotEmpty() ? packets->getRefusal()
                                                         : String ("The Ogg file does not hold a Vorbis stream."));

    // The identification header is alone on the first page.
    if (packet.firstPage != 0 || packet.lastPage != 0 || packets->getLastPage().lacing.size() != (size_t) 1 + packet.size / 255
        || ! headers.readIdentification (packet.data.data(), packet.data.size()))
        return refuse (headers.getRefusal().isNotEmpty() ? headers.getRefusal()
                                                         : String ("The Ogg file does not hold a Vorbis stream."));

    identification = packet.data;
    return true;
}

bool VorbisDecoder::readSetup()
{
    if (identification.empty())
        return refuse ("The Ogg file does not hold a Vorbis stream.");

    const auto channels = headers.getNumChannels();
    const auto rate = getSampleRate();

    if (channels < 1 || channels > AudioFileValidator::maximumChannels || rate < AudioFileValidator::minimumSampleRate
        || rate > AudioFileValidator::maximumSampleRate)
        return refuse ("The Ogg file's channels or sample rate are not supported.");

    // Only the comment header's signature is needed: the library is given an
    // empty comment header instead, whatever this one holds. It may be of any
    // size (pictures are embedded there).
    const auto commentStatus = packets->readPacket (packet, 7, OggPacketReader::anyPacketSize);

    if (commentStatus == OggPacketReader::Status::refused)
        return refuse (packets->getRefusal());

    if (commentStatus != OggPacketReader::Status::packet || ! VorbisHeaders::isCommentHeader (packet.data.data(), packet.data.size()))
        return refuse (vorbisDamagedHeaders);

    const auto setupStatus = packets->readPacket (packet);

    if (setupStatus == OggPacketReader::Status::refused)
        return refuse (packets->getRefusal());

    if (setupStatus != OggPacketReader::Status::packet)
        return refuse (vorbisDamagedHeaders);

    if (! headers.readSetup (packet.data.data(), packet.data.size()))
        return refuse (headers.getRefusal());

    setup = packet.data;
    setupPage = packet.lastPage;
    return true;
}

bool VorbisDecoder::measureLength (int64 framesWanted)
{
    if (setup.empty())
        return refuse (vorbisDamagedHeaders);

    // The packets the decoder hands to the library, counted by their block
    // sizes as the library would decode them: the walk reads every page
    // (within the page reader's bounds) but decodes nothing, so a stream that
    // decodes to more than the limits is refused without decoding it.
    VorbisPacketCount count;

    for (;;)
    {
        const auto status = packets->readPacket (packet, 8);

        if (status == OggPacketReader::Status::refused)
            return refuse (packets->getRefusal());

        if (status == OggPacketReader::Status::finished)
            break;

        if (packet.firstPage <= setupPage)
            continue;

        count.add (headers.getPacketBlockSize (packet.data.data(), packet.data.size()), packet.number,
                   packet.granulePosition, packet.endsStream);

        if (framesWanted > 0 && count.frames >= framesWanted)
            break;
    }

    // Time stamps that would trim away everything are set aside (decode does
    // the same); headers with no audio after them hold nothing to play, as an
    // empty data chunk does in any other container.
    statedLength = count.frames > 0 ? count.frames : count.untrimmed;

    if (statedLength <= 0)
        return refuse ("The file holds no samples.");

    return true;
}

bool VorbisDecoder::restartAfterHeaders()
{
    packets.emplace (stream, streamStart, streamEnd);

    return packets->readPacket (packet, 8) == OggPacketReader::Status::packet
           && packets->readPacket (packet, 8, OggPacketReader::anyPacketSize) == OggPacketReader::Status::packet
           && packets->readPacket (packet) == OggPacketReader::Status::packet && packet.data == setup;
}

VorbisDecoder::Outcome VorbisDecoder::decode (AudioBuffer<float>& destination, int64 stated, int64 framesWanted)
{
    bool emptied = false;
    const auto outcome = decodePackets (destination, stated, framesWanted, true, emptied);

    if (outcome != Outcome::refused || ! emptied)
        return outcome;

    // The time stamps trimmed away every sample the packets give: the stream
    // is decoded again from its first audio packet without them. Only a stream
    // of two or three audio packets can come here.
    if (! restartAfterHeaders())
    {
        refuse (vorbisDamagedHeaders);
        return Outcome::refused;
    }

    refusal.clear();
    return decodePackets (destination, stated, framesWanted, false, emptied);
}

VorbisDecoder::Outcome VorbisDecoder::decodePackets (AudioBuffer<float>& destination, int64 stated, int64 framesWanted,
                                                     bool withTimeStamps, bool& emptiedByTimeStamps)
{
    const auto fail = [this] (const String& reason)
    {
        refuse (reason);
        return Outcome::refused;
    };

    if (setup.empty())
        return fail (vorbisDamagedHeaders);

    VorbisSynthesis synthesis;

    // The headers as the library wants them; the comment header is an empty one.
    std::vector<uint8> comment { 3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1 };
    auto first = vorbisPacketOf (identification.data(), identification.size(), 0, 0, false);
    auto second = vorbisPacketOf (comment.data(), comment.size(), 1, -1, false);
    auto third = vorbisPacketOf (setup.data(), setup.size(), 2, -1, false);

    if (vorbis_synthesis_headerin (&synthesis.info, &synthesis.comment, &first) != 0
        || vorbis_synthesis_headerin (&synthesis.info, &synthesis.comment, &second) != 0
        || vorbis_synthesis_headerin (&synthesis.info, &synthesis.comment, &third) != 0)
        return fail (vorbisDamagedHeaders);

    if (synthesis.info.channels != headers.getNumChannels() || synthesis.info.rate != (long) headers.getSampleRate())
        return fail (vorbisDamagedHeaders);

    if (vorbis_synthesis_init (&synthesis.dsp, &synthesis.info) != 0)
        return fail (vorbisDamagedHeaders);

    synthesis.dspReady = true;

    if (vorbis_block_init (&synthesis.dsp, &synthesis.block) != 0)
        return fail (vorbisDamagedHeaders);

    synthesis.blockReady = true;

    const auto numChannels = headers.getNumChannels();
    const auto sources = getSourceChannels (numChannels);
    const auto outputs = numChannels > 1 ? 2 : 1;
    const auto limit = AudioFileValidator::getMaximumFramesAt (getSampleRate());
    const auto room = (int64) headers.getBlockSize (1);
    auto capacity = std::min (limit, std::max ((int64) 0, stated) + room);

    if (framesWanted > 0)
        capacity = std::min (capacity, framesWanted);

    destination.setSize (outputs, (int) std::max ((int64) 1, capacity), false, false, false);

    int64 done = 0, packetsSinceCheck = 0, framesAtCheck = 0;
    VorbisPacketCount count;

    for (;;)
    {
        if (framesWanted > 0 && done >= framesWanted)
            break;

        if (++packetsSinceCheck >= vorbisPacketsPerPiece || done - framesAtCheck >= vorbisFramesPerPiece)
        {
            packetsSinceCheck = 0;
            framesAtCheck = done;

            if (LoadStop::isRequested())
            {
                destination.setSize (0, 0);
                return Outcome::stopped;
            }
        }

        const auto status = packets->readPacket (packet);

        if (status == OggPacketReader::Status::refused)
        {
            // A stream that reads nothing more once the load is stopped leaves
            // its page cut short: that is a stop, not damage.
            if (LoadStop::isRequested())
            {
                destination.setSize (0, 0);
                return Outcome::stopped;
            }

            return fail (packets->getRefusal());
        }

        if (status == OggPacketReader::Status::finished)
            break;

        // Audio packets that share the setup header's page are not decoded: the
        // reference library starts decoding at the page after it.
        if (packet.firstPage <= setupPage)
            continue;

        const auto granule = withTimeStamps ? packet.granulePosition : (int64) -1;
        count.add (headers.getPacketBlockSize (packet.data.data(), packet.data.size()), packet.number, granule,
                   packet.endsStream);

        auto op = vorbisPacketOf (packet.data.data(), packet.data.size(), packet.number, granule, packet.endsStream);

        // A packet the library cannot decode is skipped, as the reference does.
        if (vorbis_synthesis (&synthesis.block, &op) == 0)
            vorbis_synthesis_blockin (&synthesis.dsp, &synthesis.block);

        float** pcm = nullptr;
        int available = 0;

        while ((available = vorbis_synthesis_pcmout (&synthesis.dsp, &pcm)) > 0)
        {
            auto take = (int64) available;

            if (framesWanted > 0)
                take = std::min (take, framesWanted - done);

            if (done + take > capacity)
            {
                // More than the check foretold (the stream changed since, or
                // it was not checked): the buffer grows, up to the length
                // limit only.
                if (capacity >= limit)
                    return fail (AudioFileValidator::checkLength (limit + 1, getSampleRate()));

                capacity = std::min (limit, std::max (done + take, capacity + capacity / 2));
                destination.setSize (outputs, (int) capacity, true, false, true);
                continue;
            }

            destination.copyFrom (0, (int) done, pcm[sources.first], (int) take);
            if (outputs > 1)
                destination.copyFrom (1, (int) done, pcm[sources.second], (int) take);

            done += take;
            vorbis_synthesis_read (&synthesis.dsp, available);
        }
    }

    if (done <= 0)
    {
        destination.setSize (0, 0);
        emptiedByTimeStamps = withTimeStamps && count.untrimmed > 0;
        return fail ("The file holds no samples.");
    }

    // The buffer keeps its block when little of it stays unused; otherwise the
    // samples move to one of their own length.
    const auto unused = capacity - done;
    destination.setSize (outputs, (int) done, true, false, unused <= 2 * room);
    return Outcome::decoded;
}
} // namespace juce::velk
