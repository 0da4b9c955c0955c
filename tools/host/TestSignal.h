#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Generated input signals for rendering through a plug-in. Every generator is
    deterministic: the noise and the drum pattern use a fixed seed. */
class TestSignal
{
public:
    enum class Kind { sine, impulse, noise, drums, silence };

    /** Parses "sine", "impulse", "noise", "drums" or "silence"; false when unknown. */
    static bool parseKind (const juce::String& text, Kind& result);

    /** Fills a buffer of numChannels x numSamples with the signal. */
    static juce::AudioBuffer<float> generate (Kind kind, int numChannels, int numSamples, double sampleRate,
                                              double frequency, float amplitude, double bpm);
};
