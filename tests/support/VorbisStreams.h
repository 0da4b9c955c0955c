#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

/**
    Ogg Vorbis streams made in the tests: encoded by the Vorbis library's own
    encoder, laid out on pages by the Ogg library (or edited page by page), and
    decoded by the reference Vorbis file library for comparison.
*/
namespace VorbisStreams
{
struct Packet
{
    std::vector<std::uint8_t> data;
    std::int64_t granule = -1;
    bool endsStream = false;
};

/** The three header packets and the audio packets of one encoding. */
struct Encoded
{
    std::vector<Packet> headers, audio;
};

/** Encodes every channel of signal at rate, with the encoder's quality
    (-0.1 to 1.0). */
Encoded encode (const juce::AudioBuffer<float>& signal, long rate, float quality);

/** How packets are put on pages. */
struct Layout
{
    std::uint32_t serial = 0x5eed;
    /** Audio packets that share the setup header's page (as old encoders wrote). */
    int audioPacketsOnSetupPage = 0;
    /** Audio packets per page; 0 lets the Ogg library decide. */
    int packetsPerPage = 0;
};

/** The pages of one logical stream holding these packets. */
juce::MemoryBlock mux (const Encoded& encoded, const Layout& layout = {});

/** One page's header and body, as found in a file. */
struct Page
{
    std::vector<std::uint8_t> bytes;
    std::int64_t granule() const;
    void setGranule (std::int64_t);
    void setSequence (std::uint32_t);
    std::uint8_t& flags() { return bytes[5]; }
    /** Sets the checksum the page's bytes call for. */
    void seal();
};

std::vector<Page> splitPages (const juce::MemoryBlock& file);
juce::MemoryBlock joinPages (const std::vector<Page>& pages);

/** The number of pages the three headers take at the start. */
int countHeaderPages (const std::vector<Page>& pages);

/** Removes numPages audio pages after the headers and numbers the rest again:
    the stream then starts at a time stamp above 0, as a cut without
    re-encoding gives. */
juce::MemoryBlock dropFirstAudioPages (const juce::MemoryBlock& file, int numPages);

/** Adds offset to every audio page's granule position: a cut that kept its
    time stamps. */
juce::MemoryBlock shiftGranules (const juce::MemoryBlock& file, std::int64_t offset);

/** Moves every audio page's granule position by the same amount so that the
    first audio page's becomes firstGranule (which may be negative): what a
    stream copy that restarts the time stamps at its cut writes. */
juce::MemoryBlock restartGranules (const juce::MemoryBlock& file, std::int64_t firstGranule);

/** From page firstHidden on, outer's pages carry, each as its body, one whole
    page of inner (another logical stream) under a checksum left wrong: a reader
    that skips checksums sees outer's stream only, one that checks them and
    searches on finds inner's pages. */
juce::MemoryBlock hideStreamInBadPages (const juce::MemoryBlock& outer, const juce::MemoryBlock& inner, int firstHidden);

/** A setup header with extra codebooks of 2^entriesLog2 entries each (all
    codewords as long, no lookup) after its own, as few bits as such a book
    can take. */
std::vector<std::uint8_t> withExtraCodebooks (const std::vector<std::uint8_t>& setup, int count, int entriesLog2);

/** A setup header with one more codebook (2^entriesLog2 entries of the given
    dimensions, all codewords as long, no lookup) after its own, and extra
    residues, each classifying into `classifications` classes with that book
    and coding nothing further: residues no mapping uses, which the library
    sets up all the same. The residues stay at most 64. */
std::vector<std::uint8_t> withSharedClassBook (const std::vector<std::uint8_t>& setup, int extraResidues,
                                               int classifications, int dimensions, int entriesLog2);

/** What the reference library decodes: every channel, from the stream's
    start to its end (a chained stream's first link only). Empty when it
    cannot open the stream. */
juce::AudioBuffer<float> decodeWithReference (const juce::MemoryBlock& file, long* rate = nullptr);

/** Channels of distinct tones, fading out: what an impulse file might hold. */
juce::AudioBuffer<float> makeSignal (int channels, int frames, double rate);
} // namespace VorbisStreams
