/*
 * Turns the ticks of a high-resolution timer into update passes over a list of displays. The timer
 * thread only posts; the pass runs later on the message thread, under the lock that guards the
 * list. Registering marks a display as driven externally and removal clears that mark, both after
 * the lock is released. The list holds safe pointers, so a deleted display leaves an entry that
 * reads as null.
 */
#include "AudioVisualisationMasterClock.h"

namespace juce::velk
{

AudioVisualisationMasterClock::AudioVisualisationMasterClock() = default;

AudioVisualisationMasterClock::~AudioVisualisationMasterClock()
{
    {
        const juce::ScopedLock guard (clockLock);
        stopTimer();
    }

    removeAllComponents();
    // Comes last, once the timer has stopped and can post no more, so no update stays queued for a
    // destroyed clock.
    cancelPendingUpdate();
}

void AudioVisualisationMasterClock::start (int refreshRate)
{
    // The clamp rules out a division by zero and keeps the interval within 1 .. 1000 ms; 50 Hz is
    // 20 ms.
    startTimer (AudioVisualisationComponent::nearest (1000.0 / (double) juce::jlimit (1, 1000, refreshRate)));
}

void AudioVisualisationMasterClock::stop()
{
    stopTimer();
}

void AudioVisualisationMasterClock::addComponent (AudioVisualisationComponent* component)
{
    if (component == nullptr)
        return;

    {
        const juce::ScopedLock guard (clockLock);

        for (const auto& registered : components)
            if (registered.getComponent() == component)
                return;

        components.add (component);
    }

    component->setDrivenExternally (true);
}

void AudioVisualisationMasterClock::removeComponent (AudioVisualisationComponent* component)
{
    bool removed = false;

    {
        const juce::ScopedLock guard (clockLock);

        for (int i = components.size(); --i >= 0;)
        {
            // A null argument matches entries whose display was deleted, so it clears those out.
            if (components.getReference (i).getComponent() == component)
            {
                components.remove (i);
                removed = true;
            }
        }
    }

    if (removed && component != nullptr)
        component->setDrivenExternally (false);
}

void AudioVisualisationMasterClock::removeAllComponents()
{
    juce::Array<juce::Component::SafePointer<AudioVisualisationComponent>> released;

    {
        const juce::ScopedLock guard (clockLock);
        components.swapWith (released);
    }

    for (auto& component : released)
        if (auto* c = component.getComponent())
            c->setDrivenExternally (false);
}

int AudioVisualisationMasterClock::getNumComponents() const
{
    const juce::ScopedLock guard (clockLock);
    return components.size();
}

void AudioVisualisationMasterClock::hiResTimerCallback()
{
    triggerAsyncUpdate();
}

void AudioVisualisationMasterClock::handleAsyncUpdate()
{
    const juce::ScopedLock guard (clockLock);

    // A display's own update does exactly one clock tick's work: skipped while
    // hidden, a frame while prepared and enabled, then a repaint.
    for (auto& registered : components)
        if (auto* c = registered.getComponent())
            if (c->isVisible())
                c->handleAsyncUpdate();
}

} // namespace juce::velk
