#include "BoundedRun.h"
#include "Deliverables.h"
#include "support/CraftedAudioFiles.h"
#include "support/StateBlocks.h"
#include "support/TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sys/stat.h>

// Impulse files an attacker crafted, named by a restored state, through the
// built plug-ins in our host tool, one process per file and run: each process
// must end by itself within its time limit, with the impulse that played before
// still playing, the tail it gives still reported and its memory bounded. Valid
// files of every supported format still play.

namespace
{
    /** How long one run of the host tool may take before it counts as hung:
        a run here takes one or two seconds. */
    constexpr int hostTimeLimitMs = 20000;
    /** The most memory a run may take: the host, the plug-in and a short
        impulse need a small part of it, the faults took gigabytes. */
    constexpr long peakMemoryLimitKilobytes = 600 * 1024;
    /** The length of the valid impulse that plays before a crafted one is named. */
    constexpr double plateSeconds = 0.25;
    /** The tail that shows the valid impulse has loaded: the loader may trim
        the last, quietest samples off it. */
    constexpr double plateLoadedTail = 0.9 * plateSeconds;

    //==============================================================================
    /** A file the test puts into the user impulses folder under its name. */
    struct ImpulseCase
    {
        std::string name;
        juce::String fileName;
        /** Makes the file in the folder; false when it could not. */
        std::function<bool (const juce::File& folder)> make;
        /** Hostile files: false for one whose only harm lies in metadata that
            is skipped unread, so its samples load. */
        bool refused = true;
        /** Valid files: the length of the impulse in seconds. Hostile files
            that load: the tail that shows they have (0: none is waited for). */
        double seconds = 0.0;
        /** How long the host lets a crafted file's load run before it saves:
            longer for files that are only refused once decoded. */
        int settleMilliseconds = 200;
    };

    juce::MemoryBlock littleEndianWavHeader (int channels, juce::uint32 rate, int bits, juce::uint32 dataBytes)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.write ("RIFF", 4);
        out.writeInt ((int) (36 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt ((int) rate);
        out.writeInt ((int) (rate * (juce::uint32) (channels * bits / 8)));
        out.writeShort ((short) (channels * bits / 8));
        out.writeShort ((short) bits);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);
        out.flush();
        return block;
    }

    /** Writes the fixture of that name from the list into the folder. The
        fixtures are made again rather than kept: some hold megabytes. */
    bool writeFixture (const std::vector<CraftedAudioFiles::Fixture>& fixtures, const juce::String& name,
                       const juce::File& folder)
    {
        for (const auto& fixture : fixtures)
            if (fixture.name == name)
                return CraftedAudioFiles::write (fixture, folder).exists();

        return false;
    }

    /** The crafted hostile files, and the special files that are no regular
        files at all. */
    std::vector<ImpulseCase> hostileCases()
    {
        std::vector<ImpulseCase> cases;

        for (const auto& fixture : CraftedAudioFiles::hostile())
        {
            const auto name = fixture.name;
            cases.push_back ({ name.toStdString(), fixture.fileName,
                               [name] (const juce::File& folder)
                               { return writeFixture (CraftedAudioFiles::hostile(), name, folder); },
                               fixture.refused });
        }

        // 44 bytes declaring 1 Hz and 4 GB of stereo 16-bit samples: a billion
        // seconds once reached the host as the tail.
        cases.push_back ({ "wav-44-bytes-1hz-stereo-4gb", "OneHertz.wav",
                           [] (const juce::File& folder)
                           {
                               const auto file = folder.getChildFile ("OneHertz.wav");
                               const auto bytes = littleEndianWavHeader (2, 1, 16, 0xfffffffcu);
                               return file.replaceWithData (bytes.getData(), bytes.getSize());
                           } });

        // FLAC frames of one sample each (the header says at least 16), no
        // length stated, mono at 96 kHz: one frame short of the limit loads
        // (two spikes half a second apart, trimmed to that), one past it is
        // refused once decoded. Made here, not in the fixture list: each is
        // about 100 MB.
        std::vector<int> twoSpikes (48001, 0);
        twoSpikes.front() = twoSpikes.back() = 16384;

        for (const auto frames : { (juce::int64) 5759000, (juce::int64) 5760001 })
        {
            const auto fileName = "OneSampleFrames" + juce::String (frames) + ".flac";
            const auto refused = frames > 5760000;
            cases.push_back ({ "flac-" + std::to_string (frames) + "-one-sample-frames", fileName,
                               [frames, fileName, twoSpikes] (const juce::File& folder)
                               {
                                   const auto bytes = CraftedAudioFiles::makeFlacOfFrames (96000, 0, 1, frames, twoSpikes);
                                   return folder.getChildFile (fileName).replaceWithData (bytes.getData(), bytes.getSize());
                               },
                               refused, refused ? 0.0 : 0.45, refused ? 6000 : 200 });
        }

        // The same audio as the first of them, as a WAV: the measure of what
        // those samples cost when the frames are not the question.
        cases.push_back ({ "wav-5759000-frames", "Frames5759000.wav",
                           [] (const juce::File& folder)
                           {
                               CraftedAudioFiles::WavFields f;
                               f.sampleRate = 96000;
                               f.data = juce::MemoryBlock ((size_t) 5759000 * 2, true);
                               static_cast<juce::uint8*> (f.data.getData())[1] = 0x40; // 0.5 at 0 s and at 0.5 s
                               static_cast<juce::uint8*> (f.data.getData())[48000 * 2 + 1] = 0x40;
                               const auto bytes = CraftedAudioFiles::makeWav (f);
                               return folder.getChildFile ("Frames5759000.wav").replaceWithData (bytes.getData(), bytes.getSize());
                           },
                           false, 0.45 });

        // A FIFO with no writer blocks whoever opens it for reading.
        cases.push_back ({ "fifo-named-wav", "Pipe.wav",
                           [] (const juce::File& folder)
                           { return mkfifo (folder.getChildFile ("Pipe.wav").getFullPathName().toRawUTF8(), 0600) == 0; } });

        cases.push_back ({ "link-to-a-fifo", "PipeLink.wav",
                           [] (const juce::File& folder)
                           {
                               const auto fifo = folder.getParentDirectory().getSiblingFile ("pipe");
                               return mkfifo (fifo.getFullPathName().toRawUTF8(), 0600) == 0
                                      && fifo.createSymbolicLink (folder.getChildFile ("PipeLink.wav"), true);
                           } });

        // Endless zeros, with a size of 0.
        cases.push_back ({ "link-to-dev-zero", "Zero.wav",
                           [] (const juce::File& folder)
                           { return juce::File ("/dev/zero").createSymbolicLink (folder.getChildFile ("Zero.wav"), true); } });

        return cases;
    }

    /** The crafted files of every supported format, which must load. */
    std::vector<ImpulseCase> validCases()
    {
        std::vector<ImpulseCase> cases;

        for (const auto& fixture : CraftedAudioFiles::valid())
        {
            const auto name = fixture.name;
            cases.push_back ({ name.toStdString(), fixture.fileName,
                               [name] (const juce::File& folder)
                               { return writeFixture (CraftedAudioFiles::valid(), name, folder); },
                               false, fixture.expected.getNumSamples() / fixture.sampleRate });
        }

        return cases;
    }

    struct Case
    {
        Deliverable deliverable;
        size_t index;
        std::string name;
    };

    void PrintTo (const Case& c, std::ostream* stream) { *stream << c.deliverable.label << " " << c.name; }

    std::vector<Case> casesInBothFormats (const std::vector<ImpulseCase>& files)
    {
        std::vector<Case> cases;

        for (const auto& deliverable : deliverables)
            for (size_t i = 0; i < files.size(); ++i)
                cases.push_back ({ deliverable, i, files[i].name });

        return cases;
    }

    std::string testName (const ::testing::TestParamInfo<Case>& info)
    {
        std::string name = std::string (info.param.deliverable.label) + "_";

        for (const auto c : info.param.name)
            name += std::isalnum ((unsigned char) c) ? c : '_';

        return name;
    }

    //==============================================================================
    /** A configuration folder with an impulses folder (Factory and User) that
        the host tool is pointed at, a valid short impulse in it, and the runs
        of the host tool that the tests compare. */
    class ImpulseHost
    {
    public:
        explicit ImpulseHost (const Deliverable& d) : deliverable (d)
        {
            factory().createDirectory();
            user().createDirectory();
        }

        juce::File config() const { return home.get().getChildFile (".config"); }
        juce::File impulses() const { return config().getChildFile ("Ostrelmarque/Kalvora/Impulses"); }
        juce::File factory() const { return impulses().getChildFile ("Factory"); }
        juce::File user() const { return impulses().getChildFile ("User"); }
        juce::File file (const juce::String& name) const { return home.get().getChildFile (name); }

        /** A quarter second of stereo noise fading to a quarter of its level, at
            48 kHz in 24 bits. */
        bool writePlate() const { return writeNoiseImpulse (user().getChildFile ("Plate.wav"), plateSeconds); }

        static bool writeNoiseImpulse (const juce::File& target, double seconds)
        {
            const auto length = (int) (seconds * 48000.0);
            juce::AudioBuffer<float> samples (2, length);
            juce::Random random (42);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    samples.setSample (ch, i, 0.5f * (1.0f - 0.75f * (float) i / (float) length) * (random.nextFloat() * 2.0f - 1.0f));

            target.deleteFile();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (target.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
            return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, length);
        }

        /** A state with the Convolution in the first row of both chains, both
            playing the impulse of that name in the user folder. */
        juce::File writeState (const juce::String& stateName, const juce::String& impulseName) const
        {
            const auto& name = impulseName; // empty: a state naming no impulse
            juce::XmlElement element ("Kalvora");
            element.setAttribute ("ATT_CONVOLUTION_INDEX", "0.0625");
            element.setAttribute ("SUS_CONVOLUTION_INDEX", "0.0625");
            element.setAttribute ("ATTACK_IMPULSE", name);
            element.setAttribute ("SUSTAIN_IMPULSE", name);
            element.setAttribute ("ATTACK_IMPULSE_FULL_PATH", name.isEmpty() ? juce::String() : "User/" + name);
            element.setAttribute ("SUSTAIN_IMPULSE_FULL_PATH", name.isEmpty() ? juce::String() : "User/" + name);

            const auto target = file (stateName);
            const auto block = makeStateBlock (element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
            target.replaceWithData (block.getData(), block.getSize());
            return target;
        }

        /** Runs the host tool on the deliverable with this folder as its user's
            configuration. */
        BoundedRun run (const juce::StringArray& arguments) const
        {
            juce::StringArray command { KALVORA_HOST_TOOL, "--plugin", deliverable.path };
            command.addArray (arguments);
            juce::StringPairArray environment;
            environment.set ("XDG_CONFIG_HOME", config().getFullPathName());
            environment.set ("HOME", home.get().getFullPathName());
            return runBounded (command, environment, hostTimeLimitMs);
        }

        /** Restores the states in turn, each given time to load what it names
            (until the plug-in reports a tail of at least the state's minimum
            tail, where one is given, then a moment more), and after each
            renders half a second of drums into <stem>-1.wav, <stem>-2.wav ...;
            finally saves the state. */
        BoundedRun render (const juce::Array<juce::File>& states, const juce::Array<double>& minimumTails,
                           const juce::String& stem, int settleMilliseconds = 200) const
        {
            juce::StringArray arguments;

            for (const auto& state : states)
                arguments.addArray ({ "--load-state", state.getFullPathName() });

            for (const auto tail : minimumTails)
                arguments.addArray ({ "--wait-for-tail", juce::String (tail) });

            arguments.addArray ({ "--settle", juce::String (settleMilliseconds), "--latency-settle", "20", "--render-each-state", "--signal", "drums",
                                  "--seconds", "0.5", "--output", file (stem + ".wav").getFullPathName(),
                                  "--save-state", file (stem + ".bin").getFullPathName() });
            return run (arguments);
        }

        /** The render after the n-th state (from 1) of render (states, stem). */
        juce::File rendered (const juce::String& stem, int n) const { return file (stem + "-" + juce::String (n) + ".wav"); }

        /** The impulse name that the state saved at the end of render (states, stem) gives. */
        juce::String savedImpulse (const juce::String& stem) const
        {
            juce::MemoryBlock block;

            if (! file (stem + ".bin").loadFileAsData (block))
                return "(no state saved)";

            const auto element = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            return element != nullptr ? element->getStringAttribute ("ATTACK_IMPULSE") : "(unreadable state)";
        }

        const Deliverable deliverable;

    private:
        TemporaryFolder home;
    };

    /** The tails the host tool printed after each render. */
    std::vector<double> reportedTails (const BoundedRun& run)
    {
        std::vector<double> tails;
        juce::StringArray lines;
        lines.addLines (run.output);

        for (const auto& line : lines)
            if (line.startsWith ("tail: "))
                tails.push_back (line.fromFirstOccurrenceOf ("tail: ", false, false).getDoubleValue());

        return tails;
    }

    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        juce::AudioBuffer<float> buffer;

        if (reader != nullptr)
        {
            buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        }

        return buffer;
    }

    /** The largest difference between two rendered files (infinite when
        their sizes differ or either is missing). */
    float largestDifference (const juce::File& first, const juce::File& second)
    {
        const auto a = readWav (first), b = readWav (second);

        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples() || a.getNumSamples() == 0)
            return std::numeric_limits<float>::infinity();

        auto largest = 0.0f;

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

        return largest;
    }

    class HostileImpulseFileTest : public ::testing::TestWithParam<Case>
    {
    };

    class ValidImpulseFileTest : public ::testing::TestWithParam<Case>
    {
    };

    class LongImpulseLoadTest : public ::testing::TestWithParam<Deliverable>
    {
    };
} // namespace

//==============================================================================
// A state names a crafted file after a valid impulse played. The host ends by
// itself with its memory bounded. A refused file changes nothing: the valid
// impulse still plays (the render after the crafted file's state equals the one
// before it), the tail stays that impulse's and the next save names it. A file
// whose only harm lies in metadata loads its few samples, and its tail is theirs,
// never hours.
TEST_P (HostileImpulseFileTest, NamedByAStateAfterAValidImpulse)
{
    const auto& param = GetParam();
    const auto hostile = hostileCases()[param.index];
    ImpulseHost host (param.deliverable);
    ASSERT_TRUE (host.writePlate());
    ASSERT_TRUE (hostile.make (host.user())) << hostile.name;

    const auto plate = host.writeState ("plate.bin", "Plate.wav");
    const auto crafted = host.writeState ("crafted.bin", hostile.fileName);
    juce::Array<double> minimumTails { plateLoadedTail };

    if (hostile.refused)
        minimumTails.add (plateLoadedTail);
    else if (hostile.seconds > 0.0)
        minimumTails.add (hostile.seconds);

    const auto run = host.render ({ plate, crafted }, minimumTails, "render", hostile.settleMilliseconds);
    ASSERT_TRUE (run.exitedCleanly()) << hostile.name << ": " << run.describe();
    EXPECT_LT (run.peakKilobytes, peakMemoryLimitKilobytes) << run.describe();
    std::cout << "[ figures  ] " << param.deliverable.label << " " << hostile.name << ": peak memory "
              << run.peakKilobytes / 1024 << " MB, " << run.seconds << " s" << std::endl;

    const auto tails = reportedTails (run);
    ASSERT_EQ (tails.size(), 2u) << run.output;
    EXPECT_GE (tails[0], plateLoadedTail) << "the host is told the valid impulse's tail\n" << run.output;

    if (hostile.refused)
    {
        EXPECT_NEAR (tails[1], tails[0], 1e-6) << run.output;
        EXPECT_EQ (host.savedImpulse ("render").toStdString(), "Plate.wav");
        EXPECT_LT (largestDifference (host.rendered ("render", 2), host.rendered ("render", 1)), 1e-4f);
    }
    else
    {
        EXPECT_LT (tails[1], 1.0) << run.output;
    }
}

// The same files named by a state that the host follows at once with a new
// prepare, then with the plug-in's removal: neither waits on the file.
TEST_P (HostileImpulseFileTest, PrepareAndRemovalRightAfterTheStateReturn)
{
    const auto& param = GetParam();
    const auto hostile = hostileCases()[param.index];
    ImpulseHost host (param.deliverable);
    ASSERT_TRUE (hostile.make (host.user())) << hostile.name;

    const auto crafted = host.writeState ("crafted.bin", hostile.fileName);
    const auto run = host.run ({ "--load-state", crafted.getFullPathName(), "--prepare-after-restore", "--quit-after-restore" });
    EXPECT_TRUE (run.exitedCleanly()) << hostile.name << ": " << run.describe();
    EXPECT_LT (run.peakKilobytes, peakMemoryLimitKilobytes) << run.describe();
}

INSTANTIATE_TEST_SUITE_P (Deliverables, HostileImpulseFileTest, ::testing::ValuesIn (casesInBothFormats (hostileCases())), testName);

//==============================================================================
// Valid files of every supported format still load and play: the render with
// the file differs from the render of the same state naming no file, the tail
// is the file's length and the next save names it.
TEST_P (ValidImpulseFileTest, PlaysThroughAState)
{
    const auto& param = GetParam();
    const auto valid = validCases()[param.index];
    ImpulseHost host (param.deliverable);
    ASSERT_TRUE (valid.make (host.user())) << valid.name;

    const auto dry = host.render ({ host.writeState ("none.bin", {}) }, {}, "dry");
    ASSERT_TRUE (dry.exitedCleanly()) << dry.describe();

    const auto run = host.render ({ host.writeState ("valid.bin", valid.fileName) }, { 0.9 * valid.seconds }, "wet");
    ASSERT_TRUE (run.exitedCleanly()) << valid.name << ": " << run.describe();

    EXPECT_GT (largestDifference (host.rendered ("wet", 1), host.rendered ("dry", 1)), 1e-3f) << run.output;
    const auto tails = reportedTails (run);
    ASSERT_EQ (tails.size(), 1u) << run.output;
    EXPECT_NEAR (tails[0], valid.seconds, 0.0005 + 0.05 * valid.seconds) << run.output;
    EXPECT_EQ (host.savedImpulse ("wet").toStdString(), valid.fileName.toStdString());
}

INSTANTIATE_TEST_SUITE_P (Deliverables, ValidImpulseFileTest, ::testing::ValuesIn (casesInBothFormats (validCases())), testName);

//==============================================================================
// A minute-long stereo impulse at 48 kHz is still being read when the host
// prepares the plug-in again, or removes it, right after the state: neither
// waits for the read to finish.
TEST_P (LongImpulseLoadTest, PrepareAndRemovalDoNotWaitForTheLoad)
{
    ImpulseHost host (GetParam());
    ASSERT_TRUE (ImpulseHost::writeNoiseImpulse (host.user().getChildFile ("Hall.wav"), 60.0));
    const auto state = host.writeState ("hall.bin", "Hall.wav");

    for (const auto* step : { "--quit-after-restore", "--prepare-after-restore" })
    {
        const auto run = host.run ({ "--load-state", state.getFullPathName(), step, "--quit-after-restore" });
        EXPECT_TRUE (run.exitedCleanly()) << step << ": " << run.describe();
        // A generous bound, far above the second or so a run takes.
        EXPECT_LT (run.seconds, 10.0) << step << ": " << run.describe();
    }
}

INSTANTIATE_TEST_SUITE_P (Deliverables, LongImpulseLoadTest, ::testing::ValuesIn (deliverables),
                          [] (const auto& info) { return std::string (info.param.label); });
