#include "support/PatchedStates.h"
#include "support/ProcessorHarness.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

// A restored state sounds at its values from the first sample a render gives:
// after prepareToPlay, whichever came first, and in the first offline block
// after the restore, whatever realtime blocks came between. A restore while
// the host plays in real time still glides, so live play never clicks.

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    /** Two seconds: every glide is over, and the LFOs (0.5, 1 and 2 Hz) are
        back where they started. */
    constexpr int settleSamples = 96000;
    constexpr int measuredSamples = 9600; // the first 0.2 s

    /** A play head at 120 BPM, for processors a test drives from their very start. */
    class FixedPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (true);
            return info;
        }
    };

    juce::MemoryBlock manyValuesState()
    {
        KalvoraAudioProcessor fresh;
        juce::MemoryBlock saved;
        fresh.getStateInformation (saved);
        return PatchedStates::patch (saved, PatchedStates::manySmoothedValues (saved));
    }

    void restore (KalvoraAudioProcessor& processor, const juce::MemoryBlock& state)
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    juce::AudioBuffer<float> render (KalvoraAudioProcessor& processor, const juce::AudioBuffer<float>& input)
    {
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;

        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            const auto n = juce::jmin (blockSize, output.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
            processor.processBlock (block, midi);
        }

        return output;
    }

    void renderSilence (KalvoraAudioProcessor& processor, int numSamples)
    {
        juce::AudioBuffer<float> silence (2, numSamples);
        silence.clear();
        render (processor, silence);
    }

    /** Drives a processor from its construction on, as a host does. */
    struct Instance
    {
        Instance()
        {
            processor.setPlayHead (&playHead);
            processor.setRateAndBufferSizeDetails (rate, blockSize);
        }

        void prepare() { processor.prepareToPlay (rate, blockSize); }

        FixedPlayHead playHead;
        KalvoraAudioProcessor processor;
    };

    /** The state restored and prepared long before the input comes: every glide
        over, after silence of settleSamples + extraSilence samples. */
    juce::AudioBuffer<float> settledRender (const juce::MemoryBlock& state, const juce::AudioBuffer<float>& input,
                                            int extraSilence)
    {
        Instance settled;
        restore (settled.processor, state);
        settled.prepare();
        renderSilence (settled.processor, settleSamples + extraSilence);
        return render (settled.processor, input);
    }

    enum class Order
    {
        restoreThenPrepare,
        prepareRestoreOffline,
        prepareRestoreRealtimeOffline
    };

    struct OrderCase
    {
        Order order;
        const char* name;
    };

    void PrintTo (const OrderCase& c, std::ostream* stream) { *stream << c.name; }

    class KalvoraAudioProcessorRamps : public ::testing::TestWithParam<OrderCase>
    {
    };
} // namespace

TEST_P (KalvoraAudioProcessorRamps, RenderRightAfterARestoreEqualsASettledOne)
{
    const auto order = GetParam().order;
    const auto state = manyValuesState();
    const auto input = ProcessorHarness::noise (measuredSamples, 0.25f, 2, 7);

    // Realtime blocks of silence between the restore and the render: the
    // settled render gets as many more, so its LFOs stand where these do.
    const auto realtimeSamples = order == Order::prepareRestoreRealtimeOffline ? 4 * blockSize : 0;
    const auto expected = settledRender (state, input, realtimeSamples);

    Instance instance;
    auto& processor = instance.processor;

    if (order == Order::restoreThenPrepare)
    {
        restore (processor, state);
        instance.prepare();
    }
    else
    {
        instance.prepare();
        restore (processor, state);
        renderSilence (processor, realtimeSamples);
        processor.setNonRealtime (true);
    }

    const auto rendered = render (processor, input);
    const auto decibels = SignalMeasure::differenceDb (rendered, expected);
    std::cout << "[ figures  ] " << GetParam().name << ": first 0.2 s against a settled render " << decibels << " dB\n";
    EXPECT_LT (decibels, -70.0);
}

INSTANTIATE_TEST_SUITE_P (Orders, KalvoraAudioProcessorRamps,
                          ::testing::Values (OrderCase { Order::restoreThenPrepare, "RestoreThenPrepare" },
                                             OrderCase { Order::prepareRestoreOffline, "PrepareRestoreOffline" },
                                             OrderCase { Order::prepareRestoreRealtimeOffline,
                                                         "PrepareRestoreRealtimeBlocksOffline" }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
    /** The largest change from one sample to the next over the first channel. */
    float largestStep (const juce::AudioBuffer<float>& buffer)
    {
        float largest = 0.0f;
        const auto* samples = buffer.getReadPointer (0);

        for (int i = 1; i < buffer.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (samples[i] - samples[i - 1]));

        return largest;
    }

    /** The plug-in's own state with the output raised by 12 dB. (Halves at
        different volumes would step wherever the classifier's gate jumps.) */
    juce::MemoryBlock louderState()
    {
        KalvoraAudioProcessor fresh;
        juce::MemoryBlock saved;
        fresh.getStateInformation (saved);

        juce::StringPairArray attributes;
        attributes.set ("OUTPUT", "0.75"); // +12 dB of -24 .. 24
        return PatchedStates::patch (saved, attributes);
    }
} // namespace

// A restore while the host plays in real time glides into the new values: the
// largest step from sample to sample stays that of the louder signal itself.
TEST (KalvoraAudioProcessorRampsRealtime, ARestoreWhilePlayingGlides)
{
    ProcessorHarness harness (rate, blockSize);
    const auto before = ProcessorHarness::sine (blockSize * 10, 50.0, rate, 0.2f);
    harness.process (before);

    restore (harness.processor, louderState());
    const auto across = harness.process (ProcessorHarness::sine (blockSize * 20, 50.0, rate, 0.2f));

    // The same sine at the new level, once every glide is over.
    harness.settle (settleSamples);
    const auto settled = harness.process (ProcessorHarness::sine (blockSize * 20, 50.0, rate, 0.2f));

    const auto acrossStep = largestStep (across);
    const auto settledStep = largestStep (settled);
    std::cout << "[ figures  ] largest step right after a realtime restore " << acrossStep << ", settled "
              << settledStep << "\n";

    ASSERT_GT (SignalMeasure::peak (settled, 0, 0, settled.getNumSamples()), 0.5f); // the level did rise
    EXPECT_LT (acrossStep, 1.5f * settledStep);
}
