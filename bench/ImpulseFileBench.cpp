#include "velk/dsp/AudioFileValidator.h"
#include "velk/dsp/ImpulsePreparation.h"
#include "tests/support/CraftedAudioFiles.h"
#include "tests/support/VorbisStreams.h"

#include <benchmark/benchmark.h>

#include <cmath>

// What an impulse file costs the loader thread. Each crafted hostile file is
// opened, checked and refused through ImpulsePreparation::loadFileToBuffer (the
// 9 MB iXML file and the metadata-only attacks load their few samples); then a
// valid 10 s stereo 48 kHz 24-bit WAV is decoded by our reader and by the
// framework's WAV reader, from the same file, and a 10 s stereo 48 kHz 24-bit
// FLAC (a decaying noise tail, as a room's impulse) by our loader and by the
// framework's FLAC reader.
namespace
{
    using juce::velk::ImpulsePreparation;

    class ImpulseBenchFiles
    {
    public:
        ImpulseBenchFiles()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kalvora-bench-impulses-" + juce::Uuid().toString()))
        {
            folder.createDirectory();

            for (const auto& fixture : CraftedAudioFiles::hostile())
                hostile.push_back ({ fixture.name, CraftedAudioFiles::write (fixture, folder) });

            juce::Random random (3);
            const int frames = 480000;
            std::vector<std::vector<juce::int64>> samples (2, std::vector<juce::int64> ((size_t) frames));
            for (auto& channel : samples)
                for (auto& x : channel)
                    x = random.nextInt (1 << 24) - (1 << 23);

            CraftedAudioFiles::WavFields fields;
            fields.channels = 2;
            fields.bits = 24;
            fields.data = CraftedAudioFiles::encodeIntegers (samples, 24, false, false);
            CraftedAudioFiles::Fixture wav;
            wav.fileName = "ten-seconds.wav";
            wav.bytes = CraftedAudioFiles::makeWav (fields);
            tenSeconds = CraftedAudioFiles::write (wav, folder);

            juce::AudioBuffer<float> tail (2, frames);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frames; ++i)
                    tail.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.9f * std::exp (-(float) i / 96000.0f));

            CraftedAudioFiles::Fixture flac;
            flac.fileName = "ten-seconds.flac";
            flac.bytes = CraftedAudioFiles::makeFlac (tail, 48000.0, 24);
            tenSecondsFlac = CraftedAudioFiles::write (flac, folder);
        }

        ~ImpulseBenchFiles() { folder.deleteRecursively(); }

        juce::File folder;
        std::vector<std::pair<juce::String, juce::File>> hostile;
        juce::File tenSeconds, tenSecondsFlac;
    };

    ImpulseBenchFiles& benchFiles()
    {
        static ImpulseBenchFiles files;
        return files;
    }

    void refuse (benchmark::State& state, const juce::File& file)
    {
        bool loaded = false;
        for (auto _ : state)
        {
            const auto read = ImpulsePreparation::loadFileToBuffer (file, 0);
            loaded = read.isValid();
            benchmark::DoNotOptimize (read.samples.getNumSamples());
        }

        state.counters["loaded"] = loaded ? 1.0 : 0.0;
        state.counters["file_MB"] = (double) file.getSize() / 1.0e6;
    }

    const bool registered = []
    {
        for (const auto& [name, file] : benchFiles().hostile)
            benchmark::RegisterBenchmark (("ImpulseRefusal/" + name).toRawUTF8(),
                                          [file = file] (benchmark::State& state) { refuse (state, file); })
                ->Unit (benchmark::kMicrosecond);
        return true;
    }();
} // namespace

/** A whole file through the loader: check, then decode. */
static void decodeOurs (benchmark::State& state, const juce::File& file, int frames)
{
    for (auto _ : state)
    {
        const auto read = ImpulsePreparation::loadFileToBuffer (file, 0);
        if (read.samples.getNumSamples() != frames)
            state.SkipWithError ("the file did not load");
        benchmark::DoNotOptimize (read.samples.getReadPointer (1)[1000]);
    }
}

/** The same file through the framework's reader for its format. */
static void decodeWithFramework (benchmark::State& state, const juce::File& file, juce::AudioFormat& format)
{
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
        juce::AudioBuffer<float> samples (2, (int) reader->lengthInSamples);
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
        benchmark::DoNotOptimize (samples.getReadPointer (1)[1000]);
    }
}

static void BM_ImpulseWavDecodeOurs (benchmark::State& state)
{
    decodeOurs (state, benchFiles().tenSeconds, 480000);
}

static void BM_ImpulseWavDecodeJuce (benchmark::State& state)
{
    juce::WavAudioFormat wav;
    decodeWithFramework (state, benchFiles().tenSeconds, wav);
}

static void BM_ImpulseFlacDecodeOurs (benchmark::State& state)
{
    decodeOurs (state, benchFiles().tenSecondsFlac, 480000);
}

static void BM_ImpulseFlacDecodeJuce (benchmark::State& state)
{
    juce::FlacAudioFormat flac;
    decodeWithFramework (state, benchFiles().tenSecondsFlac, flac);
}

BENCHMARK (BM_ImpulseWavDecodeOurs)->Name ("ImpulseWavDecode/ours/10s_stereo_48k_24bit")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ImpulseWavDecodeJuce)->Name ("ImpulseWavDecode/JUCE/10s_stereo_48k_24bit")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ImpulseFlacDecodeOurs)->Name ("ImpulseFlacDecode/ours/10s_stereo_48k_24bit")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ImpulseFlacDecodeJuce)->Name ("ImpulseFlacDecode/JUCE/10s_stereo_48k_24bit")->Unit (benchmark::kMillisecond);

//==============================================================================
// Ogg Vorbis: a 10 s stereo 48 kHz stream decoded by our reader (the loader's
// whole path: check, then decode) and, as the yardstick, by the framework's Ogg
// reader, which impulses no longer go through.
namespace
{
    struct VorbisBenchFile
    {
        VorbisBenchFile()
        {
            const auto signal = VorbisStreams::makeSignal (2, 480000, 48000.0);
            CraftedAudioFiles::Fixture fixture;
            fixture.fileName = "ten-seconds.ogg";
            fixture.bytes = VorbisStreams::mux (VorbisStreams::encode (signal, 48000, 0.5f));
            file = CraftedAudioFiles::write (fixture, benchFiles().folder);
        }

        juce::File file;
    };

    const juce::File& tenSecondsVorbis()
    {
        static VorbisBenchFile bench;
        return bench.file;
    }
} // namespace

static void BM_ImpulseVorbisDecodeOurs (benchmark::State& state)
{
    decodeOurs (state, tenSecondsVorbis(), 480000);
}

static void BM_ImpulseVorbisDecodeJuce (benchmark::State& state)
{
    juce::OggVorbisAudioFormat ogg;
    decodeWithFramework (state, tenSecondsVorbis(), ogg);
}

BENCHMARK (BM_ImpulseVorbisDecodeOurs)->Name ("ImpulseVorbisDecode/ours/10s_stereo_48k")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ImpulseVorbisDecodeJuce)->Name ("ImpulseVorbisDecode/JUCE/10s_stereo_48k")->Unit (benchmark::kMillisecond);
