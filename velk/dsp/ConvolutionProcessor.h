#pragma once

#include "velk/dsp/ConvolutionState.h"

#include <memory>
#include <vector>

namespace juce::velk
{
/**
    A ready-to-use convolution: an impulse response loaded from a file on its
    own loader thread ("Convolution background loader", started by the
    constructor), cross-faded in over 0.05 s when it arrives, and a bypass that
    cross-fades between the wet output and the dry input over 0.05 s.

    The engine adds no latency: a zero-latency head of headSize samples and a
    tail that lines up with it. Until an impulse has been loaded the input
    passes through unchanged.

    Threads: process on the audio thread, where nothing waits, allocates or frees;
    prepare on the host's preparing thread, never concurrently with process;
    loadImpulseResponse on any other thread (several may call it at once).
*/
class ConvolutionProcessor
{
public:
    /** Starts the loader thread. headSize: see ConvolutionEngineBuilder. Allocates. */
    explicit ConvolutionProcessor (int headSize);

    /** Tells the loader thread to stop, frees every engine and waits for the
        loader to finish the command in progress (a read gives up when told). */
    ~ConvolutionProcessor();

    //==============================================================================
    /** Sizes everything for the format and has the loader rebuild the impulse
        for a new one (re-resampled for a new rate); never waits for the loader.
        Until the rebuilt impulse arrives, a new format passes the input through;
        the same format keeps playing the impulse it had (see
        ConvolutionState::prepare). Allocates. */
    void prepare (const dsp::ProcessSpec& spec);

    /** Convolves min (input, output) samples of min (input channels, output
        channels, prepared channels) channels; input and output may be the same block. With bypassed
        true the output fades to the dry input from the next block on (when input
        and output differ, a settled bypass leaves the output unwritten). Does
        nothing before prepare(). Blocks longer than the prepared maximum are
        processed in pieces. Audio thread: no waiting, allocation or freeing. */
    void process (const dsp::AudioBlock<const float>& input, const dsp::AudioBlock<float>& output,
                  bool bypassed) noexcept;

    /** Requests an impulse file: trimmed, the whole file, normalised, not made
        minimum-phase. Files that cannot be used are refused and the previous
        impulse stays. Returns at once. Any thread but the audio thread. */
    void loadImpulseResponse (const String& path, uint64 requestId = 0);

    /** Installs the function told, on the loader thread, of what became of each
        request (see ConvolutionEngineQueue::LoadListener). */
    void setLoadListener (ConvolutionEngineQueue::LoadListener listener) { state->setLoadListener (std::move (listener)); }

    /** Tells the loader to stop, before destruction; see
        ConvolutionState::signalLoaderToExit. */
    void signalLoaderToExit() { state->signalLoaderToExit(); }

    /** Waits until the loader has finished every request made so far; see
        ConvolutionState::waitForLoader. Not for the audio thread. */
    bool waitForLoader (int timeoutMilliseconds) { return state->waitForLoader (timeoutMilliseconds); }

    /** Puts the newest loaded impulse in use without a fade; see
        ConvolutionState::installNewestEngineAtOnce. Never concurrently with process. */
    bool installNewestImpulseAtOnce() noexcept { return state->installNewestEngineAtOnce(); }

    /** See ConvolutionState::getNewestLoadGeneration. */
    uint64 getNewestLoadGeneration() const noexcept { return state->getNewestLoadGeneration(); }

    /** See ConvolutionState::waitForLoadGeneration. */
    bool waitForLoadGeneration (uint64 target, int timeoutMilliseconds, const std::atomic<bool>* stop = nullptr)
    {
        return state->waitForLoadGeneration (target, timeoutMilliseconds, stop);
    }

    /** The cross-fading engine holder, for inspection. */
    ConvolutionState& getState() noexcept { return *state; }
    const ConvolutionState& getState() const noexcept { return *state; }

private:
    void processWet (const dsp::AudioBlock<const float>& input, const dsp::AudioBlock<float>& output) noexcept;
    void processChunk (const dsp::AudioBlock<const float>& input, const dsp::AudioBlock<float>& output,
                       bool bypassed) noexcept;

    std::unique_ptr<ConvolutionState> state;

    using Ramp = SmoothedValue<float, ValueSmoothingTypes::Linear>;
    std::vector<Ramp> volumeDry, volumeWet;
    HeapBlock<char> dryStorage;
    dsp::AudioBlock<float> dryBlock;
    double sampleRate = 44100.0;
    int maximumBlockSize = 0;
    bool currentIsBypassed = false;
    bool isActive = false;

    JUCE_DECLARE_NON_COPYABLE (ConvolutionProcessor)
};
} // namespace juce::velk
