#pragma once

#include "velk/dsp/OggPageReader.h"

namespace juce::velk
{
/**
    Joins the segments of an Ogg stream's pages (read by OggPageReader, with
    its checks) into packets, in order, and gives each packet what a decoder
    needs of its page: the granule position of the page on which it is the last
    packet to end, and whether it ends the stream.

    A page that continues no packet although one is unfinished, or claims to
    continue one that was never begun, is refused; a packet begun on the last
    page and never finished is dropped, as a file cut at a page boundary gives.
    Packets are held to a largest whole size (maximumPacketBytes unless the
    caller says otherwise), counted over every byte of the packet whether kept
    or walked over. Not thread-safe; never throws (but for std::bad_alloc from
    its buffers).
*/
class OggPacketReader
{
public:
    /** The largest packet read, 4 MiB: a packet of exactly this size is read,
        one byte more is refused. A Vorbis audio packet of eight channels takes
        a few tens of kilobytes and a setup header of the encoder's largest
        books under a hundred. */
    static constexpr size_t maximumPacketBytes = 4 * 1024 * 1024;
    /** For largestPacket: a packet of which only the start is wanted may have
        any length (its pages are still checked and count towards the page
        reader's bounds). */
    static constexpr size_t anyPacketSize = ~(size_t) 0;

    struct Packet
    {
        /** The packet's first bytes: all of them, up to the number asked for. */
        std::vector<uint8> data;
        /** The packet's whole length, of which data may hold only the start. */
        size_t size = 0;
        /** The page's granule position when the packet is the last to end on
            its page, else -1. */
        int64 granulePosition = -1;
        bool endsStream = false;
        /** Counted from 0 over the whole stream. */
        int64 number = 0;
        /** The pages (counted from 0) on which the packet begins and ends. */
        int firstPage = 0, lastPage = 0;
    };

    enum class Status
    {
        packet,
        finished,
        refused
    };

    OggPacketReader (InputStream& stream, int64 start, int64 end);

    /** Reads the next packet, keeping at most bytesToKeep of it in data (the
        rest is walked over, its pages still checked). A packet whose whole
        size exceeds largestPacket is refused, however little of it is kept. */
    Status readPacket (Packet& packet, size_t bytesToKeep = maximumPacketBytes,
                       size_t largestPacket = maximumPacketBytes);

    /** The page read last: the one on which the last packet ended. */
    const OggPageReader::Page& getLastPage() const noexcept { return page; }

    /** The number of pages read so far. */
    int getNumPagesRead() const noexcept { return pages.getNumPagesRead(); }

    /** Why the last read was refused, in words for the user. */
    const String& getRefusal() const noexcept { return refusal.isNotEmpty() ? refusal : pages.getRefusal(); }

private:
    Status refuse (const String& reason);

    OggPageReader pages;
    OggPageReader::Page page;
    bool havePage = false, packetBegun = false;
    size_t segment = 0, bodyOffset = 0;
    int lastCompleteSegment = -1;
    int64 nextPacket = 0;
    String refusal;
};
} // namespace juce::velk
