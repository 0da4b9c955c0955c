#pragma once

#include <complex>
#include <functional>
#include <vector>

/**
    Measures the complex frequency response of a linear one-sample-at-a-time
    process with a multi-sine: tones that fit a whole number of periods into the
    analysis window, log-spaced between two frequencies, with seeded random phases.
    After the settling time each tone's output is taken from the DFT of the window
    and divided by the tone itself, so there is no leakage and no windowing error.
    The signal is built once and reused for every measurement.
*/
class MultiSine
{
public:
    MultiSine (double sampleRate, double lowestHz, double highestHz, int numTones = 60, int settleSamples = 24000,
               int windowSamples = 16384);

    /** Runs the process over the whole signal, one call per sample in order, and
        returns output / input for every tone. */
    std::vector<std::complex<double>> measure (const std::function<float (float)>& process) const;

    /** The tone frequencies in Hz, in the order of measure()'s results. */
    const std::vector<double>& getFrequencies() const noexcept { return frequencies; }

    double getSampleRate() const noexcept { return sampleRate; }

private:
    double sampleRate;
    int settleSamples, windowSamples;
    std::vector<int> bins;
    std::vector<double> frequencies;
    std::vector<std::complex<double>> tonesAtWindowStart;
    std::vector<float> signal;
    std::vector<std::complex<double>> twiddles;
};
