#pragma once

#include <juce_core/juce_core.h>

#include <utility>

/**
    The transfer function of one filter band, kept as plain polynomial
    coefficients, evaluated for display.

    H(z) = (b0 + b1 z^-1 + ...) / (a0 + a1 z^-1 + ...), at the sample rate the
    coefficients belong to. A new record is the unity response at 44100 Hz. The
    curve editors keep one per band and multiply the bands' magnitudes.

    A plain value; message thread only. getResponse allocates nothing.
*/
class FilterResponse
{
public:
    FilterResponse();

    /** The one-term unity form H(z) = 1; the sample rate and gain are kept. */
    void setUnity();

    /** Takes the five coefficients of a normalised biquad (b0, b1, b2, a1, a2, as
        juce::IIRCoefficients holds them): numerator {b0, b1, b2}, denominator
        {1, a1, a2}. The sample rate and gain are kept. */
    void setCoefficients (float c0, float c1, float c2, float c3, float c4);

    /** Magnitude (times gain) and phase in radians of the response at a frequency
        in Hz. A denominator that vanishes gives NaN. */
    std::pair<double, double> getResponse (double frequency) const noexcept;

    /** Sample rate in Hz that the coefficients belong to. */
    double sampleRate = 44100.0;
    /** Numbers of terms evaluated; coefficients beyond an array's size count as 0. */
    int numeratorCount = 1;
    int denominatorCount = 1;
    juce::Array<double> numerator { 1.0 };
    juce::Array<double> denominator { 1.0 };
    /** Linear factor applied to the magnitude. */
    double gain = 1.0;
};
