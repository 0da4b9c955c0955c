#include "RealtimePlayer.h"

RealtimePlayer::RealtimePlayer (HostSession& sessionToPlay, const juce::AudioBuffer<float>& inputToLoop)
    : juce::Thread ("kalvora_host player"), session (sessionToPlay), input (inputToLoop)
{
}

RealtimePlayer::~RealtimePlayer()
{
    stop();
}

void RealtimePlayer::start()
{
    blocksPlayed = 0;
    startThread (juce::Thread::Priority::high);
}

void RealtimePlayer::stop()
{
    signalThreadShouldExit();
    notify();
    stopThread (10000);
}

void RealtimePlayer::run()
{
    const auto blockSize = session.getBlockSize();
    const auto blockMs = 1000.0 * blockSize / session.getSampleRate();
    const auto total = input.getNumSamples();
    auto due = juce::Time::getMillisecondCounterHiRes();
    int position = 0;

    while (! threadShouldExit() && total > 0)
    {
        session.processLooped (input, position);
        position = (position + blockSize) % total;
        ++blocksPlayed;

        // Each block is due one block's time after the one before, so the rate
        // holds on average; after a long stall the schedule starts over rather
        // than catch up in a burst.
        due += blockMs;
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (due - now > 1.0)
            wait ((int) (due - now));
        else if (now - due > 100.0 * blockMs)
            due = now;
    }
}
