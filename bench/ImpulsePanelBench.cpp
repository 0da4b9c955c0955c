#include "editor/KalvoraAudioProcessorEditor.h"
#include "engine/PluginFolders.h"
#include "panels/UI_Convolution.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace
{
    /** A data folder of its own under the temporary folder (never the user's),
        whose impulses folder holds a "Factory" sub-folder of 100,000 empty WAV
        files and a "User" sub-folder of three. Made once for every run. */
    class CrowdedImpulses
    {
    public:
        static CrowdedImpulses& get()
        {
            static CrowdedImpulses instance;
            return instance;
        }

        ~CrowdedImpulses() { home.deleteRecursively(); }

        static constexpr int numFactoryFiles = 100000;

    private:
        CrowdedImpulses()
        {
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

            const auto factory = getImpulsesFolder().getChildFile ("Factory");
            const auto user = getImpulsesFolder().getChildFile ("User");
            factory.createDirectory();
            user.createDirectory();

            for (int i = 0; i < numFactoryFiles; ++i)
                factory.getChildFile ("Impulse " + juce::String (i).paddedLeft ('0', 6) + ".wav").create();

            for (const auto* name : { "Mine.wav", "Ours.wav", "Yours.wav" })
                user.getChildFile (name).create();
        }

        const juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getChildFile ("kalvora-bench-" + juce::Uuid().toString());
    };

    double secondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    /** How long building a Convolution panel keeps the message thread (the
        folder is read afterwards, in the background). */
    void convolutionPanelConstruction (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        CrowdedImpulses::get();
        KalvoraAudioProcessor processor;

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            auto panel = std::make_unique<UI_Convolution> (processor, true);
            state.SetIterationTime (secondsSince (start));

            panel->waitForPendingWork (60000);
            panel.reset();
        }
    }

    /** How long a refreshed list takes to arrive from the worker, filled into
        the box: the message thread is free meanwhile. */
    void convolutionListArrives (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        CrowdedImpulses::get();
        KalvoraAudioProcessor processor;
        UI_Convolution panel (processor, true);
        panel.waitForPendingWork (60000);

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            panel.refreshImpulseList (false, {});
            panel.waitForPendingWork (60000);
            state.SetIterationTime (secondsSince (start));
        }
    }

    /** How long a click on the next arrow keeps the message thread, with the
        first impulse of the crowded folder selected. */
    void convolutionArrowClick (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        CrowdedImpulses::get();
        KalvoraAudioProcessor processor;
        UI_Convolution panel (processor, true);
        panel.waitForPendingWork (60000);

        for (auto _ : state)
        {
            panel.getImpulseBox().setSelectedId (2000, juce::dontSendNotification);
            const auto start = std::chrono::steady_clock::now();
            panel.buttonClicked (&panel.getNextArrow());
            state.SetIterationTime (secondsSince (start));
        }
    }
} // namespace

namespace
{
    /** How long opening the whole window keeps the message thread: it builds
        both Convolution panels among the others. */
    void editorConstructionWithCrowdedImpulses (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        CrowdedImpulses::get();
        KalvoraAudioProcessor processor;

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            auto editor = std::make_unique<KalvoraAudioProcessorEditor> (processor);
            state.SetIterationTime (secondsSince (start));

            processor.editorBeingDeleted (editor.get());
            editor.reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }
    }
} // namespace

BENCHMARK (editorConstructionWithCrowdedImpulses)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (convolutionPanelConstruction)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (convolutionListArrives)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (convolutionArrowClick)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
