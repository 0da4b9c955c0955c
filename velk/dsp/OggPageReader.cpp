/*
 * Reads one page per call in a fixed order: header, lacing values, body, checksum, then the rules
 * that tie a page to the ones before it. Sizes are checked against the remaining range before the
 * body is allocated or read. The position, page count and expected sequence number move on only
 * when a page has passed everything, while a failed check goes through refuse(), which stores the
 * reason that later calls test first.
 */
#include "velk/dsp/OggPageReader.h"

#include <array>
#include <cstring>

namespace juce::velk
{
namespace
{
    constexpr int oggHeaderBytes = 27;

    /** The checksum of every byte value followed by 0 to 3 zero bytes, most
        significant bit first: four bytes are then folded in at a time. */
    using OggChecksumTables = std::array<std::array<uint32, 256>, 4>;

    constexpr OggChecksumTables makeOggChecksumTables() noexcept
    {
        OggChecksumTables tables {};

        for (uint32 i = 0; i < 256; ++i)
        {
            auto value = i << 24;

            // Eight shifts divide the byte by the polynomial, XORing it in whenever a 1 leaves the
            // top. For i = 1 only the last shift does so, giving 0x04c11db7.
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 0x80000000u) != 0 ? (value << 1) ^ 0x04c11db7u : value << 1;

            tables[0][i] = value;
        }

        // Each table carries the previous one's checksum over one more zero byte, so it must be
        // built after it.
        for (size_t k = 1; k < 4; ++k)
            for (size_t i = 0; i < 256; ++i)
                tables[k][i] = (tables[k - 1][i] << 8) ^ tables[0][tables[k - 1][i] >> 24];

        return tables;
    }

    constexpr auto oggChecksumTables = makeOggChecksumTables();

    // The page's header fields, by their offset.
    constexpr int oggVersionAt = 4, oggTypeAt = 5, oggGranuleAt = 6, oggSerialAt = 14, oggSequenceAt = 18,
                  oggChecksumAt = 22, oggSegmentsAt = 26;
} // namespace

// The result can be passed back in as checksum to go on over further data, which is how readPage()
// covers header, lacing and body without joining them.
uint32 OggPageReader::updateChecksum (uint32 checksum, const uint8* data, size_t numBytes) noexcept
{
    const auto& t = oggChecksumTables;
    size_t i = 0;

    for (; i + 4 <= numBytes; i += 4)
    {
        checksum ^= ((uint32) data[i] << 24) | ((uint32) data[i + 1] << 16) | ((uint32) data[i + 2] << 8) | data[i + 3];
        // The first of the four bytes sits in the top bits and has three bytes after it, so it
        // uses t[3]; the last has none and uses t[0].
        checksum = t[3][checksum >> 24] ^ t[2][(checksum >> 16) & 0xff] ^ t[1][(checksum >> 8) & 0xff] ^ t[0][checksum & 0xff];
    }

    // Takes the 0 to 3 bytes left over one at a time.
    for (; i < numBytes; ++i)
        checksum = (checksum << 8) ^ t[0][((checksum >> 24) ^ data[i]) & 0xff];

    return checksum;
}

OggPageReader::OggPageReader (InputStream& s, int64 start, int64 last)
    : stream (s), first (start), position (start), end (last)
{
}

OggPageReader::Status OggPageReader::refuse (const String& reason)
{
    refusal = reason;
    // Nothing after a refused page is read.
    position = end;
    ended = true;
    return Status::refused;
}

OggPageReader::Status OggPageReader::readPage (Page& page)
{
    if (refusal.isNotEmpty())
        return Status::refused;

    // An empty range is refused, but reaching the end after at least one page is a normal finish.
    // This comes before the page limit, so a stream of exactly maximumPages pages still finishes.
    if (position >= end)
        return pagesRead == 0 ? refuse ("The file is empty.") : Status::finished;

    const String damaged ("The Ogg file's pages are damaged.");

    if (pagesRead >= maximumPages)
        return refuse ("The Ogg file holds too many pages.");

    uint8 header[oggHeaderBytes];
    // The length is tested first so that no read passes the end. Only the three low flag bits may
    // be set.
    if (end - position < oggHeaderBytes || ! stream.setPosition (position)
        || stream.read (header, oggHeaderBytes) != oggHeaderBytes || std::memcmp (header, "OggS", 4) != 0
        || header[oggVersionAt] != 0 || (header[oggTypeAt] & ~0x07) != 0)
        return refuse (damaged);

    const auto segments = (int) header[oggSegmentsAt];
    page.lacing.resize ((size_t) segments);

    if (end - position - oggHeaderBytes < segments
        || stream.read (page.lacing.data(), segments) != segments)
        return refuse (damaged);

    // At most 255 values of at most 255 each add up to 65025, so an int is ample.
    int bodySize = 0;
    for (auto value : page.lacing)
        bodySize += value;

    const auto pageSize = (int64) oggHeaderBytes + segments + bodySize;

    if (pageSize > end - position)
        return refuse (damaged);

    // Counted from the start position, not from the beginning of the underlying stream.
    if (position + pageSize - first > maximumBytes)
        return refuse ("The Ogg file is larger than " + String (maximumBytes / (1024 * 1024)) + " MiB.");

    page.body.resize ((size_t) bodySize);

    if (stream.read (page.body.data(), bodySize) != bodySize)
        return refuse (damaged);

    // The stated checksum has to be taken out before its field is zeroed, because the sum is
    // defined over a header with zeros there.
    const auto stated = ByteOrder::littleEndianInt (header + oggChecksumAt);
    std::memset (header + oggChecksumAt, 0, 4);
    auto checksum = updateChecksum (0, header, oggHeaderBytes);
    checksum = updateChecksum (checksum, page.lacing.data(), page.lacing.size());
    checksum = updateChecksum (checksum, page.body.data(), page.body.size());

    if (checksum != stated)
        return refuse ("The Ogg file's pages are damaged (a checksum does not match).");

    const auto type = header[oggTypeAt];
    page.continued = (type & 0x01) != 0;
    page.beginsStream = (type & 0x02) != 0;
    page.endsStream = (type & 0x04) != 0;
    page.granulePosition = (int64) ByteOrder::littleEndianInt64 (header + oggGranuleAt);
    page.serialNumber = ByteOrder::littleEndianInt (header + oggSerialAt);
    page.sequenceNumber = ByteOrder::littleEndianInt (header + oggSequenceAt);
    page.position = position;

    // The first page sets the serial number the others must match. Its sequence number is not
    // tested, so numbering may start anywhere.
    if (pagesRead == 0)
    {
        if (! page.beginsStream || page.continued)
            return refuse ("The Ogg file does not hold a Vorbis stream.");

        serial = page.serialNumber;
    }
    else if (page.beginsStream || page.serialNumber != serial)
    {
        // A second stream, multiplexed or chained.
        return refuse ("The Ogg file holds more than one stream.");
    }
    else if (ended)
    {
        return refuse ("The Ogg file holds data after the end of its stream.");
    }
    else if (page.sequenceNumber != nextSequence)
    {
        return refuse ("The Ogg file has missing or repeated pages.");
    }

    // Unsigned, so the expected number wraps to 0 after the largest value.
    nextSequence = page.sequenceNumber + 1;
    ended = page.endsStream;
    position += pageSize;
    ++pagesRead;
    return Status::page;
}
} // namespace juce::velk
