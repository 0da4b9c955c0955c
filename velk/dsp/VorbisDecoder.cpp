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

    /** How often decoding asks whether its thread should stop. */
    constexpr int64 vorbisFramesPerPiece = 16384;
    constexpr int64 vorbisPacketsPerPiece = 64;

    const char* const vorbisDamagedHeaders = "The Ogg file's Vorbis headers are damaged.";
} // namespace

VorbisDecoder::VorbisDecoder (InputStream& stream, int64 start, int64 end) : packets (stream, start, end) {}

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
    if (packets.readPacket (packet) != OggPacketReader::Status::packet)
        return refuse (packets.getRefusal().isNotEmpty() ? packets.getRefusal()
                                                         : String ("The Ogg file does not hold a Vorbis stream."));

    // The identification header is alone on the first page.
    if (packet.firstPage != 0 || packet.lastPage != 0 || packets.getLastPage().lacing.size() != (size_t) 1 + packet.size / 255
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
    const auto commentStatus = packets.readPacket (packet, 7, OggPacketReader::anyPacketSize);

    if (commentStatus == OggPacketReader::Status::refused)
        return refuse (packets.getRefusal());

    if (commentStatus != OggPacketReader::Status::packet || ! VorbisHeaders::isCommentHeader (packet.data.data(), packet.data.size()))
        return refuse (vorbisDamagedHeaders);

    const auto setupStatus = packets.readPacket (packet);

    if (setupStatus == OggPacketReader::Status::refused)
        return refuse (packets.getRefusal());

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

    // Up to the first audio page's time stamp, the packets give `counted`
    // samples (each packet but the first gives a quarter of its own block and
    // of the one before), counting from the packets that share the setup
    // header's page. A time stamp below that count trims the start of the
    // packet that carries it, by the excess but at most by what that packet
    // gives; every later sample runs on from that time stamp to the last.
    int64 counted = 0, firstGranule = 0, lastGranule = 0, carrierSamples = 0;
    bool haveFirst = false, haveLast = false;
    int previousBlock = -1;

    const auto lengthSoFar = [&]
    {
        const auto trimmed = std::min (std::max ((int64) 0, counted - firstGranule), carrierSamples);
        return std::max ((int64) 0, counted - trimmed + (lastGranule - firstGranule));
    };

    for (;;)
    {
        const auto status = packets.readPacket (packet, 8);

        if (status == OggPacketReader::Status::refused)
            return refuse (packets.getRefusal());

        if (status == OggPacketReader::Status::finished)
            break;

        if (! haveFirst)
        {
            carrierSamples = 0;

            if (const auto block = headers.getPacketBlockSize (packet.data.data(), packet.data.size()); block > 0)
            {
                if (previousBlock > 0)
                    carrierSamples = (previousBlock + block) / 4;
                counted += carrierSamples;
                previousBlock = block;
            }

            if (packet.granulePosition != -1 && packet.lastPage > setupPage)
            {
                firstGranule = packet.granulePosition;
                haveFirst = true;
            }
        }

        if (packet.granulePosition != -1)
        {
            lastGranule = packet.granulePosition;
            haveLast = true;
        }

        if (framesWanted > 0 && haveFirst && lengthSoFar() >= framesWanted)
            break;
    }

    // Headers with no audio after them hold nothing to play, as an empty
    // data chunk does in any other container.
    if (! haveFirst && previousBlock < 0)
        return refuse ("The file holds no samples.");

    if (! haveFirst || ! haveLast)
        return refuse ("The Ogg file's length cannot be determined.");

    statedLength = lengthSoFar();
    return true;
}

VorbisDecoder::Outcome VorbisDecoder::decode (AudioBuffer<float>& destination, int64 stated, int64 framesWanted)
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

        const auto status = packets.readPacket (packet);

        if (status == OggPacketReader::Status::refused)
            return fail (packets.getRefusal());

        if (status == OggPacketReader::Status::finished)
            break;

        // Audio packets that share the setup header's page are not decoded: the
        // reference library starts decoding at the page after it.
        if (packet.firstPage <= setupPage)
            continue;

        auto op = vorbisPacketOf (packet.data.data(), packet.data.size(), packet.number, packet.granulePosition,
                                  packet.endsStream);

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
                // More than the time stamps foretold (they are hints the
                // library trims by, not a promise): the buffer grows, up to
                // the length limit only.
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
        return fail ("The file holds no samples.");
    }

    // The buffer keeps its block when little of it stays unused; otherwise the
    // samples move to one of their own length.
    const auto unused = capacity - done;
    destination.setSize (outputs, (int) done, true, false, unused <= 2 * room);
    return Outcome::decoded;
}
} // namespace juce::velk
