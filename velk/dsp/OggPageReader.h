#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace juce::velk
{
/**
    Reads the pages of an Ogg stream one after the other, from a start position
    up to an end position of a stream, and holds them to what one plain Vorbis
    file may be: every page's CRC-32 checked, one logical stream (one serial
    number), the beginning-of-stream flag on the first page only, pages numbered
    without gaps, nothing after the end-of-stream page, no resynchronising
    inside damaged bytes. The first page that breaks a rule ends the reading
    with a reason; nothing after it is looked at.

    Reads never go past the end given, whatever a page claims, and at most
    maximumPages pages and maximumBytes bytes are read. Not thread-safe; never
    throws (but for std::bad_alloc from its page buffer).
*/
class OggPageReader
{
public:
    /** The most pages and bytes one stream may take. 60 s of eight channels at
        96 kHz at the encoder's highest quality takes a few thousand pages and
        well under 64 MB. */
    static constexpr int maximumPages = 100000;
    static constexpr int64 maximumBytes = (int64) 256 * 1024 * 1024;

    /** One page as read; body and lacing stay valid until the next read. */
    struct Page
    {
        bool continued = false;
        bool beginsStream = false;
        bool endsStream = false;
        int64 granulePosition = -1;
        uint32 serialNumber = 0;
        uint32 sequenceNumber = 0;
        /** The page's lacing values and its body. */
        std::vector<uint8> lacing, body;
        /** Where the page starts in the stream. */
        int64 position = 0;
    };

    enum class Status
    {
        page,     ///< a page was read
        finished, ///< the stream ended cleanly: the end was reached after a whole page
        refused   ///< the page breaks a rule; getRefusal says which
    };

    /** Reads stream from start to end (the caller's idea of the stream's
        length; a shorter stream counts as damaged). */
    OggPageReader (InputStream& stream, int64 start, int64 end);

    /** Reads the next page into page. */
    Status readPage (Page& page);

    /** Why the last read was refused, in words for the user. */
    const String& getRefusal() const noexcept { return refusal; }

    /** The number of pages read so far. */
    int getNumPagesRead() const noexcept { return pagesRead; }

    /** The page checksum: CRC-32 with the polynomial 0x04c11db7, no reflection,
        starting from 0, over the page with its checksum field set to zero. */
    static uint32 updateChecksum (uint32 checksum, const uint8* data, size_t numBytes) noexcept;

private:
    Status refuse (const String& reason);

    InputStream& stream;
    int64 first, position, end;
    int pagesRead = 0;
    bool ended = false;
    uint32 serial = 0;
    uint32 nextSequence = 0;
    String refusal;
};
} // namespace juce::velk
