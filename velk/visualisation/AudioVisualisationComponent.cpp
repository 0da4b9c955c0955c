/*
 * Carries audio from the audio thread to a display through one index ring per channel, with the
 * values in a shared buffer. pushBuffer tries the push lock and pushChannel copies, while the
 * timer thread merely posts an update that handleAsyncUpdate serves on the message thread by
 * calling updateFrame and repainting. prepare replaces the sample storage under the settings,
 * frame and push locks, in that order. The release methods clear their flag first and then pass
 * through the matching lock, so work in progress has ended when they return. A new sample storage
 * length reaches the frame rings through a flag that updateFrame consumes.
 */
#include "AudioVisualisationComponent.h"

#include <cmath>
#include <limits>

namespace juce::velk
{

namespace
{
    constexpr int initialCapacity = 64;
    constexpr int initialWindowSize = 1;
    constexpr int ringsPerWindow = 8;
    /** A reader retries this often when the writer moves while it publishes its guard. */
    constexpr int readAttempts = 4;
} // namespace

//==============================================================================
AudioVisualisationComponent::WindowedFifo::WindowedFifo (int capacityToUse, int windowSizeToUse) noexcept
    : capacity (capacityToUse), windowSize (windowSizeToUse), readGuard (capacityToUse)
{
}

AudioVisualisationComponent::WindowedFifo::Span
    AudioVisualisationComponent::WindowedFifo::prepareToWrite (int count) const noexcept
{
    const auto write = writeIndex.load();
    const auto guard = readGuard.load();

    // This cap protects a reader even from a write that loaded the guard before it was published:
    // the newest window starts capacity - windowSize slots after the write slot, one more than a
    // single write can fill.
    auto room = capacity - windowSize - 1;

    // During a read, the distance to the guard limits the room as well. With capacity 64, window 8
    // and write slot 10 the guard is 2: a first write gets 55 slots and ends at slot 1, the next
    // gets 1, and then the room is 0 until the read finishes.
    if (guard < capacity)
        room = juce::jmin (room, (guard - write + capacity) % capacity);

    const auto accepted = juce::jmin (room, count);

    Span span;
    span.start = write;

    if (accepted <= 0)
        return span;

    // From slot 60 of 64, ten values split into 4 at the end and 6 from slot 0. The wrapped part
    // also stays below the guard; without a read the guard equals capacity and limits nothing.
    span.first = juce::jmin (accepted, capacity - write);
    span.second = accepted - span.first > 0 ? juce::jmin (accepted - span.first, guard) : 0;
    return span;
}

void AudioVisualisationComponent::WindowedFifo::finishedWrite (int numWritten) noexcept
{
    auto next = writeIndex.load() + numWritten;

    // One subtraction is enough, because prepareToWrite hands out fewer than capacity slots at a
    // time.
    if (next >= capacity)
        next -= capacity;

    // Stored once, after wrapping and after the values are in place, so a reader sees neither an
    // index outside the ring nor slots still being filled.
    writeIndex.store (next);
}

AudioVisualisationComponent::WindowedFifo::Span AudioVisualisationComponent::WindowedFifo::prepareToRead() noexcept
{
    // The guard is only trusted once writeIndex is seen unchanged after it was
    // published: a write that started before could not have seen it.
    auto write = writeIndex.load();
    auto start = 0;

    for (int attempt = 1;; ++attempt)
    {
        start = (capacity - windowSize + write) % capacity;
        // This store must take effect before the load below. The default sequentially consistent
        // order ensures that; release and acquire alone would let the load move ahead and miss a
        // write that ignored the guard.
        readGuard.store (start);

        const auto now = writeIndex.load();

        // The limit on attempts keeps a busy writer from holding the reader here. On the last one
        // the window just guarded is used, even if newer values have arrived.
        if (now == write || attempt == readAttempts)
            break;

        write = now;
    }

    // Counts up to the index the guard was derived from, not to a later one. With capacity 64,
    // window 8 and write slot 3, the start is 59, so 5 values come from the end and 3 from slot 0.
    const auto available = write >= start ? write - start : capacity - start + write;
    const auto count = juce::jmin (available, windowSize);

    Span span;
    span.start = start;
    span.first = juce::jmin (count, capacity - start);
    span.second = count - span.first > 0 ? juce::jmin (count - span.first, write) : 0;
    return span;
}

void AudioVisualisationComponent::WindowedFifo::finishedRead() noexcept
{
    readGuard.store (capacity);
}

void AudioVisualisationComponent::WindowedFifo::reset() noexcept
{
    writeIndex.store (0);
    readGuard.store (capacity);
}

//==============================================================================
AudioVisualisationComponent::AudioVisualisationComponent (int numChannelsToUse)
    : numChannels (juce::jmax (1, numChannelsToUse))
{
    for (int i = 0; i < numChannels; ++i)
    {
        sampleFifos.add (new WindowedFifo (initialCapacity, initialWindowSize));
        frameFifos.add (new WindowedFifo (initialCapacity, initialWindowSize));
    }

    sampleFifoBuffer.setSize (numChannels, initialCapacity);
    frameFifoBuffer.setSize (numChannels, initialCapacity);
    sampleFifoBuffer.clear();
    frameFifoBuffer.clear();
}

AudioVisualisationComponent::~AudioVisualisationComponent()
{
    // The flags are cleared directly, since a virtual call in a destructor no longer reaches a
    // subclass. Clearing before locking turns away new pushes, and the lock waits for one already
    // running.
    sampleFifosPrepared = false;
    {
        const RealtimeSpinLock::ScopedLock waitForPush (pushLock);
    }

    frameFifosPrepared = false;
    {
        const juce::ScopedLock waitForFrame (frameLock);
    }

    renderingActive = false;
    {
        const juce::ScopedLock timerGuard (timerLock);
        stopTimer();
    }

    // Comes after the timer has stopped, as a last callback could still post an update.
    cancelPendingUpdate();
}

//==============================================================================
int AudioVisualisationComponent::nearest (double x) noexcept
{
    // The default floating-point rounding mode sends halves to the even neighbour.
    return (int) std::nearbyint (x);
}

bool AudioVisualisationComponent::windowSizeFor (double length, int& windowSize) noexcept
{
    // Below this bound, ringsPerWindow times the window still fits an int when the callers compute
    // the capacity.
    constexpr auto largestWindow = std::numeric_limits<int>::max() / ringsPerWindow;

    if (! std::isfinite (length) || length >= (double) largestWindow)
        return false;

    // The test follows the rounding, so 0.5 goes to the even 0 and is refused, while 0.6 becomes a
    // window of 1.
    const auto rounded = nearest (length);

    if (rounded < 1)
        return false;

    windowSize = rounded;
    return true;
}

int AudioVisualisationComponent::renderPeriodFor (int refreshRate) noexcept
{
    // Limiting the rate first rules out a division by zero and keeps the period at 1 ms or more;
    // 60 Hz gives 16.67, hence 17 ms.
    return nearest (1000.0 / (double) juce::jlimit (1, 1000, refreshRate));
}

double AudioVisualisationComponent::sampleWindowLength (const Settings& s, double rate) noexcept
{
    // 20 ms at 48000 Hz come to 960 samples; a length already in samples ignores the rate.
    return s.sampleFifoLengthInMs ? s.sampleFifoLength * rate / 1000.0 : s.sampleFifoLength;
}

//==============================================================================
AudioVisualisationComponent::Settings AudioVisualisationComponent::getSettings() const
{
    const juce::ScopedLock guard (settingsLock);
    return settings;
}

void AudioVisualisationComponent::setSettings (const Settings& newSettings)
{
    // Held throughout, so a host's prepare cannot slip in between and size the
    // rings from the old record.
    const juce::ScopedLock guard (settingsLock);

    // The three states are noted before the calls below clear them, so that only what was running
    // is started again.
    const bool samplesWerePrepared = sampleFifosPrepared;
    const bool framesWerePrepared = frameFifosPrepared;
    const bool wasRendering = renderingActive;

    stopRendering();
    releaseFrameFifos();
    releaseSampleFifos();

    settings = newSettings;

    // Reuses the rate and block size of the last prepare, which enters the settings lock again on
    // this same thread.
    if (samplesWerePrepared)
        prepare (sampleRate, blockSize, true);

    if (framesWerePrepared)
        prepareFrameFifos();

    if (wasRendering)
        startRendering();
}

//==============================================================================
void AudioVisualisationComponent::pushBuffer (const juce::dsp::AudioBlock<const float>& block, float gain) noexcept
{
    if (! sampleFifosPrepared || ! enabled)
        return;

    // The message thread holds this lock only while it resizes or empties the
    // rings; the audio thread must not wait for that, so it drops the block.
    const RealtimeSpinLock::ScopedTryLock guard (pushLock);

    // The flag is checked again under the lock, because a release may have cleared it after the
    // first check.
    if (! guard.isLocked() || ! sampleFifosPrepared)
        return;

    const auto channels = juce::jmin ((int) block.getNumChannels(), numChannels);

    for (int c = 0; c < channels; ++c)
        pushChannel (block.getSingleChannelBlock ((size_t) c), c, gain);
}

void AudioVisualisationComponent::pushChannel (const juce::dsp::AudioBlock<const float>& block, int channel,
                                               float gain) noexcept
{
    auto& fifo = *sampleFifos.getUnchecked (channel);
    // The span may be shorter than the block; the values at the block's end that do not fit are
    // then dropped.
    const auto span = fifo.prepareToWrite ((int) block.getNumSamples());

    if (span.total() <= 0)
        return;

    auto* ring = sampleFifoBuffer.getWritePointer (channel);
    auto* firstRegion = ring + span.start;
    const auto blockChannels = (int) block.getNumChannels();

    for (int ch = 0; ch < blockChannels; ++ch)
    {
        const auto* source = block.getChannelPointer ((size_t) ch);

        // The first channel overwrites what the ring held and further ones add to it, so no
        // separate clearing is needed.
        if (ch == 0)
        {
            juce::FloatVectorOperations::copy (firstRegion, source, span.first);
            juce::FloatVectorOperations::copy (ring, source + span.first, span.second);
        }
        else
        {
            juce::FloatVectorOperations::add (firstRegion, source, span.first);
            juce::FloatVectorOperations::add (ring, source + span.first, span.second);
        }
    }

    // Dividing by the channel count turns the sum into an average: two channels at gain 1 are each
    // weighted 0.5. pushBuffer passes single channels, for which this is just the gain.
    const auto g = gain / (float) juce::jmax (1, blockChannels);

    // Clearing gives true silence, whereas multiplying a NaN or an infinity by zero would leave a
    // NaN in the ring.
    if (g == 0.0f)
    {
        juce::FloatVectorOperations::clear (firstRegion, span.first);
        juce::FloatVectorOperations::clear (ring, span.second);
    }
    else if (g != 1.0f)
    {
        juce::FloatVectorOperations::multiply (firstRegion, g, span.first);
        juce::FloatVectorOperations::multiply (ring, g, span.second);
    }

    fifo.finishedWrite (span.total());
}

//==============================================================================
void AudioVisualisationComponent::prepare (double newSampleRate, int newBlockSize, bool clear)
{
    // Lock order settings -> frame -> push: a frame being built finishes before
    // any storage moves, and the audio thread skips its blocks meanwhile.
    const juce::ScopedLock settingsGuard (settingsLock);
    const juce::ScopedLock frameGuard (frameLock);
    const RealtimeSpinLock::ScopedLock pushGuard (pushLock);
    prepareWhileLocked (newSampleRate, newBlockSize, clear);
}

void AudioVisualisationComponent::prepareWhileLocked (double newSampleRate, int newBlockSize, bool clear)
{
    // Stored before the allocation, which reads the rate from the member to turn milliseconds into
    // samples.
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    allocateSampleFifos();

    if (clear)
        resetSampleFifos();

    // Set last, so that the unlocked check in pushBuffer passes only once the rings are in place.
    // It is also set when the new window was refused, and the previous rings then serve on.
    sampleFifosPrepared = true;
}

bool AudioVisualisationComponent::allocateSampleRings (int storageChannels)
{
    const auto current = getSettings();
    int window = 0;

    if (! windowSizeFor (sampleWindowLength (current, sampleRate), window))
        return false;

    const auto capacity = ringsPerWindow * window;

    // Replacing a record deletes the old one, so no push or frame may be using it; the locks held
    // by prepare see to that.
    for (int i = 0; i < numChannels; ++i)
        sampleFifos.set (i, new WindowedFifo (capacity, window), true);

    if (sampleFifoBuffer.getNumChannels() != storageChannels || sampleFifoBuffer.getNumSamples() != capacity)
    {
        const bool lengthChanged = sampleFifoBuffer.getNumSamples() != capacity;
        sampleFifoBuffer.setSize (storageChannels, capacity, false, false, true);

        // This may run on the host's thread, so the frame rings are not touched here; the flag
        // leaves them to updateFrame on the message thread.
        if (lengthChanged)
            frameFifosNeedPreparing = true;
    }

    return true;
}

void AudioVisualisationComponent::allocateSampleFifos()
{
    allocateSampleRings (numChannels);
}

void AudioVisualisationComponent::resetSampleFifos()
{
    for (auto* fifo : sampleFifos)
        fifo->reset();

    sampleFifoBuffer.clear();
}

void AudioVisualisationComponent::releaseSampleFifos()
{
    sampleFifosPrepared = false;
    const RealtimeSpinLock::ScopedLock waitForPush (pushLock);
}

//==============================================================================
void AudioVisualisationComponent::allocateFrameFifos()
{
    const auto current = getSettings();
    // 500 ms at 60 Hz make a window of 30 frames and a ring of 240 slots.
    const auto length = current.frameFifoLengthInMs
                            ? current.frameFifoLength * (double) current.refreshRate / 1000.0
                            : current.frameFifoLength;
    int window = 0;

    if (! windowSizeFor (length, window))
        return;

    const auto capacity = ringsPerWindow * window;

    for (int i = 0; i < numChannels; ++i)
        frameFifos.set (i, new WindowedFifo (capacity, window), true);

    if (frameFifoBuffer.getNumChannels() != numChannels || frameFifoBuffer.getNumSamples() != capacity)
        frameFifoBuffer.setSize (numChannels, capacity, false, false, true);
}

void AudioVisualisationComponent::prepareFrameFifos()
{
    // Both locks may already be held when updateFrame calls this from handleAsyncUpdate; they are
    // re-entrant, and taking them in the same order keeps prepare from deadlocking with it.
    const juce::ScopedLock settingsGuard (settingsLock);
    const juce::ScopedLock frameGuard (frameLock);

    allocateFrameFifos();
    resetFrameFifos();
    frameFifosPrepared = true;
}

void AudioVisualisationComponent::resetFrameFifos()
{
    for (auto* fifo : frameFifos)
        fifo->reset();

    frameFifoBuffer.clear();
}

void AudioVisualisationComponent::releaseFrameFifos()
{
    frameFifosPrepared = false;
    const juce::ScopedLock waitForFrame (frameLock);
}

//==============================================================================
void AudioVisualisationComponent::startRendering()
{
    startRenderTimer();
    renderingStarted();
    renderingActive = true;
}

void AudioVisualisationComponent::stopRendering()
{
    renderingActive = false;
    const juce::ScopedLock timerGuard (timerLock);
    stopTimer();
}

void AudioVisualisationComponent::startRenderTimer()
{
    if (! drivenExternally)
        startTimer (renderPeriodFor (getSettings().refreshRate));
}

void AudioVisualisationComponent::setDrivenExternally (bool shouldBeDrivenExternally)
{
    drivenExternally = shouldBeDrivenExternally;
    const auto period = renderPeriodFor (getSettings().refreshRate); // settings before timer, as everywhere
    const juce::ScopedLock timerGuard (timerLock);

    if (shouldBeDrivenExternally)
        stopTimer();
    else if (renderingActive)
        startTimer (period);
}

void AudioVisualisationComponent::updateFrame()
{
    // Reading and clearing in one step keeps a request that the host's thread makes during the
    // work below for the next frame.
    if (frameFifosNeedPreparing.exchange (false))
    {
        prepareFrameFifos();
        startRendering();
    }
}

//==============================================================================
void AudioVisualisationComponent::paint (juce::Graphics& g)
{
    if (! (sampleFifosPrepared && frameFifosPrepared && renderingActive && enabled))
        return;

    const juce::ScopedLock timerGuard (timerLock);
    paintFrame (g);
}

void AudioVisualisationComponent::resized()
{
    const juce::ScopedLock guard (settingsLock);

    const bool framesWerePrepared = frameFifosPrepared;
    const bool wasRendering = renderingActive;

    stopRendering();
    releaseFrameFifos();

    // Stored while no frame can be built and before the frame rings are prepared again, so a
    // subclass that sizes its frame by these values finds the new ones.
    renderWidth = getWidth();
    renderHeight = getHeight();

    if (framesWerePrepared)
        prepareFrameFifos();

    if (wasRendering)
        startRendering();
}

// Takes no lock: stopRendering holds the timer lock while stopTimer waits for a running callback,
// so a callback waiting for that lock would block both threads.
void AudioVisualisationComponent::hiResTimerCallback()
{
    if (isVisible())
        triggerAsyncUpdate();
}

void AudioVisualisationComponent::handleAsyncUpdate()
{
    // Checked again because the display may have been hidden between the timer's post and this
    // call.
    if (! isVisible())
        return;

    {
        const juce::ScopedLock settingsGuard (settingsLock);
        const juce::ScopedLock frameGuard (frameLock);

        // The flags are tested under the locks, so prepare cannot replace the storage between the
        // test and the end of the frame.
        if (sampleFifosPrepared && frameFifosPrepared && enabled)
            updateFrame();
    }

    repaint (0, 0, getWidth(), getHeight());
}

} // namespace juce::velk
