/*
 * Cuts pages into packets by walking their lacing values. The current page and the place reached
 * in it (segment, bodyOffset) outlive a call, so several packets can come from one page, and one
 * call can pull in several pages for a long packet.
 */
#include "velk/dsp/OggPacketReader.h"

namespace juce::velk
{
OggPacketReader::OggPacketReader (InputStream& stream, int64 start, int64 end) : pages (stream, start, end) {}

OggPacketReader::Status OggPacketReader::refuse (const String& reason)
{
    refusal = reason;
    return Status::refused;
}

OggPacketReader::Status OggPacketReader::readPacket (Packet& packet, size_t bytesToKeep, size_t largestPacket)
{
    // A refusal made by this class is final: later calls repeat it without touching the stream.
    if (refusal.isNotEmpty())
        return Status::refused;

    packet.data.clear();
    packet.size = 0;
    packetBegun = false;

    for (;;)
    {
        if (! havePage || segment >= page.lacing.size())
        {
            const auto wasBegun = packetBegun;

            switch (pages.readPage (page))
            {
                case OggPageReader::Status::page:
                    break;
                case OggPageReader::Status::finished:
                    // A packet the last page leaves unfinished is dropped.
                    return Status::finished;
                case OggPageReader::Status::refused:
                default:
                    return Status::refused;
            }

            // The page's continued flag must agree with whether a packet is still open; otherwise
            // bytes of two different packets would be joined.
            if (page.continued != wasBegun)
                return refuse ("The Ogg file's pages are damaged (a packet is broken off).");

            havePage = true;
            segment = 0;
            bodyOffset = 0;
            lastCompleteSegment = -1;

            // Finds the last segment that ends a packet. For lacing values 255, 10, 255 it is
            // index 1; with only 255s it stays -1, as no packet ends on the page.
            for (size_t i = 0; i < page.lacing.size(); ++i)
                if (page.lacing[i] < 255)
                    lastCompleteSegment = (int) i;
        }

        if (! packetBegun)
        {
            packetBegun = true;
            // The count already includes the current page, so its index is one less. A packet that
            // runs over several pages keeps the index set on its first.
            packet.firstPage = pages.getNumPagesRead() - 1;
        }

        while (segment < page.lacing.size())
        {
            const auto length = (size_t) page.lacing[segment];
            // The inner min stops the unsigned subtraction from wrapping once the packet is longer
            // than bytesToKeep: with 10 to keep and 255 counted, keep is 0.
            const auto keep = std::min (length, bytesToKeep - std::min (bytesToKeep, packet.size));

            // The whole size is counted, not what is kept: a packet cut short
            // at the bound would otherwise decode as if it were complete.
            if (length > largestPacket - std::min (largestPacket, packet.size))
                return refuse ("The Ogg file holds a packet larger than "
                               + String ((int) (maximumPacketBytes / (1024 * 1024))) + " MiB.");

            if (keep > 0)
            {
                packet.data.insert (packet.data.end(), page.body.begin() + (std::ptrdiff_t) bodyOffset,
                                    page.body.begin() + (std::ptrdiff_t) (bodyOffset + keep));
            }

            packet.size += length;
            bodyOffset += length;

            // A value of 255 means the packet goes on, so a packet of 510 bytes is stored as 255,
            // 255, 0 and the 0 ends it.
            if (length < 255)
            {
                const auto last = (int) segment == lastCompleteSegment;
                ++segment;
                packet.granulePosition = last ? page.granulePosition : -1;
                // segment has already moved on, so this also requires that nothing follows on the
                // page, not even the start of an unfinished packet.
                packet.endsStream = last && page.endsStream && segment == page.lacing.size();
                packet.number = nextPacket++;
                packet.lastPage = pages.getNumPagesRead() - 1;
                packetBegun = false;
                return Status::packet;
            }

            ++segment;
        }
    }
}
} // namespace juce::velk
