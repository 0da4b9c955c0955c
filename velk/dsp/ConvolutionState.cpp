#include "velk/dsp/ConvolutionState.h"

#include <chrono>
#include <thread>

namespace juce::velk
{
namespace
{
    /** Runs on the loader thread: frees one engine the audio thread has let go. */
    struct EngineDeletionCommand
    {
        std::unique_ptr<MultichannelConvolutionEngine> engine;

        void operator()() { engine.reset(); }
    };
} // namespace

ConvolutionState::ConvolutionState (std::unique_ptr<ConvolutionMessageQueue> loader, int headSize,
                                    bool distributedTail)
    : messageQueue (std::move (loader)),
      engineQueue (std::make_shared<ConvolutionEngineQueue> (messageQueue->getQueue(), headSize, distributedTail))
{
    crossfadeRamp.setCurveLevels (1.0e-4f, 1.0e-2f);
}

ConvolutionState::~ConvolutionState()
{
    // A read in progress starts giving up now, while the engines are freed; the
    // loader's own destructor then waits for it.
    messageQueue->signalExit();
}

//==============================================================================
bool ConvolutionState::isForPreparedSpec (const dsp::ProcessSpec& builtFor) const noexcept
{
    return ConvolutionEngineBuilder::isSameSpec (
        builtFor, { sampleRate, (uint32) maximumBlockSize, (uint32) numChannels });
}

void ConvolutionState::prepare (const dsp::ProcessSpec& spec)
{
    const auto previousSpec = dsp::ProcessSpec { sampleRate, (uint32) maximumBlockSize, (uint32) numChannels };

    if (std::isfinite (spec.sampleRate) && spec.sampleRate > 0.0)
        sampleRate = spec.sampleRate;

    maximumBlockSize = (int) std::max (1u, spec.maximumBlockSize);
    numChannels = (int) std::max (1u, spec.numChannels);
    const auto newSpec = dsp::ProcessSpec { sampleRate, (uint32) maximumBlockSize, (uint32) numChannels };

    crossfadeRamp.target = 1.0f;
    crossfadeRamp.reset (sampleRate, crossfadeSeconds.load()); // at rest at 1
    smootherBuffer.assign ((size_t) maximumBlockSize, 0.0f);
    mixBuffer.setSize (numChannels, maximumBlockSize);
    mixBuffer.clear();

    // The loader builds for the new format from now on; nothing here waits for it.
    engineQueue->postPendingCommand();
    engineQueue->prepare (newSpec);

    // Engines built for another format never play again: the input passes
    // through until the loader's engine for this one arrives.
    if (! ConvolutionEngineBuilder::isSameSpec (previousSpec, newSpec))
        currentEngine.reset();
    else if (currentEngine != nullptr)
        currentEngine->reset();

    previousEngine.reset();
    unwantedEngine.reset();

    // Waits for the slot: a single try could meet the loader putting an engine
    // at this moment. What it holds is the newest, so it plays at once.
    dsp::ProcessSpec builtFor;

    if (auto engine = engineQueue->takeEngine (&builtFor); engine != nullptr && isForPreparedSpec (builtFor))
        currentEngine = std::move (engine);

    for (auto& held : heldDeletions)
        held = nullptr;

    // Only a block can tell whether what the loader finishes is in use.
    caughtUp = false;
}

double ConvolutionState::getImpulseSecondsInUse() const noexcept
{
    if (currentEngine == nullptr || sampleRate <= 0.0)
        return 0.0;

    return (double) currentEngine->getIRSize() / sampleRate;
}

void ConvolutionState::loadImpulseResponse (const String& path, bool trim, int64 maxLength, bool normalise,
                                            bool minimumPhase, uint64 requestId)
{
    engineQueue->loadImpulseResponse (path, trim, maxLength, normalise, minimumPhase, requestId);
}

void ConvolutionState::setLoadListener (ConvolutionEngineQueue::LoadListener listener)
{
    engineQueue->setLoadListener (std::move (listener));
}

bool ConvolutionState::waitForLoader (int timeoutMilliseconds)
{
    const auto deadline = Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    while (engineQueue->hasPendingCommand() || messageQueue->getQueue().getNumUnfinished() > 0)
    {
        if (Time::getMillisecondCounterHiRes() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

bool ConvolutionState::waitForLoadGeneration (uint64 target, int timeoutMilliseconds, const std::atomic<bool>* stop)
{
    const auto deadline = Time::getMillisecondCounterHiRes() + timeoutMilliseconds;
    engineQueue->postPendingCommand();

    while (! engineQueue->hasSettled (target))
    {
        if (Time::getMillisecondCounterHiRes() > deadline || (stop != nullptr && stop->load()))
            return false;

        engineQueue->postPendingCommand();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

int ConvolutionState::getNumHeldDeletions() const noexcept
{
    int count = 0;

    for (auto& held : heldDeletions)
        count += held ? 1 : 0;

    return count;
}

//==============================================================================
void ConvolutionState::processSamples (const dsp::AudioBlock<const float>& input,
                                       const dsp::AudioBlock<float>& output) noexcept
{
    if (maximumBlockSize == 0)
        return;

    engineQueue->postPendingCommand();
    flushHeldDeletions();

    // Read before the slot: the loader puts an engine there before it counts
    // its work finished, so once everything asked so far is finished, an
    // empty slot means every engine it made has been taken.
    const auto loaderIdle = engineQueue->isIdle();
    auto slotLookedAt = false;

    if (previousEngine != nullptr && ! crossfadeRamp.isSmoothing())
        destroyPreviousEngine(); // one that could not be handed over at the end of its fade

    if (previousEngine == nullptr)
        slotLookedAt = installPendingEngine();

    const auto total = std::min (input.getNumSamples(), output.getNumSamples());

    for (size_t start = 0; start < total; start += (size_t) maximumBlockSize)
    {
        const auto length = std::min ((size_t) maximumBlockSize, total - start);
        mixChunk (input.getSubBlock (start, length), output.getSubBlock (start, length));
    }

    // An engine taken in this block counts only once its fade is over, which
    // takes longer than a block unless the blocks are long.
    caughtUp = loaderIdle && slotLookedAt && previousEngine == nullptr && unwantedEngine == nullptr
               && ! crossfadeRamp.isSmoothing();
}

bool ConvolutionState::handOver (std::unique_ptr<Engine>& engine) noexcept
{
    for (auto& held : heldDeletions)
    {
        if (! held)
        {
            held = EngineDeletionCommand { std::move (engine) };
            flushHeldDeletions();
            return true;
        }
    }

    return false;
}

bool ConvolutionState::installPendingEngine() noexcept
{
    if (unwantedEngine != nullptr && ! handOver (unwantedEngine))
        return false;

    dsp::ProcessSpec builtFor;
    bool lookedAt = false;
    auto engine = engineQueue->getEngine (&builtFor, &lookedAt);

    if (engine == nullptr)
        return lookedAt;

    // Built for a format this state no longer has: never run it (its blocks
    // may be shorter than ours).
    if (! isForPreparedSpec (builtFor))
    {
        if (! handOver (engine))
            unwantedEngine = std::move (engine);

        return true;
    }

    destroyPreviousEngine();
    previousEngine = std::move (currentEngine);
    currentEngine = std::move (engine);
    startCrossfade();

    if (! crossfadeRamp.isSmoothing())
        destroyPreviousEngine(); // a fade of zero samples is over at once

    return true;
}

bool ConvolutionState::installNewestEngineAtOnce() noexcept
{
    // The one fading out goes first, so that the engine replaced now has a
    // place to go; without one the fade and the slot stay as they are.
    destroyPreviousEngine();

    if (previousEngine != nullptr)
        return false;

    // A fade under way ends here: only the engine faded to plays on.
    crossfadeRamp.current = crossfadeRamp.target = crossfadeRamp.start = 0.0f;
    crossfadeRamp.countdown = 0;

    if (unwantedEngine != nullptr && ! handOver (unwantedEngine))
        return false;

    dsp::ProcessSpec builtFor;
    auto engine = engineQueue->takeEngine (&builtFor);

    if (engine == nullptr)
        return false;

    if (! isForPreparedSpec (builtFor))
    {
        if (! handOver (engine))
            unwantedEngine = std::move (engine);

        return false;
    }

    previousEngine = std::move (currentEngine);
    currentEngine = std::move (engine);
    destroyPreviousEngine();
    return true;
}

void ConvolutionState::startCrossfade() noexcept
{
    // The ramp is the previous engine's weight: it jumps to 1 and heads for 0.
    crossfadeRamp.current = 1.0f;
    crossfadeRamp.target = 1.0f;
    crossfadeRamp.countdown = 0;
    crossfadeRamp.setTarget (0.0f);
}

void ConvolutionState::destroyPreviousEngine() noexcept
{
    // When nothing more can be held the engine stays where it is (silent, as
    // its fade is over) and is offered again at the next block.
    if (previousEngine != nullptr)
        handOver (previousEngine);
}

void ConvolutionState::flushHeldDeletions() noexcept
{
    for (auto& held : heldDeletions)
        if (held && ! messageQueue->getQueue().tryPush (held))
            return;
}

//==============================================================================
void ConvolutionState::run (Engine* engine, const dsp::AudioBlock<const float>& input,
                            const dsp::AudioBlock<float>& output) noexcept
{
    if (engine != nullptr)
    {
        engine->processSamples (input, output);
        return;
    }

    const auto numInputChannels = input.getNumChannels();

    for (size_t channel = 0; channel < output.getNumChannels(); ++channel)
    {
        if (numInputChannels == 0)
            output.getSingleChannelBlock (channel).clear();
        else
            output.getSingleChannelBlock (channel).copyFrom (
                input.getSingleChannelBlock (std::min (channel, numInputChannels - 1)));
    }
}

void ConvolutionState::mixChunk (const dsp::AudioBlock<const float>& input,
                                 const dsp::AudioBlock<float>& allOutput) noexcept
{
    const auto channels = std::min (allOutput.getNumChannels(), (size_t) numChannels);
    const auto output = allOutput.getSubsetChannelBlock (0, channels);
    const auto n = output.getNumSamples();

    if (! crossfadeRamp.isSmoothing())
    {
        run (currentEngine.get(), input, output);
        return;
    }

    auto* weights = smootherBuffer.data();

    for (size_t i = 0; i < n; ++i)
        weights[i] = crossfadeRamp.getNextValue();

    const auto mix = dsp::AudioBlock<float> (mixBuffer).getSubsetChannelBlock (0, channels).getSubBlock (0, n);
    mix.clear();

    // The previous engine reads the input before the current one may overwrite it
    // (input and output can be one block).
    run (previousEngine.get(), input, mix);
    run (currentEngine.get(), input, output);

    for (size_t channel = 0; channel < channels; ++channel)
    {
        const auto* previous = mix.getChannelPointer (channel);
        auto* current = output.getChannelPointer (channel);

        for (size_t i = 0; i < n; ++i)
            current[i] = current[i] * (1.0f - weights[i]) + previous[i] * weights[i];
    }

    if (! crossfadeRamp.isSmoothing())
        destroyPreviousEngine();
}
} // namespace juce::velk
