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

    /** Waits for the panel's background work where the panel has any. */
    template <class Panel>
    auto finishPendingWork (Panel& panel, int) -> decltype (panel.waitForPendingWork (0), void())
    {
        panel.waitForPendingWork (60000);
    }

    template <class Panel>
    void finishPendingWork (Panel&, long)
    {
    }

    double secondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    /** How long building a Convolution panel keeps the message thread. */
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

            finishPendingWork (*panel, 0);
            panel.reset();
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
        finishPendingWork (panel, 0);

        for (auto _ : state)
        {
            panel.getImpulseBox().setSelectedId (2000, juce::dontSendNotification);
            const auto start = std::chrono::steady_clock::now();
            panel.buttonClicked (&panel.getNextArrow());
            state.SetIterationTime (secondsSince (start));
        }
    }
} // namespace

BENCHMARK (convolutionPanelConstruction)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (convolutionArrowClick)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
