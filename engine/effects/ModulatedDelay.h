#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    A one-channel delay line (one second unless sized otherwise) with a
    fractional, LFO-modulated read position and linear interpolation.

    The read happens before the write and interpolates between the sample before
    the integer position and the one at it, so the output is the input delayed
    by delay + modulation + 1 samples: a delay of 0 gives the previous sample.

    Besides one sample at a time, a line whose input depends on its own output
    (a comb or diffuser loop) can run in short blocks: readBlock() returns the
    outputs of the next samples, the caller forms their inputs, writeBlock()
    stores them. Both give what processSample() gives; only the triangle LFO is
    evaluated in single precision there (a few millionths of a sample apart).

    Users set the public members directly, after prepare() where they override
    what it drew. Audio thread only; prepare() allocates when the length changes.
*/
class ModulatedDelay
{
public:
    ModulatedDelay();

    /** Sizes the buffer to one second, clears it and draws a random LFO rate
        (0 .. pi/2 Hz) and start phase. Allocates when the rounded rate changes. */
    void prepare (double sampleRate);

    /** As prepare (sampleRate), with a buffer of bufferLength samples (at least 2)
        instead of one second: delay + depth must stay within bufferLength - 2.
        Allocates when the length changes. */
    void prepare (double sampleRate, int bufferLength);

    /** Stores x and returns the delayed sample. Lock- and allocation-free. */
    float processSample (float x) noexcept;

    /** Runs processSample() over numSamples samples in place. Never allocates. */
    void process (float* samples, int numSamples) noexcept;

    /** Writes to destination the outputs the next numSamples calls of
        processSample() would return, without storing anything, and advances the
        LFO by numSamples steps. None of these reads may need an input of the same
        block: numSamples must not exceed delay + 1, and the LFO may not complete
        half a cycle within the block (checked in debug builds). Follow it with
        writeBlock() of the same length. Never allocates. */
    void readBlock (float* destination, int numSamples) noexcept;

    /** Stores numSamples inputs after a readBlock() of the same length. Never allocates. */
    void writeBlock (const float* source, int numSamples) noexcept;

    /** The buffer length in samples; 0 before prepare(). */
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
    float nextModulation() noexcept;
    float read (int position, float modulation) const noexcept;

    juce::AudioBuffer<float> buffer;
    int writeIndex = 0;
    juce::Random random;
};
