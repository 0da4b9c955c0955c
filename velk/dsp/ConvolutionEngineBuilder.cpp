/*
 * Turns an impulse and a processing format into a convolution engine and hands it over through a
 * one-place slot. A load copies and checks the impulse into a candidate, builds an engine from it
 * at a snapshot of the format, then commits both together; a rebuild does the same from the stored
 * candidate. Two mutexes split the state: one covers the long build and its scratch, the other is
 * held briefly for the stored impulse and formats. Taking an engine out touches only the slot's
 * spin lock. Because the format can change during a build, the commit compares it again before
 * publishing.
 */
#include "velk/dsp/ConvolutionEngineBuilder.h"

#include "velk/files/LoadStop.h"

#include <cmath>

namespace juce::velk
{
namespace
{
    // The finite test matters as well as the sign: infinity would pass a plain greater-than-zero
    // check and then reach the rate ratios.
    bool isUsableRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0; }
} // namespace

// Rounds the head size once, for good: 0 or -5 gives 0, 20 gives 64 and 100 gives 128.
ConvolutionEngineBuilder::ConvolutionEngineBuilder (int requestedHeadSize, bool distributed)
    : headSize (requestedHeadSize <= 0 ? 0 : std::max (64, nextPowerOfTwo (requestedHeadSize))),
      distributedTail (distributed)
{
    // A single sample of 1 stands in until the first load, so stored.impulse can be dereferenced
    // without a null check. hasImpulse stays false, which tells this placeholder from a loaded
    // impulse.
    auto unit = std::make_shared<AudioBuffer<float>> (1, 1);
    unit->setSample (0, 0, 1.0f);
    stored.impulse = std::move (unit);
}

ConvolutionEngineBuilder::~ConvolutionEngineBuilder() = default;

//==============================================================================
bool ConvolutionEngineBuilder::isSameSpec (const dsp::ProcessSpec& a, const dsp::ProcessSpec& b) noexcept
{
    return a.sampleRate == b.sampleRate && a.maximumBlockSize == b.maximumBlockSize && a.numChannels == b.numChannels;
}

bool ConvolutionEngineBuilder::setProcessSpec (const dsp::ProcessSpec& spec)
{
    const std::lock_guard<std::mutex> lock (stateMutex);

    auto newSpec = spec;
    // An unusable rate falls back to the stored one before the comparison, so it never counts as a
    // change by itself. With 44100 Hz, 128 samples and 2 channels stored, a request of rate 0,
    // block 0 and 2 channels becomes 44100, 1, 2 and returns true for the block size alone.
    newSpec.sampleRate = isUsableRate (spec.sampleRate) ? spec.sampleRate : processSpec.sampleRate;
    newSpec.maximumBlockSize = std::max (1u, spec.maximumBlockSize);
    newSpec.numChannels = std::max (1u, spec.numChannels);

    if (isSameSpec (newSpec, processSpec))
        return false;

    processSpec = newSpec;
    return true;
}

dsp::ProcessSpec ConvolutionEngineBuilder::getProcessSpec()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return processSpec;
}

//==============================================================================
bool ConvolutionEngineBuilder::makeCandidate (const AudioBuffer<float>& impulse, double sampleRate, bool trim,
                                              bool normalise, bool minimumPhase, Candidate& candidate,
                                              String* refusal)
{
    const auto refuse = [refusal] (const char* reason)
    {
        if (refusal != nullptr)
            *refusal = reason;

        return false;
    };

    if (! isUsableRate (sampleRate))
        return refuse (unusableRateMessage);

    try
    {
        auto copy = ImpulsePreparation::copyImpulseResponse (impulse);

        if (trim && ! LoadStop::isRequested())
            copy = ImpulsePreparation::trimImpulseResponse (copy);

        // A stop returns false without touching refusal, which is how callers tell it from a real
        // refusal. It comes before the silence test because the copy may have been left untrimmed.
        if (LoadStop::isRequested())
            return false;

        // A silent impulse has no level to normalise to; it is refused like an
        // unreadable file rather than silencing the effect.
        if (normalise && ! ImpulsePreparation::canBeNormalised (copy))
            return refuse (silentImpulseMessage);

        // The candidate is written only once every check has passed, so a refusal leaves the
        // caller's object as it was.
        candidate.impulse = std::make_shared<const AudioBuffer<float>> (std::move (copy));
        candidate.sampleRate = sampleRate;
        candidate.normalise = normalise;
        candidate.minimumPhase = minimumPhase;
        return true;
    }
    catch (...) // allocation failures above all
    {
        return refuse (outOfMemoryMessage);
    }
}

ConvolutionEngineBuilder::Candidate ConvolutionEngineBuilder::getStoredCandidate()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return stored;
}

//==============================================================================
AudioBuffer<float> ConvolutionEngineBuilder::prepareWorkingCopy (const Candidate& candidate,
                                                                 const dsp::ProcessSpec& spec)
{
    // Normalising comes last so that the level is measured on the samples the engine will really
    // use, after resampling and the phase transform.
    auto working = ImpulsePreparation::resampleImpulseResponse (*candidate.impulse, candidate.sampleRate,
                                                                spec.sampleRate);

    if (candidate.minimumPhase && ! LoadStop::isRequested())
        preparation.makeMinimumPhase (working);

    if (LoadStop::isRequested())
        return working; // unusable, and the caller looks at the stop before using it

    if (candidate.normalise)
        ImpulsePreparation::normaliseImpulseResponse (working);
    else if (isUsableRate (candidate.sampleRate) && isUsableRate (spec.sampleRate))
        working.applyGain ((float) (candidate.sampleRate / spec.sampleRate)); // keeps the level across rates

    return working;
}

std::unique_ptr<ConvolutionEngineBuilder::Engine> ConvolutionEngineBuilder::buildEngine (const Candidate& candidate,
                                                                                         const dsp::ProcessSpec& spec)
{
    // Held through the whole build because prepareWorkingCopy uses the shared scratch in
    // preparation.
    const std::lock_guard<std::mutex> lock (buildMutex);

    const auto working = prepareWorkingCopy (candidate, spec);

    // Must precede the construction: after a stop the working copy may lack its phase transform
    // and its gain.
    if (LoadStop::isRequested())
        return nullptr;

    const auto maximumBlock = (int) spec.maximumBlockSize;
    auto engine = std::make_unique<Engine> (working, maximumBlock, maximumBlock, (int) spec.numChannels, headSize,
                                            distributedTail);

    // A construction that was stopped part of the way leaves an engine that must not play.
    if (LoadStop::isRequested() || ! engine->isComplete())
        return nullptr;

    return engine;
}

bool ConvolutionEngineBuilder::commit (std::unique_ptr<Engine> engine, const dsp::ProcessSpec& spec,
                                       const Candidate* candidate)
{
    // Declared ahead of the locks so that it is destroyed after them on the successful return too,
    // when it holds the engine that was never taken from the slot.
    std::unique_ptr<Engine> replaced;

    {
        const std::lock_guard<std::mutex> lock (stateMutex);

        // A format stored since the build started makes this engine useless:
        // the audio side must never meet an engine built for another format.
        if (engine == nullptr || ! isSameSpec (spec, processSpec))
        {
            replaced = std::move (engine);
        }
        else
        {
            // Without a candidate, as in a rebuild, the stored impulse and hasImpulse stay as they
            // are.
            if (candidate != nullptr)
            {
                stored = *candidate;
                hasImpulse = true;
            }

            builtImpulse = stored.impulse;
            builtSpec = spec;

            // Taken inside stateMutex and held just long enough to swap the engine and its format
            // as a pair, so a taker can't see one without the other.
            const RealtimeSpinLock::ScopedLock slot (slotLock);
            replaced = std::exchange (slotEngine, std::move (engine));
            slotSpec = spec;
            return true;
        }
    }

    // Freed here, outside both locks, so the audio thread's try never meets a
    // long deallocation.
    return false;
}

bool ConvolutionEngineBuilder::isBuiltForCurrentSpec()
{
    const std::lock_guard<std::mutex> lock (stateMutex);

    // Before the first impulse the audio side passes its input through, which
    // is what the unit impulse would do: nothing to build.
    if (! hasImpulse)
        return true;

    // Compares the buffers by pointer, not by content: each candidate owns a new buffer, so
    // loading the same samples again counts as a different impulse.
    return builtImpulse == stored.impulse && isSameSpec (builtSpec, processSpec);
}

bool ConvolutionEngineBuilder::setImpulseResponse (const AudioBuffer<float>& impulse, double sampleRate, bool trim,
                                                   bool normalise, bool minimumPhase,
                                                   std::shared_ptr<const AudioBuffer<float>>* storedImpulse,
                                                   String* refusal)
{
    Candidate candidate;

    if (! makeCandidate (impulse, sampleRate, trim, normalise, minimumPhase, candidate, refusal))
        return false;

    try
    {
        // One snapshot serves both the build and the commit. If the format changes in between, the
        // commit fails and this returns false with refusal left untouched.
        const auto spec = getProcessSpec();
        auto engine = buildEngine (candidate, spec);

        if (engine == nullptr || LoadStop::isRequested() || ! commit (std::move (engine), spec, &candidate))
            return false;

        if (storedImpulse != nullptr)
            *storedImpulse = candidate.impulse;

        return true;
    }
    catch (...) // allocation failures above all: the previous state stays
    {
        if (refusal != nullptr)
            *refusal = outOfMemoryMessage;

        return false;
    }
}

bool ConvolutionEngineBuilder::rebuildNow()
{
    try
    {
        // Doesn't look at hasImpulse, so before the first load it builds an engine from the unit
        // impulse.
        const auto candidate = getStoredCandidate();
        const auto spec = getProcessSpec();
        auto engine = buildEngine (candidate, spec);
        return engine != nullptr && ! LoadStop::isRequested() && commit (std::move (engine), spec);
    }
    catch (...) // allocation failures above all: the previous state stays
    {
        return false;
    }
}

AudioBuffer<float> ConvolutionEngineBuilder::getPreparedImpulse()
{
    // Both snapshots are taken, and stateMutex released, before waiting for buildMutex, so a long
    // build delays this call without blocking setProcessSpec.
    const auto candidate = getStoredCandidate();
    const auto spec = getProcessSpec();
    const std::lock_guard<std::mutex> lock (buildMutex);
    return prepareWorkingCopy (candidate, spec);
}

AudioBuffer<float> ConvolutionEngineBuilder::getStoredImpulse()
{
    // The temporary candidate shares ownership of the buffer until the copy is made, so the
    // samples are copied outside stateMutex even if another load replaces them meanwhile.
    return *getStoredCandidate().impulse;
}

double ConvolutionEngineBuilder::getSourceSampleRate()
{
    return getStoredCandidate().sampleRate;
}

//==============================================================================
std::unique_ptr<ConvolutionEngineBuilder::Engine> ConvolutionEngineBuilder::tryTakeEngine (
    dsp::ProcessSpec* builtFor, bool* lookedAt) noexcept
{
    const RealtimeSpinLock::ScopedTryLock lock (slotLock);

    if (lookedAt != nullptr)
        *lookedAt = lock.isLocked();

    if (! lock.isLocked())
        return nullptr;

    // Reached even when the slot is empty, in which case builtFor receives the format of the last
    // engine put there. After a failed attempt at the lock it is left unwritten.
    if (builtFor != nullptr)
        *builtFor = slotSpec;

    // Moving out leaves the slot null, so each engine is handed over once. The result is formed
    // before the lock is released.
    return std::move (slotEngine);
}

std::unique_ptr<ConvolutionEngineBuilder::Engine> ConvolutionEngineBuilder::takeEngine (
    dsp::ProcessSpec* builtFor) noexcept
{
    const RealtimeSpinLock::ScopedLock lock (slotLock);

    if (builtFor != nullptr)
        *builtFor = slotSpec;

    return std::move (slotEngine);
}
} // namespace juce::velk
