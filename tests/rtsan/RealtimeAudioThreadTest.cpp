// The audio thread under LLVM's real-time sanitizer: every block runs inside a
// real-time section, so any lock, allocation, free, sleep or I/O that happens
// while the processor works is reported with its stack. The processor runs all
// sixteen effects in both chains, with twenty parameters moved before every
// block (as a host delivers automation, on the audio thread), latency changes
// (a Pitch Shifter switched in and out, the Limiter's look-ahead toggled) and
// the host's bypass switched now and then.
//
// Exit status: 0 when no report has a function of this project on its stack,
// 1 otherwise (the reports are printed). A report that only holds library
// frames would come from a library's own background work, not from us.

#include "engine/KalvoraAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <random>
#include <unistd.h>
#include <vector>

extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();
extern "C" void __sanitizer_set_report_path (const char* path);

// Go on after a report, so one run lists every distinct stack.
extern "C" const char* __rtsan_default_options()
{
    return "halt_on_error=false";
}

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int numBlocks = 600;
    constexpr int movedPerBlock = 20;

    class PlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (128.0);
            info.setIsPlaying (true);
            return info;
        }
    };

    juce::String idOf (ChainHalf half, EffectType type, const char* suffix)
    {
        return juce::String (EffectInfo::idPrefix (half)) + EffectInfo::idKeys[(size_t) EffectInfo::toIndex (type)]
             + suffix;
    }

    void setPlain (KalvoraAudioProcessor& processor, const juce::String& id, float normalised)
    {
        if (auto* parameter = processor.findParameter (id))
            parameter->setValue (normalised);
    }

} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto reportBase = juce::File::createTempFile ("kalvora-rtsan");
    __sanitizer_set_report_path (reportBase.getFullPathName().toRawUTF8());

    PlayHead playHead;
    // A VST2 host's process level, which the processor asks every block.
    std::atomic<juce::pointer_sized_int> hostLevel { 2 };

    {
        KalvoraAudioProcessor processor;
        processor.handleVstHostCallbackAvailable (
            [&hostLevel] (juce::int32 opcode, juce::int32, juce::pointer_sized_int, void*, float) -> juce::pointer_sized_int
            { return opcode == KalvoraAudioProcessor::vst2GetCurrentProcessLevel ? hostLevel.load() : 0; });
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        for (auto half : { ChainHalf::attack, ChainHalf::sustain })
        {
            for (int i = 0; i < numEffectTypes; ++i)
            {
                const auto type = static_cast<EffectType> (i);
                processor.getEffectSlot (half, type).index->setValue ((float) (i + 1) / 16.0f);
                setPlain (processor, idOf (half, type, "_ACTIVE"), 1.0f);
            }
        }

        // Every continuous parameter of the effects is a candidate for automation;
        // the chain rows and switches that change the latency move separately.
        std::vector<juce::AudioProcessorParameter*> automated;

        for (auto* parameter : processor.getParameters())
        {
            const auto id = juce::String (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter) != nullptr
                                              ? dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID
                                              : juce::String());

            if (! id.endsWith ("_INDEX") && ! id.endsWith ("_ACTIVE") && id != "POWER" && ! id.endsWith ("_SOLO"))
                automated.push_back (parameter);
        }

        // Looked up here: a lookup by name builds strings, which allocates.
        auto* lookAhead = processor.findParameter ("ATT_LIMITER_LOOKAHEAD");
        auto* shifterActive = processor.findParameter ("SUS_PITCHSHIFTER_ACTIVE");

        if (lookAhead == nullptr || shifterActive == nullptr)
        {
            std::cerr << "the latency switches are missing\n";
            return 1;
        }

        std::mt19937 random (20261213u);
        std::uniform_int_distribution<size_t> pick (0, automated.size() - 1);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;

        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = 0.3f * (float) std::sin (phase) + (value (random) - 0.5f) * 0.05f;
                block.setSample (0, i, x);
                block.setSample (1, i, -x);
                phase += juce::MathConstants<double>::twoPi * 220.0 / rate;
            }

            // Drawn before the real-time section: only the processor is under test.
            std::vector<std::pair<juce::AudioProcessorParameter*, float>> moves;

            for (int m = 0; m < movedPerBlock; ++m)
                moves.emplace_back (automated[pick (random)], value (random));

            const auto bypassed = (b / 40) % 4 == 3;

            __rtsan_realtime_enter();

            for (const auto& [parameter, v] : moves)
                parameter->setValue (v);

            if (b % 25 == 0)
                lookAhead->setValue ((b / 25) % 2 == 0 ? 1.0f : 0.0f);

            if (b % 35 == 0)
                shifterActive->setValue ((b / 35) % 2 == 0 ? 0.0f : 1.0f);

            if (bypassed)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);

            __rtsan_realtime_exit();

            // The message thread's part, between blocks.
            processor.reportLatencyToHost();
        }

        // A host state restored, then an offline render: its first block runs
        // the update pass and ends every glide on this thread. One realtime
        // block first takes the restore's request for impulses (this state has
        // none; waiting for loaders offline is not what is checked here).
        juce::MemoryBlock state;
        processor.getStateInformation (state);

        for (auto* parameter : automated)
            parameter->setValue (value (random));

        processor.setStateInformation (state.getData(), (int) state.getSize());
        processor.processBlock (block, midi);
        hostLevel = KalvoraAudioProcessor::vst2ProcessLevelOffline; // heard by the next block, as a VST2's host says it

        __rtsan_realtime_enter();
        processor.processBlock (block, midi);
        __rtsan_realtime_exit();

        if (! processor.isNonRealtime())
        {
            std::cerr << "the host's offline level was not heard\n";
            return 1;
        }

        processor.releaseResources();
    }

    const auto reportFile = juce::File (reportBase.getFullPathName() + "." + juce::String ((int) getpid()));
    const auto text = reportFile.loadFileAsString();
    reportFile.deleteFile();
    reportBase.deleteFile();

    // Each report starts with its "ERROR: RealtimeSanitizer" line.
    juce::StringArray reportsFound;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.contains ("ERROR: RealtimeSanitizer") || reportsFound.isEmpty())
            reportsFound.add ({});

        reportsFound.getReference (reportsFound.size() - 1) << line << "\n";
    }

    // Inside the real-time section the test only moves parameters and calls the
    // processor: every report there is the plug-in's own doing.
    int reports = 0;

    for (const auto& report : reportsFound)
    {
        if (! report.contains ("RealtimeSanitizer"))
            continue;

        ++reports;
        std::cerr << report << "\n";
    }

    std::cout << reports << " report(s) from the real-time section" << std::endl;
    return reports == 0 ? 0 : 1;
}
