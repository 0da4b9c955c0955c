#include "velk/dsp/AudioFileValidator.h"
#include "velk/dsp/ImpulsePreparation.h"
#include "velk/dsp/OggPageReader.h"
#include "velk/dsp/VorbisDecoder.h"

#include "support/AllocationCounter.h"
#include "support/VorbisStreams.h"

#include <gtest/gtest.h>
#include <vorbis/codec.h>

#include <cmath>
#include <iostream>
#include <limits>

using juce::velk::AudioFileValidator;
using juce::velk::ImpulsePreparation;
using juce::velk::OggPageReader;
using juce::velk::VorbisDecoder;
using juce::velk::VorbisHeaders;

namespace
{
    /** One encoded stream and what is done to its pages. */
    struct StreamCase
    {
        const char* name;
        int channels;
        long rate;
        int frames;
        float quality;
        /** Audio packets sharing the setup header's page (old encoders), and
            audio packets per page (0: the Ogg library's own choice). */
        int packetsOnSetupPage = 0, packetsPerPage = 0;
        /** Audio pages cut away after the headers, then the granule positions
            moved by this many seconds: cuts without re-encoding. */
        int droppedPages = 0;
        double shiftSeconds = 0.0;
        /** A stream copy that restarts the time stamps at its cut: the first
            audio page's granule position becomes firstGranule. */
        bool restartsTimeStamps = false;
        std::int64_t firstGranule = 0;
        /** Time stamps written over afterwards (a remuxer's wrapped ones, wild
            ones), given the pages and the index of the first audio page. */
        void (*restamp) (std::vector<VorbisStreams::Page>& pages, size_t firstAudio) = nullptr;
    };

    constexpr std::int64_t twoTo32 = (std::int64_t) 1 << 32;

    void setGranule (VorbisStreams::Page& page, std::int64_t granule)
    {
        page.setGranule (granule);
        page.seal();
    }

    // What ffmpeg writes when it remuxes a stream-copy cut whose first time
    // stamp it wrote negative: the last time stamp 2^32 too high, or every
    // one after the first.
    void lastStampWrapped (std::vector<VorbisStreams::Page>& pages, size_t)
    {
        setGranule (pages.back(), pages.back().granule() + twoTo32);
    }

    void laterStampsWrapped (std::vector<VorbisStreams::Page>& pages, size_t firstAudio)
    {
        for (auto i = firstAudio + 1; i < pages.size(); ++i)
            if (pages[i].granule() != -1)
                setGranule (pages[i], pages[i].granule() + twoTo32);
    }

    void firstStampRaised (std::vector<VorbisStreams::Page>& pages, size_t firstAudio)
    {
        setGranule (pages[firstAudio], pages[firstAudio].granule() + twoTo32);
    }

    // Other wild last time stamps: the largest there is, far above, just
    // above, zero and negative (below the audio: they trim the last packet).
    void lastStampLargest (std::vector<VorbisStreams::Page>& pages, size_t)
    {
        setGranule (pages.back(), std::numeric_limits<std::int64_t>::max());
    }

    void lastStampFarAbove (std::vector<VorbisStreams::Page>& pages, size_t)
    {
        setGranule (pages.back(), (std::int64_t) 1 << 62);
    }

    void lastStampJustAbove (std::vector<VorbisStreams::Page>& pages, size_t)
    {
        setGranule (pages.back(), pages.back().granule() + 3000);
    }

    void lastStampZero (std::vector<VorbisStreams::Page>& pages, size_t)
    {
        setGranule (pages.back(), 0);
    }

    void lastStampNegative (std::vector<VorbisStreams::Page>& pages, size_t)
    {
        setGranule (pages.back(), -twoTo32);
    }

    void lastStampLowest (std::vector<VorbisStreams::Page>& pages, size_t)
    {
        setGranule (pages.back(), std::numeric_limits<std::int64_t>::min());
    }

    std::ostream& operator<< (std::ostream& out, const StreamCase& c) { return out << c.name; }

    juce::MemoryBlock makeFile (const StreamCase& c, juce::AudioBuffer<float>* signalOut = nullptr)
    {
        const auto signal = VorbisStreams::makeSignal (c.channels, c.frames, (double) c.rate);
        VorbisStreams::Layout layout;
        layout.audioPacketsOnSetupPage = c.packetsOnSetupPage;
        layout.packetsPerPage = c.packetsPerPage;
        auto file = VorbisStreams::mux (VorbisStreams::encode (signal, c.rate, c.quality), layout);

        if (c.droppedPages > 0)
            file = VorbisStreams::dropFirstAudioPages (file, c.droppedPages);

        if (c.shiftSeconds > 0.0)
            file = VorbisStreams::shiftGranules (file, (std::int64_t) (c.shiftSeconds * (double) c.rate));

        if (c.restartsTimeStamps)
            file = VorbisStreams::restartGranules (file, c.firstGranule);

        if (c.restamp != nullptr)
        {
            auto pages = VorbisStreams::splitPages (file);
            c.restamp (pages, (size_t) VorbisStreams::countHeaderPages (pages));
            file = VorbisStreams::joinPages (pages);
        }

        if (signalOut != nullptr)
            *signalOut = signal;

        return file;
    }

    ImpulsePreparation::ReadResult loadBytes (const juce::MemoryBlock& bytes, juce::int64 maxLength = 0)
    {
        return ImpulsePreparation::loadStreamToBuffer (std::make_unique<juce::MemoryInputStream> (bytes, true), maxLength);
    }

    AudioFileValidator::Result validateBytes (const juce::MemoryBlock& bytes)
    {
        juce::MemoryInputStream stream (bytes, false);
        return AudioFileValidator::validate (stream);
    }

    double correlation (const float* a, const float* b, int n)
    {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (int i = 0; i < n; ++i)
        {
            ab += (double) a[i] * b[i];
            aa += (double) a[i] * a[i];
            bb += (double) b[i] * b[i];
        }
        return ab / std::sqrt (aa * bb);
    }

    /** The most heap the Vorbis library holds at once while it sets up a
        stream's headers for decoding (-1 when it refuses them). */
    long long measureLibrarySetup (const VorbisStreams::Encoded& e)
    {
        vorbis_info info;
        vorbis_comment comment;
        vorbis_dsp_state dsp;
        vorbis_block block;
        long long peak = -1;
        AllocationCounter counter;
        vorbis_info_init (&info);
        vorbis_comment_init (&comment);
        bool read = true;

        for (int i = 0; i < 3 && read; ++i)
        {
            ogg_packet op {};
            op.packet = const_cast<unsigned char*> (e.headers[(size_t) i].data.data());
            op.bytes = (long) e.headers[(size_t) i].data.size();
            op.b_o_s = i == 0 ? 1 : 0;
            op.packetno = i;
            read = vorbis_synthesis_headerin (&info, &comment, &op) == 0;
        }

        if (read && vorbis_synthesis_init (&dsp, &info) == 0)
        {
            vorbis_block_init (&dsp, &block);
            peak = counter.peakBytesHeld();
            vorbis_block_clear (&block);
            vorbis_dsp_clear (&dsp);
        }

        vorbis_comment_clear (&comment);
        vorbis_info_clear (&info);
        return peak;
    }

    juce::int64 countedSetup (const VorbisStreams::Encoded& e)
    {
        VorbisHeaders headers;
        if (! headers.readIdentification (e.headers[0].data.data(), e.headers[0].data.size()))
            return -1;
        headers.readSetup (e.headers[2].data.data(), e.headers[2].data.size());
        return headers.getSetupBytes();
    }

    class VorbisAgainstReference : public ::testing::TestWithParam<StreamCase>
    {
    };
} // namespace

//==============================================================================
// Every stream decodes to what the reference library gives when it reads the
// same bytes from the start: the same length, the same samples within 1e-6,
// left and right being the front pair in the format's channel order. The check
// states the length the time stamps give, from the stream's start.
TEST_P (VorbisAgainstReference, DecodesWhatTheReferenceLibraryDecodes)
{
    const auto& c = GetParam();
    juce::AudioBuffer<float> signal;
    const auto file = makeFile (c, &signal);

    long referenceRate = 0;
    const auto reference = VorbisStreams::decodeWithReference (file, &referenceRate);

    ASSERT_EQ (reference.getNumChannels(), c.channels);
    ASSERT_GT (reference.getNumSamples(), 0);

    const auto validation = validateBytes (file);
    ASSERT_TRUE (validation.accepted) << validation.reason;
    EXPECT_EQ (validation.description.numChannels, c.channels);
    EXPECT_EQ (validation.description.sampleRate, (double) referenceRate);

    // The check's length is what decoding gives, packets on the setup header's
    // page (which the reference does not decode either) left out.
    EXPECT_EQ (validation.description.numFrames, reference.getNumSamples());

    if (c.restamp != nullptr)
    {
        auto pages = VorbisStreams::splitPages (file);
        std::cout << "[ figures  ] " << c.name << ": first and last time stamps "
                  << pages[(size_t) VorbisStreams::countHeaderPages (pages)].granule() << " and " << pages.back().granule()
                  << ", the reference decodes " << reference.getNumSamples() << " frames" << std::endl;
    }

    const auto read = loadBytes (file);
    ASSERT_TRUE (read.isValid()) << read.refusal;
    EXPECT_EQ (read.sampleRate, (double) c.rate);
    ASSERT_EQ (read.samples.getNumChannels(), std::min (2, c.channels));
    ASSERT_EQ (read.samples.getNumSamples(), reference.getNumSamples());

    const auto sources = VorbisDecoder::getSourceChannels (c.channels);
    const int sourceOf[2] = { sources.first, sources.second };

    for (int channel = 0; channel < read.samples.getNumChannels(); ++channel)
    {
        const auto* ours = read.samples.getReadPointer (channel);
        const auto* theirs = reference.getReadPointer (sourceOf[channel]);
        float largestError = 0.0f;

        for (int i = 0; i < read.samples.getNumSamples(); ++i)
            largestError = std::max (largestError, std::abs (ours[i] - theirs[i]));

        EXPECT_LE (largestError, 1.0e-6f) << "channel " << channel;
        EXPECT_GT (correlation (ours, theirs, read.samples.getNumSamples()), 0.999999) << "channel " << channel;

        // Left and right are the source's front pair by content too, where the
        // decoded samples line up with what was encoded.
        if (c.droppedPages == 0 && c.packetsOnSetupPage == 0 && c.frames > 4096)
        {
            EXPECT_GT (correlation (ours, signal.getReadPointer (sourceOf[channel]),
                                    std::min (read.samples.getNumSamples(), signal.getNumSamples())),
                       0.9)
                << "channel " << channel;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Streams, VorbisAgainstReference,
    ::testing::Values (
        StreamCase { "mono_8kHz_lowest_quality", 1, 8000, 2400, -0.1f },
        StreamCase { "stereo_44kHz", 2, 44100, 44100, 0.5f },
        StreamCase { "stereo_48kHz_highest_quality_small_pages", 2, 48000, 60000, 1.0f, 0, 3 },
        StreamCase { "stereo_96kHz", 2, 96000, 50000, 0.4f },
        StreamCase { "stereo_192kHz", 2, 192000, 40000, 0.2f },
        StreamCase { "stereo_100_frames_on_one_page", 2, 48000, 100, 0.3f },
        StreamCase { "three_channels", 3, 48000, 12000, 0.3f },
        StreamCase { "four_channels", 4, 48000, 12000, 0.3f },
        StreamCase { "five_channels", 5, 48000, 12000, 0.3f },
        StreamCase { "six_channels_highest_quality", 6, 44100, 12000, 1.0f },
        StreamCase { "seven_channels", 7, 48000, 12000, 0.3f },
        StreamCase { "eight_channels", 8, 48000, 12000, 0.3f },
        StreamCase { "cut_without_reencoding", 2, 48000, 96000, 0.4f, 0, 3, 5 },
        StreamCase { "cut_keeping_time_stamps_near_130s", 2, 48000, 144000, 0.4f, 0, 4, 0, 130.0 },
        StreamCase { "cut_and_time_stamps_kept", 2, 44100, 88200, 0.4f, 0, 3, 7, 127.5 },
        StreamCase { "audio_on_the_setup_header_page", 2, 48000, 96000, 0.4f, 5 },
        StreamCase { "audio_on_the_setup_header_page_small_pages", 2, 44100, 44100, 0.4f, 3, 2 },
        // Stream copies that restart the time stamps at the cut: the first
        // audio page's time stamp lies below what its packets decode to, by
        // less than its last packet gives, by more, at zero and below zero.
        StreamCase { "stream_copy_first_stamp_just_below_its_page", 2, 48000, 96000, 0.4f, 0, 3, 1, 0.0, true, 2000 },
        StreamCase { "stream_copy_first_stamp_far_below_its_page", 2, 48000, 96000, 0.4f, 0, 3, 2, 0.0, true, 500 },
        StreamCase { "stream_copy_first_stamp_zero", 2, 44100, 88200, 0.5f, 0, 4, 5, 0.0, true, 0 },
        StreamCase { "stream_copy_first_stamp_negative", 2, 48000, 96000, 0.4f, 0, 3, 5, 0.0, true, -5000 },
        StreamCase { "stream_copy_negative_stamp_on_a_full_page", 2, 48000, 96000, 0.4f, 0, 0, 1, 0.0, true, -1000 },
        StreamCase { "stream_copy_mono_far_below", 1, 22050, 44100, 0.1f, 0, 5, 3, 0.0, true, 10 },
        // ffmpeg's remux of a stream-copy cut with a negative first time
        // stamp: the last (or every later) time stamp 2^32 too high. The
        // packets' own length, as the reference plays it.
        StreamCase { "remux_of_a_cut_last_stamp_2_32_too_high", 2, 48000, 96000, 0.4f, 0, 3, 5, 0.0, true, -5000, lastStampWrapped },
        StreamCase { "remux_of_a_cut_later_stamps_2_32_too_high", 2, 44100, 88200, 0.4f, 0, 4, 3, 0.0, true, -1500, laterStampsWrapped },
        StreamCase { "remux_of_a_cut_8_channels_192kHz", 8, 192000, 96000, 0.1f, 0, 0, 2, 0.0, true, -3000, lastStampWrapped },
        StreamCase { "remux_of_a_whole_stream_last_stamp_2_32_too_high", 2, 48000, 60000, 0.4f, 0, 0, 0, 0.0, false, 0, lastStampWrapped },
        // Wild time stamps: a first one 2^32 too high trims no start; a last
        // one above the audio trims nothing, one below it the last packet's
        // end at most (the negative and lowest ones as the reference's own
        // 64-bit arithmetic gives).
        StreamCase { "first_stamp_2_32_too_high", 2, 48000, 96000, 0.4f, 0, 3, 0, 0.0, false, 0, firstStampRaised },
        StreamCase { "cut_first_stamp_2_32_too_high", 2, 48000, 96000, 0.4f, 0, 3, 4, 0.0, true, -2000, firstStampRaised },
        StreamCase { "last_stamp_largest", 2, 48000, 50000, 0.4f, 0, 3, 0, 0.0, false, 0, lastStampLargest },
        StreamCase { "cut_last_stamp_2_62", 1, 44100, 30000, 0.3f, 0, 3, 2, 0.0, true, -700, lastStampFarAbove },
        StreamCase { "last_stamp_just_above_the_audio", 2, 48000, 50000, 0.4f, 0, 3, 0, 0.0, false, 0, lastStampJustAbove },
        StreamCase { "last_stamp_zero", 2, 48000, 50000, 0.4f, 0, 3, 0, 0.0, false, 0, lastStampZero },
        StreamCase { "last_stamp_negative", 2, 48000, 50000, 0.4f, 0, 3, 0, 0.0, false, 0, lastStampNegative },
        StreamCase { "last_stamp_lowest", 2, 48000, 50000, 0.4f, 0, 3, 0, 0.0, false, 0, lastStampLowest },
        StreamCase { "one_page_stamp_2_32_too_high", 2, 48000, 3000, 0.3f, 0, 0, 0, 0.0, false, 0, lastStampWrapped }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// The length is what the packets decode to. A stream that keeps 3 s of time
// stamps near 130 s is 3 s long; when its last time stamp claims 61 s or 2^32
// frames more, nothing trims the encoder's padding of the last packet, and it
// is what the reference decodes, within a block of 3 s. Packets that decode to 61 s are refused by the
// check (which decodes nothing) and by the loader, whatever the last time
// stamp claims; a prefix of them loads.
TEST (VorbisDecoder, LengthIsWhatThePacketsDecodeTo)
{
    const StreamCase kept { "kept", 2, 48000, 144000, 0.3f, 0, 4, 0, 130.0 };

    for (const std::int64_t claimed : { (std::int64_t) 0, (std::int64_t) 58 * 48000 + 1, twoTo32 })
    {
        SCOPED_TRACE ("last time stamp raised by " + std::to_string (claimed));
        auto pages = VorbisStreams::splitPages (makeFile (kept));
        setGranule (pages.back(), pages.back().granule() + claimed);
        const auto file = VorbisStreams::joinPages (pages);

        const auto decoded = VorbisStreams::decodeWithReference (file).getNumSamples();
        EXPECT_GE (decoded, 144000);
        EXPECT_LT (decoded, 144000 + 2048);
        if (claimed == 0)
            EXPECT_EQ (decoded, 144000);

        const auto validation = validateBytes (file);
        ASSERT_TRUE (validation.accepted) << validation.reason;
        EXPECT_EQ (validation.description.numFrames, decoded);

        const auto read = loadBytes (file);
        ASSERT_TRUE (read.isValid()) << read.refusal;
        EXPECT_EQ (read.samples.getNumSamples(), decoded);
    }

    const StreamCase minute { "61 s", 1, 8000, 8000 * 61, -0.1f };

    for (const std::int64_t lastStamp : { (std::int64_t) 8000 * 61, (std::int64_t) 8000 })
    {
        SCOPED_TRACE ("last time stamp " + std::to_string (lastStamp));
        auto pages = VorbisStreams::splitPages (makeFile (minute));
        setGranule (pages.back(), lastStamp);
        const auto file = VorbisStreams::joinPages (pages);

        // A time stamp below the audio trims the last packet only: the
        // refusal states the length the reference decodes, over 60 s.
        const auto decoded = VorbisStreams::decodeWithReference (file).getNumSamples();
        EXPECT_GT (decoded, 8000 * 60);
        const auto tooLong = AudioFileValidator::checkLength (decoded, 8000.0);
        EXPECT_TRUE (tooLong.endsWith ("at most 60 s are supported.")) << tooLong;
        EXPECT_EQ (validateBytes (file).reason, tooLong);
        EXPECT_EQ (loadBytes (file).refusal, tooLong);

        const auto prefix = loadBytes (file, 8000 * 30);
        ASSERT_TRUE (prefix.isValid()) << prefix.refusal;
        EXPECT_EQ (prefix.samples.getNumSamples(), 8000 * 30);
    }
}

// Two audio packets on one page, the last time stamp below 0: trimming the
// last packet by it would leave nothing, so the time stamp is set aside and
// the packets' samples load, as they do under a time stamp above them. (The
// reference library trims them all away and plays nothing.)
TEST (VorbisDecoder, TimeStampsThatWouldTrimEverythingAreSetAside)
{
    const auto encoded = VorbisStreams::encode (VorbisStreams::makeSignal (2, 20000, 48000.0), 48000, 0.3f);

    const auto twoPackets = [&] (std::int64_t lastGranule)
    {
        auto edited = encoded;
        edited.audio.resize (2);
        edited.audio[0].granule = -1;
        edited.audio[1].granule = lastGranule;
        edited.audio[1].endsStream = true;
        return VorbisStreams::mux (edited);
    };

    const auto untouched = VorbisStreams::decodeWithReference (twoPackets ((std::int64_t) 1 << 40));
    ASSERT_GT (untouched.getNumSamples(), 0);

    for (const std::int64_t granule : { (std::int64_t) -4096, (std::int64_t) 0, std::numeric_limits<std::int64_t>::min() })
    {
        SCOPED_TRACE ("last time stamp " + std::to_string (granule));
        const auto file = twoPackets (granule);
        std::cout << "[ figures  ] two packets, last time stamp " << granule << ": the reference decodes "
                  << VorbisStreams::decodeWithReference (file).getNumSamples() << " frames of "
                  << untouched.getNumSamples() << std::endl;

        const auto validation = validateBytes (file);
        ASSERT_TRUE (validation.accepted) << validation.reason;
        EXPECT_EQ (validation.description.numFrames, untouched.getNumSamples());

        const auto read = loadBytes (file);
        ASSERT_TRUE (read.isValid()) << read.refusal;
        ASSERT_EQ (read.samples.getNumSamples(), untouched.getNumSamples());
        for (int i = 0; i < untouched.getNumSamples(); ++i)
            ASSERT_NEAR (read.samples.getSample (1, i), untouched.getSample (1, i), 1.0e-6f) << i;
    }
}

// A prefix decodes to the reference's first frames; a stream whose time
// stamps understate its audio loads what the reference decodes: the time
// stamps only trim, they never refuse.
TEST (VorbisDecoder, PrefixesAndUnderstatedLengths)
{
    const StreamCase c { "prefix", 2, 44100, 30000, 0.3f, 0, 4 };
    const auto file = makeFile (c);
    const auto reference = VorbisStreams::decodeWithReference (file);

    const auto prefix = loadBytes (file, 1000);
    ASSERT_TRUE (prefix.isValid()) << prefix.refusal;
    ASSERT_EQ (prefix.samples.getNumSamples(), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR (prefix.samples.getSample (1, i), reference.getSample (1, i), 1.0e-6f) << i;

    // Every audio page but the last claims to end at frame 1,000 or so.
    auto pages = VorbisStreams::splitPages (file);
    for (size_t i = (size_t) VorbisStreams::countHeaderPages (pages); i < pages.size(); ++i)
    {
        pages[i].setGranule (std::min<std::int64_t> (pages[i].granule(), 1000 + (std::int64_t) i));
        pages[i].flags() &= (std::uint8_t) ~0x04;
        pages[i].seal();
    }

    const auto understatedFile = VorbisStreams::joinPages (pages);
    const auto understated = loadBytes (understatedFile);
    ASSERT_TRUE (understated.isValid()) << understated.refusal;
    const auto understatedReference = VorbisStreams::decodeWithReference (understatedFile);
    ASSERT_EQ (understated.samples.getNumSamples(), understatedReference.getNumSamples());
    for (int i = 0; i < understatedReference.getNumSamples(); i += 31)
        ASSERT_NEAR (understated.samples.getSample (0, i), understatedReference.getSample (0, i), 1.0e-6f) << i;
}

// Decoding asks between pieces whether its thread should stop, and gives up.
TEST (VorbisDecoder, AThreadAskedToStopGivesUpBetweenPieces)
{
    struct Loader : juce::Thread
    {
        explicit Loader (juce::MemoryBlock b) : juce::Thread ("Stopped Vorbis loader"), bytes (std::move (b)) {}

        void run() override
        {
            signalThreadShouldExit();
            result = loadBytes (bytes);
        }

        juce::MemoryBlock bytes;
        ImpulsePreparation::ReadResult result;
    } loader (makeFile ({ "long", 2, 48000, 96000, 0.3f }));

    loader.startThread();
    ASSERT_TRUE (loader.waitForThreadToExit (10000));
    EXPECT_FALSE (loader.result.isValid());
    EXPECT_EQ (loader.result.refusal, "Loading was stopped.");
}

//==============================================================================
// The setup header's codebooks are held to their bounds before the Vorbis
// library sees them: books of 2^20 and 2^22 entries (whose set-up once
// overflowed the loader's stack), 218 books of 2^19 (2 GB and 40 s), and books
// within the bound per book but beyond it in all. One book at the bound loads.
TEST (VorbisDecoder, CodebooksBeyondTheBoundsAreRefusedBeforeTheLibrarySeesThem)
{
    const auto encoded = VorbisStreams::encode (VorbisStreams::makeSignal (2, 20000, 44100.0), 44100, -0.1f);

    const auto withBooks = [&] (int count, int entriesLog2)
    {
        auto edited = encoded;
        edited.headers[2].data = VorbisStreams::withExtraCodebooks (encoded.headers[2].data, count, entriesLog2);
        return VorbisStreams::mux (edited);
    };

    const struct
    {
        int count, entriesLog2;
        const char* reason;
    } refused[] = {
        { 1, 20, "The Ogg file's Vorbis setup header holds a codebook of 1,048,576 entries; at most 65,536 are supported." },
        { 1, 22, "The Ogg file's Vorbis setup header holds a codebook of 4,194,304 entries; at most 65,536 are supported." },
        { 218, 19, "The Ogg file's Vorbis setup header holds a codebook of 524,288 entries; at most 65,536 are supported." },
        { 4, 16, "The Ogg file's Vorbis codebooks hold more than 262,144 entries in all." },
    };

    for (const auto& r : refused)
    {
        SCOPED_TRACE (juce::String (r.count) + " books of 2^" + juce::String (r.entriesLog2));
        const auto file = withBooks (r.count, r.entriesLog2);
        EXPECT_EQ (validateBytes (file).reason, r.reason);

        // The decoder refuses by itself, whatever checked the file before.
        juce::MemoryInputStream stream (file, false);
        VorbisDecoder decoder (stream, 0, (juce::int64) file.getSize());
        ASSERT_TRUE (decoder.readIdentification());
        EXPECT_FALSE (decoder.readSetup());
        EXPECT_EQ (decoder.getRefusal(), r.reason);
        EXPECT_EQ (loadBytes (file).refusal, r.reason);
    }

    const auto atTheBound = withBooks (1, 16);
    const auto read = loadBytes (atTheBound);
    ASSERT_TRUE (read.isValid()) << read.refusal;
    EXPECT_EQ (read.samples.getNumSamples(), VorbisStreams::decodeWithReference (atTheBound).getNumSamples());
}

// The set-up's heap is counted from what the headers declare at or above what
// the Vorbis library takes, and within five times it: for the encoder's own
// headers, for large books, and for residues that share one class book, whose
// decode maps the library builds once per residue.
TEST (VorbisDecoder, SetupHeapIsCountedAtOrAboveWhatTheLibraryTakes)
{
    if (! AllocationCounter::seesLibraryAllocations())
        GTEST_SKIP() << "the Vorbis library's allocations are seen in the sanitised build only";

    std::vector<std::pair<std::string, VorbisStreams::Encoded>> cases;

    for (int channels : { 1, 2, 6, 8 })
        for (long rate : { 8000L, 44100L, 192000L })
            for (float quality : { -0.1f, 1.0f })
                cases.push_back ({ std::to_string (channels) + " channels at " + std::to_string (rate) + " Hz, quality "
                                       + std::to_string (quality),
                                   VorbisStreams::encode (VorbisStreams::makeSignal (channels, 256, (double) rate), rate, quality) });

    const auto base = VorbisStreams::encode (VorbisStreams::makeSignal (2, 256, 44100.0), 44100, -0.1f);

    for (int log2 : { 12, 16 })
    {
        auto e = base;
        e.headers[2].data = VorbisStreams::withExtraCodebooks (base.headers[2].data, 3, log2);
        cases.push_back ({ "three books of 2^" + std::to_string (log2), e });
    }

    const struct
    {
        int residues, classifications, dimensions, entriesLog2;
    } shared[] = { { 0, 2, 16, 16 }, { 1, 2, 16, 16 }, { 2, 2, 16, 16 }, { 2, 4, 8, 16 }, { 3, 3, 8, 16 },
                   { 3, 16, 4, 16 }, { 8, 2, 4, 16 }, { 8, 64, 2, 12 } };

    for (const auto& r : shared)
    {
        auto e = base;
        e.headers[2].data = VorbisStreams::withSharedClassBook (base.headers[2].data, r.residues, r.classifications,
                                                                r.dimensions, r.entriesLog2);
        cases.push_back ({ std::to_string (r.residues) + " residues of " + std::to_string (r.classifications) + "^"
                               + std::to_string (r.dimensions) + " words",
                           e });
    }

    for (const auto& [name, encoded] : cases)
    {
        SCOPED_TRACE (name);
        const auto measured = measureLibrarySetup (encoded);
        const auto counted = countedSetup (encoded);
        ASSERT_GT (measured, 0);
        EXPECT_GE (counted, measured);
        EXPECT_LE (counted, 5 * measured + 512 * 1024);
    }
}

// Residues that share one large class book are counted one decode map each:
// 64 of them would take some 300 MB and are refused before the library sees
// them, by the check and by the decoder alike; one such residue loads.
TEST (VorbisDecoder, ResiduesSharingAClassBookAreCountedEach)
{
    const auto encoded = VorbisStreams::encode (VorbisStreams::makeSignal (2, 20000, 44100.0), 44100, -0.1f);
    VorbisHeaders original;
    ASSERT_TRUE (original.readIdentification (encoded.headers[0].data.data(), encoded.headers[0].data.size()));

    const auto withResidues = [&] (int extra)
    {
        auto edited = encoded;
        edited.headers[2].data = VorbisStreams::withSharedClassBook (encoded.headers[2].data, extra, 2, 16, 16);
        return VorbisStreams::mux (edited);
    };

    // As many residues as the format allows: the encoder writes one or two.
    auto sixtyFour = encoded;
    int extra = 63;
    for (; extra > 0; --extra)
    {
        try
        {
            sixtyFour.headers[2].data = VorbisStreams::withSharedClassBook (encoded.headers[2].data, extra, 2, 16, 16);
            break;
        }
        catch (const std::exception&)
        {
        }
    }
    ASSERT_GE (extra, 62);

    const auto file = VorbisStreams::mux (sixtyFour);
    const auto validation = validateBytes (file);
    EXPECT_FALSE (validation.accepted);
    EXPECT_TRUE (validation.reason.startsWith ("The Ogg file's Vorbis setup header would take ")) << validation.reason;
    EXPECT_TRUE (validation.reason.endsWith ("; at most 16 MiB are supported.")) << validation.reason;

    juce::MemoryInputStream stream (file, false);
    VorbisDecoder decoder (stream, 0, (juce::int64) file.getSize());
    ASSERT_TRUE (decoder.readIdentification());
    EXPECT_FALSE (decoder.readSetup());
    EXPECT_EQ (decoder.getRefusal(), validation.reason);
    EXPECT_EQ (loadBytes (file).refusal, validation.reason);

    const auto one = withResidues (1);
    const auto read = loadBytes (one);
    ASSERT_TRUE (read.isValid()) << read.refusal;
    EXPECT_EQ (read.samples.getNumSamples(), VorbisStreams::decodeWithReference (one).getNumSamples());
}

// The bounds lie far above what the encoder writes: at its lowest, middle and
// highest quality, for one to eight channels and rates from 8 to 192 kHz,
// every figure stays below an eighth of its bound.
TEST (VorbisDecoder, EncodersStayFarBelowTheCodebookBounds)
{
    juce::int64 largestSetup = 0;

    for (int channels : { 1, 2, 3, 4, 5, 6, 7, 8 })
        for (long rate : { 8000L, 22050L, 44100L, 48000L, 96000L, 192000L })
            for (float quality : { -0.1f, 0.0f, 0.5f, 1.0f })
            {
                SCOPED_TRACE (juce::String (channels) + " channels at " + juce::String (rate) + " Hz, quality " + juce::String (quality));
                const auto encoded = VorbisStreams::encode (VorbisStreams::makeSignal (channels, 256, (double) rate), rate, quality);
                VorbisHeaders headers;
                ASSERT_TRUE (headers.readIdentification (encoded.headers[0].data.data(), encoded.headers[0].data.size()));
                ASSERT_TRUE (headers.readSetup (encoded.headers[2].data.data(), encoded.headers[2].data.size()))
                    << headers.getRefusal();

                EXPECT_LT (headers.getSetupBytes() * 8, VorbisHeaders::maximumSetupBytes);
                largestSetup = std::max (largestSetup, headers.getSetupBytes());

                const auto& sizes = headers.getCodebookSizes();
                EXPECT_LT (sizes.largestEntries * 8, VorbisHeaders::maximumEntriesPerBook);
                EXPECT_LT (sizes.entries * 8, VorbisHeaders::maximumEntries);
                EXPECT_LT (sizes.largestEntries * sizes.largestDimensions * 8, VorbisHeaders::maximumVectorValuesPerBook);
                EXPECT_LT (sizes.vectorValues * 8, VorbisHeaders::maximumVectorValues);
            }

    std::cout << "[ figures  ] largest encoder Vorbis set-up counted: " << largestSetup << " bytes" << std::endl;
}

//==============================================================================
// Pages: each checksum is checked, one logical stream only, no page missing,
// nothing after the end of the stream.
TEST (OggPageReader, ChecksumIsTheOggCrc)
{
    const char* text = "123456789";
    EXPECT_EQ (OggPageReader::updateChecksum (0, reinterpret_cast<const juce::uint8*> (text), 9), 0x89a1897fu);
}

TEST (OggPageReader, RefusesDamagedMissingAndForeignPages)
{
    const StreamCase c { "pages", 2, 44100, 20000, 0.3f, 0, 4 };
    const auto file = makeFile (c);
    const auto pages = VorbisStreams::splitPages (file);
    ASSERT_GT (pages.size(), 6u);

    auto flipped = pages;
    flipped[5].bytes.back() ^= 1;

    auto missing = pages;
    missing.erase (missing.begin() + 5);

    auto afterTheEnd = pages;
    afterTheEnd.push_back (pages.back());

    const auto chained = [&]
    {
        auto bytes = file;
        const auto mono = VorbisStreams::mux (VorbisStreams::encode (VorbisStreams::makeSignal (1, 5000, 44100.0), 44100, 0.3f),
                                              { 0x1234, 0, 0 });
        bytes.append (mono.getData(), mono.getSize());
        return bytes;
    }();

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* reason;
    } cases[] = {
        { "one bit flipped", VorbisStreams::joinPages (flipped), "The Ogg file's pages are damaged (a checksum does not match)." },
        { "a page missing", VorbisStreams::joinPages (missing), "The Ogg file has missing or repeated pages." },
        { "a page after the last", VorbisStreams::joinPages (afterTheEnd), "The Ogg file holds data after the end of its stream." },
        { "a second stream chained", chained, "The Ogg file holds more than one stream." },
        { "cut inside a page", juce::MemoryBlock (file.getData(), file.getSize() - 10), "The Ogg file's pages are damaged." },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        EXPECT_EQ (validateBytes (k.bytes).reason, k.reason);
        EXPECT_EQ (loadBytes (k.bytes).refusal, k.reason);
    }
}

//==============================================================================
// A packet is held to its bound by its whole size: one of exactly 4 MiB is
// read and decodes as the reference decodes it, one byte more is refused by
// the check and by the loader alike, and not decoded from its first 4 MiB. The
// comment header, of which only the signature is read, may be larger.
TEST (OggPacketReader, PacketsAreHeldToTheBoundByTheirWholeSize)
{
    const auto encoded = VorbisStreams::encode (VorbisStreams::makeSignal (2, 20000, 44100.0), 44100, 0.3f);
    constexpr auto bound = juce::velk::OggPacketReader::maximumPacketBytes;

    const auto withAudioPacketOf = [&] (size_t size)
    {
        auto edited = encoded;
        edited.audio[3].data.resize (size, 0); // the decoder never reads the padding
        return VorbisStreams::mux (edited);
    };

    const auto withCommentOf = [&] (size_t size)
    {
        auto edited = encoded;
        edited.headers[1].data.resize (size, 0);
        return VorbisStreams::mux (edited);
    };

    const struct
    {
        const char* name;
        juce::MemoryBlock file;
        bool accepted;
    } cases[] = {
        { "audio packet of exactly 4 MiB", withAudioPacketOf (bound), true },
        { "audio packet of 4 MiB + 1", withAudioPacketOf (bound + 1), false },
        { "comment header of 5 MiB", withCommentOf (bound + 1024 * 1024), true },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        const auto validation = validateBytes (k.file);
        const auto read = loadBytes (k.file);

        if (k.accepted)
        {
            ASSERT_TRUE (validation.accepted) << validation.reason;
            ASSERT_TRUE (read.isValid()) << read.refusal;
            const auto reference = VorbisStreams::decodeWithReference (k.file);
            ASSERT_EQ (read.samples.getNumSamples(), reference.getNumSamples());
            for (int i = 0; i < reference.getNumSamples(); i += 97)
                ASSERT_NEAR (read.samples.getSample (1, i), reference.getSample (1, i), 1.0e-6f) << i;
        }
        else
        {
            EXPECT_EQ (validation.reason, "The Ogg file holds a packet larger than 4 MiB.");
            EXPECT_FALSE (read.isValid());
            EXPECT_EQ (read.refusal, "The Ogg file holds a packet larger than 4 MiB.");

            // The packet reader itself, whatever is kept of the packet.
            for (size_t keep : { (size_t) 8, bound })
            {
                juce::MemoryInputStream stream (k.file, false);
                juce::velk::OggPacketReader packets (stream, 0, (juce::int64) k.file.getSize());
                juce::velk::OggPacketReader::Packet packet;
                auto status = juce::velk::OggPacketReader::Status::packet;

                for (int n = 0; n < 7 && status == juce::velk::OggPacketReader::Status::packet; ++n)
                    status = packets.readPacket (packet, keep);

                EXPECT_EQ (status, juce::velk::OggPacketReader::Status::refused) << "keeping " << keep;
            }
        }
    }
}
