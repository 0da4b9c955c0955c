#pragma once

#include "velk/dsp/StateVariableFilter.h"

#include <array>
#include <vector>

/**
    One side of the reverb's early reflections: eight taps on a one-second
    delay line, each scaled by its gain and darkened by its own low-pass, summed.

    A tap of d samples delays by d + 1 samples (the read interpolates between the
    sample before its position and the one at it). Audio thread only; prepare()
    allocates when the rounded sample rate changes.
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

    /** Clears a one-second buffer and sets up the taps for the sample rate. */
    void prepare (double sampleRate, const TapSet& taps);

    /** Stores x and returns the sum of the eight filtered taps; returns x itself
        before prepare(). */
    float processSample (float x) noexcept;

private:
    bool prepared = false;
    std::vector<float> buffer;
    double sampleRate = 44100.0;
    int writeIndex = 0;
    std::array<float, numTaps> tapDelays {}, tapGains {};
    std::array<juce::velk::StateVariableFilter, numTaps> filters;
};
