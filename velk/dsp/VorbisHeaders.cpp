/*
 * Walks the Vorbis identification and setup headers bit by bit, refusing damaged or oversized
 * ones, and keeps just enough to tell an audio packet's block size without decoding it. The setup
 * walk needs the channel count and block sizes, so readIdentification has to pass before
 * readSetup, and getPacketBlockSize answers from the mode list that readSetup fills. Fields are
 * read through a bit reader whose overrun mark stays set, so several reads can share one check.
 * Along the way the setup walk adds up an estimate of the memory the library's set-up would take
 * and refuses the header once that passes the limit.
 */
#include "velk/dsp/VorbisHeaders.h"

#include "velk/dsp/AudioFileValidator.h"

#include <cmath>
#include <cstring>

namespace juce::velk
{
namespace
{
    /** Reads a packet's bits as Vorbis packs them: least significant first. A
        read past the end gives 0 and marks the reader as overrun. */
    class VorbisBitReader
    {
    public:
        VorbisBitReader (const uint8* d, size_t size) noexcept : data (d), totalBits ((uint64) size * 8) {}

        uint32 read (int numBits) noexcept
        {
            // A width of 0 is a valid read that consumes nothing: it is what a choice among one
            // channel or one mode takes.
            if (numBits <= 0)
                return 0;

            // Comparing with the bits left, rather than adding to position, cannot overflow. A
            // read that does not fit takes nothing partial: it moves to the end, so later reads of
            // one bit or more fail too.
            if ((uint64) numBits > totalBits - std::min (totalBits, position))
            {
                position = totalBits;
                overrun = true;
                return 0;
            }

            uint32 value = 0;

            // Takes what is left of the current byte on each round and places it above the bits
            // already read. Reading 5 bits at offset 6 takes 2 bits from this byte, then 3 from
            // the next, shifted up by 2.
            for (int i = 0; i < numBits;)
            {
                const auto byte = data[position >> 3];
                const auto offset = (int) (position & 7);
                const auto take = std::min (8 - offset, numBits - i);
                value |= (uint32) ((byte >> offset) & ((1u << take) - 1)) << i;
                i += take;
                position += (uint64) take;
            }

            return value;
        }

        bool flag() noexcept { return read (1) != 0; }

        /** Skips numBits bits; false when the packet is shorter. */
        bool skip (uint64 numBits) noexcept
        {
            if (numBits > totalBits - std::min (totalBits, position))
            {
                position = totalBits;
                overrun = true;
                return false;
            }

            position += numBits;
            return true;
        }

        bool hasOverrun() const noexcept { return overrun; }

    private:
        const uint8* data;
        uint64 totalBits, position = 0;
        bool overrun = false;
    };

    /** The number of bits needed for value (0 for 0). */
    int vorbisBitsFor (uint32 value) noexcept
    {
        // Example: 5 is 101 in binary and gives 3. Callers that pass a count less one get the
        // width of an index below that count.
        int bits = 0;
        for (; value != 0; value >>= 1)
            ++bits;
        return bits;
    }

    /** The largest r with r^dimensions <= entries: the count of scalar values a
        book of lookup type 1 stores. */
    int64 vorbisLookupOneValues (int64 entries, int dimensions) noexcept
    {
        const auto powerAtMost = [&] (int64 base)
        {
            // True when base^dimensions <= entries, without overflow.
            int64 product = 1;
            for (int i = 0; i < dimensions; ++i)
            {
                // Dividing first keeps the product from ever exceeding entries. For entries 81 and
                // 4 dimensions, base 3 reaches exactly 81 and passes; base 4 reaches 64, which is
                // above 81 / 4 = 20, and fails.
                if (product > entries / base)
                    return false;
                product *= base;
            }
            return product <= entries;
        };

        // The floating-point root is only a first guess: for 81 and 4 dimensions it could come out
        // just under 3 and be floored to 2. The two loops below settle it in exact integers.
        // Starting from at least 1 keeps the division in powerAtMost defined.
        auto r = std::max ((int64) 1, (int64) std::floor (std::pow ((double) entries, 1.0 / dimensions)));

        while (r > 1 && ! powerAtMost (r))
            --r;

        while (powerAtMost (r + 1))
            ++r;

        return r;
    }

    bool vorbisHasSignature (const uint8* data, size_t size, uint8 type) noexcept
    {
        // The size test comes first so that short packets are never indexed. The type byte is 1
        // for identification, 3 for comment and 5 for setup.
        return size >= 7 && data[0] == type && std::memcmp (data + 1, "vorbis", 6) == 0;
    }

    const char* const vorbisDamagedSetup = "The Ogg file's Vorbis setup header is damaged.";

    //==============================================================================
    // What the library's set-up takes on the heap, per structure the header
    // declares. Each figure lies at or above what was measured for it: books
    // about 10 bytes per entry and 4 per vector value (with 8 per stored
    // lookup value while they are read), a residue's decode map one pointer
    // and `dimensions` ints per classification word plus some 77 KB of its
    // own at a 2048 long block, and about 8 bytes per long-block sample per
    // channel.
    constexpr int64 setupFixedBytes = 64 * 1024;
    constexpr int64 setupBytesPerBlockSample = 32;   // transforms and windows, per block size
    constexpr int64 setupBytesPerChannelSample = 16; // per channel, per long-block sample
    constexpr int64 setupBytesPerBook = 256, setupBytesPerEntry = 16, setupBytesPerLookupValue = 8,
                    setupBytesPerVectorValue = 4;
    constexpr int64 setupBytesPerFloor = 2048, setupBytesPerFloor0Sample = 8;
    constexpr int64 setupBytesPerResidue = 512, setupBytesPerResidueBlockSample = 48,
                    setupBytesPerClassBookEntry = 2, setupBytesPerClassification = 128;
    constexpr int64 setupBytesPerWord = 8, setupBytesPerWordDimension = 4;
    constexpr int64 setupBytesPerMapping = 256, setupBytesPerMappingChannel = 64;
} // namespace

bool VorbisHeaders::refuse (const String& reason)
{
    // Returns false so that a caller can record the reason and fail in one statement.
    refusal = reason;
    return false;
}

bool VorbisHeaders::readIdentification (const uint8* data, size_t size)
{
    if (! vorbisHasSignature (data, size, 1))
        return refuse ("The Ogg file does not hold a Vorbis stream.");

    VorbisBitReader bits (data + 7, size - 7);
    // The fields are read in packet order and judged together below; an overrun yields zeros,
    // which the check on hasOverrun() catches.
    const auto version = bits.read (32);
    numChannels = (int) bits.read (8);
    sampleRate = bits.read (32);
    bits.skip (96); // bit rates: hints only
    const auto shortBits = (int) bits.read (4);
    const auto longBits = (int) bits.read (4);
    const auto framing = bits.flag();

    // The exponents must lie in 6 to 13, short not above long, which gives blocks of 64 to 8192
    // samples. blockSizes is written only after this passes.
    if (bits.hasOverrun() || version != 0 || ! framing || shortBits < 6 || longBits > 13 || shortBits > longBits)
        return refuse ("The Ogg file's Vorbis header is damaged.");

    blockSizes[0] = 1 << shortBits;
    blockSizes[1] = 1 << longBits;
    return true;
}

bool VorbisHeaders::isCommentHeader (const uint8* data, size_t size) noexcept
{
    return vorbisHasSignature (data, size, 3);
}

bool VorbisHeaders::readSetup (const uint8* data, size_t size)
{
    // Modes of an earlier setup header must go first, as getPacketBlockSize takes a non-empty list
    // as usable.
    modeIsLong.clear();

    if (numChannels <= 0 || blockSizes[0] == 0)
        return refuse ("The Ogg file's Vorbis header is damaged.");

    if (! vorbisHasSignature (data, size, 5))
        return refuse (vorbisDamagedSetup);

    VorbisBitReader bits (data + 7, size - 7);
    const String damaged (vorbisDamagedSetup);

    //==============================================================================
    // Codebooks: every size is checked before the bits it announces are walked.
    const auto numBooks = (int) bits.read (8) + 1;
    // Kept per book because the residues further down check their class book against its entries
    // and dimensions.
    std::vector<int64> bookEntries, bookDimensions;
    // The cost known before any book is read. With blocks of 256 and 2048 and two channels it is
    // 65536 + 32 x 2304 + 16 x 2048 x 2 = 204800 bytes.
    setupBytes = setupFixedBytes + setupBytesPerBlockSample * (blockSizes[0] + blockSizes[1])
               + setupBytesPerChannelSample * blockSizes[1] * numChannels;

    // Reports the estimate as it stands when called, so the size named covers the header only up
    // to the point of refusal.
    const auto tooLarge = [this]
    {
        return refuse ("The Ogg file's Vorbis setup header would take "
                       + String ((double) setupBytes / (1024.0 * 1024.0), 1) + " MiB to set up; at most "
                       + String ((int) (maximumSetupBytes / (1024 * 1024))) + " MiB are supported.");
    };
    sizes = { numBooks, 0, 0, 0, 0 };
    // References into sizes: adding to them below updates the stored totals directly.
    auto& allEntries = sizes.entries;
    auto& allVectorValues = sizes.vectorValues;

    for (int book = 0; book < numBooks; ++book)
    {
        // Each codebook opens with this 24-bit sync pattern. A mismatch means the walk has lost
        // its place or the data is damaged.
        if (bits.read (24) != 0x564342 || bits.hasOverrun())
            return refuse (damaged);

        const auto dimensions = (int64) bits.read (16);
        const auto entries = (int64) bits.read (24);

        // Zero dimensions would also divide by zero in vorbisLookupOneValues.
        if (dimensions == 0 || entries == 0 || bits.hasOverrun())
            return refuse (damaged);

        // Tested before the code lengths are walked, so the number of entries bounds the loops
        // below.
        if (entries > maximumEntriesPerBook)
            return refuse ("The Ogg file's Vorbis setup header holds a codebook of " + AudioFileValidator::formatCount (entries)
                           + " entries; at most " + AudioFileValidator::formatCount (maximumEntriesPerBook)
                           + " are supported.");

        allEntries += entries;

        if (allEntries > maximumEntries)
            return refuse ("The Ogg file's Vorbis codebooks hold more than " + AudioFileValidator::formatCount (maximumEntries)
                           + " entries in all.");

        if (! bits.flag())
        {
            // In a sparse book each entry has a flag first, and the 5-bit code length follows only
            // when it is set; otherwise every entry has a length.
            const auto sparse = bits.flag();

            for (int64 entry = 0; entry < entries && ! bits.hasOverrun(); ++entry)
                if (! sparse || bits.flag())
                    bits.read (5);
        }
        else
        {
            // An ordered book gives no length per entry, but how many entries have each length,
            // starting at this one and rising by 1 a round.
            auto length = (int) bits.read (5) + 1;

            for (int64 entry = 0; entry < entries; ++length)
            {
                // A count may be 0, which leaves entry unchanged; the limit on length is what ends
                // a run of such counts.
                if (length > 32 || bits.hasOverrun())
                    return refuse (damaged);

                // The count is as wide as the entries still open need. With 8 entries the first
                // count takes 4 bits; if it is 3, 5 entries remain and the next takes 3 bits.
                // Those 3 bits can still say 7, hence the check below.
                entry += (int64) bits.read (vorbisBitsFor ((uint32) (entries - entry)));

                if (entry > entries)
                    return refuse (damaged);
            }
        }

        const auto lookupType = bits.read (4);

        if (lookupType > 2)
            return refuse (damaged);

        if (lookupType != 0)
        {
            // At most 24 bits times 16 bits, so the product fits easily in 64 bits.
            const auto vectorValues = entries * dimensions;

            if (vectorValues > maximumVectorValuesPerBook || allVectorValues + vectorValues > maximumVectorValues)
                return refuse ("The Ogg file's Vorbis codebooks hold more vector values than are supported.");

            allVectorValues += vectorValues;
            bits.skip (64); // minimum and delta
            const auto valueBits = (uint64) bits.read (4) + 1;
            bits.flag();    // sequence flag
            // Type 1 stores one shared list of scalars from which the vectors are built, type 2
            // every vector value. A book of 81 entries and 4 dimensions stores 3 values as type 1
            // and 324 as type 2.
            const auto values = lookupType == 1 ? vorbisLookupOneValues (entries, (int) dimensions) : vectorValues;
            setupBytes += setupBytesPerLookupValue * values + setupBytesPerVectorValue * vectorValues;

            if (! bits.skip (valueBits * (uint64) values))
                return refuse (damaged);
        }

        if (bits.hasOverrun())
            return refuse (damaged);

        bookEntries.push_back (entries);
        bookDimensions.push_back (dimensions);
        setupBytes += setupBytesPerBook + setupBytesPerEntry * entries;

        // Checked after each book, so an oversized header is refused before the rest is walked.
        if (setupBytes > maximumSetupBytes)
            return tooLarge();
        sizes.largestEntries = std::max (sizes.largestEntries, entries);
        sizes.largestDimensions = std::max (sizes.largestDimensions, dimensions);
    }

    const auto isBook = [numBooks] (uint32 book) { return book < (uint32) numBooks; };

    //==============================================================================
    // Time-domain placeholders: each must be zero.
    const auto numTimes = (int) bits.read (6) + 1;
    for (int i = 0; i < numTimes; ++i)
        if (bits.read (16) != 0)
            return refuse (damaged);

    //==============================================================================
    const auto numFloors = (int) bits.read (6) + 1;

    for (int floor = 0; floor < numFloors; ++floor)
    {
        const auto type = bits.read (16);
        setupBytes += setupBytesPerFloor + (type == 0 ? setupBytesPerFloor0Sample * (blockSizes[0] + blockSizes[1]) : 0);

        if (type == 0)
        {
            bits.skip (8 + 16 + 16 + 6 + 8); // order, rate, bark map size, amplitude bits and offset
            const auto numFloorBooks = (int) bits.read (4) + 1;

            for (int i = 0; i < numFloorBooks; ++i)
                if (! isBook (bits.read (8)))
                    return refuse (damaged);
        }
        else if (type == 1)
        {
            const auto partitions = (int) bits.read (5);
            int classOf[32] = {};
            // Stays -1 when there are no partitions, and then no class is read below.
            int highestClass = -1;

            // Classes are defined for every number up to the highest one used, even those no
            // partition names. The field widths keep partitions at 31 or fewer and classes at 15
            // or below, within both arrays.
            for (int i = 0; i < partitions; ++i)
                highestClass = std::max (highestClass, classOf[i] = (int) bits.read (4));

            int classDimensions[16] = {};

            for (int c = 0; c <= highestClass; ++c)
            {
                classDimensions[c] = (int) bits.read (3) + 1;
                const auto subclasses = (int) bits.read (2);

                // The class's own book number is present only when it has subclasses.
                if (subclasses != 0 && ! isBook (bits.read (8)))
                    return refuse (damaged);

                // Book numbers are stored plus one here, with 0 for no book. Testing for 0 first
                // matters: 0 - 1 would wrap to a huge unsigned number and be refused.
                for (int s = 0; s < (1 << subclasses); ++s)
                    if (const auto book = bits.read (8); book != 0 && ! isBook (book - 1))
                        return refuse (damaged);
            }

            bits.read (2); // multiplier
            const auto rangeBits = (int) bits.read (4);
            int values = 0;

            for (int i = 0; i < partitions; ++i)
                values += classDimensions[classOf[i]];

            // The decoder keeps at most 63 points besides the two ends.
            if (values > 63)
                return refuse (damaged);

            // One position of rangeBits bits per value: partitions of 3 and 4 dimensions with 7
            // range bits skip 49 bits.
            bits.skip ((uint64) values * (uint64) rangeBits);
        }
        else
        {
            return refuse (damaged);
        }

        if (bits.hasOverrun())
            return refuse (damaged);
    }

    //==============================================================================
    const auto numResidues = (int) bits.read (6) + 1;

    for (int residue = 0; residue < numResidues; ++residue)
    {
        if (bits.read (16) > 2)
            return refuse (damaged);

        bits.skip (24 + 24 + 24); // begin, end, partition size
        const auto classifications = (int) bits.read (6) + 1;
        const auto classBook = bits.read (8);

        if (! isBook (classBook))
            return refuse (damaged);

        // Every classification word the class book can decode must name classes
        // that exist: classifications ^ dimensions <= entries.
        int64 words = 1;
        // Stops as soon as words passes the entry count, so the product stays small. With 3
        // classifications and 4 dimensions words ends at 81, so a book of 80 entries is refused.
        // The result also sizes the decode map in the estimate.
        for (int64 d = 0; d < bookDimensions[classBook]; ++d)
            if ((words *= classifications) > bookEntries[classBook])
                return refuse (damaged);

        // Each residue builds its own decode map, shared book or not.
        setupBytes += setupBytesPerResidue + setupBytesPerResidueBlockSample * blockSizes[1]
                    + setupBytesPerClassBookEntry * bookEntries[classBook]
                    + setupBytesPerClassification * classifications
                    + words * (setupBytesPerWord + setupBytesPerWordDimension * bookDimensions[classBook]);

        if (setupBytes > maximumSetupBytes)
            return tooLarge();

        // All the cascades come before the first book number in the packet, so they have to be
        // collected before the books can be checked.
        std::vector<uint32> cascades ((size_t) classifications);

        for (auto& cascade : cascades)
        {
            // An 8-bit mask of stages: the low 3 bits are always there, the high 5 only when the
            // flag is set. Each bit set means one book number follows below.
            cascade = bits.read (3);
            if (bits.flag())
                cascade |= bits.read (5) << 3;
        }

        for (auto cascade : cascades)
            for (int stage = 0; stage < 8; ++stage)
                if ((cascade & (1u << stage)) != 0 && ! isBook (bits.read (8)))
                    return refuse (damaged);

        if (bits.hasOverrun())
            return refuse (damaged);
    }

    //==============================================================================
    const auto numMappings = (int) bits.read (6) + 1;
    // 6 channels take 3 bits, which can also say 6 or 7, hence the range checks on the coupling.
    // One channel takes 0 bits: both numbers then read as 0 and any coupling step is refused as
    // equal.
    const auto channelBits = vorbisBitsFor ((uint32) numChannels - 1);

    for (int mapping = 0; mapping < numMappings; ++mapping)
    {
        if (bits.read (16) != 0)
            return refuse (damaged);

        setupBytes += setupBytesPerMapping + setupBytesPerMappingChannel * numChannels;

        const auto submaps = bits.flag() ? (int) bits.read (4) + 1 : 1;

        if (bits.flag())
        {
            const auto steps = (int) bits.read (8) + 1;

            for (int step = 0; step < steps; ++step)
            {
                const auto magnitude = (int) bits.read (channelBits);
                const auto angle = (int) bits.read (channelBits);

                if (magnitude == angle || magnitude >= numChannels || angle >= numChannels)
                    return refuse (damaged);
            }
        }

        if (bits.read (2) != 0)
            return refuse (damaged);

        // The channels' submap numbers are in the packet only when there is more than one submap
        // to choose from.
        if (submaps > 1)
            for (int channel = 0; channel < numChannels; ++channel)
                if ((int) bits.read (4) >= submaps)
                    return refuse (damaged);

        for (int submap = 0; submap < submaps; ++submap)
        {
            bits.read (8); // time placeholder
            // When the first test passes, the second byte is read after it, so the floor number
            // comes before the residue number as in the packet.
            if ((int) bits.read (8) >= numFloors || (int) bits.read (8) >= numResidues)
                return refuse (damaged);
        }

        if (bits.hasOverrun())
            return refuse (damaged);
    }

    //==============================================================================
    const auto numModes = (int) bits.read (6) + 1;

    for (int mode = 0; mode < numModes; ++mode)
    {
        const auto isLong = bits.flag();

        // The window and transform types must both be 0, and the mapping must be one of those read
        // above.
        if (bits.read (16) != 0 || bits.read (16) != 0 || (int) bits.read (8) >= numMappings)
            return refuse (damaged);

        modeIsLong.push_back (isLong);
    }

    // The closing framing bit must be set. The modes are dropped on failure so that
    // getPacketBlockSize gives -1.
    if (! bits.flag() || bits.hasOverrun())
    {
        modeIsLong.clear();
        return refuse (damaged);
    }

    // The mappings add to the estimate after the last check in the residue loop, so the total is
    // tested once more.
    if (setupBytes > maximumSetupBytes)
    {
        modeIsLong.clear();
        return tooLarge();
    }

    return true;
}

int VorbisHeaders::getPacketBlockSize (const uint8* data, size_t size) const noexcept
{
    // Without modes there is nothing to look up. VorbisPacketCount takes the -1 as a packet to
    // skip.
    if (modeIsLong.empty())
        return -1;

    VorbisBitReader bits (data, size);

    // An audio packet starts with a 0 bit; header packets have their type's lowest bit, 1, here.
    if (bits.read (1) != 0 || bits.hasOverrun())
        return -1;

    // With one mode this reads no bits and gives mode 0. With three it reads 2 bits, which can say
    // 3, so the range is checked below.
    const auto mode = bits.read (vorbisBitsFor ((uint32) modeIsLong.size() - 1));

    if (bits.hasOverrun() || mode >= modeIsLong.size())
        return -1;

    return blockSizes[modeIsLong[mode] ? 1 : 0];
}
} // namespace juce::velk
