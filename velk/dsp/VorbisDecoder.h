#pragma once

#include "velk/dsp/OggPacketReader.h"
#include "velk/dsp/VorbisHeaders.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace juce::velk
{
/**
    Ogg Vorbis from a stream, through our own page and header reading
    (OggPacketReader, VorbisHeaders) and the Vorbis library's synthesis: the
    header check and the loader both go through here and so see the same pages.

    Use: readIdentification, then readSetup (the library sees no header before
    both have passed), then either measureLength (the check: walks the rest of
    the stream without decoding) or decode (the loader), once per instance.

    The stream is decoded in order from the first audio packet to the last,
    never seeking, with the channel count fixed by the identification header.
    What comes out is what the reference Vorbis file library gives when it
    reads the same stream from its start. Its length is what the packets
    decode to; time stamps only take samples away, and from two places only:
    when the first audio page's time stamp is smaller than what the packets up
    to it decode to (a stream copy that restarts its time stamps at the cut
    writes this, down to negative values), the packet that carries it loses
    the excess from its start, but never more than that packet gives; and when
    the last page's time stamp lies below where the packets reach, the last
    packet loses the excess from its end, again at most what it gives. A time
    stamp above the audio (a remuxer's wrapped one, 2^32 too high) changes
    nothing, and time stamps that would trim away every sample are set aside.
    A stream is refused for damage or for the length limits its packets give,
    never for its time stamps.

    Not thread-safe; never throws (but for std::bad_alloc).
*/
class VorbisDecoder
{
public:
    VorbisDecoder (InputStream& stream, int64 start, int64 end);
    ~VorbisDecoder();

    /** Reads the identification header (the first page's only packet). */
    bool readIdentification();

    /** Reads the comment and setup headers and holds them to VorbisHeaders'
        bounds; also refuses channel counts and rates outside what
        AudioFileValidator accepts. */
    bool readSetup();

    int getNumChannels() const noexcept { return headers.getNumChannels(); }
    double getSampleRate() const noexcept { return (double) headers.getSampleRate(); }

    /** Walks the audio pages and finds the length decoding will give, by the
        rule above, from the packets' block sizes and the time stamps, without
        decoding. With framesWanted positive, the walk may stop once that many
        frames are known to lie ahead. */
    bool measureLength (int64 framesWanted);

    /** The length measureLength found, in frames. */
    int64 getStatedLength() const noexcept { return statedLength; }

    enum class Outcome
    {
        decoded,
        stopped, ///< the calling thread was asked to stop
        refused
    };

    /** Decodes into destination: one channel for a mono stream, else the front
        left and front right channels (see getSourceChannels). Decodes all of
        the stream, or framesWanted frames when that is positive and the stream
        holds as many. statedLength (what measureLength gave) sizes the
        buffer, with room for one long block more (a stream that holds more
        than that is given more room); one that holds more than
        AudioFileValidator allows at its rate is refused. Between pieces of decoding the calling thread is asked
        whether it should stop. */
    Outcome decode (AudioBuffer<float>& destination, int64 statedLength, int64 framesWanted);

    /** The source channels that become the impulse's left and right, in the
        order the Vorbis format gives 1 to 8 channels: mono uses channel 0 for
        both; 2 is L R; 3 is L C R; 4 is FL FR RL RR; 5 to 8 begin FL C FR. */
    static std::pair<int, int> getSourceChannels (int numChannels) noexcept;

    /** Why the last step failed, in words for the user. */
    const String& getRefusal() const noexcept { return refusal; }

private:
    bool refuse (const String& reason);

    /** A new packet reader from the stream's start, past the three headers. */
    bool restartAfterHeaders();

    /** One decoding pass; withTimeStamps false hands the library no time
        stamp. emptiedByTimeStamps is set when the time stamps trimmed away
        every sample the packets give. */
    Outcome decodePackets (AudioBuffer<float>& destination, int64 statedLength, int64 framesWanted, bool withTimeStamps,
                           bool& emptiedByTimeStamps);

    InputStream& stream;
    int64 streamStart, streamEnd;
    std::optional<OggPacketReader> packets;
    OggPacketReader::Packet packet;
    VorbisHeaders headers;
    std::vector<uint8> identification, setup;
    int setupPage = -1;
    int64 statedLength = 0;
    String refusal;
};
} // namespace juce::velk
