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

//==============================================================================
// Documents of 4 MB, the largest the reader accepts, side by side: plain
// elements with short attributes are the yardstick; each other one packs the
// same size into the part that once cost more than its length (references in
// one attribute value, one long value, references in text, elements at the
// attribute limit, the most distinct attribute names).
namespace
{
    enum class FourMegabytes
    {
        plainAttributes,
        entitiesInOneValue,
        oneLongValue,
        entitiesInText,
        attributesAtTheLimit,
        namesAtTheLimit
    };

    constexpr std::size_t fourMegabytes = 4 * 1000 * 1000;

    juce::String makeFourMegabytes (FourMegabytes kind)
    {
        juce::MemoryOutputStream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Kalvora";

        const auto fill = [&out] (const char* unit)
        {
            while (out.getDataSize() < fourMegabytes)
                out << unit;
        };

        switch (kind)
        {
            case FourMegabytes::plainAttributes:
                out << ">";
                fill ("<a x=\"0.25\" y=\"0.5\"/>");
                out << "</Kalvora>";
                break;
            case FourMegabytes::entitiesInOneValue:
                out << " A=\"";
                fill ("&amp;");
                out << "\"/>";
                break;
            case FourMegabytes::oneLongValue:
                out << " A=\"";
                fill ("C:\\Impulses\\Hall ");
                out << "\"/>";
                break;
            case FourMegabytes::entitiesInText:
                out << ">";
                fill ("Rock &amp; Roll &lt;&#233;&gt; ");
                out << "</Kalvora>";
                break;
            case FourMegabytes::attributesAtTheLimit:
                out << ">";

            {
                // As many elements at the attribute limit as the document's
                // attribute steps allow (keeping three million for the rest),
                // then elements of eight.
                using Reader = juce::velk::BoundedXmlReader;
                const auto full = (std::int64_t) Reader::maximumAttributesPerElement;
                std::int64_t steps = 0;

                while (out.getDataSize() < fourMegabytes)
                {
                    const auto n = steps + full * (full - 1) / 2 <= Reader::maximumAttributeSteps - 3000000 ? full : (std::int64_t) 8;
                    steps += n * (n - 1) / 2;
                    out << "<a";

                    for (int i = 0; i < n; ++i)
                        out << " n" << i << "=\"\"";

                    out << "/>";
                }
            }

                out << "</Kalvora>";
                break;
            case FourMegabytes::namesAtTheLimit:
            {
                // Names in random order, so that each lands anywhere in the pool.
                out << ">";
                juce::Random random (20261214);
                int names = 0;

                while (out.getDataSize() < fourMegabytes)
                {
                    out << "<a";

                    // One name fewer than the limit: every element also has "x".
                    if (names < juce::velk::BoundedXmlReader::maximumAttributeNames - 1)
                        out << " n" << juce::String::toHexString (random.nextInt()) << "=\"\"";

                    ++names;
                    out << " x=\"0.25\"/>";
                }

                out << "</Kalvora>";
                break;
            }
        }

        return out.toString();
    }

    const char* const fourMegabyteLabels[] = {
        "plain attributes", "800,000 &amp; in one value",   "one long value",
        "entities in text", "elements at the attribute limits", "4,096 distinct names"
    };
} // namespace

static void BM_ParseFourMegabytes (benchmark::State& state)
{
    const auto kind = (FourMegabytes)state.range (0);
    const auto text = makeFourMegabytes (kind);

    for (auto _ : state)
    {
        auto element = juce::velk::BoundedXmlReader::parse (text);

        if (element == nullptr)
            state.SkipWithError ("refused");

        benchmark::DoNotOptimize (element);
    }

    state.SetLabel (fourMegabyteLabels[state.range (0)]);
    state.counters["bytes"] = (double)text.getNumBytesAsUTF8();
}
BENCHMARK (BM_ParseFourMegabytes)->DenseRange (0, 5)->Unit (benchmark::kMillisecond)->Iterations (3);

/** The framework's parser alone on a tenth of the entities in one value: the
    cost grows with their square, so the full 700,000 take a hundred times as
    long. */
static void BM_FrameworkParsesEntitiesInOneValue (benchmark::State& state)
{
    const auto text = "<Kalvora A=\"" + juce::String::repeatedString ("&amp;", 70000) + "\"/>";

    for (auto _ : state)
        benchmark::DoNotOptimize (juce::parseXML (text));
}
BENCHMARK (BM_FrameworkParsesEntitiesInOneValue)->Unit (benchmark::kMillisecond)->Iterations (1);
