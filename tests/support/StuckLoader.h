#pragma once

#include "velk/dsp/BackgroundMessageQueue.h"

#include <atomic>
#include <memory>

/**
    Holds a convolution's loader thread inside one command, as a long read of a
    hostile file would, until released. Like a real reader, the command gives
    up as soon as the loader is told to exit (Thread::currentThreadShouldExit).
    The command shares its state with this object, so either may end first.
*/
class StuckLoader
{
public:
    /** Pushes the command and waits (up to 10 s) until the loader runs it. */
    explicit StuckLoader (juce::velk::BackgroundMessageQueue& loader)
    {
        juce::velk::BackgroundMessageQueue::IncomingCommand command { [shared = state]
        {
            shared->entered.signal();

            while (! shared->released.wait (5))
            {
                if (juce::Thread::currentThreadShouldExit())
                {
                    shared->sawExit = true;
                    return;
                }
            }
        } };

        holding = loader.push (command) && state->entered.wait (10000);
    }

    ~StuckLoader() { release(); }

    /** Lets the command return. */
    void release() { state->released.signal(); }

    /** True once the loader is inside the command. */
    bool isHolding() const noexcept { return holding; }

    /** True when the command ended because the loader was told to exit. */
    bool sawExit() const noexcept { return state->sawExit.load(); }

private:
    struct State
    {
        juce::WaitableEvent entered, released;
        std::atomic<bool> sawExit { false };
    };

    std::shared_ptr<State> state = std::make_shared<State>();
    bool holding = false;
};
