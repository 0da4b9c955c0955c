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
    builds convolution engines from them, and leaves the newest engine, tagged
    with the format it was built for, in a one-place slot for the audio thread.

    The long work (copying and trimming an impulse, resampling it, the
    minimum-phase transform, building an engine) runs on the loader thread, or
    on the caller's thread for the ...Now forms, one build at a time under
    buildMutex. It looks at LoadStop after every step and gives up when asked,
    so a build that is no longer wanted ends within a step. The stored impulse,
    its options and the format are kept under a separate small lock that no
    build holds, so setting the format never waits for a build.

    The slot is the only place the audio thread meets the builder:
    tryTakeEngine() never waits, while the building side spins and yields for it.

    Failures keep what was there: when an impulse cannot be made into an engine
    (an allocation fails, or the work was stopped), the stored impulse and the
    slot stay as they were.
*/
class ConvolutionEngineBuilder
{
public:
    using Engine = MultichannelConvolutionEngine;

    /** An impulse ready to be built from: copied, trimmed when asked, at its own
        rate, with the options it was asked with. Never changed once made. */
    struct Candidate
    {
        std::shared_ptr<const AudioBuffer<float>> impulse;
        double sampleRate = 44100.0;
        bool normalise = false, minimumPhase = false;
    };

    /** @param requestedHeadSize  zero-latency head of the engines in samples: 0 or
                                  less puts the whole impulse in the head, other
                                  values become max (64, the next power of two)
        @param distributedTail    run the tail engines distributed (see
                                  MultichannelConvolutionEngine) */
    ConvolutionEngineBuilder (int requestedHeadSize, bool distributedTail);
    ~ConvolutionEngineBuilder();

    //==============================================================================
    /** Stores the format engines are built for from now on (a rate that is not a
        positive finite number keeps the previous one; blocks and channels of at
        least 1). Builds nothing and never waits for a build. True when the
        format differs from the one stored before. Any thread but the audio thread. */
    bool setProcessSpec (const dsp::ProcessSpec& spec);

    /** The format engines are built for now. */
    dsp::ProcessSpec getProcessSpec();

    /** True when both describe the same rate, block size and channel count. */
    static bool isSameSpec (const dsp::ProcessSpec& a, const dsp::ProcessSpec& b) noexcept;

    //==============================================================================
    /** Copies, trims when asked, and checks an impulse: true with the candidate
        set, or false with the reason when the rate is not a positive finite
        number, when normalisation is asked for an impulse that is silent once
        trimmed, or when memory ran out. False with no reason when the work was
        stopped (LoadStop). Allocates; not on the audio thread. */
    bool makeCandidate (const AudioBuffer<float>& impulse, double sampleRate, bool trim, bool normalise,
                        bool minimumPhase, Candidate& candidate, String* refusal = nullptr);

    /** The impulse stored now, as a candidate (for a rebuild at a new format). */
    Candidate getStoredCandidate();

    /** Builds an engine for the candidate at spec on the calling thread, under
        buildMutex. Null when the work was stopped (LoadStop); throws when memory
        runs out. The result is only usable while LoadStop::isRequested() stays
        false after the call. */
    std::unique_ptr<Engine> buildEngine (const Candidate& candidate, const dsp::ProcessSpec& spec);

    /** Puts an engine built for spec into the slot, unless spec is no longer the
        stored format (the engine is then freed here and false returned). With a
        candidate, also makes it the stored impulse, in the same step, so the
        stored impulse never changes without its engine. The engine it replaces
        in the slot is freed on the calling thread. */
    bool commit (std::unique_ptr<Engine> engine, const dsp::ProcessSpec& spec, const Candidate* candidate = nullptr);

    /** True when nothing needs building: the newest engine put into the slot
        was built for the stored format from the stored impulse, or no impulse
        has been stored yet (the one-sample unit impulse, which the audio side
        plays by passing its input through). */
    bool isBuiltForCurrentSpec();

    /** The whole of a load on the calling thread: makeCandidate, buildEngine at
        the stored format, commit. Returns false, keeping the previous impulse,
        on a refusal (see makeCandidate), when the engine could not be built, or
        when the work was stopped. Allocates; not on the audio thread.

        @param stored   when not null and the impulse is accepted, receives the
                        impulse as stored (copied, trimmed, at sampleRate), shared
                        with the builder rather than copied again
        @param refusal  when not null and the impulse is refused, receives the
                        reason in words for the user */
    bool setImpulseResponse (const AudioBuffer<float>& impulse, double sampleRate, bool trim, bool normalise,
                             bool minimumPhase, std::shared_ptr<const AudioBuffer<float>>* stored = nullptr,
                             String* refusal = nullptr);

    /** Builds an engine from the stored impulse at the stored format on the
        calling thread and puts it into the slot. False when it could not be
        built or was stopped. Allocates; not on the audio thread. */
    bool rebuildNow();

    /** Reasons setImpulseResponse gives for a refusal. */
    static constexpr const char* unusableRateMessage = "The file cannot be used.";
    static constexpr const char* silentImpulseMessage = "The impulse is silent.";
    static constexpr const char* outOfMemoryMessage = "There is not enough memory for this impulse.";

    //==============================================================================
    /** Takes the engine out of the slot with one attempt at its lock: null when
        the slot is empty or being filled right now. builtFor, when not null,
        receives the format the engine was built for; lookedAt, when not null,
        whether the attempt got the lock (so a null result means an empty slot).
        Audio-thread safe: never waits, allocates or frees. */
    std::unique_ptr<Engine> tryTakeEngine (dsp::ProcessSpec* builtFor = nullptr, bool* lookedAt = nullptr) noexcept;

    /** Takes the engine out of the slot, waiting for its lock. Not on the audio
        thread. */
    std::unique_ptr<Engine> takeEngine (dsp::ProcessSpec* builtFor = nullptr) noexcept;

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
    AudioBuffer<float> prepareWorkingCopy (const Candidate& candidate, const dsp::ProcessSpec& spec);

    dsp::ProcessSpec processSpec { 44100.0, 128, 2 };
    // Never null. Replaced whole, never changed in place, so a copy of the
    // pointer handed out for display stays valid and unchanged.
    Candidate stored;
    bool hasImpulse = false; // false until the first impulse is committed
    // What the newest engine put into the slot was built from and for.
    std::shared_ptr<const AudioBuffer<float>> builtImpulse;
    dsp::ProcessSpec builtSpec { 0.0, 0, 0 };
    const int headSize;
    const bool distributedTail;

    std::unique_ptr<Engine> slotEngine;
    dsp::ProcessSpec slotSpec { 0.0, 0, 0 };
    RealtimeSpinLock slotLock;

    ImpulsePreparation preparation; // minimum-phase scratch, under buildMutex
    std::mutex buildMutex;          // one build at a time; never taken by setProcessSpec
    std::mutex stateMutex;          // stored, builtImpulse, builtSpec, processSpec: held briefly

    JUCE_DECLARE_NON_COPYABLE (ConvolutionEngineBuilder)
};
} // namespace juce::velk
