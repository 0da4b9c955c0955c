#pragma once

#include "velk/dsp/ImpulsePreparation.h"
#include "velk/dsp/MultichannelConvolutionEngine.h"
#include "velk/dsp/RealtimeSpinLock.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <mutex>

namespace juce::velk
{
/**
    Keeps the loaded impulse (at its own sample rate) and the processing format,
    builds convolution engines from them, and leaves the newest engine in a
    one-place slot for the audio thread.

    Building (setImpulseResponse, prepare) runs on the loader thread or the
    preparing thread, one at a time under an internal mutex, and allocates. The
    slot is the only place the audio thread meets the builder: tryTakeEngine()
    never waits, while the building side spins and yields for it.

    Failures keep what was there: when an impulse cannot be made into an engine
    (an allocation fails), the stored impulse and the slot stay as they were.
*/
class ConvolutionEngineBuilder
{
public:
    /** @param requestedHeadSize  zero-latency head of the engines in samples: 0 or
                                  less puts the whole impulse in the head, other
                                  values become max (64, the next power of two)
        @param distributedTail    run the tail engines distributed (see
                                  MultichannelConvolutionEngine) */
    ConvolutionEngineBuilder (int requestedHeadSize, bool distributedTail);
    ~ConvolutionEngineBuilder();

    //==============================================================================
    /** Stores the format (a rate that is not a positive finite number keeps the
        previous one; blocks and channels of at least 1), builds an engine for it
        and puts it into the slot. Returns false, changing nothing, when the
        engine could not be built. Allocates; not on the audio thread. */
    bool prepare (const dsp::ProcessSpec& spec);

    /** Stores a copy of the impulse (a unit impulse when it is empty; trimmed
        when asked) with its rate and options, builds an engine and puts it into
        the slot. Returns false, keeping the previous impulse, when the rate is not
        a positive finite number, when normalisation is asked for an impulse
        that is silent once copied and trimmed, or when the engine could not be
        built. Allocates; not on the audio thread.

        @param stored   when not null and the impulse is accepted, receives the
                        impulse as stored (copied, trimmed, at sampleRate), shared
                        with the builder rather than copied again
        @param refusal  when not null and the impulse is refused, receives the
                        reason in words for the user */
    bool setImpulseResponse (const AudioBuffer<float>& impulse, double sampleRate, bool trim, bool normalise,
                             bool minimumPhase, std::shared_ptr<const AudioBuffer<float>>* stored = nullptr,
                             String* refusal = nullptr);

    /** Reasons setImpulseResponse gives for a refusal. */
    static constexpr const char* unusableRateMessage = "The file cannot be used.";
    static constexpr const char* silentImpulseMessage = "The impulse is silent.";
    static constexpr const char* outOfMemoryMessage = "There is not enough memory for this impulse.";

    //==============================================================================
    /** Takes the engine out of the slot with one attempt at its lock: null when
        the slot is empty or being filled right now. Audio-thread safe: never
        waits, allocates or frees. */
    std::unique_ptr<MultichannelConvolutionEngine> tryTakeEngine() noexcept;

    /** Takes the engine out of the slot, waiting for its lock. Not on the audio
        thread. */
    std::unique_ptr<MultichannelConvolutionEngine> takeEngine() noexcept;

    //==============================================================================
    /** The working copy an engine is built from, for the current impulse and
        format: resampled to the processing rate, made minimum-phase when the last
        load asked for it, then normalised or scaled by source rate / processing
        rate. Allocates. */
    AudioBuffer<float> getPreparedImpulse();

    /** A copy of the stored impulse (at its source rate). Allocates. */
    AudioBuffer<float> getStoredImpulse();
    /** The rate of the stored impulse. */
    double getSourceSampleRate();
    /** The head size in use (after rounding). */
    int getHeadSize() const noexcept { return headSize; }

private:
    AudioBuffer<float> prepareWorkingCopy (const AudioBuffer<float>& impulse, double sourceRate, bool normalise,
                                           bool minimumPhase, const dsp::ProcessSpec& spec);
    std::unique_ptr<MultichannelConvolutionEngine> makeEngine (const AudioBuffer<float>& impulse, double sourceRate,
                                                               bool normalise, bool minimumPhase,
                                                               const dsp::ProcessSpec& spec);
    void putEngine (std::unique_ptr<MultichannelConvolutionEngine> engine) noexcept;

    dsp::ProcessSpec processSpec { 44100.0, 128, 2 };
    // Never null. Replaced whole, never changed in place, so a copy of the
    // pointer handed out for display stays valid and unchanged.
    std::shared_ptr<const AudioBuffer<float>> impulseResponse;
    double sourceSampleRate = 44100.0;
    bool wantsNormalise = false, wantsMinimumPhase = false;
    const int headSize;
    const bool distributedTail;

    std::unique_ptr<MultichannelConvolutionEngine> slotEngine;
    RealtimeSpinLock slotLock;

    ImpulsePreparation preparation; // minimum-phase scratch
    std::mutex mutex;

    JUCE_DECLARE_NON_COPYABLE (ConvolutionEngineBuilder)
};
} // namespace juce::velk
