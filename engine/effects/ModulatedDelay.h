#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    A one-channel, one-second delay line with a fractional, LFO-modulated read
    position and linear interpolation, processed one sample at a time.

    The read happens before the write and interpolates between the sample before
    the integer position and the one at it, so the output is the input delayed
    by delay + modulation + 1 samples: a delay of 0 gives the previous sample.

    Users set the public members directly, after prepare() where they override
    what it drew. Audio thread only; prepare() allocates when the rounded sample
    rate changes.
*/
class ModulatedDelay
{
public:
    ModulatedDelay();

    /** Sizes the buffer to one second, clears it and draws a random LFO rate
        (0 .. pi/2 Hz) and start phase. Allocates when the rounded rate changes. */
    void prepare (double sampleRate);

    /** Stores x and returns the delayed sample. Lock- and allocation-free. */
    float processSample (float x) noexcept;

    /** The buffer length in samples (one second); 0 before prepare(). */
    int getBufferLength() const noexcept { return buffer.getNumSamples(); }

    /** Seeds the random generator, so tests can make the drawn rates repeatable. */
    void setRandomSeed (juce::int64 seed) { random.setSeed (seed); }

    float sampleRate = 44100.0f;
    float delay = 0.0f;         ///< base delay in samples
    float depth = 0.0f;         ///< modulation depth in samples; 0 switches modulation off
    double rate = 10.0;         ///< LFO rate in Hz
    int triangle = 1;           ///< 1: triangle LFO, 0: negated cosine
    double phaseIncrement = 1.0; ///< rate x 2 pi / sampleRate
    double phase = 0.0;         ///< radians, 0 .. 2 pi

private:
    juce::AudioBuffer<float> buffer;
    int writeIndex = 0;
    juce::Random random;
};
