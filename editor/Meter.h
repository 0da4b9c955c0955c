#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

/** The output level meter. The processor owns it, prepares it and feeds it every
    output block; it outlives every editor. */
class Meter
{
public:
    Meter() = default;
    virtual ~Meter() = default;

    /** Message or host thread. */
    void prepare (double, int, bool) {}
    /** Audio thread: lock-free and allocation-free. */
    void pushBuffer (const juce::dsp::AudioBlock<const float>&, float) noexcept {}
};
