#pragma once

#include "engine/effects/ModulatedDelay.h"
#include "velk/dsp/ConvolutionProcessor.h"
#include "velk/dsp/StateVariableFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

/**
    The engine of the Convolution effect: convolves the stereo chain signal with
    an impulse response loaded from a file, sends the wet signal through a
    pre-delay (0 .. 250 ms), a high cut and a low cut, then blends it with the dry
    signal and applies the output gain.

    The mix runs from 0 (dry only) through 1 (dry and wet both at full level) to 2
    (wet only). The wet signal trails the dry one by the pre-delay plus one
    sample; the effect reports no latency.

    Each engine owns a convolution with its own loader thread, started by the
    constructor and stopped by the destructor, which tells a read in progress to
    give up before it waits for it. Until an
    impulse has been loaded the convolution passes its input through.

    Threads: prepare on the host's preparing thread (allocates); process and the
    setters on the audio thread (no allocation, no waiting); loadImpulse on any
    other thread.
*/
class DSP_Convolution
{
public:
    DSP_Convolution();
    ~DSP_Convolution();

    /** Prepares for a sample rate (Hz) and the longest block (samples): clears the
        dry buffer and the pre-delay, sets the ramps to rest, resets the cuts to
        10 Hz and 22 kHz and has the loader rebuild the convolution for a new
        format (the input passes through until it arrives; see
        juce::velk::ConvolutionState::prepare). Never waits for the loader.
        Allocates. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Processes the first numSamples of a two-channel buffer in place; longer
        blocks than prepared are processed in pieces. Does nothing before prepare().
        Audio thread: no allocation, no waiting. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    /** Puts every smoothed setting at its target at once, as if its glide had
        run its course; the audio state (delay lines, filter states, LFO
        phases) is kept. For a render that must sound at its settings from its
        first sample. Audio thread; lock- and allocation-free. */
    void snapToTargets() noexcept;

    /** Asks the loader thread for an impulse file (trimmed, normalised); returns
        at once. A file that cannot be used is refused and the previous impulse
        stays. requestId comes back in the load listener's result. Any thread but
        the audio thread. */
    void loadImpulse (const juce::String& path, juce::uint64 requestId = 0);

    using LoadResult = juce::velk::ConvolutionEngineQueue::LoadResult;
    using LoadListener = juce::velk::ConvolutionEngineQueue::LoadListener;

    /** Installs the function told of each request's outcome (accepted with the
        impulse's length and samples, or refused with a reason). It runs on the
        loader thread, never on the audio thread. Install it before the first
        loadImpulse. */
    void setLoadListener (LoadListener listener) { convolution->setLoadListener (std::move (listener)); }

    /** Tells the loader thread to stop, so that an owner of several engines can
        stop every loader before it waits for any. Only before destruction. */
    void signalLoaderToExit() { convolution->signalLoaderToExit(); }

    /** Waits until the loader has handled every impulse requested so far (or the
        time-out in ms ran out, returning false); the next block then fades to the
        newest. For offline rendering and tests; not for the audio thread. */
    bool waitForLoader (int timeoutMilliseconds) { return convolution->waitForLoader (timeoutMilliseconds); }

    /** Plays the newest impulse the loader finished from the next block on,
        without the fade from the one it replaces: for an offline render that
        waited for its impulse and must not be heard with the one before. False
        when none was waiting. Never concurrently with process; no allocation. */
    bool installLoadedImpulseAtOnce() noexcept { return convolution->installNewestImpulseAtOnce(); }

    /** The generation of the newest impulse request or format given to the
        loader: a mark for waitForLoadGeneration. Any thread. */
    juce::uint64 getNewestLoadGeneration() const noexcept { return convolution->getNewestLoadGeneration(); }

    /** Waits until the loader has finished what was asked up to the mark, or
        has moved on to something asked later (which is not waited for); at most
        timeoutMilliseconds, and no longer than until another thread sets stop
        (when given). For an offline render; never for a real-time block. */
    bool waitForLoadGeneration (juce::uint64 target, int timeoutMilliseconds, const std::atomic<bool>* stop = nullptr)
    {
        return convolution->waitForLoadGeneration (target, timeoutMilliseconds, stop);
    }

    /** True once what the loader was asked for is in use: finished, taken by
        the audio thread and faded in (see juce::velk::ConvolutionState::hasCaughtUp).
        Audio thread, or the preparing thread while no block runs. */
    bool hasCaughtUp() const noexcept { return convolution->getState().hasCaughtUp(); }

    /** The length in seconds of the impulse that plays now, 0 while the input
        passes through (see juce::velk::ConvolutionState::getImpulseSecondsInUse).
        Audio thread, or the preparing thread while no block runs. */
    double getImpulseSecondsInUse() const noexcept { return convolution->getState().getImpulseSecondsInUse(); }

    //==============================================================================
    /** Pre-delay of the wet signal in ms, 0 .. 250 (clamped; NaN ignored); at once. */
    void setPreDelay (float milliseconds);
    /** High-cut frequency of the wet signal in Hz (NaN ignored); applies within 8 samples. */
    void setHighCut (float frequencyHz);
    /** Low-cut frequency of the wet signal in Hz (NaN ignored); applies within 8 samples. */
    void setLowCut (float frequencyHz);
    /** 0 dry only, 1 both at full level, 2 wet only (clamped; NaN ignored); ramps over 0.1 s. */
    void setMix (float amount);
    /** Linear output gain, 0 or more (NaN ignored); ramps over 0.1 s. */
    void setOutputGain (float gain);

    /** The convolution, for inspection. */
    juce::velk::ConvolutionProcessor& getConvolution() noexcept { return *convolution; }

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void updateFilterCutoffs() noexcept;

    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    Smoothed mix { 1.0f };
    Smoothed outputGain { 1.0f };
    float lowCut = 10.0f, highCut = 22000.0f;
    float filteredLowCut = -1.0f, filteredHighCut = -1.0f;

    std::unique_ptr<juce::velk::ConvolutionProcessor> convolution;

    // Per channel: entry 0 the high cut (low-pass), entry 1 the low cut (high-pass).
    std::array<std::array<std::unique_ptr<juce::velk::StateVariableFilter>, 2>, 2> filters;

    juce::AudioBuffer<float> dryBuffer;
    bool prepared = false;
    double sampleRate = 44100.0;
    int maximumBlockSize = 0;
    float preDelayMilliseconds = 0.0f;

    std::unique_ptr<ModulatedDelay> preDelayLeft, preDelayRight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_Convolution)
};
