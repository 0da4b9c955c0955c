#include "editor/KalvoraAudioProcessorEditor.h"
#include "engine/KalvoraAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

// Opening the window with a presets folder of 1,000,000 files beside opening
// it with a plain one of ten presets: the preset box lists at most 1000 files
// per folder and reads no further, so the two should cost about the same.
namespace
{
    /** Two data folders of their own under the temporary folder (never the
        user's): one whose presets folder holds 1,000,000 empty preset files, one
        whose presets folder holds ten. Made once for every run, deleted at exit. */
    class PresetFolders
    {
    public:
        static PresetFolders& get()
        {
            static PresetFolders instance;
            return instance;
        }

        ~PresetFolders()
        {
            crowded.deleteRecursively();
            plain.deleteRecursively();
        }

        static constexpr int numCrowdedPresets = 1000000;

        const juce::File crowded = makeHome ("crowded"), plain = makeHome ("plain");

    private:
        PresetFolders()
        {
            fill (crowded, numCrowdedPresets);
            fill (plain, 10);
        }

        static juce::File makeHome (const char* kind)
        {
            return juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("kalvora-bench-presets-" + juce::String (kind) + "-" + juce::Uuid().toString());
        }

        static juce::File presetsFolder (const juce::File& home)
        {
            return home.getChildFile (".config/Ostrelmarque/Kalvora/Presets");
        }

        static void fill (const juce::File& home, int numPresets)
        {
            const auto folder = presetsFolder (home);
            folder.createDirectory();
            const auto prefix = folder.getFullPathName().toStdString() + "/Preset ";

            for (int i = 0; i < numPresets; ++i)
                std::ofstream (prefix + juce::String (i).paddedLeft ('0', 7).toStdString() + ".kvp");
        }
    };

    /** Points the configuration folder at a home for as long as it lives. */
    class ScopedHome
    {
    public:
        explicit ScopedHome (const juce::File& home)
        {
            for (const auto* name : { "HOME", "XDG_CONFIG_HOME" })
                if (const auto* value = std::getenv (name))
                    saved.set (name, value);

            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedHome()
        {
            for (const auto* name : { "HOME", "XDG_CONFIG_HOME" })
            {
                if (saved.containsKey (name))
                    setenv (name, saved[name].toRawUTF8(), 1);
                else
                    unsetenv (name);
            }
        }

    private:
        juce::StringPairArray saved;
    };

    /** How long opening the whole window keeps the message thread. */
    void editorOpening (benchmark::State& state, bool crowded)
    {
        auto& folders = PresetFolders::get();
        const ScopedHome home (crowded ? folders.crowded : folders.plain);
        const juce::ScopedJuceInitialiser_GUI gui;
        KalvoraAudioProcessor processor;

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            auto editor = std::make_unique<KalvoraAudioProcessorEditor> (processor);
            state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());

            processor.editorBeingDeleted (editor.get());
            editor.reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }
    }
} // namespace

static void BM_OpenWindowWithPlainPresetsFolder (benchmark::State& state)
{
    editorOpening (state, false);
}
static void BM_OpenWindowWithMillionPresets (benchmark::State& state)
{
    editorOpening (state, true);
}

BENCHMARK (BM_OpenWindowWithPlainPresetsFolder)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenWindowWithMillionPresets)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
