#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace juce::velk
{
/**
    Reads the three header packets of a Vorbis stream with a bit reader of our
    own, so that nothing a header says reaches the Vorbis library before it has
    been held to bounds here.

    The identification header must give 1 to 255 channels, a rate above 0 and
    valid block sizes. The comment header is only recognised: its contents are
    never needed. The setup header is walked whole (codebooks, time
    placeholders, floors, residues, mappings, modes, framing bit), every
    reference checked against what precedes it, and its codebooks are held to
    the limits below: far above what real encoders write, they keep the
    library's set-up of the books (which puts 12 bytes per entry on the calling
    thread's stack and keeps a table per entry and per vector value) within a
    few megabytes and milliseconds.

    The whole set-up is also held to maximumSetupBytes of heap, counted as the
    library builds it: every codebook's tables, every residue's decode map of
    its class book (classifications ^ dimensions words, each of dimensions
    class numbers, built once per residue even when residues share one book),
    the floors, mappings and the per-channel decoding state. A header that
    would take more is refused before the library sees it.

    Any thread; reads only the bytes given; never throws.
*/
class VorbisHeaders
{
public:
    /** Entries of one codebook: ten times the encoder's largest book (6,561
        entries), and at most 768 KB of the library's stack. */
    static constexpr int64 maximumEntriesPerBook = 65536;
    /** Entries of all codebooks together: thirteen times the most the encoder
        writes (19,413, for six channels at its highest quality); a book's
        decoding tables take some 16 bytes per entry. */
    static constexpr int64 maximumEntries = 262144;
    /** Values of the vector tables (entries x dimensions of the books with a
        lookup), each becoming a float: ten times the encoder's largest book
        (52,488) and twelve times the most it writes in all (85,928). */
    static constexpr int64 maximumVectorValuesPerBook = 524288;
    static constexpr int64 maximumVectorValues = 1048576;

    /** The heap the library's set-up of one stream may take: 16 MiB. The
        encoder's largest set-up (six channels at its highest quality) is
        counted at under 1.5 MB here and measured at about 0.6 MB. */
    static constexpr int64 maximumSetupBytes = (int64) 16 * 1024 * 1024;

    /** Reads the identification header; false with a reason when it is not one
        or its fields are invalid. */
    bool readIdentification (const uint8* data, size_t size);

    /** True when the packet is a comment header (only its signature is read). */
    static bool isCommentHeader (const uint8* data, size_t size) noexcept;

    /** Reads the setup header (after readIdentification); false with a reason
        when it breaks the format or the limits. */
    bool readSetup (const uint8* data, size_t size);

    /** The block size an audio packet decodes with (the long or short block of
        its mode), or -1 when the packet is no audio packet of a mode read here. */
    int getPacketBlockSize (const uint8* data, size_t size) const noexcept;

    int getNumChannels() const noexcept { return numChannels; }
    uint32 getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize (int which) const noexcept { return blockSizes[which & 1]; }
    int getNumModes() const noexcept { return (int) modeIsLong.size(); }

    /** What the setup header's codebooks hold: the largest book's entries and
        dimensions, the entries and vector values of all books. */
    struct CodebookSizes
    {
        int numBooks = 0;
        int64 largestEntries = 0, largestDimensions = 0, entries = 0, vectorValues = 0;
    };

    const CodebookSizes& getCodebookSizes() const noexcept { return sizes; }

    /** The heap the library's set-up of the headers read takes, counted from
        what they declare: never less than it takes, at most a few times more. */
    int64 getSetupBytes() const noexcept { return setupBytes; }

    /** Why a read failed, in words for the user. */
    const String& getRefusal() const noexcept { return refusal; }

private:
    bool refuse (const String& reason);

    int numChannels = 0;
    uint32 sampleRate = 0;
    int blockSizes[2] = {};
    std::vector<bool> modeIsLong;
    CodebookSizes sizes;
    int64 setupBytes = 0;
    String refusal;
};
} // namespace juce::velk
