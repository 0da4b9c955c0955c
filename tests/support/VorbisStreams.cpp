/*
 * Makes Ogg Vorbis test streams in memory, edits them by page or by bit, and decodes them with
 * vorbisfile for comparison. A signal passes through encode into packets and through mux into a
 * block of bytes; the page editors split that block, change pages and join them again. A page's
 * checksum covers its header fields, so a changed page is sealed before joining. The setup header
 * editors work on a single packet instead: they walk its fields to find where each section ends,
 * then copy the original bits around what they insert.
 */
#include "VorbisStreams.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace VorbisStreams
{
namespace
{
    // Copies the bytes, because the library keeps ownership of the packet's memory and reuses it
    // for later packets.
    Packet packetOf (const ogg_packet& op)
    {
        Packet p;
        p.data.assign (op.packet, op.packet + op.bytes);
        p.granule = op.granulepos;
        p.endsStream = op.e_o_s != 0;
        return p;
    }

    // The result only points into p, so p must outlive its use; ogg_stream_packetin copies the
    // bytes, which lets mux pass short-lived packets. Number 0 is what marks the start of the
    // stream, so numbering has to begin there.
    ogg_packet oggPacketOf (const Packet& p, std::int64_t number)
    {
        ogg_packet op {};
        op.packet = const_cast<unsigned char*> (p.data.data());
        op.bytes = (long) p.data.size();
        op.b_o_s = number == 0;
        op.e_o_s = p.endsStream;
        op.granulepos = p.granule;
        op.packetno = number;
        return op;
    }

    // Header and body lie in separate buffers owned by the Ogg stream and stay valid only until
    // its next call, so both are copied out at once.
    void appendPage (juce::MemoryBlock& out, const ogg_page& page)
    {
        out.append (page.header, (size_t) page.header_len);
        out.append (page.body, (size_t) page.body_len);
    }

    /** Vorbis bit packing, least significant bit first, for editing headers. */
    struct Bits
    {
        std::vector<std::uint8_t> bytes;
        // Counted in bits, not bytes: 56 stands just after the seventh byte.
        std::uint64_t position = 0;

        // The first bit read becomes the lowest bit of the value: from the byte 0xb4, read (4)
        // gives 4 and the next read (4) gives 11. Bits past the end read as 0 while position still
        // advances. n may be at most 32.
        std::uint32_t read (int n)
        {
            std::uint32_t value = 0;
            for (int i = 0; i < n; ++i, ++position)
                if (position / 8 < bytes.size() && ((bytes[position / 8] >> (position % 8)) & 1) != 0)
                    value |= 1u << i;
            return value;
        }

        // Bits are only ever set, not cleared, so this is for appending: position must stand where
        // no bits have been written yet, at most at the end of bytes. The buffer grows by one zero
        // byte whenever position reaches its end.
        void write (std::uint32_t value, int n)
        {
            for (int i = 0; i < n; ++i, ++position)
            {
                if (position / 8 >= bytes.size())
                    bytes.push_back (0);
                if (((value >> i) & 1) != 0)
                    bytes[position / 8] |= (std::uint8_t) (1u << (position % 8));
            }
        }
    };

    // The position of the highest set bit, counted from 1: 8 gives 4, 7 gives 3 and 0 gives 0. The
    // ordered codeword lengths use it as a field width.
    int bitsFor (std::uint32_t v)
    {
        int n = 0;
        for (; v != 0; v >>= 1)
            ++n;
        return n;
    }

    /** Walks over one codebook, as the format lays it out. */
    void skipCodebook (Bits& in)
    {
        // Also catches a walk that has lost its place: if an earlier field was skipped with the
        // wrong width, the sync pattern is unlikely to stand here.
        if (in.read (24) != 0x564342)
            throw std::runtime_error ("not a codebook");

        const auto dimensions = (std::int64_t) in.read (16);
        const auto entries = (std::int64_t) in.read (24);

        if (in.read (1) == 0)
        {
            const auto sparse = in.read (1) != 0;
            // Only a sparse book has a presence bit before each entry, and the short-circuit keeps
            // it from being read otherwise. An entry marked absent has no 5-bit length after it.
            for (std::int64_t i = 0; i < entries; ++i)
                if (! sparse || in.read (1) != 0)
                    in.read (5);
        }
        else
        {
            in.read (5);
            // Each count says how many entries share the current length, and its width shrinks
            // with the entries left. With 8 entries the first count takes 4 bits; if it is 5, the
            // next covers the remaining 3 and takes 2 bits.
            for (std::int64_t i = 0; i < entries;)
                i += in.read (bitsFor ((std::uint32_t) (entries - i)));
        }

        const auto lookup = in.read (4);
        if (lookup == 0)
            return;

        in.read (32);
        in.read (32);
        const auto valueBits = (int) in.read (4) + 1;
        in.read (1);

        std::int64_t values = entries * dimensions;
        // Lookup type 1 stores one set of values shared by all dimensions: the largest number
        // whose power of dimensions still fits in entries. For 81 entries of 4 dimensions, 2^4 =
        // 16 and 3^4 = 81 fit but 4^4 = 256 does not, so 3 values follow. The other type stores
        // one value per entry and dimension.
        if (lookup == 1)
        {
            values = 1;
            while (std::pow ((double) (values + 1), (double) dimensions) <= (double) entries)
                ++values;
        }

        for (std::int64_t i = 0; i < values; ++i)
            in.read (valueBits);
    }

    /** Walks over the time placeholders and floors (type 1 only, as the
        encoder writes them). */
    void skipTimesAndFloors (Bits& in)
    {
        const auto times = (int) in.read (6) + 1;
        for (int i = 0; i < times; ++i)
            in.read (16);

        const auto floors = (int) in.read (6) + 1;
        for (int f = 0; f < floors; ++f)
        {
            // The other floor type has a different layout, so going on would misplace each later
            // section; throwing stops the edit before it writes a damaged header.
            if (in.read (16) != 1)
                throw std::runtime_error ("only floor type 1 is walked");

            const auto partitions = (int) in.read (5);
            // A 5-bit count allows at most 31 partitions and a 4-bit class at most 15, so both
            // fixed arrays are large enough.
            int classOf[32] = {};
            int highest = -1;
            for (int i = 0; i < partitions; ++i)
                highest = std::max (highest, classOf[i] = (int) in.read (4));

            int dimensions[16] = {};
            // Classes are stored from 0 up to the highest one named, including those no partition
            // uses. With no partitions highest stays -1 and nothing is read.
            for (int c = 0; c <= highest; ++c)
            {
                dimensions[c] = (int) in.read (3) + 1;
                const auto subclasses = (int) in.read (2);
                if (subclasses != 0)
                    in.read (8);
                // A class with 2 subclass bits has one 8-bit master book, read above, and then
                // four 8-bit book numbers; with 0 bits it has just one book number and no master
                // book.
                for (int k = 0; k < (1 << subclasses); ++k)
                    in.read (8);
            }

            in.read (2);
            const auto rangeBits = (int) in.read (4);
            // The number of floor points is not stored: each partition adds as many as its class
            // has dimensions, which is why the classes were kept.
            for (int i = 0; i < partitions; ++i)
                for (int k = 0; k < dimensions[classOf[i]]; ++k)
                    in.read (rangeBits);
        }
    }

    void skipResidue (Bits& in)
    {
        in.read (16);
        in.read (24);
        in.read (24);
        in.read (24);
        const auto classifications = (int) in.read (6) + 1;
        in.read (8);

        // All the cascades come before the first book number, so they must be kept until the
        // second loop. Each set bit stands for one 8-bit book: a low part of 5 (binary 101)
        // without a high part means two books.
        std::vector<std::uint32_t> cascades ((size_t) classifications);
        for (auto& cascade : cascades)
        {
            cascade = in.read (3);
            if (in.read (1) != 0)
                cascade |= in.read (5) << 3;
        }

        for (auto cascade : cascades)
            for (int stage = 0; stage < 8; ++stage)
                if ((cascade & (1u << stage)) != 0)
                    in.read (8);
    }

    // Goes bit by bit because the two sides usually stand at different offsets within a byte once
    // something has been inserted. Copying starts at in.position, so consecutive calls carry on
    // where the last one stopped.
    void copyBits (Bits& in, Bits& out, std::uint64_t end)
    {
        while (in.position < end)
            out.write (in.read (1), 1);
    }

    // Stands in for an open file; it borrows the block, which must stay alive and unchanged while
    // decoding.
    struct MemoryFile
    {
        const juce::MemoryBlock* bytes;
        size_t position = 0;
    };

    size_t referenceRead (void* destination, size_t size, size_t count, void* source)
    {
        auto& file = *static_cast<MemoryFile*> (source);
        // referenceSeek keeps position from passing the end, so this subtraction cannot wrap
        // around. At the end it gives 0, which vorbisfile takes as end of file.
        const auto wanted = std::min (size * count, file.bytes->getSize() - file.position);
        std::memcpy (destination, static_cast<const char*> (file.bytes->getData()) + file.position, wanted);
        file.position += wanted;
        return size == 0 ? 0 : wanted / size;
    }

    int referenceSeek (void* source, ogg_int64_t offset, int whence)
    {
        auto& file = *static_cast<MemoryFile*> (source);
        const auto base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (ogg_int64_t) file.position
                                                                          : (ogg_int64_t) file.bytes->getSize();
        const auto target = base + offset;
        // The end itself is a valid target, as vorbisfile seeks there to learn the length. A
        // refused seek leaves the position as it was.
        if (target < 0 || target > (ogg_int64_t) file.bytes->getSize())
            return -1;
        file.position = (size_t) target;
        return 0;
    }

    long referenceTell (void* source) { return (long) static_cast<MemoryFile*> (source)->position; }
} // namespace

Encoded encode (const juce::AudioBuffer<float>& signal, long rate, float quality)
{
    vorbis_info info;
    vorbis_info_init (&info);

    if (vorbis_encode_init_vbr (&info, signal.getNumChannels(), rate, quality) != 0)
        throw std::runtime_error ("the encoder refused the format");

    vorbis_comment comment;
    vorbis_comment_init (&comment);
    vorbis_comment_add_tag (&comment, "ENCODER", "kalvora tests");

    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init (&dsp, &info);
    vorbis_block_init (&dsp, &block);

    Encoded encoded;
    ogg_packet headers[3];
    vorbis_analysis_headerout (&dsp, &comment, &headers[0], &headers[1], &headers[2]);
    for (auto& h : headers)
        encoded.headers.push_back (packetOf (h));

    // Takes out everything the encoder can finish so far. One block may yield no packet or
    // several, since they pass through the bitrate manager, hence the inner loop.
    const auto drain = [&]
    {
        while (vorbis_analysis_blockout (&dsp, &block) == 1)
        {
            vorbis_analysis (&block, nullptr);
            vorbis_bitrate_addblock (&block);

            ogg_packet op;
            while (vorbis_bitrate_flushpacket (&dsp, &op) == 1)
                encoded.audio.push_back (packetOf (op));
        }
    };

    constexpr int piece = 1024;
    for (int done = 0; done < signal.getNumSamples(); done += piece)
    {
        const auto frames = std::min (piece, signal.getNumSamples() - done);
        auto** buffer = vorbis_analysis_buffer (&dsp, frames);
        for (int c = 0; c < signal.getNumChannels(); ++c)
            std::memcpy (buffer[c], signal.getReadPointer (c, done), sizeof (float) * (size_t) frames);
        vorbis_analysis_wrote (&dsp, frames);
        drain();
    }

    // Writing 0 frames tells the encoder the signal has ended; the last drain then collects the
    // remaining packets, the final one marked as the end of the stream.
    vorbis_analysis_wrote (&dsp, 0);
    drain();

    // Cleared in the reverse of the order of setup, because the block refers to the analysis state
    // and that state to info.
    vorbis_block_clear (&block);
    vorbis_dsp_clear (&dsp);
    vorbis_comment_clear (&comment);
    vorbis_info_clear (&info);
    return encoded;
}

juce::MemoryBlock mux (const Encoded& encoded, const Layout& layout)
{
    ogg_stream_state stream;
    ogg_stream_init (&stream, (int) layout.serial);
    juce::MemoryBlock out;
    ogg_page page;
    std::int64_t number = 0;

    // Forces out whatever is buffered, even a page that is not full. It loops because large
    // packets, such as the setup header, can need several pages.
    const auto flush = [&]
    {
        while (ogg_stream_flush (&stream, &page) != 0)
            appendPage (out, page);
    };

    // The identification header must have the first page to itself, so it is flushed before the
    // other two headers go in.
    auto first = oggPacketOf (encoded.headers[0], number++);
    ogg_stream_packetin (&stream, &first);
    flush();

    for (int i = 1; i < 3; ++i)
    {
        auto op = oggPacketOf (encoded.headers[(size_t) i], number++);
        ogg_stream_packetin (&stream, &op);
    }

    // Shared by both loops: the second one goes on with the first packet that was not put beside
    // the setup header.
    size_t next = 0;
    for (; next < (size_t) layout.audioPacketsOnSetupPage && next < encoded.audio.size(); ++next)
    {
        auto op = oggPacketOf (encoded.audio[next], number++);
        ogg_stream_packetin (&stream, &op);
    }

    flush();

    for (int onPage = 0; next < encoded.audio.size(); ++next)
    {
        auto op = oggPacketOf (encoded.audio[next], number++);
        ogg_stream_packetin (&stream, &op);

        // With packetsPerPage 2 and five packets left, flushes follow the second and fourth, and
        // the closing flush writes the fifth. With 0, pageout gives a page only when the library
        // considers it full enough.
        if (layout.packetsPerPage > 0)
        {
            if (++onPage == layout.packetsPerPage)
            {
                flush();
                onPage = 0;
            }
        }
        else
        {
            while (ogg_stream_pageout (&stream, &page) != 0)
                appendPage (out, page);
        }
    }

    flush();
    ogg_stream_clear (&stream);
    return out;
}

// Bytes 6 to 13 hold the position with the lowest byte first, so the loop starts at the highest.
// Eight bytes of 0xff give -1, the mark of a page on which no packet ends.
std::int64_t Page::granule() const
{
    std::int64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[(size_t) (6 + i)];
    return value;
}

// Negative values are stored in two's complement, which granule() reads back unchanged. The
// checksum no longer matches until seal() is called.
void Page::setGranule (std::int64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes[(size_t) (6 + i)] = (std::uint8_t) ((std::uint64_t) value >> (8 * i));
}

void Page::setSequence (std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[(size_t) (18 + i)] = (std::uint8_t) (value >> (8 * i));
}

// Must come after the last change to the page. Byte 26 holds the number of lacing values, which
// follow the 27 fixed bytes; the library clears the checksum field itself before computing over
// header and body.
void Page::seal()
{
    const auto headerSize = 27 + (size_t) bytes[26];
    ogg_page page;
    page.header = bytes.data();
    page.header_len = (long) headerSize;
    page.body = bytes.data() + headerSize;
    page.body_len = (long) (bytes.size() - headerSize);
    ogg_page_checksum_set (&page);
}

// Finds each page's end from its lacing values alone: 255, 255 and 90 make a body of 600 bytes and
// a page of 27 + 3 + 600 = 630. Neither the capture pattern nor the checksum is looked at, so file
// must start on a page and hold whole pages.
std::vector<Page> splitPages (const juce::MemoryBlock& file)
{
    std::vector<Page> pages;
    const auto* data = static_cast<const std::uint8_t*> (file.getData());

    for (size_t position = 0; position + 27 <= file.getSize();)
    {
        const auto segments = (size_t) data[position + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += data[position + 27 + i];

        const auto size = 27 + segments + body;
        Page page;
        page.bytes.assign (data + position, data + position + size);
        pages.push_back (std::move (page));
        position += size;
    }

    return pages;
}

juce::MemoryBlock joinPages (const std::vector<Page>& pages)
{
    juce::MemoryBlock out;
    for (const auto& page : pages)
        out.append (page.bytes.data(), page.bytes.size());
    return out;
}

int countHeaderPages (const std::vector<Page>& pages)
{
    // The page on which the third packet ends is the last header page.
    int ends = 0;

    for (size_t i = 0; i < pages.size(); ++i)
    {
        // A lacing value below 255 ends a packet, while 255 means it continues: 255, 255, 90, 40
        // ends two packets.
        for (size_t s = 0; s < pages[i].bytes[26]; ++s)
            ends += pages[i].bytes[27 + s] < 255 ? 1 : 0;

        if (ends >= 3)
            return (int) i + 1;
    }

    return (int) pages.size();
}

juce::MemoryBlock dropFirstAudioPages (const juce::MemoryBlock& file, int numPages)
{
    auto pages = splitPages (file);
    const auto headerPages = countHeaderPages (pages);
    // Audio packets sharing the setup header's page stay, as that page counts as a header page.
    // There must be at least numPages pages after the headers.
    pages.erase (pages.begin() + headerPages, pages.begin() + headerPages + numPages);

    for (size_t i = 0; i < pages.size(); ++i)
    {
        pages[i].setSequence ((std::uint32_t) i);
        pages[i].seal();
    }

    return joinPages (pages);
}

juce::MemoryBlock shiftGranules (const juce::MemoryBlock& file, std::int64_t offset)
{
    auto pages = splitPages (file);

    for (size_t i = (size_t) countHeaderPages (pages); i < pages.size(); ++i)
    {
        // A position of -1 is a mark, not a time, and must stay as it is.
        if (pages[i].granule() != -1)
            pages[i].setGranule (pages[i].granule() + offset);
        pages[i].seal();
    }

    return joinPages (pages);
}

juce::MemoryBlock restartGranules (const juce::MemoryBlock& file, std::int64_t firstGranule)
{
    auto pages = splitPages (file);
    const auto first = (size_t) countHeaderPages (pages);
    std::int64_t offset = 0;
    bool found = false;

    for (size_t i = first; i < pages.size(); ++i)
    {
        if (pages[i].granule() == -1)
            continue;

        if (! found)
        {
            // Fixed by the first page that has a position and then used for all later ones, so
            // their distances stay the same: with firstGranule -200 and positions 1000 and 5000,
            // the offset is -1200 and they become -200 and 3800.
            offset = firstGranule - pages[i].granule();
            found = true;
        }

        pages[i].setGranule (pages[i].granule() + offset);
        pages[i].seal();
    }

    return joinPages (pages);
}

juce::MemoryBlock hideStreamInBadPages (const juce::MemoryBlock& outer, const juce::MemoryBlock& inner, int firstHidden)
{
    auto pages = splitPages (outer);
    const auto hidden = splitPages (inner);
    // The last page kept serves as the model for the hidden ones, so firstHidden must be at least
    // 1 and no more than outer's page count.
    pages.resize ((size_t) firstHidden);

    for (size_t i = 0; i < hidden.size(); ++i)
    {
        const auto& body = hidden[i].bytes;
        Page page;
        // The first 26 bytes carry over the capture pattern and outer's serial number, so the new
        // pages appear to continue outer's stream.
        page.bytes.assign (pages.back().bytes.begin(), pages.back().bytes.begin() + 26);
        page.flags() = i + 1 == hidden.size() ? 0x04 : 0x00;
        page.setSequence ((std::uint32_t) pages.size());
        page.setGranule ((std::int64_t) (i + 1) * 4096);

        // The closing value below 255 is needed even when it is 0: a body of 510 bytes gives 255,
        // 255, 0. The count has to fit in one byte, so an inner page may have at most 65024 bytes.
        std::vector<std::uint8_t> lacing (body.size() / 255, 255);
        lacing.push_back ((std::uint8_t) (body.size() % 255));
        page.bytes.push_back ((std::uint8_t) lacing.size());
        page.bytes.insert (page.bytes.end(), lacing.begin(), lacing.end());
        page.bytes.insert (page.bytes.end(), body.begin(), body.end());
        page.seal();
        page.bytes[22] ^= 0x5a; // the checksum made wrong
        pages.push_back (std::move (page));
    }

    return joinPages (pages);
}

// The new books go after the existing ones, so the book numbers used by floors and residues still
// hold. The count field has 8 bits and stores one less, which limits the total to 256; entriesLog2
// must be from 1 to 23 to fit the fields below.
std::vector<std::uint8_t> withExtraCodebooks (const std::vector<std::uint8_t>& setup, int count, int entriesLog2)
{
    // Skips the packet type byte and the six letters "vorbis", so reading starts at the codebook
    // count.
    Bits in { setup, 56 };
    const auto books = (int) in.read (8) + 1;
    for (int i = 0; i < books; ++i)
        skipCodebook (in);

    const auto afterBooks = in.position;

    Bits out { { setup.begin(), setup.begin() + 7 }, 56 };
    out.write ((std::uint32_t) (books + count - 1), 8);

    // The original books, bit for bit.
    for (in.position = 64; in.position < afterBooks;)
        out.write (in.read (1), 1);

    for (int i = 0; i < count; ++i)
    {
        out.write (0x564342, 24);
        out.write (1, 16);                                // dimensions
        out.write (1u << entriesLog2, 24);                // entries
        out.write (1, 1);                                 // ordered
        out.write ((std::uint32_t) entriesLog2 - 1, 5);   // every codeword entriesLog2 bits long
        out.write (1u << entriesLog2, entriesLog2 + 1);   // all entries at that length
        out.write (0, 4);                                 // no lookup
    }

    // Floors, residues, mappings and modes as they were.
    for (in.position = afterBooks; in.position < setup.size() * 8;)
        out.write (in.read (1), 1);

    return out.bytes;
}

// Inserts in two places, after the last codebook and after the last residue, so existing book and
// residue numbers keep their meaning. The walk comes first to find both places; the second pass
// copies up to each in turn.
std::vector<std::uint8_t> withSharedClassBook (const std::vector<std::uint8_t>& setup, int extraResidues,
                                               int classifications, int dimensions, int entriesLog2)
{
    Bits in { setup, 56 };
    const auto books = (int) in.read (8) + 1;
    for (int i = 0; i < books; ++i)
        skipCodebook (in);

    const auto afterBooks = in.position;
    skipTimesAndFloors (in);
    const auto residuesAt = in.position;
    const auto residues = (int) in.read (6) + 1;
    for (int i = 0; i < residues; ++i)
        skipResidue (in);
    const auto afterResidues = in.position;

    // The field holds the count less one in 6 bits, so a larger number would be cut off when
    // written.
    if (residues + extraResidues > 64)
        throw std::runtime_error ("at most 64 residues");

    Bits out { { setup.begin(), setup.begin() + 7 }, 56 };
    out.write ((std::uint32_t) books, 8); // one book more
    in.position = 64;
    copyBits (in, out, afterBooks);

    const auto entries = 1u << entriesLog2;
    out.write (0x564342, 24);
    out.write ((std::uint32_t) dimensions, 16);
    out.write (entries, 24);
    out.write (1, 1);
    out.write ((std::uint32_t) entriesLog2 - 1, 5);
    out.write (entries, entriesLog2 + 1);
    out.write (0, 4);

    copyBits (in, out, residuesAt);
    // Steps over the old residue count, which the next line replaces; without this it would be
    // copied as part of the first residue.
    in.read (6);
    out.write ((std::uint32_t) (residues + extraResidues - 1), 6);
    copyBits (in, out, afterResidues);

    for (int r = 0; r < extraResidues; ++r)
    {
        out.write (2, 16);   // type
        out.write (0, 24);   // begin
        out.write (0, 24);   // end
        out.write (31, 24);  // partition size 32
        out.write ((std::uint32_t) classifications - 1, 6);
        out.write ((std::uint32_t) books, 8); // the new book
        for (int c = 0; c < classifications; ++c)
            out.write (0, 4); // no stage coded, no high bits
    }

    // Mappings, modes and the framing bit as they were.
    copyBits (in, out, (std::uint64_t) setup.size() * 8);
    return out.bytes;
}

juce::AudioBuffer<float> decodeWithReference (const juce::MemoryBlock& file, long* rate)
{
    MemoryFile source { &file };
    OggVorbis_File vf;
    // No close function is given, since the MemoryFile belongs to this call and needs no release.
    const ov_callbacks callbacks { referenceRead, referenceSeek, nullptr, referenceTell };

    if (ov_open_callbacks (&source, &vf, nullptr, 0, callbacks) != 0)
        return {};

    // Points into vf, so the channel count and rate are copied out before ov_clear. The rate is
    // left untouched when the stream cannot be opened.
    const auto* info = ov_info (&vf, -1);
    const auto channels = info->channels;
    if (rate != nullptr)
        *rate = info->rate;

    std::vector<std::vector<float>> samples ((size_t) channels);

    for (;;)
    {
        float** pcm = nullptr;
        int section = 0;
        const auto n = ov_read_float (&vf, &pcm, 4096, &section);

        // A hole reports a gap in the data, not the end, so decoding goes on after it. Other
        // negative results end the loop with what was decoded so far.
        if (n == OV_HOLE)
            continue;
        // A chained stream's next link may have other channels: only the
        // first is decoded.
        if (n <= 0 || section != 0)
            break;

        for (int c = 0; c < channels; ++c)
            samples[(size_t) c].insert (samples[(size_t) c].end(), pcm[c], pcm[c] + n);
    }

    ov_clear (&vf);

    juce::AudioBuffer<float> result (channels, (int) samples[0].size());
    for (int c = 0; c < channels; ++c)
        result.copyFrom (c, 0, samples[(size_t) c].data(), (int) samples[(size_t) c].size());
    return result;
}

juce::AudioBuffer<float> makeSignal (int channels, int frames, double rate)
{
    juce::AudioBuffer<float> signal (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const auto t = i / rate;
            // Gives 220, 477 and 808 Hz for the first three channels, so swapped channels show up
            // in a comparison.
            const auto frequency = 220.0 * (c + 1) + 37.0 * c * c;
            // The main tone falls to about 5% of its level after one second, while the higher one
            // stays at 0.05. Together they cannot exceed 0.55, well within full scale.
            signal.setSample (c, i, (float) (0.5 * std::exp (-3.0 * t) * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * t)
                                             + 0.05 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.1 * frequency * t)));
        }

    return signal;
}
} // namespace VorbisStreams
