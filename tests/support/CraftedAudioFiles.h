#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/**
    Audio files built byte by byte for the impulse loader's tests: hostile ones
    that the file validator must refuse (or, for hostile metadata only, load
    safely), and small valid ones whose decoded samples are known exactly.
*/
namespace CraftedAudioFiles
{
struct Fixture
{
    juce::String name;
    juce::String fileName;
    juce::MemoryBlock bytes;
    /** When larger than bytes: the written file is extended to this size with a
        hole (a sparse file), so it costs no disk space. */
    juce::int64 sparseSize = 0;
    /** What the file attacks (hostile) or shows (valid), in a few words. */
    juce::String fault;

    /** Hostile fixtures: false for a file whose only harm lies in metadata the
        validator skips unread, or in a time stamp; such a file loads (its
        samples are tiny). */
    bool refused = true;
    /** Valid fixtures: the first one or two channels the loader must give,
        their rate, and the largest sample error allowed. A negative tolerance
        marks a lossy file, compared by energy and correlation instead. */
    juce::AudioBuffer<float> expected;
    double sampleRate = 0.0;
    float tolerance = 0.0f;
};

/** Every crafted hostile file: WAV and AIFF variants of the known attacks on
    header fields, metadata chunks and sizes, and FLAC and Ogg header attacks.
    Includes one 9 MB file and sparse files of 200 MB, 1 GB and 40 GB. */
std::vector<Fixture> hostile();

/** Small valid files of every supported encoding, with their expected samples. */
std::vector<Fixture> valid();

/** Writes the fixture into folder under its file name (extending it to
    sparseSize when that is set) and returns the file. */
juce::File write (const Fixture& fixture, const juce::File& folder);

//==============================================================================
// Building blocks, for tests that need a file the lists above do not hold.

/** A chunk to insert into a WAV or AIFF file. declaredSize < 0: its real size. */
struct Chunk
{
    juce::String id;
    juce::MemoryBlock payload;
    juce::int64 declaredSize = -1;
};

struct WavFields
{
    int formatTag = 1;
    int channels = 1;
    juce::uint32 sampleRate = 48000;
    int bits = 16;
    int blockAlign = -1;       ///< -1: channels x bits / 8
    juce::int64 byteRate = -1; ///< -1: rate x block align
    bool extensible = false;   ///< WAVE_FORMAT_EXTENSIBLE, formatTag as the sub-format
    int validBits = -1;        ///< extensible: wValidBitsPerSample; -1: bits
    juce::int64 channelMask = -1; ///< extensible: -1 gives the first channels' bits (mono: centre)
    juce::MemoryBlock data;
    juce::int64 declaredDataSize = -1;
    bool withData = true;
    std::vector<Chunk> chunksBeforeData, chunksAfterData;
    /** "RIFF", or "RF64"/"BW64": then a ds64 chunk comes first, and the RIFF
        and data sizes read 0xFFFFFFFF unless declared. */
    juce::String form = "RIFF";
    juce::int64 declaredFormSize = -1;
    /** ds64's riff size, data size and sample count; -1: the real ones. */
    juce::int64 ds64FormSize = -1, ds64DataSize = -1, ds64SampleCount = -1;
};

juce::MemoryBlock makeWav (const WavFields& fields);

struct AiffFields
{
    juce::String compression; ///< empty: plain AIFF; otherwise AIFC with this type
    int channels = 1;
    juce::int64 frames = -1;  ///< -1: data size / frame size
    int bits = 16;
    double sampleRate = 48000.0;
    juce::MemoryBlock data;
    juce::int64 declaredSoundSize = -1;
    bool withData = true;
    /** Chunks before COMM, between COMM and SSND, and after SSND. */
    std::vector<Chunk> chunksBeforeCommon, chunksBeforeData, chunksAfterData;
    juce::int64 declaredFormSize = -1;
};

juce::MemoryBlock makeAiff (const AiffFields& fields);

/** "fLaC" and a STREAMINFO block with these fields, marked as the last block
    when no further blocks follow. */
juce::MemoryBlock makeFlacHeader (int channels, int bits, int sampleRate, juce::int64 totalSamples, bool last = true,
                                  int minimumBlock = 4096, int maximumBlock = 4096);

/** A FLAC file of these samples from the framework's writer (16 or 24 bits).
    statedLength false clears STREAMINFO's total, as writers to a pipe leave it. */
juce::MemoryBlock makeFlac (const juce::AudioBuffer<float>& samples, double sampleRate, int bits, bool statedLength = true);

/** A mono 16-bit FLAC built frame by frame: STREAMINFO stating statedLength
    (0: none) and block sizes of 16, then numFrames frames of blockSize
    samples each (any size from 1 to 65536, whatever STREAMINFO says), as
    verbatim subframes. Sample n is samples[n] while the list lasts, 0 after. */
juce::MemoryBlock makeFlacOfFrames (int sampleRate, juce::int64 statedLength, int blockSize, juce::int64 numFrames,
                                    const std::vector<int>& samples);

/** An ID3v2.4 tag of payloadSize zero bytes (padding), with its footer when asked. */
juce::MemoryBlock makeId3Tag (int payloadSize, bool withFooter);

/** One Ogg page holding packet as its only packet. */
juce::MemoryBlock makeOggPage (const juce::MemoryBlock& packet, int headerType, juce::int64 granule,
                               juce::uint32 serial, juce::uint32 sequence);

/** A Vorbis identification packet. */
juce::MemoryBlock makeVorbisIdentification (int channels, juce::uint32 sampleRate);

/** Seeded integers across the whole range of bits, one vector per channel:
    the lowest, the highest and 0 first, then random values. */
std::vector<std::vector<juce::int64>> integerSamples (int channels, int frames, int bits, juce::int64 seed);

/** Encodes samples (channel-major, one vector per channel) as interleaved
    integer PCM of bits bits: 8-bit unsigned when unsignedEight (WAV), else
    signed; little- or big-endian. Values are the integers themselves. */
juce::MemoryBlock encodeIntegers (const std::vector<std::vector<juce::int64>>& channels, int bits, bool bigEndian,
                                  bool unsignedEight);
} // namespace CraftedAudioFiles
