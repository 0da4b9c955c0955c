#pragma once

#include "engine/KalvoraAudioProcessor.h"

/**
    Drives a KalvoraAudioProcessor the way a host does: a play head with a
    tempo, prepareToPlay, and blocks of a fixed size. Tests set parameters by ID
    with plain values and read what comes out.
*/
class ProcessorHarness : public juce::AudioPlayHead
{
public:
    explicit ProcessorHarness (double sampleRate = 48000.0, int blockSize = 512, bool withPlayHead = true);

    KalvoraAudioProcessor processor;
    double sampleRate;
    int blockSize;
    double bpm = 120.0;

    /** Sets a parameter (host or internal) to a plain value through its own range. */
    void setPlain (const juce::String& id, float plainValue);
    /** Sets a parameter to a normalised value. */
    void setNormalised (const juce::String& id, float normalisedValue);
    /** Puts an effect into a chain at a row (-1 takes it out). */
    void setChainRow (ChainHalf half, EffectType type, int row);

    /** Processes the whole input in blocks and returns the output; then tells
        the host side the latency, as the message thread would. */
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input);
    /** Processes silence for a number of samples (to let ramps settle). */
    void settle (int numSamples);

    juce::Optional<PositionInfo> getPosition() const override;

    /** The length of the impulse one half's convolution holds once its loader
        is idle (1 for the initial unit impulse), or -1 when it holds none. */
    static int storedImpulseLength (KalvoraAudioProcessor& processor, ChainHalf half);

    /** A stereo impulse of the given height at sample 0. */
    static juce::AudioBuffer<float> impulse (int numSamples, float height = 1.0f, int numChannels = 2);
    /** A stereo sine. */
    static juce::AudioBuffer<float> sine (int numSamples, double frequency, double sampleRate, float amplitude,
                                          int numChannels = 2);
    /** Seeded white noise, different on each channel. */
    static juce::AudioBuffer<float> noise (int numSamples, float amplitude, int numChannels = 2, juce::int64 seed = 1);
};
