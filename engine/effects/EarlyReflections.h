#pragma once

#include <array>
#include <vector>

/**
    One side of the reverb's early reflections: eight taps on a delay line, each
    scaled by its gain and darkened by its own low-pass (a Butterworth
    state-variable low-pass, zero-delay-feedback form, run inline), summed.

    A tap of d samples delays by d + 1 samples (the read interpolates between the
    sample before its position and the one at it). The line holds what the
    longest tap needs at the prepared rate plus one block. Audio thread only;
    prepare() allocates when the rate or the block size grows the line.
*/
class EarlyReflections
{
public:
    static constexpr int numTaps = 8;

    /** Delays (ms), gains and low-pass cutoffs (Hz) of the eight taps. */
    struct TapSet
    {
        std::array<float, numTaps> delaysMs, gains, cutoffs;
    };

    /** The left side's taps and the right side's. */
    static const TapSet left, right;

    /** Sizes and clears the line for the taps at this rate and blocks of up to
        maximumBlockSize samples, and sets up the taps. May allocate. */
    void prepare (double sampleRate, const TapSet& taps, int maximumBlockSize);

    /** Stores numSamples inputs (at most the prepared block size) and writes the
        sum of the eight filtered taps for each to output; copies the input
        before prepare(). input and output may not overlap. Never allocates. */
    void process (const float* input, float* output, int numSamples) noexcept;

private:
    bool prepared = false;
    std::vector<float> buffer;
    int writeIndex = 0, mask = 0, maximumBlock = 0;
    // Each tap reads two neighbouring samples, offset + 1 and offset + 2 before
    // the one being written, weighted by (1 - fraction) x gain and fraction x gain.
    std::array<int, numTaps> tapOffsets {};
    std::array<float, numTaps> newerWeights {}, olderWeights {};

    // Each tap's low-pass: g = tan (pi cutoff / fs), damping r = sqrt 2,
    // h = 1 / (1 + g (r + g)), and its two integrator states.
    std::array<float, numTaps> lowPassG {}, lowPassH {}, lowPassRPlusG {}, state1 {}, state2 {};
};
