/*
 * Feeds crafted WAV, AIFF, FLAC and Ogg Vorbis bytes to the header check and to the loader, and
 * holds the two to one answer: the same refusal text, or the frame count and samples the bytes
 * were built from. Tables of rows drive many of the tests: validateBytes gives the verdict on the
 * header, then loadBytes decodes the same bytes and shows whether the verdict holds. The hostile
 * fixtures run on a worker thread under a time bound. The memory tests keep a ScopedAllocatedBytes
 * alive around a load on the same thread, so the input has to be built before the counter starts
 * and the sum read before the checks allocate anything themselves.
 */
#include "velk/dsp/AudioFileValidator.h"
#include "velk/dsp/ImpulsePreparation.h"

#include "support/CraftedAudioFiles.h"
#include "support/VorbisStreams.h"
#include "support/TemporaryFolder.h"
#include "support/ZeroTailStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using juce::velk::AudioFileValidator;
using juce::velk::ImpulsePreparation;

namespace
{
    // Built on the first call and kept for the life of the program, since two tests walk the same
    // list. The reference stays valid between calls.
    const std::vector<CraftedAudioFiles::Fixture>& hostileFixtures()
    {
        static const auto list = CraftedAudioFiles::hostile();
        return list;
    }

    // Gives the validator's verdict alone, without decoding a sample. A file that passes here can
    // still be refused by loadBytes, as a FLAC that states no length and turns out too long is.
    AudioFileValidator::Result validateBytes (const juce::MemoryBlock& bytes)
    {
        // With false the stream reads the caller's block in place instead of copying it. The block
        // has to outlive the stream, which ends with this call.
        juce::MemoryInputStream stream (bytes, false);
        return AudioFileValidator::validate (stream);
    }

    // Runs the whole load, header check and decoding. A maxLength of 0 asks for the whole file; a
    // positive one asks for that many frames at most, which lets a part of an over-long FLAC
    // through.
    ImpulsePreparation::ReadResult loadBytes (const juce::MemoryBlock& bytes, juce::int64 maxLength = 0)
    {
        // The loader takes ownership of the stream, so the stream gets its own copy of the bytes
        // (true). The memory tests have to allow for that copy in their bounds.
        return ImpulsePreparation::loadStreamToBuffer (std::make_unique<juce::MemoryInputStream> (bytes, true), maxLength);
    }

    /** Runs call on its own thread and reports whether it returned within the
        bound: a hang fails the test instead of stalling the run (the thread is
        then left behind). */
    template <typename Call>
    bool returnsWithin (std::chrono::seconds bound, Call call)
    {
        // What the waiting thread and the worker share. Both hold it through a shared_ptr, because
        // a worker that is left behind may set done after returnsWithin has returned and its
        // locals are gone.
        struct Shared
        {
            std::mutex mutex;
            std::condition_variable finished;
            bool done = false;
        };

        auto shared = std::make_shared<Shared>();
        // The worker has its own copy of call and of the shared_ptr. The lambda is mutable so that
        // a callable whose operator() is not const can be run too.
        std::thread worker ([shared, call]() mutable
        {
            call();
            // The flag changes under the mutex, so the change cannot fall between the waiter's
            // look at done and its going to sleep; the notification would be lost there and the
            // wait would last the full bound.
            const std::lock_guard<std::mutex> lock (shared->mutex);
            shared->done = true;
            shared->finished.notify_all();
        });

        std::unique_lock<std::mutex> lock (shared->mutex);
        // Waiting on the flag rather than on the notification covers a call that finished before
        // the wait began and a wake-up without cause. At the bound the result is whatever done
        // holds then, so a call that ends at the last moment still counts.
        const auto returned = shared->finished.wait_for (lock, bound, [&] { return shared->done; });
        lock.unlock();
        // A std::thread that is still joinable when destroyed ends the program, so both outcomes
        // settle it. After a return the join is short: setting done and notifying are the last
        // things the worker does.
        returned ? worker.join() : worker.detach();
        return returned;
    }

    //==============================================================================
    // Bytes the calling thread allocates while a ScopedAllocatedBytes lives, seen
    // through the sanitiser's allocation hook (sanitised builds only): the sum is
    // an upper bound on what a load can hold at once.
    thread_local std::size_t* allocatedBytesTarget = nullptr;

#if defined(__SANITIZE_ADDRESS__)
    // Declared by hand, without the sanitiser's header. The first callback is run for allocations
    // with their size, the second for frees.
    extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                              void (*) (const volatile void*));

    // Runs inside the allocator, on whichever thread allocates. A thread without a live counter
    // has a null target and adds nothing, so other threads don't disturb the sum. It must not
    // allocate itself, or it would call itself again.
    void noteAllocatedBytes (const volatile void*, std::size_t size)
    {
        if (auto* target = allocatedBytesTarget)
            *target += size;
    }

    // Frees are not subtracted: a buffer of 1 MB that is allocated, freed and allocated again
    // counts as 2 MB. The peak can therefore not exceed the sum, whatever the order of the calls.
    void ignoreFree (const volatile void*) {}

    constexpr bool canCountAllocatedBytes = true;
#else
    // Without the hooks a counter would stay at 0 and every upper bound would hold for nothing, so
    // the tests that measure look at this first and skip.
    constexpr bool canCountAllocatedBytes = false;
#endif

    // Counts for the thread that creates it, from construction to destruction. Use one at a time
    // per thread: the destructor sets the target to null rather than back to an outer counter, so
    // a nested one would end the outer count early.
    struct ScopedAllocatedBytes
    {
        ScopedAllocatedBytes()
        {
#if defined(__SANITIZE_ADDRESS__)
            // A function static, so the hooks go in with the first counter and stay. Installing
            // them again for a later counter would add the same allocation more than once.
            static const int installed = __sanitizer_install_malloc_and_free_hooks (noteAllocatedBytes, ignoreFree);
            (void) installed;
#endif
            allocatedBytesTarget = &bytes;
        }

        // The hooks remain installed after the counter is gone, so the target has to be cleared or
        // the next allocation would be added to a dead object.
        ~ScopedAllocatedBytes() { allocatedBytesTarget = nullptr; }

        std::size_t bytes = 0;
    };

    // Silent PCM of the given shape: 10 frames of 16-bit stereo make 10 * 2 * 2 = 40 data bytes.
    // bits / 8 rounds down, so widths below 8 bits would give no data at all, and 12 bits give one
    // byte a sample. With 0 frames the data chunk is there but empty.
    juce::MemoryBlock wavOf (int channels, juce::uint32 rate, int bits, juce::int64 frames)
    {
        CraftedAudioFiles::WavFields f;
        f.channels = channels;
        f.sampleRate = rate;
        f.bits = bits;
        f.data = juce::MemoryBlock ((size_t) (frames * channels * (bits / 8)), true);
        return CraftedAudioFiles::makeWav (f);
    }
} // namespace

//==============================================================================
// Every crafted attack is answered from the header alone: refused with a
// reason, or, when only skipped metadata or a time stamp is hostile, loaded. The loader gives
// the validator's reason and returns promptly.
TEST (AudioFileValidator, RefusesEveryHostileFixtureWithItsReason)
{
    TemporaryFolder folder;

    // One cause each; the reason names it.
    const std::map<juce::String, juce::String> expectedReasons {
        { "wav-65535-channels", "The file declares 65,535 channels; at most 8 are supported." },
        { "aiff-65535-channels", "The file declares 65,535 channels; at most 8 are supported." },
        { "wav-36-bytes-division", "The file uses 65-bit samples; only 8 to 32 bits are supported." },
        { "aiff-38-bytes-4-bit", "The file uses 4-bit samples; only 8 to 32 bits are supported." },
        { "wav-list-adtl-past-end", "The file's \"LIST\" chunk runs past the end of the file." },
        { "wav-3000-channels", "The file declares 3,000 channels; at most 8 are supported." },
        { "aiff-60000-bits", "The file uses 60,000-bit samples; only 8 to 32 bits are supported." },
        // Its data runs past the end, which a streaming writer's last chunk may:
        // the rate refuses it.
        { "wav-2ghz-1gib-46-bytes", "The file's sample rate of 2,000,000,000 Hz is outside the supported range of 8,000 to 384,000 Hz." },
        { "flac-1mhz-42-bytes", "The file's sample rate of 1,048,575 Hz is outside the supported range of 8,000 to 384,000 Hz." },
        { "wav-sparse-1gb-2ghz", "The file's sample rate of 2,000,000,000 Hz is outside the supported range of 8,000 to 384,000 Hz." },
        { "wav-bext-512mb", "The file's \"bext\" chunk runs past the end of the file." },
        { "aiff-mark-65535", "The file has no sample data." },
        { "wav-61-seconds", "The file is 61.0 s long; at most 60 s are supported." },
        { "wav-4-bit", "The file uses 4-bit samples; only 8 to 32 bits are supported." },
        { "wav-7-bit", "The file uses 7-bit samples; only 8 to 32 bits are supported." },
        { "flac-4-bit", "The file uses 4-bit samples; only 8 to 32 bits are supported." },
        { "flac-unknown-length", "The file has no sample data." },
        { "flac-too-long", "The file is 1431655.8 s long; at most 60 s are supported." },
        { "flac-no-audio", "The file has no sample data." },
        { "flac-hole-40gb", "The FLAC file is larger than 256 MiB." },
        { "flac-bad-block-sizes", "The FLAC file's stream information is inconsistent." },
        { "flac-metadata-past-end", "The FLAC file's metadata runs past the end of the file." },
        { "flac-5000-blocks", "The FLAC file holds more than 1,000 metadata blocks." },
        { "flac-no-streaminfo", "The FLAC file does not begin with its stream information." },
        { "ogg-0-channels", "The file declares no channels." },
        { "ogg-255-channels", "The file declares 255 channels; at most 8 are supported." },
        { "ogg-rate-4ghz", "The file's sample rate of 4,294,967,295 Hz is outside the supported range of 8,000 to 384,000 Hz." },
        { "ogg-page-past-end", "The Ogg file's pages are damaged." },
        { "ogg-two-streams", "The Ogg file holds more than one stream." },
        { "ogg-not-vorbis", "The Ogg file does not hold a Vorbis stream." },
        { "ogg-codebook-2-20", "The Ogg file's Vorbis setup header holds a codebook of 1,048,576 entries; at most 65,536 are supported." },
        { "ogg-codebook-2-22", "The Ogg file's Vorbis setup header holds a codebook of 4,194,304 entries; at most 65,536 are supported." },
        { "ogg-218-codebooks-2-19", "The Ogg file's Vorbis setup header holds a codebook of 524,288 entries; at most 65,536 are supported." },
        { "ogg-bad-checksums-hide-a-mono-stream", "The Ogg file's pages are damaged (a checksum does not match)." },
        { "wav-adpcm", "The file's sample format (code 2) is not supported; only PCM and floating-point samples are." },
        { "wav-rf64", "The RF64 file has no ds64 chunk." },
        { "aifc-ima4", "The file's compression type \"ima4\" is not supported." },
        { "aiff-infinite-rate", "The file's sample rate is not a number." },
        { "empty", "The file is empty." },
        { "text", "The file is not a WAV, AIFF, FLAC or Ogg Vorbis file." },
    };

    for (const auto& fixture : hostileFixtures())
    {
        // The fixture's name and fault go with any failure below, since the loop shares its checks
        // among all fixtures.
        SCOPED_TRACE (fixture.name + " (" + fixture.fault + ")");
        const auto file = CraftedAudioFiles::write (fixture, folder.get());

        AudioFileValidator::Result validation;
        ImpulsePreparation::ReadResult read;
        // One bound covers the check and the load together. A timeout has to end the test here,
        // because validation and read would hold no answer to compare.
        ASSERT_TRUE (returnsWithin (std::chrono::seconds (10), [&]
        {
            validation = AudioFileValidator::validateFile (file);
            read = ImpulsePreparation::loadFileToBuffer (file, 0);
        }));

        EXPECT_EQ (validation.accepted, ! fixture.refused) << validation.reason;
        EXPECT_EQ (read.isValid(), ! fixture.refused) << read.refusal;

        // A refused load gives nothing partial: no samples, a rate of 0 and the validator's own
        // text, so a caller can show the reason whichever of the two it asked.
        if (fixture.refused)
        {
            EXPECT_FALSE (validation.reason.isEmpty());
            EXPECT_EQ (read.refusal, validation.reason);
            EXPECT_EQ (read.samples.getNumSamples(), 0);
            EXPECT_EQ (read.sampleRate, 0.0);

            const auto expected = expectedReasons.find (fixture.name);
            if (expected != expectedReasons.end())
            {
                // A refused fixture that is missing from the table still has to give some reason,
                // which the check above asks for; the exact text is compared for the listed ones
                // only.
                EXPECT_EQ (validation.reason, expected->second);
            }
        }
        else if (fixture.fileName.endsWith (".ogg"))
        {
            // A time stamp far past the audio: the samples the packets hold
            // load, as the reference decodes them.
            EXPECT_TRUE (read.refusal.isEmpty());
            const auto decoded = VorbisStreams::decodeWithReference (fixture.bytes).getNumSamples();
            // A floor for the reference decoder itself: if it gave nothing, the two comparisons
            // below would agree on 0 frames and prove nothing.
            EXPECT_GE (decoded, 4800);
            EXPECT_EQ (validation.description.numFrames, decoded);
            EXPECT_EQ (read.samples.getNumSamples(), decoded);
        }
        else
        {
            // Metadata skipped unread; the four samples behind it load.
            EXPECT_TRUE (read.refusal.isEmpty());
            // The samples are read by index next, so a wrong length ends the test first. The
            // values can be compared exactly, as dividing by 32768, a power of two, loses nothing
            // in a float.
            ASSERT_EQ (read.samples.getNumSamples(), 4);
            EXPECT_EQ (read.samples.getSample (0, 0), 1000.0f / 32768.0f);
            EXPECT_EQ (read.samples.getSample (0, 1), -1000.0f / 32768.0f);
        }

        // The same bytes from memory give the same answer.
        if (fixture.sparseSize == 0)
        {
            // Limited to fixtures without a sparse size, as their bytes are the whole file; a
            // sparse file's length exists on disk only and the head alone would be a different
            // file.
            EXPECT_EQ (validateBytes (fixture.bytes).reason, validation.reason);
        }
    }
}

// Each file breaks a limit of its own, so two equal texts would mean that the user can't tell one
// cause from another.
TEST (AudioFileValidator, ReasonsAreDistinctPerCause)
{
    // The last two rows are both too long but by different bounds: 8000 * 60 + 1 = 480,001 frames
    // pass 60 s at 8 kHz, and the other has one frame more than maximumFrames at 384 kHz. They too
    // must read differently.
    const juce::StringArray reasons {
        validateBytes (wavOf (9, 48000, 16, 10)).reason,
        validateBytes (wavOf (1, 7999, 16, 10)).reason,
        validateBytes (wavOf (1, 48000, 12, 10)).reason,
        validateBytes (wavOf (1, 48000, 16, 0)).reason,
        validateBytes (wavOf (1, 8000, 16, 8000 * 60 + 1)).reason,
        validateBytes (wavOf (1, 384000, 8, AudioFileValidator::maximumFrames + 1)).reason,
    };

    for (int i = 0; i < reasons.size(); ++i)
    {
        EXPECT_TRUE (reasons[i].isNotEmpty()) << i;
        // Each reason is compared with those before it, which covers every pair once: 15
        // comparisons for the six reasons.
        for (int j = 0; j < i; ++j)
            EXPECT_NE (reasons[i], reasons[j]);
    }
}

//==============================================================================
// Each valid fixture decodes to the samples it was built from: bit-exact for
// PCM and float, within one 16-bit step for FLAC, by energy and correlation for
// the lossy Ogg Vorbis. From memory and from a file alike.
TEST (AudioFileValidator, ValidFixturesDecodeToTheirKnownSamples)
{
    TemporaryFolder folder;

    for (const auto& fixture : CraftedAudioFiles::valid())
    {
        SCOPED_TRACE (fixture.name);
        // A builder that produced nothing ends the test here, before its empty block could be
        // mistaken for a decoding fault.
        ASSERT_FALSE (fixture.bytes.isEmpty());

        const auto validation = validateBytes (fixture.bytes);
        ASSERT_TRUE (validation.accepted) << validation.reason;
        EXPECT_EQ (validation.description.sampleRate, fixture.sampleRate);

        // Loads from memory and from a file go through the same checks in one loop, both with a
        // length of 0 for the whole file.
        for (const auto& read : { loadBytes (fixture.bytes), ImpulsePreparation::loadFileToBuffer (CraftedAudioFiles::write (fixture, folder.get()), 0) })
        {
            ASSERT_TRUE (read.isValid()) << read.refusal;
            EXPECT_TRUE (read.refusal.isEmpty());
            EXPECT_EQ (read.sampleRate, fixture.sampleRate);
            ASSERT_EQ (read.samples.getNumChannels(), fixture.expected.getNumChannels());
            ASSERT_EQ (read.samples.getNumSamples(), fixture.expected.getNumSamples());

            // A tolerance of 0 or more is the largest difference allowed per sample, with 0 asking
            // for equality. A negative one marks a lossy fixture, which is compared as a whole
            // further down.
            if (fixture.tolerance >= 0.0f)
            {
                for (int c = 0; c < read.samples.getNumChannels(); ++c)
                    for (int i = 0; i < read.samples.getNumSamples(); ++i)
                        ASSERT_NEAR (read.samples.getSample (c, i), fixture.expected.getSample (c, i), fixture.tolerance)
                            << "channel " << c << " frame " << i;
                continue;
            }

            for (int c = 0; c < read.samples.getNumChannels(); ++c)
            {
                // Sums over one channel, in double so that thousands of small squares add up
                // without loss. Keeping the channels apart lets a swap of left and right show as a
                // poor correlation.
                double energyIn = 0.0, energyOut = 0.0, cross = 0.0;
                for (int i = 0; i < read.samples.getNumSamples(); ++i)
                {
                    const double x = fixture.expected.getSample (c, i), y = read.samples.getSample (c, i);
                    energyIn += x * x;
                    energyOut += y * y;
                    cross += x * y;
                }

                // The two checks cover each other. A copy at half level correlates perfectly but
                // has an energy ratio of 0.25; a delayed or shuffled copy keeps its energy but
                // correlates poorly.
                EXPECT_NEAR (energyOut / energyIn, 1.0, 0.1) << "channel " << c;
                EXPECT_GT (cross / std::sqrt (energyIn * energyOut), 0.98) << "channel " << c;
            }
        }
    }
}

// Checks the part of the result that a decoder works from: where the samples start, how wide a
// frame is and how the bytes are to be read.
TEST (AudioFileValidator, DescribesWhereTheSamplesLie)
{
    const auto valid = CraftedAudioFiles::valid();
    // Looks a fixture up by name and validates it afresh. A name that isn't in the list gives a
    // default Description instead of ending the test.
    const auto find = [&] (const char* name)
    {
        for (const auto& f : valid)
            if (f.name == name)
                return validateBytes (f.bytes).description;
        return AudioFileValidator::Description();
    };

    const auto wav = find ("wav-24-bit-stereo");
    EXPECT_EQ (wav.container, AudioFileValidator::Container::wav);
    EXPECT_EQ (wav.encoding, AudioFileValidator::Encoding::integer);
    EXPECT_EQ (wav.numChannels, 2);
    EXPECT_EQ (wav.bitsPerSample, 24);
    EXPECT_FALSE (wav.bigEndian);
    EXPECT_EQ (wav.numFrames, 64);
    // Two channels of 24 bits: 2 * 3 = 6 bytes.
    EXPECT_EQ (wav.bytesPerFrame, 6);
    // The RIFF header takes 12 bytes, the fmt chunk 8 + 16 and the data chunk's own header 8, so
    // the first sample is at byte 44.
    EXPECT_EQ (wav.dataOffset, 12 + 24 + 8);

    const auto aiff = find ("aifc-fl32-stereo");
    EXPECT_EQ (aiff.container, AudioFileValidator::Container::aiff);
    EXPECT_EQ (aiff.encoding, AudioFileValidator::Encoding::floatingPoint);
    EXPECT_TRUE (aiff.bigEndian);
    EXPECT_EQ (aiff.bytesPerFrame, 8);
    // The FORM header takes 12 bytes, COMM 8 + 24 with its compression type and name, and SSND 8
    // for its header plus 8 for its offset and block size: the samples begin at byte 60.
    EXPECT_EQ (aiff.dataOffset, 12 + 8 + 24 + 16);

    const auto sowt = find ("aifc-sowt-16-bit-stereo");
    // An AIFC form of type sowt holds little-endian samples, so the byte order has to come from
    // the compression type and not from the container.
    EXPECT_FALSE (sowt.bigEndian);

    const auto flac = find ("flac-16-bit-stereo");
    // The encoding of a FLAC is compressed, without a layout of plain frames, so the frame count
    // has to come from the stream's own information.
    EXPECT_EQ (flac.encoding, AudioFileValidator::Encoding::compressed);
    EXPECT_EQ (flac.numFrames, 2000);

    const auto ogg = find ("ogg-vorbis-stereo");
    EXPECT_EQ (ogg.container, AudioFileValidator::Container::oggVorbis);
    EXPECT_EQ (ogg.numFrames, 4800);
}

//==============================================================================
TEST (AudioFileValidator, BoundariesOfWhatIsAccepted)
{
    constexpr auto maximumFrames = AudioFileValidator::maximumFrames;

    // Puts one chunk between fmt and data. If the walk steps over it by the wrong size, it misses
    // the data chunk or starts the samples in the wrong place; 20 bytes at two bytes a frame are
    // the 10 frames the rows expect.
    const auto withChunkBeforeData = [] (CraftedAudioFiles::Chunk chunk)
    {
        CraftedAudioFiles::WavFields f;
        f.data = juce::MemoryBlock (20, true);
        f.chunksBeforeData.push_back (std::move (chunk));
        return CraftedAudioFiles::makeWav (f);
    };

    CraftedAudioFiles::WavFields pastEnd;
    pastEnd.data = juce::MemoryBlock (20, true);
    // One byte more than the 20 that follow. The samples are held to what is there: 20 / 2 = 10
    // frames.
    pastEnd.declaredDataSize = 21;

    CraftedAudioFiles::WavFields badAlign;
    badAlign.channels = 2;
    // 16-bit stereo needs 4 bytes a frame, not 3. The 24 data bytes divide evenly by both, into 6
    // or 8 frames, so a check for left-over bytes would not catch it; only comparing the frame
    // size does.
    badAlign.blockAlign = 3;
    badAlign.data = juce::MemoryBlock (24, true);

    CraftedAudioFiles::AiffFields aiffShort;
    // 11 frames of 2 bytes need 22 bytes and the chunk holds 20. In a form with finished sizes
    // that is a refusal, where the copy below with 10 frames fits exactly.
    aiffShort.frames = 11;
    aiffShort.data = juce::MemoryBlock (20, true);

    CraftedAudioFiles::AiffFields aiffExact = aiffShort;
    aiffExact.frames = 10;

    CraftedAudioFiles::AiffFields aiffFraction = aiffExact;
    // AIFF stores its rate as a floating-point number, so it can lie between two integers. A limit
    // tested after rounding would take 7,999.5 for 8,000 Hz and let it in.
    aiffFraction.sampleRate = 7999.5;

    CraftedAudioFiles::AiffFields aiffNegative = aiffExact;
    // The sign is part of the stored number as well. A check on the magnitude would accept this
    // rate.
    aiffNegative.sampleRate = -48000.0;

    // Pairs of rows stand on either side of a limit, the last value accepted and the first
    // refused. The 8-bit rows near the length limits cost one byte a frame, which keeps these
    // large files as small as they can be. frames is compared for accepted rows only.
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool accepted;
        juce::int64 frames;
    } rows[] = {
        { "1 channel", wavOf (1, 48000, 16, 10), true, 10 },
        { "8 channels", wavOf (8, 48000, 16, 10), true, 10 },
        { "9 channels", wavOf (9, 48000, 16, 10), false, 0 },
        { "8 kHz", wavOf (1, 8000, 16, 10), true, 10 },
        { "384 kHz", wavOf (1, 384000, 16, 10), true, 10 },
        { "7,999 Hz", wavOf (1, 7999, 16, 10), false, 0 },
        { "384,001 Hz", wavOf (1, 384001, 16, 10), false, 0 },
        { "AIFF at 7,999.5 Hz", CraftedAudioFiles::makeAiff (aiffFraction), false, 0 },
        { "AIFF at -48,000 Hz", CraftedAudioFiles::makeAiff (aiffNegative), false, 0 },
        { "60 s at 8 kHz", wavOf (1, 8000, 8, 8000 * 60), true, 8000 * 60 },
        { "60 s and a frame at 8 kHz", wavOf (1, 8000, 8, 8000 * 60 + 1), false, 0 },
        { "maximumFrames at 384 kHz", wavOf (1, 384000, 8, maximumFrames), true, maximumFrames },
        { "maximumFrames and one at 384 kHz", wavOf (1, 384000, 8, maximumFrames + 1), false, 0 },
        { "one frame", wavOf (1, 48000, 16, 1), true, 1 },
        { "no frames", wavOf (1, 48000, 16, 0), false, 0 },
        // The last chunk's size runs past the end, as streaming writers leave
        // it: the samples run to the end of the file.
        { "data chunk one byte past the end", CraftedAudioFiles::makeWav (pastEnd), true, 10 },
        { "odd-sized skipped chunk with its pad byte", withChunkBeforeData ({ "LIST", juce::MemoryBlock ("abc", 3) }), true, 10 },
        { "empty skipped chunk", withChunkBeforeData ({ "JUNK", {} }), true, 10 },
        { "frame size that does not match", CraftedAudioFiles::makeWav (badAlign), false, 0 },
        { "AIFF frames that fit the data", CraftedAudioFiles::makeAiff (aiffExact), true, 10 },
        { "AIFF frames beyond the data", CraftedAudioFiles::makeAiff (aiffShort), false, 0 },
    };

    for (const auto& row : rows)
    {
        const auto result = validateBytes (row.bytes);
        EXPECT_EQ (result.accepted, row.accepted) << row.what << ": " << result.reason;
        // The reason is empty exactly when the file is accepted; callers may test either.
        EXPECT_EQ (result.reason.isEmpty(), row.accepted) << row.what;

        if (row.accepted)
        {
            EXPECT_EQ (result.description.numFrames, row.frames) << row.what;

            // The frame count promised from the header must be the count that decoding gives.
            const auto read = loadBytes (row.bytes);
            EXPECT_EQ (read.samples.getNumSamples(), row.frames) << row.what;
        }
    }
}

// A stream may hold a file somewhere other than at its start; the check begins where the stream
// stands.
TEST (AudioFileValidator, ChecksFromTheStreamsCurrentPosition)
{
    const auto wav = wavOf (2, 48000, 16, 10);
    juce::MemoryBlock prefixed ("junk!", 5);
    prefixed.append (wav.getData(), wav.getSize());

    juce::MemoryInputStream stream (prefixed, false);
    // Without this the first bytes read would be the prefix, which begins no known container.
    stream.setPosition (5);
    const auto result = AudioFileValidator::validate (stream);
    ASSERT_TRUE (result.accepted) << result.reason;
    // The offset counts from the start of the stream, not of the file in it: 5 bytes of prefix
    // plus the 44 of the WAV headers give 49.
    EXPECT_EQ (result.description.dataOffset, 5 + 44);
}

// Empty chunks cost a file 8 bytes apiece, so without a bound a small file could keep the walk
// busy for a very long time.
TEST (AudioFileValidator, ManyChunksAreRefusedAtTheBound)
{
    // Gives a file of count + 2 chunks, as fmt comes before the junk and data after it.
    const auto withJunk = [] (int count)
    {
        CraftedAudioFiles::WavFields f;
        f.data = juce::MemoryBlock (20, true);
        for (int i = 0; i < count; ++i)
            f.chunksBeforeData.push_back ({ "JUNK", {} });
        return CraftedAudioFiles::makeWav (f);
    };

    // fmt, the junk and the data: the walk stops at maximumChunks.
    EXPECT_TRUE (validateBytes (withJunk (AudioFileValidator::maximumChunks - 2)).accepted);
    // Here fmt and the junk use up the bound before data is reached, so the refusal comes from the
    // count and not from missing samples.
    EXPECT_EQ (validateBytes (withJunk (AudioFileValidator::maximumChunks)).reason, "The file holds more than 1,000 chunks.");
}

//==============================================================================
// No header field sizes an allocation: refusing a crafted file allocates a few
// kilobytes whatever it declares, and loading allocates a small multiple of the
// impulse it gives.
TEST (AudioFileValidator, MemoryStaysBoundedByWhatIsAccepted)
{
    if (! canCountAllocatedBytes)
        GTEST_SKIP() << "allocation sizes are seen through the sanitiser's hooks only";

    TemporaryFolder folder;

    for (const auto& fixture : hostileFixtures())
    {
        const auto file = CraftedAudioFiles::write (fixture, folder.get());
        ImpulsePreparation::ReadResult read;
        std::size_t allocated = 0;
        {
            // The counter has a scope of its own and its sum is copied out before it ends, so what
            // the checks below allocate for their messages isn't counted.
            ScopedAllocatedBytes counter;
            read = ImpulsePreparation::loadFileToBuffer (file, 0);
            allocated = counter.bytes;
        }

        // 0 for a refused file, which leaves the fixed 1.5 MB as its whole allowance, however
        // large the sizes it declares. The factor of 3 has effect for the accepted fixtures only.
        const auto impulseBytes = (std::size_t) read.samples.getNumChannels() * (std::size_t) read.samples.getNumSamples() * sizeof (float);
        EXPECT_LT (allocated, 3 * impulseBytes + (std::size_t) 1.5e6) << fixture.name << ": " << allocated << " bytes";
    }

    // A long valid file: 10 s of 8-channel 32-bit audio, of which two channels are kept.
    const auto bytes = wavOf (8, 48000, 32, 480000);
    // Starts after the file has been built, so the block itself isn't counted, though the copy
    // made by loadBytes is.
    ScopedAllocatedBytes counter;
    const auto read = loadBytes (bytes);
    // Taken before the assertions, which may allocate.
    const auto allocated = counter.bytes;
    ASSERT_TRUE (read.isValid()) << read.refusal;
    const auto impulseBytes = (std::size_t) 2 * 480000 * sizeof (float);
    // The impulse is 2 * 480,000 * 4 bytes = 3.84 MB and the file 15.36 MB, so the limit is about
    // 24.5 MB. Decoding all eight channels to float would need another 15.36 MB on top of the
    // copied file, about 30.7 MB in all, and fail.
    EXPECT_LT (allocated, 2 * impulseBytes + ((std::size_t) bytes.getSize() + (std::size_t) 1.5e6)) << allocated;
}

//==============================================================================

// Sizes that streaming writers leave unfinished, RF64/BW64 sizes, ID3v2 tags
// before FLAC and sample widths by their container: what is read, and the
// hostile variants that stay refused.
TEST (AudioFileValidator, UnfinishedSizesLargeFormsTagsAndWidthsAreHeldToTheFile)
{
    // Mono 16-bit fields, two bytes a frame; the variants below are copies of these with single
    // fields changed.
    const auto wavFields = [] (int frames)
    {
        CraftedAudioFiles::WavFields f;
        f.data = juce::MemoryBlock ((size_t) frames * 2, true);
        return f;
    };

    // RIFF, data before fmt: a data chunk that does not end the walk.
    const auto dataBeforeFormat = [] (juce::uint32 dataSize, size_t dataBytes)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        // The form size is always right: WAVE, the data chunk with its header and fmt with its
        // header, 4 + 28 + 24 = 56 for 20 data bytes. Only the data chunk's size, passed
        // separately, can be untrue, so the refusal is down to that field.
        out.writeInt (4 + 8 + (int) dataBytes + 8 + 16);
        out.write ("WAVEdata", 8);
        out.writeInt ((int) dataSize);
        out << juce::MemoryBlock (dataBytes, true);
        out.write ("fmt ", 4);
        out.writeInt (16);
        // The format fields in order: PCM, one channel, 48,000 Hz, 96,000 bytes a second, 2 bytes
        // a frame and 16 bits.
        out.writeShort (1);
        out.writeShort (1);
        out.writeInt (48000);
        out.writeInt (96000);
        out.writeShort (2);
        out.writeShort (16);
        return out.getMemoryBlock();
    };

    // Both sizes are left at 0, as a writer that cannot seek back leaves them. The samples then
    // run to the end of the file, 20 bytes or 10 frames.
    auto streaming = wavFields (10);
    streaming.declaredDataSize = 0;
    streaming.declaredFormSize = 0;

    // A finished RIFF size inside the file bounds samples of unfinished size:
    // the 8 junk bytes after the form are not samples.
    auto trailingJunk = wavFields (10);
    trailingJunk.declaredDataSize = 0xffffffffll;
    auto trailingJunkBytes = CraftedAudioFiles::makeWav (trailingJunk);
    // Reading on to the end of the file would take these 8 bytes for 4 more frames and give 14
    // instead of 10.
    trailingJunkBytes.append ("JUNKJUNK", 8);

    auto listPastEndThenStreaming = streaming;
    // Leniency is for the sample chunk alone. This LIST claims far more than its 4 bytes, so
    // nothing tells where the next chunk starts, and the file is refused though its data chunk
    // would be acceptable.
    listPastEndThenStreaming.chunksBeforeData.push_back ({ "LIST", juce::MemoryBlock (4, true), 0x7fffff00 });

    // RF64 and BW64 keep their 64-bit sizes in a ds64 chunk. The copies below alter those sizes
    // one at a time.
    auto rf64 = wavFields (10);
    rf64.form = "RF64";
    auto bw64 = rf64;
    bw64.form = "BW64";
    auto rf64Short = rf64;
    rf64Short.ds64DataSize = 8; // 4 of the 10 frames
    auto rf64Streaming = rf64;
    // Zeros in ds64 mean the same as zeros in a plain RIFF: sizes not filled in, so the samples
    // run to the end.
    rf64Streaming.ds64DataSize = 0;
    rf64Streaming.ds64FormSize = 0;
    auto rf64DataPastEnd = rf64;
    // 2^40 bytes doesn't fit a 32-bit size, so a value cut to 32 bits would come out as 0. Either
    // way the samples are held to the 20 bytes in the file.
    rf64DataPastEnd.ds64DataSize = 1ll << 40;
    auto rf64FormPastEnd = rf64;
    rf64FormPastEnd.ds64FormSize = 1ll << 40;

    auto rf64BadTable = CraftedAudioFiles::makeWav (rf64);
    // The byte is the lowest of ds64's table length: 12 bytes of form header, 8 of chunk header
    // and three 64-bit sizes come before it.
    static_cast<juce::uint8*> (rf64BadTable.getData())[12 + 8 + 24] = 1; // one table entry, no room for it

    auto rf64Plain = CraftedAudioFiles::makeWav (wavFields (10));
    // Turns a finished RIFF file into an RF64 one by its first four bytes alone, so the form
    // promises a ds64 chunk that isn't there.
    std::memcpy (rf64Plain.getData(), "RF64", 4);

    CraftedAudioFiles::WavFields twelveBits;
    twelveBits.bits = 12;
    // 12-bit samples take whole bytes, two each, so 20 bytes are 10 frames. The packed copy states
    // 1 byte, too few for 12 bits, and is refused for its frame size.
    twelveBits.blockAlign = 2;
    twelveBits.data = juce::MemoryBlock (20, true);
    auto twelveBitsPacked = twelveBits;
    twelveBitsPacked.blockAlign = 1;
    auto thirtyThreeBits = twelveBits;
    thirtyThreeBits.bits = 33;
    // 5 bytes do hold 33 bits, so the frame size is consistent and the width itself is what gets
    // refused.
    thirtyThreeBits.blockAlign = 5;
    auto extensibleTwenty = twelveBits;
    extensibleTwenty.bits = 24;
    // The container width, 24 bits in 3 bytes, sets the frame size; the 20 valid bits don't. 30 /
    // 3 = 10 frames.
    extensibleTwenty.validBits = 20;
    extensibleTwenty.blockAlign = 3;
    extensibleTwenty.extensible = true;
    extensibleTwenty.data = juce::MemoryBlock (30, true);

    CraftedAudioFiles::AiffFields aiffTwelve;
    aiffTwelve.bits = 12;
    aiffTwelve.data = juce::MemoryBlock (20, true);
    auto aiffStreaming = aiffTwelve;
    // With the sound size unfinished, a count of 0 means not filled in, and the frames come from
    // the data: 20 / 2 = 10. The same 0 in aiffNoFramesFinished, whose sizes are finished, means
    // that there are no samples.
    aiffStreaming.frames = 0;
    aiffStreaming.declaredSoundSize = 0xffffffffll;
    aiffStreaming.declaredFormSize = 0;
    auto aiffStatedFramesStreaming = aiffStreaming;
    // A stated count that fits the data is kept even when the sizes are unfinished: 6 frames,
    // though 10 are there.
    aiffStatedFramesStreaming.frames = 6;
    auto aiffNoFramesFinished = aiffTwelve;
    aiffNoFramesFinished.frames = 0;

    const auto flac = CraftedAudioFiles::makeFlacHeader (2, 16, 48000, 100, true);
    // Puts 64 zero bytes behind a FLAC header so that it isn't refused for having no sample data.
    // They are not FLAC frames, so such a file can be validated but not decoded.
    const auto withAudio = [] (juce::MemoryBlock header)
    {
        header.append (juce::MemoryBlock (64, true).getData(), 64);
        return header;
    };
    auto id3PastEnd = CraftedAudioFiles::makeId3Tag (100, false);
    // Bytes 6 to 9 of an ID3v2 header are its size, 7 bits in each and the highest first, so this
    // one change makes the tag far longer than the file.
    static_cast<juce::uint8*> (id3PastEnd.getData())[6] = 0x7f; // 2^27 bytes
    auto id3NotSyncSafe = CraftedAudioFiles::makeId3Tag (100, false);
    // The top bit of a size byte has to be clear in an ID3v2 tag. Setting it leaves the other bits
    // as they were, so only the form of the number is wrong.
    static_cast<juce::uint8*> (id3NotSyncSafe.getData())[9] |= 0x80;

    // Takes its first block by value, so a tag can be used in several rows unchanged.
    const auto join = [] (juce::MemoryBlock a, const juce::MemoryBlock& b)
    {
        a.append (b.getData(), b.getSize());
        return a;
    };

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        // The expected text also carries the verdict. The ID3v2 rows that are refused get the
        // answer for an unknown file, as a tag is skipped only when it is well formed and a FLAC
        // follows it.
        const char* reason; ///< nullptr: accepted
        juce::int64 frames;
    } rows[] = {
        { "data and RIFF sizes 0", CraftedAudioFiles::makeWav (streaming), nullptr, 10 },
        { "data size 0xFFFFFFFF, RIFF size finished, junk after the form", trailingJunkBytes, nullptr, 10 },
        { "data before fmt, past the end", dataBeforeFormat (1000, 20), "The file's sample data runs past the end of the file.", 0 },
        { "data before fmt, size 0", dataBeforeFormat (0, 0), "The file holds no samples.", 0 },
        { "LIST past the end before streaming data", CraftedAudioFiles::makeWav (listPastEndThenStreaming),
          "The file's \"LIST\" chunk runs past the end of the file.", 0 },
        { "RF64", CraftedAudioFiles::makeWav (rf64), nullptr, 10 },
        { "BW64", CraftedAudioFiles::makeWav (bw64), nullptr, 10 },
        { "RF64, ds64 data size of 4 frames", CraftedAudioFiles::makeWav (rf64Short), nullptr, 4 },
        { "RF64 as a streaming writer leaves it", CraftedAudioFiles::makeWav (rf64Streaming), nullptr, 10 },
        { "RF64, ds64 data size past the end", CraftedAudioFiles::makeWav (rf64DataPastEnd), nullptr, 10 },
        { "RF64, ds64 form size past the end", CraftedAudioFiles::makeWav (rf64FormPastEnd), nullptr, 10 },
        { "RF64 without ds64", rf64Plain, "The RF64 file has no ds64 chunk.", 0 },
        { "RF64, ds64 table past its chunk", rf64BadTable, "The file's ds64 chunk is damaged.", 0 },
        { "12 bits in 2 bytes", CraftedAudioFiles::makeWav (twelveBits), nullptr, 10 },
        { "12 bits packed in 1 byte", CraftedAudioFiles::makeWav (twelveBitsPacked),
          "The file's frame size of 1 bytes does not match its 1 channels of 12 bits.", 0 },
        { "33 bits", CraftedAudioFiles::makeWav (thirtyThreeBits), "The file uses 33-bit samples; only 8 to 32 bits are supported.", 0 },
        { "extensible, 20 valid bits in 24", CraftedAudioFiles::makeWav (extensibleTwenty), nullptr, 10 },
        { "AIFF 12 bits", CraftedAudioFiles::makeAiff (aiffTwelve), nullptr, 10 },
        { "AIFF streaming, no frame count", CraftedAudioFiles::makeAiff (aiffStreaming), nullptr, 10 },
        { "AIFF streaming, 6 frames stated", CraftedAudioFiles::makeAiff (aiffStatedFramesStreaming), nullptr, 6 },
        { "AIFF finished, no frame count", CraftedAudioFiles::makeAiff (aiffNoFramesFinished), "The file holds no samples.", 0 },
        { "ID3v2 then FLAC", join (CraftedAudioFiles::makeId3Tag (100, false), withAudio (flac)), nullptr, 100 },
        { "ID3v2 with footer then FLAC", join (CraftedAudioFiles::makeId3Tag (100, true), withAudio (flac)), nullptr, 100 },
        { "ID3v2 past the end", join (id3PastEnd, withAudio (flac)), "The file is not a WAV, AIFF, FLAC or Ogg Vorbis file.", 0 },
        { "ID3v2 size not sync-safe", join (id3NotSyncSafe, withAudio (flac)), "The file is not a WAV, AIFF, FLAC or Ogg Vorbis file.", 0 },
        { "ID3v2 then WAV", join (CraftedAudioFiles::makeId3Tag (10, false), CraftedAudioFiles::makeWav (wavFields (10))),
          "The file is not a WAV, AIFF, FLAC or Ogg Vorbis file.", 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto result = validateBytes (row.bytes);

        if (row.reason != nullptr)
        {
            EXPECT_EQ (result.reason, juce::String (row.reason));
            EXPECT_FALSE (result.accepted);
            continue;
        }

        ASSERT_TRUE (result.accepted) << result.reason;
        EXPECT_EQ (result.description.numFrames, row.frames);

        // The FLAC rows end in zero bytes instead of frames, so their check stops at the header.
        if (result.description.container != AudioFileValidator::Container::flac)
        {
            const auto read = loadBytes (row.bytes);
            ASSERT_TRUE (read.isValid()) << read.refusal;
            EXPECT_EQ (read.samples.getNumSamples(), row.frames);
        }
    }
}

// A FLAC that states no length is decoded up to the limits: refused once it
// holds more when the whole file is wanted, read in part when less is asked.
TEST (AudioFileValidator, FlacWithoutAStatedLengthIsHeldToTheLimitsWhileDecoding)
{
    const auto rate = 8000.0;
    // 60 s at 8,000 Hz are 480,000 frames. The buffer holds 4,096 more, which comes to 484,096 /
    // 8000 = 60.5 s, the length the refusal names.
    const auto limit = AudioFileValidator::getMaximumFramesAt (rate);
    juce::AudioBuffer<float> samples (1, (int) limit + 4096);
    samples.clear();
    samples.setSample (0, 0, 0.5f);
    // The first frame past the limit isn't silent, so there is sound on the far side of it and not
    // just a quiet tail.
    samples.setSample (0, (int) limit, -0.5f);

    const auto tooLong = CraftedAudioFiles::makeFlac (samples, rate, 16, false);
    const auto validation = validateBytes (tooLong);
    // The header has nothing to refuse: it states no length, and the description says so through
    // lengthIsStated. The limit is left to the decoder.
    ASSERT_TRUE (validation.accepted) << validation.reason;
    EXPECT_FALSE (validation.description.lengthIsStated);

    const auto whole = loadBytes (tooLong);
    EXPECT_FALSE (whole.isValid());
    EXPECT_EQ (whole.refusal, "The file is 60.5 s long; at most 60 s are supported.");

    // 1,000 frames are reached long before the limit, so the same bytes that were refused as a
    // whole can be read in part.
    const auto part = loadBytes (tooLong, 1000);
    ASSERT_TRUE (part.isValid()) << part.refusal;
    EXPECT_EQ (part.samples.getNumSamples(), 1000);
    EXPECT_EQ (part.samples.getSample (0, 0), 0.5f);

    // true keeps the samples already there, so the 0.5 at frame 0 survives the shortening and can
    // be looked for after the load.
    samples.setSize (1, 5000, true);
    const auto fits = loadBytes (CraftedAudioFiles::makeFlac (samples, rate, 16, false));
    ASSERT_TRUE (fits.isValid()) << fits.refusal;
    EXPECT_EQ (fits.samples.getNumSamples(), 5000);
    EXPECT_EQ (fits.samples.getSample (0, 0), 0.5f);
}

// Ogg Vorbis decodes into the buffer the impulse keeps: a load costs the
// impulse, the file's bytes and the decoder's own state, never a second copy.
TEST (AudioFileValidator, VorbisCostsNoMoreThanItsImpulse)
{
    if (! canCountAllocatedBytes)
        GTEST_SKIP() << "allocation sizes are seen through the sanitiser's hooks only";

    const auto bytes = VorbisStreams::mux (VorbisStreams::encode (VorbisStreams::makeSignal (2, 480000, 48000.0), 48000, 0.5f));
    // Encoding the signal comes before this line, so its buffers stay out of the sum.
    ScopedAllocatedBytes counter;
    const auto read = loadBytes (bytes);
    const auto allocated = counter.bytes;
    ASSERT_TRUE (read.isValid()) << read.refusal;
    ASSERT_EQ (read.samples.getNumSamples(), 480000);
    const auto impulseBytes = (std::size_t) 2 * 480000 * sizeof (float);
    // The impulse is 3.84 MB and is allowed for once. Decoding into a second buffer of that size
    // would add another 3.84 MB, well over the 1.5 MB left for the decoder's state.
    EXPECT_LT (allocated, impulseBytes + 2 * (std::size_t) bytes.getSize() + (std::size_t) 1.5e6) << allocated;
}

//==============================================================================
// One fault gives one text, whichever container holds it and whichever step
// finds it: the header check, or the decoder of a FLAC that states no length.
TEST (AudioFileValidator, RefusalTextsTakeOneFormInEveryContainer)
{
    using CraftedAudioFiles::makeAiff;
    using CraftedAudioFiles::makeFlacHeader;
    using CraftedAudioFiles::makeWav;

    // Gives a bare header something to follow it, so that it is judged by its fields. A header
    // with nothing behind it is refused for having no sample data, which the last row of the table
    // expects.
    const auto withFrameBytes = [] (juce::MemoryBlock header)
    {
        header.append (juce::MemoryBlock (64, true).getData(), 64);
        return header;
    };

    const auto aiff = [] (int channels, double rate, int bits, juce::int64 frames, bool withData = true)
    {
        CraftedAudioFiles::AiffFields f;
        f.channels = channels;
        f.sampleRate = rate;
        f.bits = bits;
        f.frames = frames;
        f.withData = withData;
        // The width is rounded up to whole bytes, 4 bits to 1 and 16 bits to 2, so the data agrees
        // with the frame count and the field under test is the one at fault. A negative count is
        // taken as 0 here.
        f.data = juce::MemoryBlock ((size_t) std::max<juce::int64> (0, frames) * (size_t) channels * (size_t) ((bits + 7) / 8), true);
        return makeAiff (f);
    };

    const auto wavWithoutData = []
    {
        CraftedAudioFiles::WavFields f;
        f.withData = false;
        return makeWav (f);
    };

    // Used in place of wavOf for 4 bits, where 4 / 8 would be 0 and the data chunk empty. A frame
    // size of 1 byte fits a 4-bit sample.
    const auto wavOfBits = [] (int bits)
    {
        CraftedAudioFiles::WavFields f;
        f.bits = bits;
        f.blockAlign = 1;
        f.data = juce::MemoryBlock (100, true);
        return makeWav (f);
    };

    // One page with the identification header is enough, since the channel count and the rate are
    // refused before the other two Vorbis headers are needed.
    const auto oggIdentification = [] (int channels, juce::uint32 rate)
    {
        return CraftedAudioFiles::makeOggPage (CraftedAudioFiles::makeVorbisIdentification (channels, rate), 0x02, 0, 1234, 0);
    };

    // A real Vorbis stream of 61 s: its packets say so, not only its last
    // time stamp.
    const auto oggOf61Seconds = []
    {
        // 8000 * 61 = 488,000 frames, one second over the limit.
        return VorbisStreams::mux (VorbisStreams::encode (VorbisStreams::makeSignal (1, 8000 * 61, 8000.0), 8000, -0.1f));
    };

    // The three headers of a real stream and no audio packet after them.
    const auto oggHeadersOnly = []
    {
        auto encoded = VorbisStreams::encode (VorbisStreams::makeSignal (1, 4800, 48000.0), 48000, 0.0f);
        // The packets are removed before muxing, so the pages that remain are well formed and the
        // stream is just empty.
        encoded.audio.clear();
        return VorbisStreams::mux (encoded);
    };

    // 61 s at 8 kHz from the framework's FLAC writer, its length cleared: only
    // decoding finds it.
    const auto flacOf61SecondsUnstated = []
    {
        juce::AudioBuffer<float> samples (1, 8000 * 61);
        samples.clear();
        samples.setSample (0, 0, 0.5f);
        return CraftedAudioFiles::makeFlac (samples, 8000.0, 16, false);
    };

    // Each text is written once and shared by the rows of all containers, so a container with
    // wording of its own fails.
    const juce::String tooLong ("The file is 61.0 s long; at most 60 s are supported.");
    const juce::String nineChannels ("The file declares 9 channels; at most 8 are supported.");
    const juce::String lowRate ("The file's sample rate of 7,999 Hz is outside the supported range of 8,000 to 384,000 Hz.");
    const juce::String highRate ("The file's sample rate of 384,001 Hz is outside the supported range of 8,000 to 384,000 Hz.");
    const juce::String fourBits ("The file uses 4-bit samples; only 8 to 32 bits are supported.");
    const juce::String noSamples ("The file holds no samples.");
    // Two different causes: noSamples is for a file whose sample section is present but empty,
    // noData for one in which no such section follows the headers.
    const juce::String noData ("The file has no sample data.");

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        juce::String reason;
    } rows[] = {
        { "WAV, 61 s", wavOf (1, 8000, 16, 8000 * 61), tooLong },
        { "AIFF, 61 s", aiff (1, 8000.0, 16, 8000 * 61), tooLong },
        { "FLAC stating 61 s", withFrameBytes (makeFlacHeader (1, 16, 8000, 8000 * 61)), tooLong },
        { "FLAC of 61 s stating no length", flacOf61SecondsUnstated(), tooLong },
        { "Ogg, 61 s", oggOf61Seconds(), tooLong },

        { "WAV, 9 channels", wavOf (9, 48000, 16, 10), nineChannels },
        { "AIFF, 9 channels", aiff (9, 48000.0, 16, 10), nineChannels },
        { "Ogg, 9 channels", oggIdentification (9, 48000), nineChannels },

        { "WAV, 7999 Hz", wavOf (1, 7999, 16, 10), lowRate },
        { "AIFF, 7999 Hz", aiff (1, 7999.0, 16, 10), lowRate },
        { "FLAC, 7999 Hz", withFrameBytes (makeFlacHeader (1, 16, 7999, 10)), lowRate },
        { "Ogg, 7999 Hz", oggIdentification (1, 7999), lowRate },
        { "WAV, 384001 Hz", wavOf (1, 384001, 16, 10), highRate },
        { "AIFF, 384001 Hz", aiff (1, 384001.0, 16, 10), highRate },
        { "FLAC, 384001 Hz", withFrameBytes (makeFlacHeader (1, 16, 384001, 10)), highRate },
        { "Ogg, 384001 Hz", oggIdentification (1, 384001), highRate },

        { "WAV, 4 bits", wavOfBits (4), fourBits },
        { "AIFF, 4 bits", aiff (1, 48000.0, 4, 10), fourBits },
        { "FLAC, 4 bits", withFrameBytes (makeFlacHeader (1, 4, 48000, 10)), fourBits },

        { "WAV, empty data chunk", wavOf (1, 48000, 16, 0), noSamples },
        { "AIFF, no frames", aiff (1, 48000.0, 16, 0), noSamples },
        { "Ogg, headers and no audio", oggHeadersOnly(), noSamples },

        { "WAV without a data chunk", wavWithoutData(), noData },
        { "AIFF without a data chunk", aiff (1, 48000.0, 16, 10, false), noData },
        { "FLAC without frames", makeFlacHeader (1, 16, 48000, 10), noData },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The loader is asked rather than the validator, because the FLAC that states no length
        // passes the header check and is refused during decoding.
        const auto read = loadBytes (row.bytes);
        EXPECT_FALSE (read.isValid());
        EXPECT_EQ (read.refusal, row.reason);
    }
}

// A FLAC file is held to maximumFlacBytes from its first byte, tag included,
// before anything is decoded: a file one byte longer is refused from its
// header, however its frames look.
TEST (AudioFileValidator, FlacFilesAreHeldToTheirSizeBound)
{
    // One frame of four samples at 48 kHz, with the length stated. The second head is the same
    // FLAC behind an ID3v2 tag.
    const auto frames = CraftedAudioFiles::makeFlacOfFrames (48000, 4, 4, 1, { 1000, -1000, 1000, -1000 });
    auto tagged = CraftedAudioFiles::makeId3Tag (1000, false);
    tagged.append (frames.getData(), frames.getSize());

    // Both heads are stretched to the same total length. If the tag were left out of the count,
    // the tagged file one byte over the bound would pass.
    for (const auto& head : { frames, tagged })
    {
        // The bound itself is still accepted; one byte more is not.
        ZeroTailStream atTheBound (head, AudioFileValidator::maximumFlacBytes);
        EXPECT_TRUE (AudioFileValidator::validate (atTheBound).accepted);

        ZeroTailStream past (head, AudioFileValidator::maximumFlacBytes + 1);
        const auto refused = AudioFileValidator::validate (past);
        EXPECT_FALSE (refused.accepted);
        EXPECT_EQ (refused.reason, "The FLAC file is larger than 256 MiB.");
        // Fewer than 4,096 bytes were read when the refusal came, which shows that it rests on the
        // stream's length and not on a walk through 256 MiB.
        EXPECT_LT (past.counts->bytesRead.load(), 4096);
    }
}

// Frames of one sample each, far below the minimum block size the header
// states, decode into blocks shared by many frames: the load costs a small
// multiple of the audio it gives, as a WAV of the same samples does.
TEST (AudioFileValidator, FlacFramesOfAnySizeCostNoMoreThanTheirAudio)
{
    if (! canCountAllocatedBytes)
        GTEST_SKIP() << "allocation sizes are seen through the sanitiser's hooks only";

    // One sample a frame, so a cost per frame counts 200,000 times. A block of 64 bytes for each
    // would come to 12.8 MB for 0.8 MB of audio.
    constexpr int frames = 200000;

    // Run with and without a stated length, since a decoder that doesn't know the length has to
    // let its buffer grow.
    for (const bool stated : { false, true })
    {
        SCOPED_TRACE (stated ? "length stated" : "no length stated");
        const auto bytes = CraftedAudioFiles::makeFlacOfFrames (96000, stated ? frames : 0, 1, frames, { 16384, -16384 });

        std::size_t allocated = 0;
        ImpulsePreparation::ReadResult read;
        {
            ScopedAllocatedBytes counter;
            read = loadBytes (bytes);
            allocated = counter.bytes;
        }

        ASSERT_TRUE (read.isValid()) << read.refusal;
        ASSERT_EQ (read.samples.getNumSamples(), frames);
        EXPECT_EQ (read.samples.getSample (0, 0), 0.5f);
        EXPECT_EQ (read.samples.getSample (0, 1), -0.5f);
        // Values are given for the first two samples only; the rest are silent, and the last is
        // read to show that decoding reached the end.
        EXPECT_EQ (read.samples.getSample (0, frames - 1), 0.0f);

        // The stream holds its own copy of the file's bytes.
        const auto impulseBytes = (std::size_t) frames * sizeof (float);
        // Three times the 0.8 MB impulse and 1.5 MB make 3.9 MB, to which the copied file is
        // added.
        EXPECT_LT (allocated, 3 * impulseBytes + bytes.getSize() + (std::size_t) 1.5e6) << allocated << " bytes";
    }
}

// Every chunk of an AIFF or AIFC form counts wherever it stands: a CHAN
// layout before COMM (as some writers put it) or after SSND decides the
// channels as it does between them. Once COMM and SSND are known, the rest is
// only searched: what lies after the form, or a damaged chunk there, ends the
// search without refusing the file.
TEST (AudioFileValidator, AiffChunksCountWhereverTheyStand)
{
    // Writes a CHAN payload, big-endian: the layout tag, a channel bitmap and the number of
    // descriptions, then 20 bytes for each label. Three labels make 12 + 3 * 20 = 72 bytes.
    const auto layout = [] (juce::uint32 tag, juce::uint32 bitmap, std::vector<juce::uint32> labels = {})
    {
        juce::MemoryOutputStream out;
        out.writeIntBigEndian ((int) tag);
        out.writeIntBigEndian ((int) bitmap);
        out.writeIntBigEndian ((int) labels.size());
        for (const auto label : labels)
        {
            out.writeIntBigEndian ((int) label);
            // A description is a label, its flags and three coordinates. Only the label matters
            // here, so the rest are 0.
            out.writeIntBigEndian (0);
            for (int i = 0; i < 3; ++i)
                out.writeIntBigEndian (0);
        }
        return CraftedAudioFiles::Chunk { "CHAN", out.getMemoryBlock() };
    };

    // CoreAudio's named layouts: L R LFE, and L R C LFE Ls Rs.
    const auto leftRightLfe = layout ((133u << 16) | 3u, 0);
    const auto fivePointOne = layout ((121u << 16) | 6u, 0);
    // Tag 1 << 16 says that the bitmap decides. 0x3f sets its six lowest bits, left, right,
    // centre, LFE and the two surrounds, so left and right are channels 0 and 1.
    const auto byBitmap = layout (1u << 16, 0x3f);
    // Tag 0 says that the descriptions decide. Labels 3, 1, 2 are centre, left and right, so left
    // is channel 1 and right channel 2.
    const auto centreLeftRight = layout (0, 0, { 3, 1, 2 });

    enum Place
    {
        beforeCommon,
        beforeData,
        afterData
    };

    const auto file = [] (int channels, std::vector<std::pair<Place, CraftedAudioFiles::Chunk>> chunks,
                          const juce::MemoryBlock& trailing = {})
    {
        CraftedAudioFiles::AiffFields f;
        f.channels = channels;
        f.data = juce::MemoryBlock ((size_t) channels * 2 * 10, true);

        // Chunks for the same place keep the order in which the row lists them, which the row
        // about the first CHAN relies on.
        for (auto& [place, chunk] : chunks)
            (place == beforeCommon ? f.chunksBeforeCommon : place == beforeData ? f.chunksBeforeData : f.chunksAfterData).push_back (chunk);

        auto bytes = CraftedAudioFiles::makeAiff (f);
        // Added once the form is complete, so the FORM size doesn't cover these bytes and they lie
        // outside it.
        bytes.append (trailing.getData(), trailing.getSize());
        return bytes;
    };

    // A whole CHAN chunk, as bytes that follow a finished form.
    const auto chunkBytes = [] (const CraftedAudioFiles::Chunk& chunk)
    {
        // Writes the chunk as it would stand in a form: id, big-endian size, payload. The payload
        // used has 12 bytes, an even number, so no pad byte is needed.
        juce::MemoryOutputStream out;
        out.write (chunk.id.toRawUTF8(), 4);
        out.writeIntBigEndian ((int) chunk.payload.getSize());
        out << chunk.payload;
        return out.getMemoryBlock();
    };

    // Claims far more than its 4 bytes, so a search can't step over it to what follows.
    const CraftedAudioFiles::Chunk pastTheEnd { "ANNO", juce::MemoryBlock (4, true), 0x7fffff00 };

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        // The channels expected as left and right. For six channels a CHAN that is found gives 0
        // and 1 and one that is missed gives 0 and 3, so the right channel tells whether the chunk
        // counted. In the row with two CHAN chunks the first gives 1 and 2, the second would give
        // 0 and 1.
        int left, right;
    } rows[] = {
        { "2.1, CHAN before COMM", file (3, { { beforeCommon, leftRightLfe } }), 0, 1 },
        { "5.1, CHAN before COMM", file (6, { { beforeCommon, fivePointOne } }), 0, 1 },
        { "5.1, CHAN between COMM and SSND", file (6, { { beforeData, fivePointOne } }), 0, 1 },
        { "5.1, CHAN after SSND", file (6, { { afterData, byBitmap } }), 0, 1 },
        { "3 channels labelled C L R, CHAN before COMM", file (3, { { beforeCommon, centreLeftRight } }), 1, 2 },
        { "the first CHAN counts", file (3, { { beforeCommon, centreLeftRight }, { afterData, leftRightLfe } }), 1, 2 },
        { "6 channels without CHAN: AIFF's own order", file (6, {}), 0, 3 },
        { "3 channels without CHAN: AIFF's own order", file (3, {}), 0, 2 },
        { "a CHAN after the form is not the form's", file (6, {}, chunkBytes (byBitmap)), 0, 3 },
        { "a chunk past the end after SSND hides a later CHAN", file (6, { { afterData, pastTheEnd }, { afterData, byBitmap } }), 0, 3 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto result = validateBytes (row.bytes);
        ASSERT_TRUE (result.accepted) << result.reason;
        EXPECT_EQ (result.description.numFrames, 10);
        EXPECT_EQ (result.description.leftChannel, row.left);
        EXPECT_EQ (result.description.rightChannel, row.right);
    }
}

// A CHAN chunk that names a standard layout by its CoreAudio tag, (family << 16)
// | channels: left and right are where that layout's channel order puts them.
// Each channel holds its own value, so the loaded impulse shows which two were
// taken. Tags that name no layout of the file's channel count keep the first
// two.
TEST (AudioFileValidator, AiffLayoutTagsPutLeftAndRightWhereTheirOrderSays)
{
    const auto fileWithTag = [] (int channels, juce::uint32 tag)
    {
        std::vector<std::vector<juce::int64>> samples ((size_t) channels);
        // Channel c holds 1000 * (c + 1) in all four frames, so a loaded value names the channel
        // it came from: 3000 is channel 2.
        for (int c = 0; c < channels; ++c)
            samples[(size_t) c].assign (4, 1000 * (c + 1));

        juce::MemoryOutputStream layout;
        // The tag alone describes the layout; the bitmap and the number of descriptions stay 0.
        layout.writeIntBigEndian ((int) tag);
        layout.writeIntBigEndian (0);
        layout.writeIntBigEndian (0);

        CraftedAudioFiles::AiffFields f;
        f.channels = channels;
        f.data = CraftedAudioFiles::encodeIntegers (samples, 16, true, false);
        f.chunksBeforeData.push_back ({ "CHAN", layout.getMemoryBlock() });
        return CraftedAudioFiles::makeAiff (f);
    };

    // Channel numbers count from 0 in the order that the layout lists them: for C L R, left is 1
    // and right 2.
    const struct
    {
        const char* name;
        juce::uint32 family;
        int channels, left, right;
    } rows[] = {
        // Left and right not first.
        { "MPEG 3.0 B, C L R", 114, 3, 1, 2 },
        { "MPEG 4.0 B, C L R Cs", 116, 4, 1, 2 },
        { "MPEG 5.0 C, L C R Ls Rs", 119, 5, 0, 2 },
        { "MPEG 5.0 D, C L R Ls Rs", 120, 5, 1, 2 },
        { "MPEG 5.1 C, L C R Ls Rs LFE", 123, 6, 0, 2 },
        { "MPEG 5.1 D, C L R Ls Rs LFE", 124, 6, 1, 2 },
        { "MPEG 7.1 B, C Lc Rc L R Ls Rs LFE", 127, 8, 3, 4 },
        { "AAC 6.0", 141, 6, 1, 2 },
        { "AAC 6.1", 142, 7, 1, 2 },
        { "AAC 7.0", 143, 7, 1, 2 },
        { "AAC Octagonal", 144, 8, 1, 2 },
        { "AAC 7.1 B", 183, 8, 1, 2 },
        { "AAC 7.1 C", 184, 8, 1, 2 },
        { "AC-3 3.0, L C R", 150, 3, 0, 2 },
        { "AC-3 3.1", 151, 4, 0, 2 },
        { "AC-3 3.0.1", 152, 4, 0, 2 },
        { "AC-3 3.1.1", 154, 5, 0, 2 },
        { "E-AC-3 6.0 A", 155, 6, 0, 2 },
        { "E-AC-3 7.0 A", 156, 7, 0, 2 },
        { "E-AC-3 6.1 A", 157, 7, 0, 2 },
        { "E-AC-3 6.1 B", 158, 7, 0, 2 },
        { "E-AC-3 6.1 C", 159, 7, 0, 2 },
        { "E-AC-3 7.1 A", 160, 8, 0, 2 },
        { "E-AC-3 7.1 B", 161, 8, 0, 2 },
        { "E-AC-3 7.1 C", 162, 8, 0, 2 },
        { "E-AC-3 7.1 D", 163, 8, 0, 2 },
        { "E-AC-3 7.1 E", 164, 8, 0, 2 },
        { "E-AC-3 7.1 F", 165, 8, 0, 2 },
        { "E-AC-3 7.1 G", 166, 8, 0, 2 },
        { "E-AC-3 7.1 H", 167, 8, 0, 2 },
        { "DTS 3.1, C L R LFE", 168, 4, 1, 2 },
        { "DTS 4.1", 169, 5, 1, 2 },
        { "DTS 6.0 A, Lc Rc L R Ls Rs", 170, 6, 2, 3 },
        { "DTS 6.0 B", 171, 6, 1, 2 },
        { "DTS 6.0 C, C Cs L R Rls Rrs", 172, 6, 2, 3 },
        { "DTS 6.1 A", 173, 7, 2, 3 },
        { "DTS 6.1 B", 174, 7, 1, 2 },
        { "DTS 6.1 C", 175, 7, 2, 3 },
        { "DTS 7.0, Lc C Rc L R Ls Rs", 176, 7, 3, 4 },
        { "DTS 7.1", 177, 8, 3, 4 },
        { "DTS 8.0 A", 178, 8, 2, 3 },
        { "DTS 8.0 B", 179, 8, 3, 4 },
        { "DTS 6.1 D", 182, 7, 1, 2 },
        { "Logic 6.1 D, L C R Ls Cs Rs LFE", 200, 7, 0, 2 },
        { "Ogg 5.0, L C R Rls Rrs", 212, 5, 0, 2 },
        { "Ogg 5.1", 213, 6, 0, 2 },
        { "Ogg 6.1", 214, 7, 0, 2 },
        { "Ogg 7.1", 215, 8, 0, 2 },

        // Left and right first, as before.
        { "Quadraphonic", 108, 4, 0, 1 },
        { "Pentagonal", 109, 5, 0, 1 },
        { "Hexagonal", 110, 6, 0, 1 },
        { "Octagonal", 111, 8, 0, 1 },
        { "MPEG 3.0 A", 113, 3, 0, 1 },
        { "MPEG 4.0 A", 115, 4, 0, 1 },
        { "MPEG 5.0 A", 117, 5, 0, 1 },
        { "MPEG 5.0 B", 118, 5, 0, 1 },
        { "MPEG 5.1 A", 121, 6, 0, 1 },
        { "MPEG 5.1 B", 122, 6, 0, 1 },
        { "MPEG 6.1 A", 125, 7, 0, 1 },
        { "MPEG 7.1 A", 126, 8, 0, 1 },
        { "MPEG 7.1 C", 128, 8, 0, 1 },
        { "Emagic default 7.1", 129, 8, 0, 1 },
        { "SMPTE DTV", 130, 8, 0, 1 },
        { "ITU 2.1", 131, 3, 0, 1 },
        { "DVD 4, L R LFE", 133, 3, 0, 1 },
        { "DVD 18", 138, 5, 0, 1 },
        { "Audio Unit 6.0", 139, 6, 0, 1 },
        { "Audio Unit 7.0", 140, 7, 0, 1 },
        { "Audio Unit 7.0 Front", 148, 7, 0, 1 },
        { "AC-3 2.1.1, L R Cs LFE", 153, 4, 0, 1 },
        { "WAVE 7.1", 189, 8, 0, 1 },
        { "Atmos 5.1.2", 194, 8, 0, 1 },
        { "MPEG 7.1 D", 219, 8, 0, 1 },

        // No left and right to find: the first two.
        { "Ambisonic B-format", 107, 4, 0, 1 },
        { "channels in order", 147, 6, 0, 1 },
        { "higher-order ambisonics", 190, 4, 0, 1 },
        { "a family no list defines", 250, 6, 0, 1 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The lower 16 bits of the tag are the channel count and the upper ones the family: 114
        // with 3 channels is (114 << 16) | 3.
        const auto bytes = fileWithTag (row.channels, (row.family << 16) | (juce::uint32) row.channels);
        const auto result = validateBytes (bytes);
        ASSERT_TRUE (result.accepted) << result.reason;
        EXPECT_EQ (result.description.leftChannel, row.left);
        EXPECT_EQ (result.description.rightChannel, row.right);

        const auto read = loadBytes (bytes);
        ASSERT_TRUE (read.isValid()) << read.refusal;
        // Two channels are kept of however many the file has, left first and right second.
        ASSERT_EQ (read.samples.getNumChannels(), 2);
        // For C L R, left is channel 1, so its last frame must be 2000 / 32768 and that of right
        // 3000 / 32768. This shows that the decoder took the channels the description names.
        EXPECT_EQ (read.samples.getSample (0, 3), (float) (1000 * (row.left + 1)) / 32768.0f);
        EXPECT_EQ (read.samples.getSample (1, 3), (float) (1000 * (row.right + 1)) / 32768.0f);
    }

    // A tag whose channel count is not the file's names another layout: the
    // first two, as for any tag not in the list.
    const struct
    {
        const char* name;
        juce::uint32 tag;
        int channels;
    } mismatched[] = {
        { "MPEG 5.1 D in 5 channels", (124u << 16) | 6u, 5 },
        { "MPEG 5.1 D's family with 5 channels", (124u << 16) | 5u, 5 },
        { "MPEG 3.0 B in 4 channels", (114u << 16) | 3u, 4 },
    };

    for (const auto& row : mismatched)
    {
        SCOPED_TRACE (row.name);
        const auto result = validateBytes (fileWithTag (row.channels, row.tag));
        ASSERT_TRUE (result.accepted) << result.reason;
        EXPECT_EQ (result.description.leftChannel, 0);
        EXPECT_EQ (result.description.rightChannel, 1);
    }
}

// AIFF as a streaming writer or a cut leaves it reads as WAV does: samples whose
// size runs past the end of the file are the whole frames there, and a COMM
// frame count past them (sox writes 0x7F000000 bytes' worth to a pipe; a cut
// keeps the uncut count) gives way to them. A count past finished samples is
// still refused.
TEST (AudioFileValidator, AiffWrittenToAPipeOrCutShortGivesTheFramesItHolds)
{
    // sox to a pipe: COMM frames, SSND and FORM sizes of 0x7F000000 bytes'
    // worth of frames.
    const auto soxPipe = [] (int channels, int bits, int frames, int extraBytes)
    {
        const auto frameBytes = channels * bits / 8;
        CraftedAudioFiles::AiffFields f;
        f.channels = channels;
        f.bits = bits;
        f.data = juce::MemoryBlock ((size_t) (frames * frameBytes + extraBytes), true);
        // The division rounds down to whole frames: 24-bit stereo has 6 bytes a frame and gets
        // 355,117,738 of them.
        f.frames = 0x7f000000 / frameBytes;
        // SSND's size includes 8 bytes for its offset and block size fields. The form size adds 4
        // for the form type, 26 for COMM with its header and 8 for SSND's header.
        f.declaredSoundSize = 8 + (juce::int64) f.frames * frameBytes;
        f.declaredFormSize = 4 + 26 + 8 + f.declaredSoundSize;
        return CraftedAudioFiles::makeAiff (f);
    };

    auto soxPatchedSound = CraftedAudioFiles::AiffFields();
    soxPatchedSound.channels = 2;
    soxPatchedSound.data = juce::MemoryBlock (40, true);
    // 0x7F000000 / 4, the same count for 16-bit stereo, but here the chunk sizes are finished.
    // They say that the 40 bytes are all there is, so the count is an error and not a placeholder.
    soxPatchedSound.frames = 0x1fc00000;

    auto finishedWithTrailingLayout = CraftedAudioFiles::AiffFields();
    finishedWithTrailingLayout.channels = 2;
    finishedWithTrailingLayout.data = juce::MemoryBlock (40, true);
    finishedWithTrailingLayout.chunksAfterData.push_back ({ "CHAN", juce::MemoryBlock (12, true) });
    auto cutAfterSamples = CraftedAudioFiles::makeAiff (finishedWithTrailingLayout);
    // The CHAN payload is 12 bytes, so cutting 10 leaves 2 of them. The samples before it are
    // whole, 40 / 4 = 10 frames, and the damage behind them must not cost the file.
    cutAfterSamples.setSize (cutAfterSamples.getSize() - 10);

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* reason; ///< nullptr: accepted
        juce::int64 frames;
    } rows[] = {
        { "sox to a pipe, 16-bit stereo", soxPipe (2, 16, 10, 0), nullptr, 10 },
        { "sox to a pipe, 24-bit stereo and a partial frame", soxPipe (2, 24, 10, 4), nullptr, 10 },
        { "sox to a pipe, 8-bit mono", soxPipe (1, 8, 1000, 0), nullptr, 1000 },
        { "cut inside a chunk after the samples", cutAfterSamples, nullptr, 10 },
        { "sox's frame count, finished sizes", CraftedAudioFiles::makeAiff (soxPatchedSound),
          "The file declares more samples than its data holds.", 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto result = validateBytes (row.bytes);

        if (row.reason != nullptr)
        {
            EXPECT_EQ (result.reason, juce::String (row.reason));
            EXPECT_FALSE (result.accepted);
            continue;
        }

        ASSERT_TRUE (result.accepted) << result.reason;
        EXPECT_EQ (result.description.numFrames, row.frames);

        const auto read = loadBytes (row.bytes);
        ASSERT_TRUE (read.isValid()) << read.refusal;
        EXPECT_EQ (read.samples.getNumSamples(), row.frames);
    }

    // The same 24-bit stereo samples as AIFF and as WAV, each cut at every byte
    // of its samples: both give the same whole frames, or the same refusal.
    std::vector<std::vector<juce::int64>> samples { { 1, 2, 3, 4, 5, 6, 7, 8 }, { -1, -2, -3, -4, -5, -6, -7, -8 } };

    CraftedAudioFiles::AiffFields aiffFields;
    aiffFields.channels = 2;
    aiffFields.bits = 24;
    // Big-endian for AIFF and little-endian for the WAV below, from the same numbers. Eight frames
    // of 6 bytes make 48.
    aiffFields.data = CraftedAudioFiles::encodeIntegers (samples, 24, true, false);
    const auto aiff = CraftedAudioFiles::makeAiff (aiffFields);

    CraftedAudioFiles::WavFields wavFields;
    wavFields.channels = 2;
    wavFields.bits = 24;
    wavFields.blockAlign = 6;
    wavFields.data = CraftedAudioFiles::encodeIntegers (samples, 24, false, true);
    const auto wav = CraftedAudioFiles::makeWav (wavFields);

    const auto cut = [] (const juce::MemoryBlock& bytes, size_t size) { return juce::MemoryBlock (bytes.getData(), size); };
    // The samples are the last thing in both files, so taking their size from the file's gives
    // where they begin, without counting header bytes that differ between the two.
    const auto aiffDataStart = aiff.getSize() - aiffFields.data.getSize();
    const auto wavDataStart = wav.getSize() - wavFields.data.getSize();

    // Runs from 0 to 47 bytes kept, so each file is cut short and both have sizes that run past
    // the end.
    for (size_t kept = 0; kept < aiffFields.data.getSize(); ++kept)
    {
        SCOPED_TRACE ("cut after " + std::to_string (kept) + " bytes of samples");
        const auto aiffCut = validateBytes (cut (aiff, aiffDataStart + kept));
        const auto wavCut = validateBytes (cut (wav, wavDataStart + kept));
        EXPECT_EQ (aiffCut.reason, wavCut.reason);
        // 6 bytes are the first whole frame. With fewer, both files are refused, and the
        // comparison above holds them to one text.
        EXPECT_EQ (aiffCut.accepted, kept >= 6);

        if (aiffCut.accepted && wavCut.accepted)
        {
            // An incomplete frame at the end is dropped: 17 bytes kept give 17 / 6 = 2 frames.
            EXPECT_EQ (aiffCut.description.numFrames, (juce::int64) kept / 6);
            EXPECT_EQ (wavCut.description.numFrames, (juce::int64) kept / 6);

            const auto read = loadBytes (cut (aiff, aiffDataStart + kept));
            ASSERT_TRUE (read.isValid()) << read.refusal;
            ASSERT_EQ (read.samples.getNumSamples(), (int) kept / 6);
            const auto last = read.samples.getNumSamples() - 1;
            // The right channel ends each frame, so its last sample shows that the cut fell where
            // it should. With 17 bytes kept, last is 1 and the value -2 / 8388608, that is -2 over
            // 2^23.
            EXPECT_EQ (read.samples.getSample (1, last), (float) -(last + 1) / 8388608.0f);
        }
    }
}
