/*
 * Builds audio files in memory, byte by byte, for tests of an audio file loader. Small writers for
 * tags, sizes, chunks, frames and pages feed the WAV, AIFF, FLAC and Ogg builders, whose fields
 * can be overridden to disagree with the real content. hostile() collects files with extreme or
 * broken contents, some of which must still load, and valid() collects well-formed ones with the
 * samples expected from them. Seeded sample sets are both encoded into the file and converted into
 * the expected buffer, so the two sides share one source. write() finally puts a fixture on disk.
 */
#include "CraftedAudioFiles.h"

#include "VorbisStreams.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <ogg/ogg.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace CraftedAudioFiles
{
namespace
{
    // Pads with spaces or cuts to four characters, so "fmt" becomes "fmt ". The tag has to be
    // ASCII, since four bytes are written whatever the characters take in UTF-8.
    void putTag (juce::MemoryOutputStream& out, const juce::String& tag)
    {
        auto text = tag.paddedRight (' ', 4).substring (0, 4);
        out.write (text.toRawUTF8(), 4);
    }

    // Keeps the low 32 bits. A size of 0xFFFFFFFF passes through int as -1 and is still written as
    // four bytes of 0xFF.
    void putSize (juce::MemoryOutputStream& out, juce::int64 size, bool bigEndian)
    {
        const auto value = (int) (juce::uint32) size;
        bigEndian ? out.writeIntBigEndian (value) : out.writeInt (value);
    }

    // A declaredSize of 0 or more is written as it stands, even if it contradicts the payload; a
    // negative one stands for the payload's real size.
    void putChunk (juce::MemoryOutputStream& out, const Chunk& chunk, bool bigEndian)
    {
        putTag (out, chunk.id);
        putSize (out, chunk.declaredSize >= 0 ? chunk.declaredSize : (juce::int64) chunk.payload.getSize(), bigEndian);
        out << chunk.payload;

        // Chunks start at even offsets in RIFF and IFF files, and the pad byte is not part of the
        // stated size. A payload of 3 bytes states 3 and occupies 8 + 3 + 1 = 12.
        if ((chunk.payload.getSize() & 1) != 0)
            out.writeByte (0);
    }

    // Wraps the finished chunks in the outer container. The computed size counts the type tag and
    // the body but not the first 8 bytes: a 24-byte format chunk and a data chunk of 8 + 2 bytes
    // give a body of 34, a stated size of 38 and a file of 46 bytes.
    juce::MemoryBlock finishForm (const char* form, const char* type, const juce::MemoryOutputStream& body,
                                  bool bigEndian, juce::int64 declaredSize = -1)
    {
        juce::MemoryOutputStream out;
        putTag (out, form);
        putSize (out, declaredSize >= 0 ? declaredSize : 4 + (juce::int64) body.getDataSize(), bigEndian);
        putTag (out, type);
        out.write (body.getData(), body.getDataSize());
        return out.getMemoryBlock();
    }

    /** The 80-bit extended float of AIFF's sample rate. */
    void putExtended (juce::MemoryOutputStream& out, double value)
    {
        // Zero keeps both parts at 0, because frexp has no normalised fraction to offer for it.
        juce::uint16 signAndExponent = 0;
        juce::uint64 mantissa = 0;

        // The highest exponent marks both special values. Infinity has just the top mantissa bit
        // set and NaN has the next one set too.
        if (std::isnan (value) || std::isinf (value))
        {
            signAndExponent = 0x7fff;
            mantissa = std::isnan (value) ? 0xc000000000000000ull : 0x8000000000000000ull;
        }
        else if (value != 0.0)
        {
            int exponent = 0;
            const auto fraction = std::frexp (std::abs (value), &exponent); // [0.5, 1)
            // The format stores its leading 1 explicitly, and a fraction of at least 0.5 scaled by
            // 2^64 has its top bit set. 44100 is 0.6729 * 2^16, so the mantissa begins with 0xAC44
            // and the exponent is 16383 + 16 - 1 = 0x400E. The -1 is there because frexp's
            // fraction lies below 1, not between 1 and 2.
            mantissa = (juce::uint64) std::ldexp (fraction, 64);
            signAndExponent = (juce::uint16) ((value < 0 ? 0x8000 : 0) | (16383 + exponent - 1));
        }

        out.writeShortBigEndian ((short) signAndExponent);
        out.writeIntBigEndian ((int) (mantissa >> 32));
        out.writeIntBigEndian ((int) (mantissa & 0xffffffffu));
    }

    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        // The byte count leaves out the terminating zero, so the chunk holds just the text.
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    juce::MemoryBlock zeros (size_t size)
    {
        return juce::MemoryBlock (size, true);
    }

    // Leaves refused as Fixture initialises it. Entries of hostile() whose samples should load set
    // it to false afterwards.
    Fixture hostileFixture (const juce::String& name, const juce::String& extension, juce::MemoryBlock bytes,
                            const juce::String& fault)
    {
        Fixture f;
        f.name = name;
        f.fileName = name + extension;
        f.bytes = std::move (bytes);
        f.fault = fault;
        return f;
    }

    //==============================================================================
    juce::AudioBuffer<float> expectedFromIntegers (const std::vector<std::vector<juce::int64>>& samples, int bits)
    {
        // No more than the first two channels are expected, so a file of four channels is compared
        // as stereo. There must be at least one channel, since the length is taken from
        // samples[0].
        const auto channels = std::min (2, (int) samples.size());
        juce::AudioBuffer<float> expected (channels, (int) samples[0].size());

        // Full scale is 2^(bits - 1): at 16 bits -32768 gives exactly -1 and 32767 gives 0.99997.
        // The division is done in double, so the value is rounded just once, on the way to float.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                expected.setSample (c, i, (float) ((double) samples[(size_t) c][(size_t) i] / std::ldexp (1.0, bits - 1)));

        return expected;
    }

    /** Seeded floats, some beyond full scale, as doubles (exact in float when
        asFloat). */
    std::vector<std::vector<double>> floatSamples (int channels, int frames, juce::int64 seed, bool asFloat)
    {
        juce::Random random (seed);
        std::vector<std::vector<double>> samples ((size_t) channels, std::vector<double> ((size_t) frames));

        for (auto& channel : samples)
            for (auto& x : channel)
            {
                // nextDouble() lies in 0 .. 1, so x spans -1.5 .. 1.5; a draw of 0.9 gives 1.2. A
                // reader that clipped at full scale would not match such values.
                x = (random.nextDouble() * 2.0 - 1.0) * 1.5;
                if (asFloat)
                    x = (double) (float) x;
            }

        return samples;
    }

    // Writes one sample of each channel per frame. 32 bits selects float, and any other width is
    // written as a 64-bit double.
    juce::MemoryBlock encodeFloats (const std::vector<std::vector<double>>& samples, int bits, bool bigEndian)
    {
        juce::MemoryOutputStream out;

        for (size_t i = 0; i < samples[0].size(); ++i)
            for (const auto& channel : samples)
            {
                if (bits == 32)
                {
                    const auto value = (float) channel[i];
                    juce::uint32 raw;
                    // Copies the bit pattern instead of converting the number: 1.0f goes out as
                    // 0x3F800000. Copying also avoids reading a float through an integer pointer.
                    std::memcpy (&raw, &value, 4);
                    bigEndian ? out.writeIntBigEndian ((int) raw) : out.writeInt ((int) raw);
                }
                else
                {
                    const auto value = channel[i];
                    juce::uint64 raw;
                    std::memcpy (&raw, &value, 8);
                    bigEndian ? out.writeInt64BigEndian ((juce::int64) raw) : out.writeInt64 ((juce::int64) raw);
                }
            }

        return out.getMemoryBlock();
    }

    // Floats carry no scale factor, so values beyond 1 stay as they are. For 64-bit files the cast
    // rounds to the nearest float; 32-bit samples were rounded when they were made.
    juce::AudioBuffer<float> expectedFromFloats (const std::vector<std::vector<double>>& samples)
    {
        const auto channels = std::min (2, (int) samples.size());
        juce::AudioBuffer<float> expected (channels, (int) samples[0].size());

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                expected.setSample (c, i, (float) samples[(size_t) c][(size_t) i]);

        return expected;
    }

    // For a file that must load, the fault field carries a plain description, and refused is
    // cleared here.
    Fixture validFixture (const juce::String& name, const juce::String& extension, juce::MemoryBlock bytes,
                          juce::AudioBuffer<float> expected, double rate, float tolerance, const juce::String& what)
    {
        Fixture f;
        f.name = name;
        f.fileName = name + extension;
        f.bytes = std::move (bytes);
        f.fault = what;
        f.refused = false;
        f.expected = std::move (expected);
        f.sampleRate = rate;
        f.tolerance = tolerance;
        return f;
    }

    // Fills the header fields, draws the samples from the seed, then encodes them and converts
    // them to the expected buffer. Format tag 3 is float; any other takes the integer path.
    Fixture validWav (const juce::String& name, int formatTag, int channels, int bits, juce::uint32 rate,
                      bool extensible, juce::int64 seed, const std::function<void (WavFields&)>& adjust = {},
                      const juce::String& what = {})
    {
        WavFields fields;
        fields.formatTag = formatTag;
        fields.channels = channels;
        fields.bits = bits;
        fields.sampleRate = rate;
        fields.extensible = extensible;
        juce::AudioBuffer<float> expected;

        if (formatTag == 3)
        {
            const auto samples = floatSamples (channels, 64, seed, bits == 32);
            fields.data = encodeFloats (samples, bits, false);
            expected = expectedFromFloats (samples);
        }
        else
        {
            const auto samples = integerSamples (channels, 64, bits, seed);
            // The last argument turns 8-bit samples into the unsigned form that WAV uses; it has
            // no effect at other widths.
            fields.data = encodeIntegers (samples, bits, false, true);
            expected = expectedFromIntegers (samples, bits);
        }

        // Runs after the expected samples are settled, so it can append stray bytes or state false
        // sizes without changing what the loader should return.
        if (adjust)
            adjust (fields);

        return validFixture (name, ".wav", makeWav (fields), std::move (expected), rate, 0.0f,
                             juce::String (bits) + "-bit " + (formatTag == 3 ? "float" : "PCM") + " WAV, "
                                 + juce::String (channels) + " channels" + what);
    }

    // The AIFF counterpart of validWav. The compression type selects the encoding as well as the
    // container: an empty one makes plain AIFF, any other AIFC.
    Fixture validAiff (const juce::String& name, const juce::String& compression, int channels, int bits,
                       double rate, juce::int64 seed)
    {
        AiffFields fields;
        fields.compression = compression;
        fields.channels = channels;
        fields.bits = bits;
        fields.sampleRate = rate;
        juce::AudioBuffer<float> expected;

        // Ignoring case lets both "fl32" and "FL64" select the float path.
        if (compression.startsWithIgnoreCase ("fl"))
        {
            const auto samples = floatSamples (channels, 64, seed, bits == 32);
            fields.data = encodeFloats (samples, bits, true);
            expected = expectedFromFloats (samples);
        }
        else
        {
            const auto samples = integerSamples (channels, 64, bits, seed);
            // "sowt" is the little-endian variant of AIFC; other integer data is big-endian. AIFF
            // stores 8-bit samples signed, hence the false.
            fields.data = encodeIntegers (samples, bits, compression != "sowt", false);
            expected = expectedFromIntegers (samples, bits);
        }

        return validFixture (name, compression.isEmpty() ? ".aiff" : ".aifc", makeAiff (fields), std::move (expected),
                             rate, 0.0f, juce::String (bits) + "-bit " + (compression.isEmpty() ? juce::String ("AIFF") : "AIFC " + compression));
    }

    juce::AudioBuffer<float> decayingTone (int channels, int frames, double rate)
    {
        juce::AudioBuffer<float> samples (channels, frames);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
            {
                const auto t = (double) i / rate;
                // Channel 0 sounds at 440 Hz and channel 1 at 660 Hz, so swapped or merged
                // channels show up. The peak stays under 0.6, which keeps the rounded steps well
                // inside the 16-bit range.
                const auto value = 0.6 * std::exp (-t * 20.0) * std::sin (2.0 * juce::MathConstants<double>::pi * (440.0 + 220.0 * c) * t);
                // Whole 16-bit steps, so a lossless 16-bit file holds them exactly.
                samples.setSample (c, i, (float) (std::round (value * 32768.0) / 32768.0));
            }

        return samples;
    }

    // Encodes through one of the framework's own writers and returns the file's bytes, or an empty
    // block if the format offers no writer for these settings.
    juce::MemoryBlock writeWithJuce (juce::AudioFormat& format, const juce::AudioBuffer<float>& samples, double rate,
                                     int bits, int quality)
    {
        juce::MemoryBlock block;
        // Created with new because the writer takes over the stream when it is created
        // successfully.
        auto* stream = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream, rate, (unsigned int) samples.getNumChannels(), bits, {}, quality));

        if (writer == nullptr)
        {
            // Without a writer nobody has taken the stream over, so it is deleted here.
            delete stream;
            return {};
        }

        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
        writer.reset(); // finishes the stream and deletes it, which flushes into block
        return block;
    }
} // namespace

//==============================================================================
std::vector<std::vector<juce::int64>> integerSamples (int channels, int frames, int bits, juce::int64 seed)
{
    juce::Random random (seed);
    // For 16 bits the limits are -32768 and 32767. The shift is done in 64 bits, so 32-bit samples
    // do not overflow.
    const auto lowest = -((juce::int64) 1 << (bits - 1));
    const auto highest = ((juce::int64) 1 << (bits - 1)) - 1;
    std::vector<std::vector<juce::int64>> samples ((size_t) channels, std::vector<juce::int64> ((size_t) frames));

    // The first three frames of each channel hold the lowest value, the highest and zero, so both
    // limits are tested whatever the seed. The rest are spread over the whole range: at 16 bits
    // the draw is scaled by 65536 and truncated to 0 .. 65535, which cannot pass the highest
    // value.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            samples[(size_t) c][(size_t) i] = i == 0 ? lowest : i == 1 ? highest : i == 2 ? 0
                : lowest + (juce::int64) (random.nextDouble() * (double) (highest - lowest + 1));

    return samples;
}

// Interleaves the channels frame by frame. The width has to be a multiple of 8, since each sample
// takes bits / 8 whole bytes, and the channels must be equally long.
juce::MemoryBlock encodeIntegers (const std::vector<std::vector<juce::int64>>& channels, int bits, bool bigEndian,
                                  bool unsignedEight)
{
    juce::MemoryOutputStream out;
    const auto bytes = bits / 8;

    for (size_t i = 0; i < channels[0].size(); ++i)
        for (const auto& channel : channels)
        {
            // Conversion to unsigned keeps the two's complement bits, so the low bytes are right
            // for negative values too: -1000 at 16 bits is 0xFC18, written 18 FC in little-endian
            // order.
            auto value = (juce::uint64) channel[i];

            // Moves the signed range up by half: -128 becomes 0, 0 becomes 128 and 127 becomes
            // 255.
            if (bits == 8 && unsignedEight)
                value = (juce::uint64) (channel[i] + 128);

            for (int b = 0; b < bytes; ++b)
            {
                // For 24 bits the shifts run 16, 8, 0 in big-endian order and 0, 8, 16 in
                // little-endian order.
                const auto shift = bigEndian ? 8 * (bytes - 1 - b) : 8 * b;
                out.writeByte ((char) ((value >> shift) & 0xff));
            }
        }

    return out.getMemoryBlock();
}

// Turns the fields into a complete file. Negative override fields mean "compute it", while values
// of 0 or more are written unchecked, which is how contradictory headers are made.
juce::MemoryBlock makeWav (const WavFields& fields)
{
    juce::MemoryOutputStream format;
    // 24-bit stereo gives a frame of 2 * 3 = 6 bytes, and at 48 kHz a byte rate of 288000. Widths
    // below 8 bits give 0, so callers that want another value set blockAlign themselves.
    const auto blockAlign = fields.blockAlign >= 0 ? fields.blockAlign : fields.channels * (fields.bits / 8);
    const auto byteRate = fields.byteRate >= 0 ? fields.byteRate : (juce::int64) fields.sampleRate * blockAlign;

    // An extensible header puts its marker here and carries the real format tag in the extension
    // below.
    format.writeShort ((short) (fields.extensible ? 0xfffe : fields.formatTag));
    format.writeShort ((short) fields.channels);
    format.writeInt ((int) fields.sampleRate);
    format.writeInt ((int) (juce::uint32) byteRate);
    format.writeShort ((short) blockAlign);
    format.writeShort ((short) fields.bits);

    if (fields.extensible)
    {
        const juce::uint8 tail[] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        // The extension's length without this field: 2 bytes of valid bits, 4 of channel mask, 4
        // of format tag and the 12 of tail.
        format.writeShort (22);
        format.writeShort ((short) (fields.validBits >= 0 ? fields.validBits : fields.bits));
        // Unless given, the mask has one bit per channel: the lowest two (3) for stereo and the
        // lowest four (15) for four channels. Mono takes the single bit 4.
        format.writeInt ((int) (juce::uint32) (fields.channelMask >= 0 ? fields.channelMask
                                               : fields.channels == 1 ? 4 : (1 << fields.channels) - 1));
        format.writeInt (fields.formatTag);
        format.write (tail, sizeof (tail));
    }

    // Any form other than "RIFF" gets the 64-bit layout, with a ds64 chunk in front and 0xFFFFFFFF
    // in the 32-bit size fields.
    const auto sixtyFour = fields.form != "RIFF";
    // The remaining chunks are collected first, because ds64 stands before them yet has to state
    // their total size.
    juce::MemoryOutputStream rest;
    putChunk (rest, { "fmt ", format.getMemoryBlock() }, false);

    for (const auto& chunk : fields.chunksBeforeData)
        putChunk (rest, chunk, false);

    // An explicit size comes first, then the 64-bit placeholder; -1 makes putChunk state the real
    // length.
    if (fields.withData)
        putChunk (rest, { "data", fields.data, fields.declaredDataSize >= 0 ? fields.declaredDataSize
                                               : sixtyFour ? 0xffffffffll : -1 }, false);

    for (const auto& chunk : fields.chunksAfterData)
        putChunk (rest, chunk, false);

    juce::MemoryOutputStream body;

    if (sixtyFour)
    {
        // ds64 first: the 64-bit sizes the 32-bit fields of 0xFFFFFFFF stand for.
        juce::MemoryOutputStream sizes;
        // Counts the "WAVE" tag (4), the ds64 chunk's own header (8) and its payload (three 8-byte
        // sizes and a 4-byte count, 28), then everything after it.
        const auto formSize = 4 + 8 + 28 + (juce::int64) rest.getDataSize();
        const auto dataSize = (juce::int64) fields.data.getSize();
        sizes.writeInt64 (fields.ds64FormSize >= 0 ? fields.ds64FormSize : formSize);
        sizes.writeInt64 (fields.ds64DataSize >= 0 ? fields.ds64DataSize : dataSize);
        // 256 bytes of 16-bit stereo are 256 / 4 = 64 frames. The lower bound of 1 prevents a
        // division by zero when the width is below 8 bits.
        sizes.writeInt64 (fields.ds64SampleCount >= 0 ? fields.ds64SampleCount
                                                     : dataSize / std::max (1, blockAlign));
        sizes.writeInt (0); // no table of further sizes
        putChunk (body, { "ds64", sizes.getMemoryBlock() }, false);
    }

    body << rest.getMemoryBlock();
    return finishForm (fields.form.toRawUTF8(), "WAVE", body, false,
                       fields.declaredFormSize >= 0 ? fields.declaredFormSize : sixtyFour ? 0xffffffffll : -1);
}

// Builds an AIFF or AIFC file in the order of common chunk, then sound chunk, with room for extra
// chunks before, between and after them.
juce::MemoryBlock makeAiff (const AiffFields& fields)
{
    // Sample widths are rounded up to whole bytes, so 4 bits take 1 byte here, unlike in makeWav.
    // The frame count follows from the data unless it is given, and is 0 when there are no
    // channels to divide by.
    const auto frameBytes = fields.channels * ((fields.bits + 7) / 8);
    const auto frames = fields.frames >= 0 ? fields.frames
                                           : (frameBytes > 0 ? (juce::int64) fields.data.getSize() / frameBytes : 0);

    juce::MemoryOutputStream common;
    // Plain AIFF's common chunk is 18 bytes: channels (2), frames (4), bits (2) and the rate as an
    // extended float (10).
    common.writeShortBigEndian ((short) fields.channels);
    common.writeIntBigEndian ((int) (juce::uint32) frames);
    common.writeShortBigEndian ((short) fields.bits);
    putExtended (common, fields.sampleRate);

    if (fields.compression.isNotEmpty())
    {
        putTag (common, fields.compression);
        common.writeByte (0); // empty name, padded to an even length
        common.writeByte (0);
    }

    juce::MemoryOutputStream body;

    for (const auto& chunk : fields.chunksBeforeCommon)
        putChunk (body, chunk, true);

    putChunk (body, { "COMM", common.getMemoryBlock() }, true);

    for (const auto& chunk : fields.chunksBeforeData)
        putChunk (body, chunk, true);

    if (fields.withData)
    {
        // Sound data begins with an offset and a block size, both 0 here. These 8 bytes count
        // towards the chunk's real size; declaredSoundSize can replace that figure.
        juce::MemoryOutputStream sound;
        sound.writeIntBigEndian (0);
        sound.writeIntBigEndian (0);
        sound << fields.data;
        putChunk (body, { "SSND", sound.getMemoryBlock(), fields.declaredSoundSize }, true);
    }

    for (const auto& chunk : fields.chunksAfterData)
        putChunk (body, chunk, true);

    return finishForm ("FORM", fields.compression.isEmpty() ? "AIFF" : "AIFC", body, true, fields.declaredFormSize);
}

// Writes the "fLaC" marker and a STREAMINFO block, 4 + 4 + 34 = 42 bytes in all. Pass last as
// false when more metadata blocks are to be appended.
juce::MemoryBlock makeFlacHeader (int channels, int bits, int sampleRate, juce::int64 totalSamples, bool last,
                                  int minimumBlock, int maximumBlock)
{
    juce::MemoryOutputStream out;
    out.write ("fLaC", 4);
    // The top bit marks the last metadata block and the other seven give its type, 0 for
    // STREAMINFO. The next three bytes are the block's length, 34.
    out.writeByte ((char) (last ? 0x80 : 0x00));
    out.writeByte (0);
    out.writeByte (0);
    out.writeByte (34);
    out.writeShortBigEndian ((short) minimumBlock);
    out.writeShortBigEndian ((short) maximumBlock);
    for (int i = 0; i < 6; ++i)
        out.writeByte (0); // frame sizes unknown

    // Packs the rate (20 bits), channels - 1 (3), bits - 1 (5) and the sample total (36) into 64
    // bits. 48 kHz, stereo, 16 bits and 100 samples give 0x0BB802F000000064. The masks keep an
    // oversized value from spilling into its neighbour.
    const auto packed = ((juce::uint64) (sampleRate & 0xfffff) << 44) | ((juce::uint64) ((channels - 1) & 7) << 41)
                        | ((juce::uint64) ((bits - 1) & 31) << 36) | ((juce::uint64) totalSamples & 0xfffffffffull);
    out.writeInt64BigEndian ((juce::int64) packed);
    for (int i = 0; i < 16; ++i)
        out.writeByte (0); // MD5 unknown

    return out.getMemoryBlock();
}

// Encodes real samples through the framework. With statedLength false, the total is blanked to 0
// afterwards, which in FLAC means that the length is unknown.
juce::MemoryBlock makeFlac (const juce::AudioBuffer<float>& samples, double sampleRate, int bits, bool statedLength)
{
    juce::FlacAudioFormat flac;
    auto bytes = writeWithJuce (flac, samples, sampleRate, bits, 0);

    // STREAMINFO's 36-bit total: the low four bits of byte 21 and bytes 22 to 25.
    if (! statedLength && bytes.getSize() > 26)
    {
        // The packed fields start at byte 18, so byte 21 is shared: its high half belongs to the
        // bit depth and must survive. The size check above also passes over the empty block of a
        // failed encode.
        auto* p = static_cast<juce::uint8*> (bytes.getData());
        p[21] &= 0xf0;
        std::memset (p + 22, 0, 4);
    }

    return bytes;
}

namespace
{
    /** FLAC's checksums, a byte at a time from tables: the header's CRC-8
        (x^8 + x^2 + x + 1) and the frame's CRC-16 (x^16 + x^15 + x^2 + 1). */
    struct FlacChecksums
    {
        FlacChecksums()
        {
            for (unsigned byte = 0; byte < 256; ++byte)
            {
                auto c8 = (juce::uint8) byte;
                // The byte enters at the top of the 16-bit register, because bits leave on the
                // left.
                auto c16 = (juce::uint16) (byte << 8);

                for (int bit = 0; bit < 8; ++bit)
                {
                    // When a set bit is shifted out, the polynomial's lower terms are folded in.
                    // For byte 1 the eighth shift is the first to push a bit out, so table8[1] is
                    // 0x07 and table16[1] is 0x8005.
                    c8 = (juce::uint8) ((c8 & 0x80) != 0 ? (c8 << 1) ^ 0x07 : c8 << 1);
                    c16 = (juce::uint16) ((c16 & 0x8000) != 0 ? (c16 << 1) ^ 0x8005 : c16 << 1);
                }

                table8[byte] = c8;
                table16[byte] = c16;
            }
        }

        juce::uint8 crc8 (const juce::uint8* data, size_t size) const
        {
            juce::uint8 crc = 0;
            for (size_t i = 0; i < size; ++i)
                crc = table8[crc ^ data[i]];
            return crc;
        }

        juce::uint16 crc16 (const juce::uint8* data, size_t size) const
        {
            juce::uint16 crc = 0;
            // The register's high byte combined with the next data byte selects the entry. Both
            // are below 256, so the index stays inside the table.
            for (size_t i = 0; i < size; ++i)
                crc = (juce::uint16) ((crc << 8) ^ table16[(crc >> 8) ^ data[i]]);
            return crc;
        }

        juce::uint8 table8[256];
        juce::uint16 table16[256];
    };

    /** A frame's first sample number, coded as FLAC codes it (UTF-8's scheme
        stretched to 36 bits). */
    void putFlacNumber (std::vector<juce::uint8>& out, juce::uint64 value)
    {
        if (value < 0x80)
        {
            out.push_back ((juce::uint8) value);
            return;
        }

        int continuation = 1;
        // With c continuation bytes there are 6c bits in those and 6 - c in the lead byte: 11 bits
        // for one, 16 for two and 36 for six. The loop stops at the first length that holds the
        // value.
        while (continuation < 6 && value >= (1ull << (6 * continuation + 6 - continuation)))
            ++continuation;

        // Sets c + 1 leading ones, 0xC0 for one continuation byte and 0xE0 for two. 48000 needs
        // two and becomes EB AE 80: 11 in the lead byte, then 46 and 0.
        const auto lead = (juce::uint8) (0xff00u >> (continuation + 1));
        out.push_back ((juce::uint8) (lead | (value >> (6 * continuation))));
        for (int i = continuation - 1; i >= 0; --i)
            out.push_back ((juce::uint8) (0x80 | ((value >> (6 * i)) & 0x3f)));
    }
} // namespace

// Writes a mono 16-bit FLAC stream frame by frame, without an encoder, so the stated length and
// the frames present can differ. Samples past the end of the given list are 0, which lets a long
// file be made from a short list.
juce::MemoryBlock makeFlacOfFrames (int sampleRate, juce::int64 statedLength, int blockSize, juce::int64 numFrames,
                                    const std::vector<int>& samples)
{
    // Built on the first call and shared by later ones.
    static const FlacChecksums checksums;
    auto bytes = makeFlacHeader (1, 16, sampleRate, statedLength, true, 16, 16);
    // Rates without a code here use 0, which sends the decoder to STREAMINFO for the rate.
    const auto rateCode = sampleRate == 8000 ? 0x4 : sampleRate == 48000 ? 0xa : sampleRate == 96000 ? 0xb : 0x0;
    std::vector<juce::uint8> frame;
    juce::MemoryOutputStream out;
    out << bytes;

    for (juce::int64 f = 0; f < numFrames; ++f)
    {
        const auto first = (juce::uint64) (f * blockSize);
        frame.clear();
        // Variable block sizes: the header names the first sample's number.
        frame.push_back (0xff);
        frame.push_back (0xf9);
        // The high half says how the block size is stored after the sample number: 6 for one byte,
        // 7 for two.
        frame.push_back ((juce::uint8) ((blockSize <= 256 ? 0x60 : 0x70) | rateCode));
        frame.push_back (0x08); // one channel, 16 bits
        putFlacNumber (frame, first);

        if (blockSize <= 256)
        {
            // Stored less one, so 256 still fits in a byte as 255. Larger blocks use two bytes:
            // 4096 is written as 0F FF.
            frame.push_back ((juce::uint8) (blockSize - 1));
        }
        else
        {
            frame.push_back ((juce::uint8) ((blockSize - 1) >> 8));
            frame.push_back ((juce::uint8) (blockSize - 1));
        }

        // Covers all header bytes from the sync code on, so it is taken after the block size and
        // before the subframe.
        frame.push_back (checksums.crc8 (frame.data(), frame.size()));
        frame.push_back (0x02); // a verbatim subframe

        for (int i = 0; i < blockSize; ++i)
        {
            const auto n = first + (juce::uint64) i;
            const auto value = n < samples.size() ? samples[(size_t) n] : 0;
            frame.push_back ((juce::uint8) ((value >> 8) & 0xff));
            frame.push_back ((juce::uint8) (value & 0xff));
        }

        // Covers the whole frame so far, the header's checksum included, and is stored high byte
        // first. A first frame of 16 samples comes to 8 + 32 + 2 = 42 bytes.
        const auto crc = checksums.crc16 (frame.data(), frame.size());
        frame.push_back ((juce::uint8) (crc >> 8));
        frame.push_back ((juce::uint8) crc);
        out.write (frame.data(), frame.size());
    }

    return out.getMemoryBlock();
}

// Makes an ID3v2 tag whose content is all zeros. The stated size leaves out the 10-byte header and
// the footer of equal length.
juce::MemoryBlock makeId3Tag (int payloadSize, bool withFooter)
{
    juce::MemoryOutputStream out;
    // Each size byte carries 7 bits, with its top bit clear, so that the size cannot look like an
    // MPEG sync code. 300 is 2 * 128 + 44 and becomes 00 00 02 2C.
    const juce::uint8 sizeBytes[] = { (juce::uint8) ((payloadSize >> 21) & 0x7f), (juce::uint8) ((payloadSize >> 14) & 0x7f),
                                      (juce::uint8) ((payloadSize >> 7) & 0x7f), (juce::uint8) (payloadSize & 0x7f) };
    const auto putHeader = [&] (const char* magic)
    {
        out.write (magic, 3);
        out.writeByte (4); // version 2.4.0
        out.writeByte (0);
        out.writeByte ((char) (withFooter ? 0x10 : 0x00));
        out.write (sizeBytes, 4);
    };

    putHeader ("ID3");
    out << zeros ((size_t) payloadSize);

    // The footer repeats the header with its letters reversed, so a reader can find the tag from
    // its end. The flag in both announces it.
    if (withFooter)
        putHeader ("3DI");

    return out.getMemoryBlock();
}

// Builds the 30-byte packet that opens a Vorbis stream. Channels and rate are written unchecked,
// so 0 is possible for either.
juce::MemoryBlock makeVorbisIdentification (int channels, juce::uint32 sampleRate)
{
    juce::MemoryOutputStream out;
    out.write ("\x01vorbis", 7);
    out.writeInt (0);
    out.writeByte ((char) channels);
    out.writeInt ((int) sampleRate);
    // Three bit rates follow: maximum, nominal and minimum. 0 leaves a limit unset.
    out.writeInt (0);
    out.writeInt (128000);
    out.writeInt (0);
    // Each half of the byte is a power of two: 8 gives 256 and 11 gives 2048. The byte after it
    // sets the framing bit that ends the packet.
    out.writeByte ((char) 0xb8); // block sizes 256 and 2048
    out.writeByte (1);
    return out.getMemoryBlock();
}

// Puts one whole packet on one page. The packet may be at most 65,024 bytes, because the page
// counts its lacing values in a single byte.
juce::MemoryBlock makeOggPage (const juce::MemoryBlock& packet, int headerType, juce::int64 granule,
                               juce::uint32 serial, juce::uint32 sequence)
{
    juce::MemoryOutputStream out;
    out.write ("OggS", 4);
    out.writeByte (0);
    out.writeByte ((char) headerType);
    out.writeInt64 (granule);
    out.writeInt ((int) serial);
    out.writeInt ((int) sequence);
    out.writeInt (0); // checksum: set below

    auto remaining = (int) packet.getSize();
    juce::MemoryOutputStream lacing;
    // A packet ends at the first lacing value below 255, so one is always written: 600 bytes give
    // 255, 255, 90, exactly 255 bytes give 255, 0, and an empty packet gives a single 0.
    do
    {
        lacing.writeByte ((char) std::min (255, remaining));
        remaining -= 255;
    } while (remaining >= 0);

    out.writeByte ((char) lacing.getDataSize());
    out << lacing.getMemoryBlock();
    const auto headerSize = (long) out.getDataSize();
    out << packet;

    // The page's checksum, by the Ogg library: reading goes past the header.
    auto page = out.getMemoryBlock();
    // The view points into page instead of copying it, so the library stores the checksum directly
    // in the bytes that are returned.
    ogg_page view { static_cast<unsigned char*> (page.getData()), headerSize,
                    static_cast<unsigned char*> (page.getData()) + headerSize, (long) packet.getSize() };
    ogg_page_checksum_set (&view);
    return page;
}

//==============================================================================
std::vector<Fixture> hostile()
{
    std::vector<Fixture> list;
    const auto oneKilobyte = zeros (1024);

    // Header fields a framework reader trusts: channel counts that wrap, sample
    // widths that divide by zero or loop for ever.
    {
        WavFields f;
        f.channels = 0xffff;
        f.bits = 65;
        // Set by hand because the computed frame, 65535 * 8 bytes, does not fit the 16-bit field.
        f.blockAlign = 0xffff;
        f.data = oneKilobyte;
        list.push_back (hostileFixture ("wav-65535-channels", ".wav", makeWav (f), "wrapping channel count: 65535 channels of 65 bits"));
    }
    {
        AiffFields f;
        f.channels = 0xffff;
        f.bits = 65;
        f.frames = 16;
        f.data = oneKilobyte;
        list.push_back (hostileFixture ("aiff-65535-channels", ".aiff", makeAiff (f), "wrapping channel count: 65535 channels of 65 bits"));
    }
    {
        WavFields f;
        f.channels = 1;
        f.bits = 65;
        f.sampleRate = 0xffffffffu;
        f.byteRate = 0x80000000;
        f.blockAlign = 8;
        // Without a data chunk the file is just the 12-byte container header and the 24-byte
        // format chunk, the 36 bytes of its name.
        f.withData = false;
        list.push_back (hostileFixture ("wav-36-bytes-division", ".wav", makeWav (f), "division by zero: 65 bits, rate 0xFFFFFFFF, byte rate 0x80000000"));
    }
    {
        AiffFields f;
        f.channels = 1;
        f.bits = 4;
        // Given outright, since there is no sound chunk to derive a count from.
        f.frames = 1000;
        f.withData = false;
        list.push_back (hostileFixture ("aiff-38-bytes-4-bit", ".aiff", makeAiff (f), "division by zero: mono 4-bit, frame size 0"));
    }

    // Metadata a framework reader parses: a deep iXML document, an axml chunk
    // its XML parser loops on. Both hold valid samples, which load.
    {
        const int depth = 3000000;
        juce::MemoryBlock deep ((size_t) depth * 3);
        auto* p = static_cast<char*> (deep.getData());
        // Copies the three characters without a terminator. No tag is ever closed, so each one
        // nests a level deeper: three million levels in 9,000,000 bytes.
        for (int i = 0; i < depth; ++i)
            std::memcpy (p + 3 * i, "<a>", 3);

        WavFields f;
        f.data = encodeIntegers ({ { 1000, -1000, 0, 5 } }, 16, false, false);
        f.chunksBeforeData.push_back ({ "iXML", std::move (deep) });
        auto fixture = hostileFixture ("wav-ixml-deep", ".wav", makeWav (f), "deep recursion: iXML nested three million deep (9 MB)");
        // The metadata is extreme but the four samples are sound, so the loader has to get past
        // the chunk and return them.
        fixture.refused = false;
        list.push_back (std::move (fixture));
    }
    {
        WavFields f;
        f.data = encodeIntegers ({ { 1000, -1000, 0, 5 } }, 16, false, false);
        f.chunksBeforeData.push_back ({ "axml", bytesOf ("<a><?x?>b</a>") });
        auto fixture = hostileFixture ("wav-axml-loop", ".wav", makeWav (f), "endless loop: axml <a><?x?>b</a>");
        fixture.refused = false;
        list.push_back (std::move (fixture));
    }
    {
        WavFields f;
        f.data = encodeIntegers ({ { 1000, -1000, 0, 5 } }, 16, false, false);
        juce::MemoryOutputStream list0;
        list0.write ("adtl", 4);
        list0.write ("labl", 4);
        // The inner entry claims almost 2 GiB, as does the LIST chunk around it, while just 12
        // bytes are present.
        list0.writeInt (0x7ffffff0);
        f.chunksAfterData.push_back ({ "LIST", list0.getMemoryBlock(), 0x7fffff00 });
        // The data chunk comes first here, so a walker that stops at the data
        // never sees the LIST; the second variant puts it before the data.
        list.push_back (hostileFixture ("wav-list-adtl-past-end-after-data", ".wav", makeWav (f), "endless loop: LIST/adtl past the end, after the data"));
        list.back().refused = false;

        WavFields g = f;
        // The chunk is copied to the front before the rear list is cleared; the other way round it
        // would be lost.
        g.chunksBeforeData = g.chunksAfterData;
        g.chunksAfterData.clear();
        list.push_back (hostileFixture ("wav-list-adtl-past-end", ".wav", makeWav (g), "endless loop: LIST/adtl past the end"));
    }
    {
        WavFields f;
        f.channels = 0xffff;
        f.bits = 16;
        // The true frame of 65535 * 2 = 131070 bytes is 0x1FFFE, and these are its low 16 bits.
        // The header therefore looks consistent to a reader that computes in 16 bits.
        f.blockAlign = 0xfffe;
        f.data = zeros (64);
        f.declaredDataSize = 0xfffffff0;
        list.push_back (hostileFixture ("wav-wide-frames-huge-data", ".wav", makeWav (f), "endless loop: 65535 channels, data length 0xFFFFFFF0"));
    }
    {
        WavFields f;
        f.channels = 3000;
        f.bits = 16;
        // 3000 channels of 2 bytes, so the data below is exactly one whole frame and the header
        // agrees with itself.
        f.blockAlign = 6000;
        f.data = zeros (6000);
        list.push_back (hostileFixture ("wav-3000-channels", ".wav", makeWav (f), "endless loop: 3,000 channels"));
    }
    {
        AiffFields f;
        f.channels = 1;
        // 7500 bytes per sample: four frames would need 30,000 bytes where 256 are given.
        f.bits = 60000;
        f.frames = 4;
        f.data = zeros (256);
        list.push_back (hostileFixture ("aiff-60000-bits", ".aiff", makeAiff (f), "endless loop: 60,000 bits per sample"));
    }

    // Gigabytes from tiny files.
    {
        WavFields f;
        f.sampleRate = 2000000000u;
        f.bits = 16;
        f.data = zeros (2);
        // States 2^30 bytes of data but holds 2. The high rate makes that a short sound: taken as
        // mono it lasts about 0.27 s, so a limit on seconds alone would not stop it.
        f.declaredDataSize = 1ll << 30;
        list.push_back (hostileFixture ("wav-2ghz-1gib-46-bytes", ".wav", makeWav (f), "huge allocation: 2 GHz and 1 GiB of data in 46 bytes"));
    }
    {
        // Both values are the largest their fields can hold: 2^20 - 1 for the rate and 2^36 - 1
        // for the samples.
        list.push_back (hostileFixture ("flac-1mhz-42-bytes", ".flac", makeFlacHeader (2, 16, 1048575, 0xfffffffffll),
                                        "huge allocation: FLAC header declaring 1,048,575 Hz"));
    }
    {
        WavFields f;
        f.sampleRate = 2000000000u;
        f.bits = 16;
        // The headers take 12 + 24 + 8 = 44 bytes, so the stated data ends exactly at the size to
        // which write() extends the file. The length is thus true, unlike in the entries before.
        f.declaredDataSize = (1ll << 30) - 44;
        auto fixture = hostileFixture ("wav-sparse-1gb-2ghz", ".wav", makeWav (f), "huge allocation: sparse 1 GB file at 2 GHz");
        fixture.sparseSize = 1ll << 30;
        list.push_back (std::move (fixture));
    }
    {
        WavFields f;
        f.data = zeros (652);
        // Holds 16 bytes and states 536,870,912. With 652 bytes of sample data the file comes to
        // 12 + 24 + 24 + 660 = 720 bytes.
        f.chunksBeforeData.push_back ({ "bext", zeros (16), 512ll << 20 });
        list.push_back (hostileFixture ("wav-bext-512mb", ".wav", makeWav (f), "huge allocation: bext chunk of 512 MB in a 720-byte file"));
    }
    {
        AiffFields f;
        f.channels = 1;
        f.bits = 16;
        f.frames = 1;
        f.withData = false;
        juce::MemoryOutputStream marks;
        // The chunk is nothing but its count of markers; none of the 65,535 follow.
        marks.writeShortBigEndian ((short) 0xffff);
        f.chunksBeforeData.push_back ({ "MARK", marks.getMemoryBlock() });
        list.push_back (hostileFixture ("aiff-mark-65535", ".aiff", makeAiff (f), "huge allocation: MARK chunk of 65,535 cue points in 48 bytes"));
    }
    {
        WavFields f;
        f.sampleRate = 1;
        f.data = zeros (2);
        // At 2 bytes per frame and 1 Hz this would claim 2,147,483,640 seconds, some 68 years.
        f.declaredDataSize = 0xfffffff0;
        list.push_back (hostileFixture ("wav-1hz-4gb", ".wav", makeWav (f), "false length: 1 Hz and 4 GB"));
    }
    {
        WavFields f;
        f.sampleRate = 8000;
        // 61 seconds of 8000 samples at 2 bytes each, 976,000 bytes that are really there. The
        // header is honest, and it is the duration that the file tests.
        f.data = zeros (8000 * 2 * 61);
        list.push_back (hostileFixture ("wav-61-seconds", ".wav", makeWav (f), "huge allocation: 61 s at 8 kHz"));
    }

    // Sample widths the framework reader writes nothing for.
    for (const int bits : { 4, 7 })
    {
        WavFields f;
        f.bits = bits;
        // Set because 4 / 8 and 7 / 8 are both 0 in makeWav's whole-number division. makeAiff
        // rounds up to 1 byte and needs no such help.
        f.blockAlign = 1;
        f.data = zeros (100);
        list.push_back (hostileFixture ("wav-" + juce::String (bits) + "-bit", ".wav", makeWav (f), "uninitialised samples: " + juce::String (bits) + " bits per sample"));

        AiffFields a;
        a.bits = bits;
        a.frames = 100;
        a.data = zeros (100);
        list.push_back (hostileFixture ("aiff-" + juce::String (bits) + "-bit", ".aiff", makeAiff (a), "uninitialised samples: " + juce::String (bits) + " bits per sample"));
    }

    // FLAC header attacks.
    list.push_back (hostileFixture ("flac-4-bit", ".flac", makeFlacHeader (1, 4, 48000, 100), "FLAC of 4 bits"));
    // A total of 0 is FLAC's way of saying that the length is unknown.
    list.push_back (hostileFixture ("flac-unknown-length", ".flac", makeFlacHeader (1, 16, 48000, 0), "FLAC without a length"));
    list.push_back (hostileFixture ("flac-too-long", ".flac", makeFlacHeader (2, 16, 48000, 0xfffffffffll), "FLAC of 2^36 samples"));
    list.push_back (hostileFixture ("flac-no-audio", ".flac", makeFlacHeader (2, 16, 48000, 100), "FLAC header without frames"));
    {
        // One second stated, 16 samples given, then a hole of 40 GB (sparse):
        // a decoder searching the hole for its next frame reads for minutes.
        auto fixture = hostileFixture ("flac-hole-40gb", ".flac", makeFlacOfFrames (48000, 48000, 16, 1, { 1000, -1000 }),
                                       "FLAC of 16 samples followed by a 40 GB hole");
        // write() extends the file to this size after storing the real bytes, so the hole costs no
        // memory here.
        fixture.sparseSize = 40ll << 30;
        list.push_back (fixture);
    }
    {
        // The same within the size bound: four samples, then 200 MiB of zeros
        // that the decoder searches through; the samples load.
        auto fixture = hostileFixture ("flac-200mb-search", ".flac",
                                       makeFlacOfFrames (48000, 48000, 4, 1, { 1000, -1000, 1000, -1000 }),
                                       "FLAC of 4 samples followed by 200 MiB of zeros");
        fixture.sparseSize = 200ll << 20;
        // Unlike the 40 GB case this one must load, which pins the size bound from both sides.
        fixture.refused = false;
        list.push_back (fixture);
    }
    list.push_back (hostileFixture ("flac-bad-block-sizes", ".flac", makeFlacHeader (2, 16, 48000, 100, true, 0, 0),
                                    "FLAC with block sizes of 0"));
    {
        // Not marked as last, so a reader goes on to the block appended below.
        auto bytes = makeFlacHeader (2, 16, 48000, 100, false);
        const juce::uint8 huge[] = { 0x81, 0xff, 0xff, 0xff }; // last block: padding of 16 MB
        // The block states a length of 0xFFFFFF, 16,777,215 bytes, and 64 follow.
        bytes.append (huge, 4);
        bytes.append (zeros (64).getData(), 64);
        list.push_back (hostileFixture ("flac-metadata-past-end", ".flac", bytes, "FLAC metadata block past the end"));
    }
    {
        auto bytes = makeFlacHeader (2, 16, 48000, 100, false);
        const juce::uint8 empty[] = { 0x01, 0x00, 0x00, 0x00 };
        // Each block is an empty one of 4 bytes and none is marked as last, so a reader meets the
        // end of the file while still expecting metadata.
        for (int i = 0; i < 5000; ++i)
            bytes.append (empty, 4);
        list.push_back (hostileFixture ("flac-5000-blocks", ".flac", bytes, "FLAC with 5,000 metadata blocks"));
    }
    {
        // A FLAC stream has to begin with STREAMINFO. Here the first and last block is of another
        // type, with a length that matches its 8 bytes.
        juce::MemoryBlock bytes ("fLaC", 4);
        const juce::uint8 comment[] = { 0x84, 0x00, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0 };
        bytes.append (comment, sizeof (comment));
        list.push_back (hostileFixture ("flac-no-streaminfo", ".flac", bytes, "FLAC without stream information"));
    }

    // Ogg header attacks.
    const auto idPage = [] (int channels, juce::uint32 rate)
    { return makeOggPage (makeVorbisIdentification (channels, rate), 0x02, 0, 1234, 0); };
    // idPage makes a first page, flagged as the beginning of a stream, with a valid checksum. What
    // is wrong in these entries is therefore the channel count, the rate or the lack of further
    // pages, not the page itself.
    list.push_back (hostileFixture ("ogg-0-channels", ".ogg", idPage (0, 48000), "Vorbis of 0 channels"));
    list.push_back (hostileFixture ("ogg-255-channels", ".ogg", idPage (255, 48000), "Vorbis of 255 channels"));
    list.push_back (hostileFixture ("ogg-rate-0", ".ogg", idPage (2, 0), "Vorbis at 0 Hz"));
    list.push_back (hostileFixture ("ogg-rate-4ghz", ".ogg", idPage (2, 0xffffffffu), "Vorbis at 4 GHz"));
    list.push_back (hostileFixture ("ogg-headers-only", ".ogg", idPage (2, 48000), "Vorbis identification page alone"));
    {
        // A real stream whose last page claims 2^40 samples: it loads the
        // 4,800 its packets hold, in memory for those only.
        VorbisStreams::Layout smallPages;
        smallPages.packetsPerPage = 4;
        auto pages = VorbisStreams::splitPages (VorbisStreams::mux (
            VorbisStreams::encode (VorbisStreams::makeSignal (2, 4800, 48000.0), 48000, 0.0f), smallPages));
        // The checksum covers the granule position, so the page is sealed after the change and not
        // before.
        pages.back().setGranule (1ll << 40);
        pages.back().seal();
        auto fixture = hostileFixture ("ogg-granule-2-40", ".ogg", VorbisStreams::joinPages (pages),
                                       "Vorbis claiming 2^40 samples");
        fixture.refused = false;
        list.push_back (fixture);
    }
    {
        auto bytes = idPage (2, 48000);
        auto page = makeOggPage (zeros (100), 0x00, 100, 1234, 1);
        // The page is 27 + 1 + 100 = 128 bytes, of which 78 are kept: the whole header and half of
        // the body it announces.
        bytes.append (page.getData(), page.getSize() - 50); // body cut short
        list.push_back (hostileFixture ("ogg-page-past-end", ".ogg", bytes, "Ogg page past the end"));
    }
    {
        auto bytes = idPage (2, 48000);
        auto other = idPage (1, 48000);
        bytes.append (other.getData(), other.getSize());
        list.push_back (hostileFixture ("ogg-two-streams", ".ogg", bytes, "Ogg holding two streams"));
    }
    {
        // The page is intact and the packet starts like a Vorbis one but for the last letter of
        // the name, so the whole name has to be compared.
        auto bytes = makeOggPage (bytesOf ("\x01vorbiX-----------------------"), 0x02, 0, 1, 0);
        list.push_back (hostileFixture ("ogg-not-vorbis", ".ogg", bytes, "Ogg without a Vorbis stream"));
    }

    // Vorbis streams that reach deep into the Vorbis library: codebooks whose
    // set-up takes the stack or gigabytes, and a second stream that only a
    // reader skipping checksums misses.
    {
        const auto encoded = VorbisStreams::encode (VorbisStreams::makeSignal (2, 12000, 44100.0), 44100, -0.1f);

        const auto withBooks = [&] (int count, int entriesLog2)
        {
            // Works on a copy, so each variant and the cases below start from the unaltered
            // stream. The third header packet is the setup header, which holds the codebooks.
            auto edited = encoded;
            edited.headers[2].data = VorbisStreams::withExtraCodebooks (encoded.headers[2].data, count, entriesLog2);
            return VorbisStreams::mux (edited);
        };

        list.push_back (hostileFixture ("ogg-codebook-2-20", ".ogg", withBooks (1, 20),
                                        "Vorbis setup header with a codebook of 2^20 entries"));
        list.push_back (hostileFixture ("ogg-codebook-2-22", ".ogg", withBooks (1, 22),
                                        "Vorbis setup header with a codebook of 2^22 entries"));
        list.push_back (hostileFixture ("ogg-218-codebooks-2-19", ".ogg", withBooks (218, 19),
                                        "Vorbis setup header with 218 codebooks of 2^19 entries"));

        // As many residues as the format allows, all classifying with one
        // book of 2^16 entries of 16 dimensions: 45 KB that once took some
        // 300 MB of decode maps per set-up.
        for (int extra = 63; extra > 0; --extra)
        {
            // Counts down from 63 and leaves the loop at the first number of extra residues that
            // raises no exception, so at most one fixture is added.
            try
            {
                auto edited = encoded;
                edited.headers[2].data = VorbisStreams::withSharedClassBook (encoded.headers[2].data, extra, 2, 16, 16);
                list.push_back (hostileFixture ("ogg-64-residues-share-a-class-book", ".ogg", VorbisStreams::mux (edited),
                                                "Vorbis setup header with 64 residues sharing a class book of 2^16 entries"));
                break;
            }
            catch (const std::exception&)
            {
            }
        }

        // An audio packet one byte larger than the packet bound.
        {
            auto edited = encoded;
            // Grows the fourth audio packet to 4,194,305 bytes, with zeros after its own content.
            edited.audio[3].data.resize (4 * 1024 * 1024 + 1, 0);
            list.push_back (hostileFixture ("ogg-packet-4-mib-and-1", ".ogg", VorbisStreams::mux (edited),
                                            "Vorbis audio packet of 4 MiB + 1 byte"));
        }

        const auto mono = VorbisStreams::encode (VorbisStreams::makeSignal (1, 12000, 44100.0), 44100, -0.1f);
        VorbisStreams::Layout other;
        // A serial number of its own makes these pages a separate logical stream.
        other.serial = 0xbad;
        other.packetsPerPage = 4;
        list.push_back (hostileFixture ("ogg-bad-checksums-hide-a-mono-stream", ".ogg",
                                        VorbisStreams::hideStreamInBadPages (VorbisStreams::mux (encoded),
                                                                             VorbisStreams::mux (mono, other), 3),
                                        "stereo Vorbis whose later pages, checksums wrong, each hold a page of a mono stream"));
    }

    // Containers and encodings outside what is supported.
    {
        WavFields f;
        f.formatTag = 2; // ADPCM
        f.bits = 4;
        f.data = zeros (64);
        list.push_back (hostileFixture ("wav-adpcm", ".wav", makeWav (f), "compressed WAV"));

        // Only the magic is replaced: there is no ds64 chunk and the 32-bit sizes stay as written.
        // The RF64 file in valid() is built with that chunk and loads.
        auto rf64 = makeWav ({});
        std::memcpy (rf64.getData(), "RF64", 4);
        list.push_back (hostileFixture ("wav-rf64", ".wav", rf64, "RF64"));
    }
    {
        AiffFields f;
        f.compression = "ima4";
        f.data = zeros (64);
        list.push_back (hostileFixture ("aifc-ima4", ".aifc", makeAiff (f), "compressed AIFC"));

        AiffFields g;
        // Reaches putExtended's special case, so the rate field holds a true infinity and not a
        // very large number.
        g.sampleRate = std::numeric_limits<double>::infinity();
        g.data = zeros (64);
        list.push_back (hostileFixture ("aiff-infinite-rate", ".aiff", makeAiff (g), "AIFF rate of infinity"));
    }
    // Has no bytes at all, which write() handles on a path of its own.
    list.push_back (hostileFixture ("empty", ".wav", {}, "an empty file"));
    list.push_back (hostileFixture ("text", ".wav", bytesOf ("This is not audio at all, only words."), "text"));

    return list;
}

//==============================================================================
std::vector<Fixture> valid()
{
    std::vector<Fixture> list;

    // The arguments after the name are format tag, channels, bits, rate, extensible and seed. Each
    // file has its own seed, so no two share a sample set by design.
    list.push_back (validWav ("wav-8-bit-mono", 1, 1, 8, 44100, false, 1));
    list.push_back (validWav ("wav-16-bit-stereo", 1, 2, 16, 48000, false, 2));
    list.push_back (validWav ("wav-24-bit-stereo", 1, 2, 24, 96000, false, 3));
    list.push_back (validWav ("wav-32-bit-mono", 1, 1, 32, 48000, false, 4));
    list.push_back (validWav ("wav-float32-stereo", 3, 2, 32, 44100, false, 5));
    list.push_back (validWav ("wav-float64-mono", 3, 1, 64, 48000, false, 6));
    list.push_back (validWav ("wav-16-bit-4-channels", 1, 4, 16, 48000, false, 7));
    list.push_back (validWav ("wav-extensible-24-bit-4-channels", 1, 4, 24, 48000, true, 8));
    list.push_back (validWav ("wav-extensible-float32-stereo", 3, 2, 32, 48000, true, 9));
    // As a writer to a pipe leaves it: RIFF and data sizes of 0xFFFFFFFF, and a
    // partial frame at the end, which is dropped.
    list.push_back (validWav ("wav-streaming-24-bit-stereo", 1, 2, 24, 48000, false, 16, [] (WavFields& f)
    {
        // 64 frames of 6 bytes make 384, and these 2 bytes begin a 65th. The expected buffer was
        // made before and stays at 64 frames.
        f.data.append ("\x7f\x7f", 2);
        f.declaredDataSize = 0xffffffffll;
        f.declaredFormSize = 0xffffffffll;
    }, ", streaming sizes"));
    // Changing the form is enough: makeWav then adds the ds64 chunk and sets the 32-bit sizes to
    // 0xFFFFFFFF.
    list.push_back (validWav ("wav-rf64-16-bit-stereo", 1, 2, 16, 48000, false, 17, [] (WavFields& f) { f.form = "RF64"; },
                              ", RF64"));
    list.push_back (validAiff ("aiff-8-bit-mono", {}, 1, 8, 22050.0, 10));
    list.push_back (validAiff ("aiff-16-bit-stereo", {}, 2, 16, 44100.0, 11));
    list.push_back (validAiff ("aiff-24-bit-stereo", {}, 2, 24, 48000.0, 12));
    list.push_back (validAiff ("aifc-sowt-16-bit-stereo", "sowt", 2, 16, 48000.0, 13));
    list.push_back (validAiff ("aifc-fl32-stereo", "fl32", 2, 32, 48000.0, 14));
    list.push_back (validAiff ("aifc-fl64-mono", "FL64", 1, 64, 48000.0, 15));

    {
        juce::FlacAudioFormat flac;
        const auto tone = decayingTone (2, 2000, 48000.0);
        // The tone already lies on 16-bit steps, so a deviation of one and a half steps is all
        // that is granted.
        list.push_back (validFixture ("flac-16-bit-stereo", ".flac", writeWithJuce (flac, tone, 48000.0, 16, 0), tone,
                                      48000.0, 1.5f / 32768.0f, "16-bit FLAC from the framework's writer"));
    }
    {
        juce::OggVorbisAudioFormat ogg;
        const auto tone = decayingTone (2, 4800, 48000.0);
        // Uses the last of the format's quality options. Vorbis is lossy and does not return the
        // samples exactly; this is the one entry with a negative tolerance.
        list.push_back (validFixture ("ogg-vorbis-stereo", ".ogg",
                                      writeWithJuce (ogg, tone, 48000.0, 16, ogg.getQualityOptions().size() - 1), tone,
                                      48000.0, -1.0f, "Ogg Vorbis from the framework's writer"));
    }

    return list;
}

// Stores the fixture in the folder under its own file name, replacing an earlier file of that
// name, and returns the file.
juce::File write (const Fixture& fixture, const juce::File& folder)
{
    const auto file = folder.getChildFile (fixture.fileName);

    // replaceWithData deletes the file when given nothing to write.
    if (fixture.bytes.isEmpty())
    {
        file.deleteFile();
        file.create();
    }
    else
    {
        file.replaceWithData (fixture.bytes.getData(), fixture.bytes.getSize());
    }

    // Extends but never shortens: a sparseSize no larger than the real bytes changes nothing.
    if (fixture.sparseSize > (juce::int64) fixture.bytes.getSize())
    {
        std::error_code error;
        // The added range reads as zeros, and a file system that supports holes sets no disk space
        // aside for it. This overload reports through error instead of throwing.
        std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) fixture.sparseSize, error);
    }

    return file;
}
} // namespace CraftedAudioFiles
