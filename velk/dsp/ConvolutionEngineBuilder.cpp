#include "velk/dsp/ConvolutionEngineBuilder.h"

#include <cmath>

namespace juce::velk
{
namespace
{
    bool isUsableRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0; }
} // namespace

ConvolutionEngineBuilder::ConvolutionEngineBuilder (int requestedHeadSize, bool distributed)
    : headSize (requestedHeadSize <= 0 ? 0 : std::max (64, nextPowerOfTwo (requestedHeadSize))),
      distributedTail (distributed)
{
    auto unit = std::make_shared<AudioBuffer<float>> (1, 1);
    unit->setSample (0, 0, 1.0f);
    impulseResponse = std::move (unit);
}

ConvolutionEngineBuilder::~ConvolutionEngineBuilder() = default;

//==============================================================================
bool ConvolutionEngineBuilder::prepare (const dsp::ProcessSpec& spec)
{
    const std::lock_guard<std::mutex> lock (mutex);

    auto newSpec = spec;
    newSpec.sampleRate = isUsableRate (spec.sampleRate) ? spec.sampleRate : processSpec.sampleRate;
    newSpec.maximumBlockSize = std::max (1u, spec.maximumBlockSize);
    newSpec.numChannels = std::max (1u, spec.numChannels);

    try
    {
        auto engine = makeEngine (*impulseResponse, sourceSampleRate, wantsNormalise, wantsMinimumPhase, newSpec);
        processSpec = newSpec;
        putEngine (std::move (engine));
        return true;
    }
    catch (...) // allocation failures above all: the previous state stays
    {
        return false;
    }
}

bool ConvolutionEngineBuilder::setImpulseResponse (const AudioBuffer<float>& impulse, double sampleRate, bool trim,
                                                   bool normalise, bool minimumPhase,
                                                   std::shared_ptr<const AudioBuffer<float>>* stored, String* refusal)
{
    const auto refuse = [refusal] (const char* reason)
    {
        if (refusal != nullptr)
            *refusal = reason;

        return false;
    };

    if (! isUsableRate (sampleRate))
        return refuse (unusableRateMessage);

    const std::lock_guard<std::mutex> lock (mutex);

    try
    {
        // Everything is built aside first, so a failure leaves the previous
        // impulse both stored and playing.
        auto copy = ImpulsePreparation::copyImpulseResponse (impulse);

        if (trim)
            copy = ImpulsePreparation::trimImpulseResponse (copy);

        // A silent impulse has no level to normalise to; it is refused like an
        // unreadable file rather than silencing the effect.
        if (normalise && ! ImpulsePreparation::canBeNormalised (copy))
            return refuse (silentImpulseMessage);

        auto engine = makeEngine (copy, sampleRate, normalise, minimumPhase, processSpec);
        auto shared = std::make_shared<const AudioBuffer<float>> (std::move (copy));

        if (stored != nullptr)
            *stored = shared;

        impulseResponse = std::move (shared);
        sourceSampleRate = sampleRate;
        wantsNormalise = normalise;
        wantsMinimumPhase = minimumPhase;
        putEngine (std::move (engine));
        return true;
    }
    catch (...) // allocation failures above all: the previous state stays
    {
        return refuse (outOfMemoryMessage);
    }
}

//==============================================================================
AudioBuffer<float> ConvolutionEngineBuilder::prepareWorkingCopy (const AudioBuffer<float>& impulse, double sourceRate,
                                                                 bool normalise, bool minimumPhase,
                                                                 const dsp::ProcessSpec& spec)
{
    auto working = ImpulsePreparation::resampleImpulseResponse (impulse, sourceRate, spec.sampleRate);

    if (minimumPhase)
        preparation.makeMinimumPhase (working);

    if (normalise)
        ImpulsePreparation::normaliseImpulseResponse (working);
    else if (isUsableRate (sourceRate) && isUsableRate (spec.sampleRate))
        working.applyGain ((float) (sourceRate / spec.sampleRate)); // keeps the response's level across rates

    return working;
}

std::unique_ptr<MultichannelConvolutionEngine> ConvolutionEngineBuilder::makeEngine (const AudioBuffer<float>& impulse,
                                                                                     double sourceRate, bool normalise,
                                                                                     bool minimumPhase,
                                                                                     const dsp::ProcessSpec& spec)
{
    const auto working = prepareWorkingCopy (impulse, sourceRate, normalise, minimumPhase, spec);
    const auto maximumBlock = (int) spec.maximumBlockSize;
    return std::make_unique<MultichannelConvolutionEngine> (working, maximumBlock, maximumBlock, (int) spec.numChannels,
                                                            headSize, distributedTail);
}

AudioBuffer<float> ConvolutionEngineBuilder::getPreparedImpulse()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return prepareWorkingCopy (*impulseResponse, sourceSampleRate, wantsNormalise, wantsMinimumPhase, processSpec);
}

AudioBuffer<float> ConvolutionEngineBuilder::getStoredImpulse()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return *impulseResponse;
}

double ConvolutionEngineBuilder::getSourceSampleRate()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return sourceSampleRate;
}

//==============================================================================
void ConvolutionEngineBuilder::putEngine (std::unique_ptr<MultichannelConvolutionEngine> engine) noexcept
{
    std::unique_ptr<MultichannelConvolutionEngine> replaced;

    {
        const RealtimeSpinLock::ScopedLock lock (slotLock);
        replaced = std::exchange (slotEngine, std::move (engine));
    }

    // An engine nobody took is freed here, outside the lock, so the audio
    // thread's try never meets a long deallocation.
}

std::unique_ptr<MultichannelConvolutionEngine> ConvolutionEngineBuilder::tryTakeEngine() noexcept
{
    const RealtimeSpinLock::ScopedTryLock lock (slotLock);
    return lock.isLocked() ? std::move (slotEngine) : nullptr;
}

std::unique_ptr<MultichannelConvolutionEngine> ConvolutionEngineBuilder::takeEngine() noexcept
{
    const RealtimeSpinLock::ScopedLock lock (slotLock);
    return std::move (slotEngine);
}
} // namespace juce::velk
