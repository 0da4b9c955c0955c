#include "engine/KalvoraAudioProcessor.h"
#include "velk/processing/BoundedXmlReader.h"
#include "tests/support/StateBlocks.h"

#include <benchmark/benchmark.h>

// What a hostile state block costs the host thread: the processor's own state
// read back is the yardstick; the two refused blocks are a document nested
// 30,000 deep (218 KB) and one of five million elements (about 50 MB).
namespace
{
    const juce::MemoryBlock& ownState()
    {
        static const auto block = []
        {
            KalvoraAudioProcessor processor;
            juce::MemoryBlock b;
            processor.getStateInformation (b);
            return b;
        }();
        return block;
    }

    const juce::MemoryBlock& deepState()
    {
        static const auto block = makeStateBlock ("<Kalvora SENS=\"0.25\">" + juce::String::repeatedString ("<a>", 30000)
                                              + juce::String::repeatedString ("</a>", 30000) + "</Kalvora>");
        return block;
    }

    const juce::MemoryBlock& hugeState()
    {
        static const auto block = makeStateBlock ("<Kalvora SENS=\"0.25\">" + juce::String::repeatedString ("<a x=\"1\"/>", 5000000)
                                              + "</Kalvora>");
        return block;
    }

    void restore (benchmark::State& state, const juce::MemoryBlock& block)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        KalvoraAudioProcessor processor;

        for (auto _ : state)
            processor.setStateInformation (block.getData(), (int) block.getSize());

        state.counters["bytes"] = (double) block.getSize();
    }
} // namespace

static void BM_RestoreOwnState (benchmark::State& state) { restore (state, ownState()); }
BENCHMARK (BM_RestoreOwnState)->Unit (benchmark::kMillisecond);

static void BM_RefuseDeepState (benchmark::State& state) { restore (state, deepState()); }
BENCHMARK (BM_RefuseDeepState)->Unit (benchmark::kMillisecond);

static void BM_RefuseHugeState (benchmark::State& state) { restore (state, hugeState()); }
BENCHMARK (BM_RefuseHugeState)->Unit (benchmark::kMillisecond);

/** What the framework's parser alone makes of the huge document: the cost of
    every such state before the reader refused it. */
static void BM_FrameworkParsesHugeState (benchmark::State& state)
{
    const auto& block = hugeState();

    for (auto _ : state)
        benchmark::DoNotOptimize (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()));
}
BENCHMARK (BM_FrameworkParsesHugeState)->Unit (benchmark::kMillisecond)->Iterations (1);

/** The depth scan alone over the deep document's text. */
static void BM_ScanDeepText (benchmark::State& state)
{
    const auto& block = deepState();
    const auto* text = static_cast<const char*> (block.getData()) + 8;

    for (auto _ : state)
        benchmark::DoNotOptimize (juce::velk::BoundedXmlReader::isWithinBounds (text, block.getSize() - 9));
}
BENCHMARK (BM_ScanDeepText)->Unit (benchmark::kMicrosecond);
