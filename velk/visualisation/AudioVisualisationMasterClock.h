#pragma once

#include "AudioVisualisationComponent.h"

namespace juce::velk
{

/**
    One render clock for many displays: a high-resolution timer posts a single
    asynchronous update per tick, and on the message thread every registered
    display that is visible builds its frame (when prepared and enabled) and
    repaints. A registered display runs no render timer of its own; removing it
    hands its own timer back.

    Displays are not owned. One that is deleted while registered is skipped,
    although removing it first is the proper order.

    Message thread, except the timer callback, which only posts the update.
*/
class AudioVisualisationMasterClock : public juce::HighResolutionTimer,
                                      public juce::AsyncUpdater
{
public:
    AudioVisualisationMasterClock();
    /** Stops the clock and hands every live display its own timer back. */
    ~AudioVisualisationMasterClock() override;

    /** Starts ticking at a refresh rate in Hz (held to 1 .. 1000). */
    void start (int refreshRate);
    /** Stops ticking; the displays stay registered. */
    void stop();

    /** Registers a display (nullptr and repeats are ignored) and stops its own timer. */
    void addComponent (AudioVisualisationComponent* component);
    /** Forgets a display and gives it back its own timer. */
    void removeComponent (AudioVisualisationComponent* component);
    /** Forgets every display, giving each live one its own timer back. */
    void removeAllComponents();
    /** The number of registered displays, deleted ones included. */
    int getNumComponents() const;

    /** Timer thread: posts the update; nothing else. */
    void hiResTimerCallback() override;
    /** Message thread: a frame and a repaint for every visible registered display. */
    void handleAsyncUpdate() override;

private:
    juce::Array<juce::Component::SafePointer<AudioVisualisationComponent>> components;
    juce::CriticalSection clockLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioVisualisationMasterClock)
};

} // namespace juce::velk
