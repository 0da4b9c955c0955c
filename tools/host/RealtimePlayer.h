#pragma once

#include "HostSession.h"

/**
    Plays a signal through a hosted plug-in at the real-time rate on a thread of
    its own, looping it, as a host's audio thread does while the user plays:
    one block every block-size / sample-rate seconds. Meant for the time a
    window is open, so that its meters and displays show the sound.

    The session must outlive the player and must not render on another thread
    while the player runs. start and stop from one thread (the message thread).
*/
class RealtimePlayer : private juce::Thread
{
public:
    /** Keeps a reference to input, which must stay unchanged while playing. */
    RealtimePlayer (HostSession& session, const juce::AudioBuffer<float>& input);
    /** Stops playing. */
    ~RealtimePlayer() override;

    /** Starts the thread; the first block plays at once. */
    void start();
    /** Stops after the block being played, if any; returns when the thread has ended. */
    void stop();

    /** Blocks played since start. Any thread. */
    int getBlocksPlayed() const noexcept { return blocksPlayed.load(); }

private:
    void run() override;

    HostSession& session;
    const juce::AudioBuffer<float>& input;
    std::atomic<int> blocksPlayed { 0 };
};
