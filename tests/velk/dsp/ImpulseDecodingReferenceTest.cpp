#include "velk/dsp/ImpulsePreparation.h"

#include "support/CraftedAudioFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using juce::velk::ImpulsePreparation;

// Our decoding of impulse files compared with libsndfile's decoding of the same
// bytes, file by file, over the layouts real writers produce: every PCM width
// from 8 to 32 bits in its container, floats, channel masks, streaming writers'
// unfinished sizes, RF64/BW64, AIFF/AIFC variants (libsndfile's own AIFF with
// channel maps, sox's AIFF to a pipe, cut files), and FLAC with and without a
// stated length and behind an ID3v2 tag.
//
// Scale: libsndfile's sf_readf_double normalises integer samples by
// 2^-(container bits - 1) (8-bit WAV after removing its offset of 128), which
// is a power of two and so exact in double; floats come through as they are.
// Our loader scales by the same powers of two in single precision, so every
// PCM, float and FLAC sample must equal the reference rounded to float,
// exactly.
namespace
{
    struct ReferenceRow
    {
        const char* name;
        const char* extension;
        std::function<juce::MemoryBlock()> bytes;
        /** The file's channels the impulse's left and right must come from. */
        int left = 0, right = 1;
        /** When libsndfile cannot read these bytes: the same samples in a layout
            it reads, as the reference. */
        std::function<juce::MemoryBlock()> referenceBytes = {};
    };

    std::ostream& operator<< (std::ostream& out, const ReferenceRow& row) { return out << row.name; }

    //==============================================================================
    /** Seeded integers of bits bits, extremes first, placed in the top of a
        container of containerBits (low padding bits zero). */
    std::vector<std::vector<juce::int64>> refSamples (int channels, int frames, int bits, int containerBits, juce::int64 seed)
    {
        auto samples = CraftedAudioFiles::integerSamples (channels, frames, bits, seed);

        for (auto& channel : samples)
            for (auto& value : channel)
                value *= (juce::int64) 1 << (containerBits - bits);

        return samples;
    }

    juce::MemoryBlock refFloats (int channels, int frames, int bits, bool bigEndian, juce::int64 seed)
    {
        juce::Random random (seed);
        juce::MemoryOutputStream out;

        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
            {
                const auto value = (random.nextDouble() * 2.0 - 1.0) * 1.5;
                if (bits == 32)
                {
                    const auto f = (float) value;
                    juce::uint32 raw;
                    std::memcpy (&raw, &f, 4);
                    bigEndian ? out.writeIntBigEndian ((int) raw) : out.writeInt ((int) raw);
                }
                else
                {
                    juce::uint64 raw;
                    std::memcpy (&raw, &value, 8);
                    bigEndian ? out.writeInt64BigEndian ((juce::int64) raw) : out.writeInt64 ((juce::int64) raw);
                }
            }

        return out.getMemoryBlock();
    }

    constexpr int refFrames = 1500;

    /** Stereo floats of bits bits: a WAV (format tag 3), or an AIFC (fl32/fl64). */
    juce::MemoryBlock refFloatFile (int bits, bool aifc, juce::int64 seed)
    {
        const auto data = refFloats (2, refFrames, bits, aifc, seed);

        if (aifc)
        {
            CraftedAudioFiles::AiffFields f;
            f.compression = bits == 32 ? "fl32" : "fl64";
            f.channels = 2;
            f.bits = bits;
            f.data = data;
            return CraftedAudioFiles::makeAiff (f);
        }

        CraftedAudioFiles::WavFields f;
        f.formatTag = 3;
        f.channels = 2;
        f.bits = bits;
        f.data = data;
        return CraftedAudioFiles::makeWav (f);
    }

    CraftedAudioFiles::WavFields refWav (int channels, int bits, int containerBits, juce::int64 seed)
    {
        CraftedAudioFiles::WavFields f;
        f.channels = channels;
        f.bits = bits;
        f.blockAlign = channels * containerBits / 8;
        f.sampleRate = 48000;
        f.data = CraftedAudioFiles::encodeIntegers (refSamples (channels, refFrames, bits, containerBits, seed),
                                                    containerBits, false, true);
        return f;
    }

    CraftedAudioFiles::WavFields refExtensible (int channels, int validBits, int containerBits, juce::int64 mask, juce::int64 seed)
    {
        auto f = refWav (channels, validBits, containerBits, seed);
        f.bits = containerBits;
        f.validBits = validBits;
        f.extensible = true;
        f.channelMask = mask;
        return f;
    }

    CraftedAudioFiles::AiffFields refAiff (int channels, int bits, const juce::String& compression, juce::int64 seed)
    {
        const auto containerBits = 8 * ((bits + 7) / 8);
        CraftedAudioFiles::AiffFields f;
        f.channels = channels;
        f.bits = bits;
        f.compression = compression;
        f.sampleRate = 44100.0;
        f.data = CraftedAudioFiles::encodeIntegers (refSamples (channels, refFrames, bits, containerBits, seed),
                                                    containerBits, compression != "sowt", false);
        return f;
    }

    /** A decaying tone per channel, each at its own frequency, on whole steps
        of bits bits so the lossless file holds it exactly. */
    juce::AudioBuffer<float> refTone (int channels, int frames, int bits)
    {
        juce::AudioBuffer<float> tone (channels, frames);
        const auto steps = std::ldexp (1.0, bits - 1);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
            {
                const auto t = (double) i / 48000.0;
                const auto value = 0.7 * std::exp (-t * 10.0) * std::sin (2.0 * juce::MathConstants<double>::pi * (300.0 + 170.0 * c) * t);
                tone.setSample (c, i, (float) (std::round (value * steps) / steps));
            }

        return tone;
    }

    juce::MemoryBlock joined (juce::MemoryBlock first, const juce::MemoryBlock& second)
    {
        first.append (second.getData(), second.getSize());
        return first;
    }

    //==============================================================================
    /** WAV as written to a pipe: RIFF and data sizes of size (0, 0xFFFFFFFF, or
        past the end when pastEnd), and a trailing partial frame. */
    juce::MemoryBlock streamingWav (juce::uint32 size, bool pastEnd)
    {
        auto f = refWav (2, 24, 24, 31);
        f.data.append ("\x01\x02", 2); // a partial frame, dropped
        f.declaredDataSize = pastEnd ? (juce::int64) f.data.getSize() + 100000 : (juce::int64) size;
        f.declaredFormSize = pastEnd ? 0x7ffff000 : (juce::int64) size;
        return CraftedAudioFiles::makeWav (f);
    }

    juce::MemoryBlock finishedWav()
    {
        return CraftedAudioFiles::makeWav (refWav (2, 24, 24, 31));
    }

    juce::MemoryBlock streamingAiff (juce::uint32 size, bool pastEnd)
    {
        auto f = refAiff (2, 16, {}, 32);
        f.frames = 0; // unwritten
        f.data.append ("\x01", 1);
        f.declaredSoundSize = pastEnd ? (juce::int64) f.data.getSize() + 100000 : (juce::int64) size;
        f.declaredFormSize = pastEnd ? 0x7ffff000 : (juce::int64) size;
        return CraftedAudioFiles::makeAiff (f);
    }

    juce::MemoryBlock sixtyFour (const char* form, juce::int64 seed)
    {
        auto f = refWav (2, 16, 16, seed);
        f.form = form;
        f.chunksBeforeData.push_back ({ "JUNK", juce::MemoryBlock (28, true) });
        return CraftedAudioFiles::makeWav (f);
    }

    /** The same file with its RIFF header in place of RF64/BW64 and no ds64:
        what the reference reads when it does not know the form. */
    juce::MemoryBlock plainTwin (juce::int64 seed)
    {
        auto f = refWav (2, 16, 16, seed);
        f.chunksBeforeData.push_back ({ "JUNK", juce::MemoryBlock (28, true) });
        return CraftedAudioFiles::makeWav (f);
    }

    /** A CoreAudio channel layout chunk given by a speaker bitmap. */
    CraftedAudioFiles::Chunk layoutByBitmap (juce::uint32 bitmap)
    {
        juce::MemoryOutputStream out;
        out.writeIntBigEndian (0x10000);
        out.writeIntBigEndian ((int) bitmap);
        out.writeIntBigEndian (0);
        return { "CHAN", out.getMemoryBlock() };
    }

    juce::MemoryBlock aiffWith (CraftedAudioFiles::AiffFields f, CraftedAudioFiles::Chunk chunk)
    {
        f.chunksBeforeData.push_back (std::move (chunk));
        return CraftedAudioFiles::makeAiff (f);
    }

    /** A CoreAudio channel layout chunk that names a standard layout by its tag. */
    CraftedAudioFiles::Chunk layoutByTag (juce::uint32 tag)
    {
        juce::MemoryOutputStream out;
        out.writeIntBigEndian ((int) tag);
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
        return { "CHAN", out.getMemoryBlock() };
    }

    /** The layout chunk first in the form, before COMM, as some writers put it. */
    juce::MemoryBlock aiffWithLayoutFirst (CraftedAudioFiles::AiffFields f, CraftedAudioFiles::Chunk chunk)
    {
        f.chunksBeforeCommon.push_back (std::move (chunk));
        return CraftedAudioFiles::makeAiff (f);
    }

    //==============================================================================
    /** A file libsndfile writes into memory. */
    struct MemoryFile
    {
        std::vector<char> bytes;
        sf_count_t position = 0;
    };

    SF_VIRTUAL_IO memoryFileIo()
    {
        SF_VIRTUAL_IO io {};
        io.get_filelen = [] (void* user) { return (sf_count_t) static_cast<MemoryFile*> (user)->bytes.size(); };
        io.seek = [] (sf_count_t offset, int whence, void* user)
        {
            auto& file = *static_cast<MemoryFile*> (user);
            const auto base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.position : (sf_count_t) file.bytes.size();
            file.position = std::max<sf_count_t> (0, base + offset);
            return file.position;
        };
        io.read = [] (void* destination, sf_count_t count, void* user)
        {
            auto& file = *static_cast<MemoryFile*> (user);
            const auto available = std::clamp<sf_count_t> ((sf_count_t) file.bytes.size() - file.position, 0, count);
            std::memcpy (destination, file.bytes.data() + file.position, (size_t) available);
            file.position += available;
            return available;
        };
        io.write = [] (const void* source, sf_count_t count, void* user)
        {
            auto& file = *static_cast<MemoryFile*> (user);
            if ((size_t) (file.position + count) > file.bytes.size())
                file.bytes.resize ((size_t) (file.position + count));
            std::memcpy (file.bytes.data() + file.position, source, (size_t) count);
            file.position += count;
            return count;
        };
        io.tell = [] (void* user) { return static_cast<MemoryFile*> (user)->position; };
        return io;
    }

    /** An AIFF that libsndfile writes itself, told its speakers by a channel
        map (SF_CHANNEL_MAP_...): it stores them in CHAN as the CoreAudio layout
        tag that names them. Empty when libsndfile knows no tag for the map. */
    juce::MemoryBlock libsndfileAiff (std::vector<int> speakers, int bits, juce::int64 seed)
    {
        const auto channels = (int) speakers.size();
        const auto samples = refSamples (channels, refFrames, bits, bits, seed);
        std::vector<int> interleaved ((size_t) (channels * refFrames));

        for (int i = 0; i < refFrames; ++i)
            for (int c = 0; c < channels; ++c)
                interleaved[(size_t) (i * channels + c)] = (int) (samples[(size_t) c][(size_t) i] * ((juce::int64) 1 << (32 - bits)));

        MemoryFile file;
        auto io = memoryFileIo();
        SF_INFO info {};
        info.samplerate = 48000;
        info.channels = channels;
        info.format = SF_FORMAT_AIFF | (bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);

        SNDFILE* handle = sf_open_virtual (&io, SFM_WRITE, &info, &file);
        if (handle == nullptr)
            return {};

        const auto mapped = sf_command (handle, SFC_SET_CHANNEL_MAP_INFO, speakers.data(), (int) (speakers.size() * sizeof (int))) == SF_TRUE;
        sf_writef_int (handle, interleaved.data(), refFrames);
        sf_close (handle);

        return mapped ? juce::MemoryBlock (file.bytes.data(), file.bytes.size()) : juce::MemoryBlock();
    }

    /** The same form with its CHAN chunk moved first, before COMM; empty when
        it has none. */
    juce::MemoryBlock layoutMovedFirst (const juce::MemoryBlock& aiff)
    {
        const auto* bytes = static_cast<const juce::uint8*> (aiff.getData());
        juce::MemoryBlock layout, others;

        for (size_t position = 12; position + 8 <= aiff.getSize();)
        {
            const auto size = (size_t) juce::ByteOrder::bigEndianInt (bytes + position + 4);
            const auto whole = std::min (aiff.getSize() - position, 8 + size + (size & 1));
            (std::memcmp (bytes + position, "CHAN", 4) == 0 ? layout : others).append (bytes + position, whole);
            position += whole;
        }

        if (layout.isEmpty())
            return {};

        juce::MemoryBlock moved (bytes, 12);
        moved.append (layout.getData(), layout.getSize());
        moved.append (others.getData(), others.getSize());
        return moved;
    }

    /** AIFF as sox writes it to a pipe: COMM's frame count, SSND's and FORM's
        sizes all stand for 0x7F000000 bytes of frames, whatever follows. */
    juce::MemoryBlock soxPipeAiff (int bits, int extraBytes, juce::int64 seed)
    {
        auto f = refAiff (2, bits, {}, seed);
        const auto frameBytes = 2 * bits / 8;
        f.data.append (juce::MemoryBlock ((size_t) extraBytes, true).getData(), (size_t) extraBytes);
        f.frames = 0x7f000000 / frameBytes;
        f.declaredSoundSize = 8 + f.frames * frameBytes;
        f.declaredFormSize = 4 + 26 + 8 + f.declaredSoundSize;
        return CraftedAudioFiles::makeAiff (f);
    }

    /** The first size bytes of a file, as a copy that stopped early leaves it. */
    juce::MemoryBlock cutTo (const juce::MemoryBlock& bytes, size_t size)
    {
        return juce::MemoryBlock (bytes.getData(), std::min (size, bytes.getSize()));
    }

    /** A finished AIFF (SSND last) cut after kept bytes of its samples. */
    juce::MemoryBlock cutAiff (const juce::MemoryBlock& aiff, size_t sampleBytes, size_t kept)
    {
        return cutTo (aiff, aiff.getSize() - sampleBytes + kept);
    }

    const std::vector<ReferenceRow>& referenceRows()
    {
        using CraftedAudioFiles::makeAiff;
        using CraftedAudioFiles::makeWav;

        // Speakers of libsndfile's channel maps, by CoreAudio's names.
        constexpr int L = SF_CHANNEL_MAP_LEFT, R = SF_CHANNEL_MAP_RIGHT, C = SF_CHANNEL_MAP_CENTER,
                      Ls = SF_CHANNEL_MAP_REAR_LEFT, Rs = SF_CHANNEL_MAP_REAR_RIGHT, Cs = SF_CHANNEL_MAP_REAR_CENTER,
                      Lfe = SF_CHANNEL_MAP_LFE;
        static const std::vector<ReferenceRow> rows {
            // Integer PCM of every width, in its container.
            { "wav_8_bit", ".wav", [] { return makeWav (refWav (2, 8, 8, 1)); } },
            { "wav_12_bit_in_16", ".wav", [] { return makeWav (refWav (2, 12, 16, 2)); } },
            { "wav_16_bit", ".wav", [] { return makeWav (refWav (2, 16, 16, 3)); } },
            { "wav_20_bit_in_24", ".wav", [] { return makeWav (refWav (2, 20, 24, 4)); } },
            { "wav_24_bit", ".wav", [] { return makeWav (refWav (2, 24, 24, 5)); } },
            { "wav_32_bit", ".wav", [] { return makeWav (refWav (2, 32, 32, 6)); } },
            { "wav_12_bit_mono", ".wav", [] { return makeWav (refWav (1, 12, 16, 7)); }, 0, 0 },
            { "wav_float_32", ".wav", [] { return refFloatFile (32, false, 8); } },
            { "wav_float_64", ".wav", [] { return refFloatFile (64, false, 9); } },

            // WAVE_FORMAT_EXTENSIBLE: valid bits below the container, and channel
            // masks that say where front left and right are.
            { "extensible_20_of_24_bits", ".wav", [] { return makeWav (refExtensible (2, 20, 24, 3, 10)); } },
            { "extensible_12_of_16_bits", ".wav", [] { return makeWav (refExtensible (2, 12, 16, 3, 11)); } },
            { "extensible_5_1", ".wav", [] { return makeWav (refExtensible (6, 24, 24, 0x3f, 12)); }, 0, 1 },
            { "extensible_centre_and_sides", ".wav", [] { return makeWav (refExtensible (3, 16, 16, 0x604, 13)); }, 1, 2 },
            { "extensible_centre_left_right_of_centre", ".wav", [] { return makeWav (refExtensible (4, 16, 16, 0xc4 | 0x100, 14)); }, 1, 2 },
            { "extensible_no_mask_4_channels", ".wav", [] { return makeWav (refExtensible (4, 16, 16, 0, 15)); }, 0, 1 },
            { "plain_6_channels", ".wav", [] { return makeWav (refWav (6, 16, 16, 16)); }, 0, 1 },

            // Streaming writers' unfinished sizes: the samples run to the end of
            // the file, in whole frames. libsndfile reads a WAV data size of 0
            // as no samples, so that row compares with the finished file.
            { "wav_streaming_size_0", ".wav", [] { return streamingWav (0, false); }, 0, 1, finishedWav },
            { "wav_streaming_size_ffffffff", ".wav", [] { return streamingWav (0xffffffffu, false); } },
            { "wav_streaming_size_past_end", ".wav", [] { return streamingWav (0, true); } },
            { "aiff_streaming_size_0", ".aiff", [] { return streamingAiff (0, false); } },
            { "aiff_streaming_size_ffffffff", ".aiff", [] { return streamingAiff (0xffffffffu, false); } },
            { "aiff_streaming_size_past_end", ".aiff", [] { return streamingAiff (0, true); } },

            // RF64 and BW64: sizes from ds64. libsndfile does not know BW64, the
            // same layout under another name: it reads the RIFF twin.
            { "rf64", ".wav", [] { return sixtyFour ("RF64", 17); } },
            { "bw64", ".wav", [] { return sixtyFour ("BW64", 18); }, 0, 1, [] { return plainTwin (18); } },

            // AIFF and AIFC.
            { "aiff_8_bit", ".aiff", [] { return makeAiff (refAiff (2, 8, {}, 19)); } },
            { "aiff_12_bit_in_16", ".aiff", [] { return makeAiff (refAiff (2, 12, {}, 20)); } },
            { "aiff_20_bit_in_24", ".aiff", [] { return makeAiff (refAiff (2, 20, {}, 21)); } },
            { "aiff_24_bit", ".aiff", [] { return makeAiff (refAiff (2, 24, {}, 22)); } },
            { "aiff_32_bit", ".aiff", [] { return makeAiff (refAiff (2, 32, {}, 23)); } },
            { "aifc_none_12_bit", ".aifc", [] { return makeAiff (refAiff (2, 12, "NONE", 24)); } },
            { "aifc_sowt_16_bit", ".aifc", [] { return makeAiff (refAiff (2, 16, "sowt", 25)); } },
            { "aifc_fl32", ".aifc", [] { return refFloatFile (32, true, 26); } },
            { "aifc_fl64", ".aifc", [] { return refFloatFile (64, true, 27); } },
            // AIFF's own orders: left, centre, right; and left, left centre,
            // centre, right, right centre, surround.
            { "aiff_3_channels", ".aiff", [] { return makeAiff (refAiff (3, 16, {}, 28)); }, 0, 2 },
            { "aiff_6_channels", ".aiff", [] { return makeAiff (refAiff (6, 16, {}, 29)); }, 0, 3 },
            { "aiff_5_1_by_layout", ".aiff", [] { return aiffWith (refAiff (6, 16, {}, 30), layoutByBitmap (0x3f)); }, 0, 1 },
            // The layout before COMM: 2.1 (L R LFE) and 5.1 (L R C LFE Ls Rs)
            // by CoreAudio's tags, whose right channel is the file's second.
            // libsndfile overruns a buffer on a layout before COMM: it reads
            // the twin with the layout after COMM, whose map names the speakers.
            { "aiff_2_1_layout_before_comm", ".aiff",
              [] { return aiffWithLayoutFirst (refAiff (3, 16, {}, 34), layoutByTag ((133u << 16) | 3u)); }, 0, 1,
              [] { return aiffWith (refAiff (3, 16, {}, 34), layoutByTag ((133u << 16) | 3u)); } },
            { "aiff_5_1_layout_before_comm", ".aiff",
              [] { return aiffWithLayoutFirst (refAiff (6, 24, {}, 35), layoutByTag ((121u << 16) | 6u)); }, 0, 1,
              [] { return aiffWith (refAiff (6, 24, {}, 35), layoutByTag ((121u << 16) | 6u)); } },

            // libsndfile's AIFF with a channel map: CHAN names a layout tag
            // (MPEG 3.0 B C L R, 4.0 B C L R Cs, 5.0 C L C R Ls Rs, 5.0 D
            // C L R Ls Rs, 5.1 C and D the same with LFE, AAC 6.0 and 6.1
            // C L R Ls Rs Cs (LFE), and some with left and right first). The
            // same files with CHAN moved first: libsndfile overruns a buffer
            // on those, so it reads the file it wrote.
            { "libsndfile_aiff_mpeg_3_0_b", ".aiff", [] { return libsndfileAiff ({ C, L, R }, 16, 40); }, 1, 2 },
            { "libsndfile_aiff_mpeg_4_0_b", ".aiff", [] { return libsndfileAiff ({ C, L, R, Cs }, 16, 41); }, 1, 2 },
            { "libsndfile_aiff_mpeg_5_0_c", ".aiff", [] { return libsndfileAiff ({ L, C, R, Ls, Rs }, 16, 42); }, 0, 2 },
            { "libsndfile_aiff_mpeg_5_0_d", ".aiff", [] { return libsndfileAiff ({ C, L, R, Ls, Rs }, 24, 43); }, 1, 2 },
            { "libsndfile_aiff_mpeg_5_1_c", ".aiff", [] { return libsndfileAiff ({ L, C, R, Ls, Rs, Lfe }, 24, 44); }, 0, 2 },
            { "libsndfile_aiff_mpeg_5_1_d", ".aiff", [] { return libsndfileAiff ({ C, L, R, Ls, Rs, Lfe }, 16, 45); }, 1, 2 },
            { "libsndfile_aiff_aac_6_0", ".aiff", [] { return libsndfileAiff ({ C, L, R, Ls, Rs, Cs }, 16, 46); }, 1, 2 },
            { "libsndfile_aiff_aac_6_1", ".aiff", [] { return libsndfileAiff ({ C, L, R, Ls, Rs, Cs, Lfe }, 24, 47); }, 1, 2 },
            { "libsndfile_aiff_mpeg_3_0_a", ".aiff", [] { return libsndfileAiff ({ L, R, C }, 16, 48); }, 0, 1 },
            { "libsndfile_aiff_mpeg_5_1_b", ".aiff", [] { return libsndfileAiff ({ L, R, Ls, Rs, C, Lfe }, 16, 49); }, 0, 1 },
            { "libsndfile_aiff_mpeg_6_1_a", ".aiff", [] { return libsndfileAiff ({ L, R, C, Lfe, Ls, Rs, Cs }, 16, 50); }, 0, 1 },
            { "libsndfile_aiff_dvd_10", ".aiff", [] { return libsndfileAiff ({ L, R, C, Lfe }, 16, 51); }, 0, 1 },
            { "libsndfile_aiff_mpeg_3_0_b_chan_first", ".aiff", [] { return layoutMovedFirst (libsndfileAiff ({ C, L, R }, 16, 52)); }, 1, 2,
              [] { return libsndfileAiff ({ C, L, R }, 16, 52); } },
            { "libsndfile_aiff_mpeg_4_0_b_chan_first", ".aiff", [] { return layoutMovedFirst (libsndfileAiff ({ C, L, R, Cs }, 16, 53)); }, 1, 2,
              [] { return libsndfileAiff ({ C, L, R, Cs }, 16, 53); } },
            { "libsndfile_aiff_mpeg_5_0_c_chan_first", ".aiff", [] { return layoutMovedFirst (libsndfileAiff ({ L, C, R, Ls, Rs }, 16, 54)); }, 0, 2,
              [] { return libsndfileAiff ({ L, C, R, Ls, Rs }, 16, 54); } },
            { "libsndfile_aiff_mpeg_5_0_d_chan_first", ".aiff", [] { return layoutMovedFirst (libsndfileAiff ({ C, L, R, Ls, Rs }, 16, 55)); }, 1, 2,
              [] { return libsndfileAiff ({ C, L, R, Ls, Rs }, 16, 55); } },
            { "libsndfile_aiff_mpeg_5_1_c_chan_first", ".aiff", [] { return layoutMovedFirst (libsndfileAiff ({ L, C, R, Ls, Rs, Lfe }, 24, 56)); }, 0, 2,
              [] { return libsndfileAiff ({ L, C, R, Ls, Rs, Lfe }, 24, 56); } },
            { "libsndfile_aiff_mpeg_5_1_d_chan_first", ".aiff", [] { return layoutMovedFirst (libsndfileAiff ({ C, L, R, Ls, Rs, Lfe }, 24, 57)); }, 1, 2,
              [] { return libsndfileAiff ({ C, L, R, Ls, Rs, Lfe }, 24, 57); } },
            { "libsndfile_aiff_aac_6_1_chan_first", ".aiff", [] { return layoutMovedFirst (libsndfileAiff ({ C, L, R, Ls, Rs, Cs, Lfe }, 16, 58)); }, 1, 2,
              [] { return libsndfileAiff ({ C, L, R, Ls, Rs, Cs, Lfe }, 16, 58); } },

            // AIFF as sox writes it to a pipe, and AIFF cut short (on a frame
            // boundary, inside a frame, one byte short, and libsndfile's 5.1 C
            // with its CHAN before the samples): the whole frames the file holds.
            { "aiff_sox_pipe_16_bit", ".aiff", [] { return soxPipeAiff (16, 0, 60); } },
            { "aiff_sox_pipe_24_bit_partial_frame", ".aiff", [] { return soxPipeAiff (24, 4, 61); } },
            { "aiff_cut_on_a_frame", ".aiff", [] { return cutAiff (makeAiff (refAiff (2, 24, {}, 62)), 6 * refFrames, 6 * 500); } },
            { "aiff_cut_inside_a_frame", ".aiff", [] { return cutAiff (makeAiff (refAiff (2, 24, {}, 63)), 6 * refFrames, 6 * 700 + 4); } },
            { "aiff_cut_one_byte_short", ".aiff", [] { return cutAiff (makeAiff (refAiff (2, 16, {}, 64)), 4 * refFrames, 4 * refFrames - 1); } },
            { "aifc_sowt_cut_inside_a_frame", ".aifc", [] { return cutAiff (makeAiff (refAiff (2, 16, "sowt", 65)), 4 * refFrames, 4 * 321 + 3); } },
            { "libsndfile_aiff_mpeg_5_1_c_cut", ".aiff", []
              { return cutAiff (libsndfileAiff ({ L, C, R, Ls, Rs, Lfe }, 16, 66), 12 * refFrames, 12 * 900 + 7); }, 0, 2 },

            // FLAC, 5.1 FLAC (front left and right first), without a stated
            // length, and behind ID3v2 tags.
            { "flac_16_bit", ".flac", [] { return CraftedAudioFiles::makeFlac (refTone (2, 6000, 16), 48000.0, 16); } },
            { "flac_24_bit_5_1", ".flac", [] { return CraftedAudioFiles::makeFlac (refTone (6, 6000, 24), 48000.0, 24); } },
            { "flac_no_stated_length", ".flac", [] { return CraftedAudioFiles::makeFlac (refTone (2, 70000, 16), 48000.0, 16, false); } },
            { "flac_behind_id3", ".flac", []
              { return joined (CraftedAudioFiles::makeId3Tag (300, false), CraftedAudioFiles::makeFlac (refTone (2, 6000, 16), 48000.0, 16)); } },
            // libsndfile skips a tag without a footer only: the reference reads
            // the FLAC behind it.
            { "flac_behind_id3_with_footer", ".flac", []
              { return joined (CraftedAudioFiles::makeId3Tag (1000, true), CraftedAudioFiles::makeFlac (refTone (2, 6000, 24), 48000.0, 24)); },
              0, 1, [] { return CraftedAudioFiles::makeFlac (refTone (2, 6000, 24), 48000.0, 24); } },
            { "flac_behind_id3_no_stated_length", ".flac", []
              { return joined (CraftedAudioFiles::makeId3Tag (64, false), CraftedAudioFiles::makeFlac (refTone (2, 9000, 16), 48000.0, 16, false)); } },
        };
        return rows;
    }

    //==============================================================================
    struct Reference
    {
        bool opened = false;
        SF_INFO info {};
        std::vector<double> interleaved;
        std::vector<int> channelMap; ///< empty when the file names no speakers
    };

    Reference decodeWithLibsndfile (const juce::File& file)
    {
        Reference reference;
        SNDFILE* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &reference.info);

        if (handle == nullptr)
            return reference;

        // Read to the end in pieces: for a FLAC that states no length the
        // reference does not know it either.
        reference.opened = true;
        const auto channels = (size_t) reference.info.channels;
        std::vector<double> piece (4096 * channels);

        for (sf_count_t got; (got = sf_readf_double (handle, piece.data(), 4096)) > 0;)
            reference.interleaved.insert (reference.interleaved.end(), piece.begin(), piece.begin() + (std::ptrdiff_t) ((size_t) got * channels));

        std::vector<int> map ((size_t) reference.info.channels);
        if (sf_command (handle, SFC_GET_CHANNEL_MAP_INFO, map.data(), (int) (map.size() * sizeof (int))) == SF_TRUE)
            reference.channelMap = map;

        sf_close (handle);
        return reference;
    }

    bool isLeftSpeaker (int position)
    {
        return position == SF_CHANNEL_MAP_LEFT || position == SF_CHANNEL_MAP_FRONT_LEFT || position == SF_CHANNEL_MAP_SIDE_LEFT
               || position == SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER || position == SF_CHANNEL_MAP_REAR_LEFT;
    }

    bool isRightSpeaker (int position)
    {
        return position == SF_CHANNEL_MAP_RIGHT || position == SF_CHANNEL_MAP_FRONT_RIGHT || position == SF_CHANNEL_MAP_SIDE_RIGHT
               || position == SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER || position == SF_CHANNEL_MAP_REAR_RIGHT;
    }

    class ImpulseDecodingReference : public ::testing::TestWithParam<ReferenceRow>
    {
    };
} // namespace

TEST_P (ImpulseDecodingReference, SamplesEqualTheReferenceDecodersOfTheSameBytes)
{
    const auto& row = GetParam();
    TemporaryFolder folder;

    const auto bytes = row.bytes();
    const auto file = folder / (juce::String (row.name) + row.extension);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto referenceFile = row.referenceBytes ? folder / (juce::String ("reference-") + row.name + row.extension) : file;
    if (row.referenceBytes)
    {
        const auto twin = row.referenceBytes();
        ASSERT_TRUE (referenceFile.replaceWithData (twin.getData(), twin.getSize()));
    }

    const auto reference = decodeWithLibsndfile (referenceFile);
    ASSERT_TRUE (reference.opened) << sf_strerror (nullptr);
    const auto channels = reference.info.channels;
    const auto frames = (int) reference.interleaved.size() / channels;
    ASSERT_GT (frames, 0);

    const auto read = ImpulsePreparation::loadFileToBuffer (file, 0);
    ASSERT_TRUE (read.isValid()) << read.refusal;
    EXPECT_EQ (read.sampleRate, (double) reference.info.samplerate);
    ASSERT_EQ (read.samples.getNumChannels(), std::min (2, channels));
    ASSERT_EQ (read.samples.getNumSamples(), frames);

    // For files that name their speakers, the reference's own map agrees
    // with the channels we take.
    if (channels > 2 && ! reference.channelMap.empty())
    {
        EXPECT_TRUE (isLeftSpeaker (reference.channelMap[(size_t) row.left])) << reference.channelMap[(size_t) row.left];
        EXPECT_TRUE (isRightSpeaker (reference.channelMap[(size_t) row.right])) << reference.channelMap[(size_t) row.right];
    }

    const int sources[2] = { row.left, row.right };
    for (int c = 0; c < read.samples.getNumChannels(); ++c)
    {
        const auto* ours = read.samples.getReadPointer (c);
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ (ours[i], (float) reference.interleaved[(size_t) (i * channels + sources[c])])
                << "channel " << c << " (file channel " << sources[c] << ") frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, ImpulseDecodingReference, ::testing::ValuesIn (referenceRows()),
                          [] (const auto& info) { return std::string (info.param.name); });
