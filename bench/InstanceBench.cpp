// What one more plug-in instance costs a session: the time to construct it and
// to prepare it for 48 kHz in 512-sample blocks, and the resident memory it adds
// with empty chains.
//
// "ours" is an instance as the plug-in makes it, without a window. The
// yardstick "window" also makes the editor's look-and-feel content (background
// image, fonts, looks) right after construction, which is what every instance
// paid when the content was built with the processor. "further" instances are
// made while another processor of the process exists and holds its window
// content, as in a session with several inserts; "cold" ones first empty the
// framework's image cache, as the first instance of a process finds it.
//
// Times are wall-clock per instance (destruction is not timed).
// "resident_MB_per_instance" is the growth of the process's resident set over
// ten instances held at once, divided by ten.

#include "engine/KalvoraAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <malloc.h>
#include <unistd.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int heldInstances = 10;

    /** The process's resident set in MB, from /proc/self/statm. */
    double residentMegabytes()
    {
        std::ifstream statm ("/proc/self/statm");
        long long totalPages = 0, residentPages = 0;
        statm >> totalPages >> residentPages;
        return (double) residentPages * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
    }

    struct Options
    {
        bool prepare;
        bool windowContent; // the yardstick: content made with the instance
        bool coldImageCache;
    };

    std::unique_ptr<KalvoraAudioProcessor> makeInstance (Options options)
    {
        auto processor = std::make_unique<KalvoraAudioProcessor>();

        if (options.windowContent)
            processor->getLookAndFeelSet().createContent();

        if (options.prepare)
        {
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);
        }

        return processor;
    }

    void instanceTime (benchmark::State& state, Options options)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        const auto existing = makeInstance ({ true, ! options.coldImageCache, false });

        for (auto _ : state)
        {
            if (options.coldImageCache)
                juce::ImageCache::releaseUnusedImages();

            const auto start = std::chrono::steady_clock::now();
            auto instance = makeInstance (options);
            const auto elapsed = std::chrono::steady_clock::now() - start;
            state.SetIterationTime (std::chrono::duration<double> (elapsed).count());

            instance.reset();
        }
    }

    void instanceMemory (benchmark::State& state, Options options)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        const auto existing = makeInstance ({ true, false, false });

        for (auto _ : state)
        {
            // Memory freed by earlier runs would otherwise be reused without
            // showing as growth.
            juce::ImageCache::releaseUnusedImages();
            malloc_trim (0);
            const auto before = residentMegabytes();

            std::vector<std::unique_ptr<KalvoraAudioProcessor>> instances;
            for (int i = 0; i < heldInstances; ++i)
                instances.push_back (makeInstance (options));

            state.counters["resident_MB_per_instance"] = (residentMegabytes() - before) / heldInstances;
        }
    }

    const bool registered = []
    {
        struct Case
        {
            const char* name;
            bool prepare, coldImageCache;
            int iterations;
        };

        for (const auto& c : { Case { "further_construct", false, false, 10 },
                               Case { "further_construct_prepare", true, false, 10 },
                               Case { "cold_construct", false, true, 3 } })
        {
            for (const auto window : { false, true })
            {
                const auto name = std::string ("Instance/") + c.name + (window ? "/window" : "/ours");
                benchmark::RegisterBenchmark (name.c_str(), instanceTime, Options { c.prepare, window, c.coldImageCache })
                    ->UseManualTime()
                    ->Unit (benchmark::kMillisecond)
                    ->Iterations (c.iterations);
            }
        }

        for (const auto window : { false, true })
            benchmark::RegisterBenchmark (window ? "InstanceMemory/prepared/window" : "InstanceMemory/prepared/ours",
                                          instanceMemory, Options { true, window, false })
                ->Unit (benchmark::kMillisecond)
                ->Iterations (1);

        return true;
    }();
} // namespace
