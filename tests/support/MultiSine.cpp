/*
 * Builds a test signal of cosines once, then compares a process's output with it tone by tone. The
 * constructor picks the bins, stores each tone's expected DFT value and renders settling time plus
 * one window; measure plays that signal, keeps only the window and divides. The vectors of bins,
 * frequencies and expected values share one order.
 */
#include "MultiSine.h"

#include <cmath>
#include <random>
#include <set>

namespace
{
    constexpr double twoPi = 6.283185307179586;
}

MultiSine::MultiSine (double rate, double lowestHz, double highestHz, int numTones, int settle, int window)
    : sampleRate (rate), settleSamples (settle), windowSamples (window)
{
    const auto n = windowSamples;

    // Whole DFT bins, log-spaced; duplicates at the low end collapse into one.
    std::set<int> binSet;
    // Rounding inwards keeps the tones within the limits: 20 Hz at 48000 Hz with a window of 16384
    // is 6.83 bins, so the lowest tone is bin 7, about 20.5 Hz.
    const auto lowBin = std::max (1.0, std::ceil (lowestHz * n / sampleRate));
    const auto highBin = std::floor (highestHz * n / sampleRate);
    for (int t = 0; t < numTones; ++t)
        binSet.insert ((int) std::lround (lowBin * std::pow (highBin / lowBin, (double) t / (numTones - 1))));
    bins.assign (binSet.begin(), binSet.end());

    twiddles.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
        twiddles[(size_t) i] = std::polar (1.0, -twoPi * i / n);

    std::mt19937 random (12345);
    std::uniform_real_distribution<double> phaseDistribution (0.0, twoPi);
    // Dividing by the root of the tone count keeps the RMS level near 0.35 however many tones
    // remain.
    const auto amplitude = 0.5 / std::sqrt ((double) bins.size());

    std::vector<double> phases;
    for (auto bin : bins)
    {
        phases.push_back (phaseDistribution (random));
        frequencies.push_back (bin * sampleRate / n);

        // The tone's complex amplitude in the DFT of the window, which starts at settleSamples.
        const auto startPhase = phases.back() + twoPi * (double) ((long long) bin * settleSamples % n) / n;
        // A cosine of amplitude a on a whole bin has the DFT value a * n / 2 at its starting
        // phase.
        tonesAtWindowStart.push_back (std::polar (amplitude * n / 2.0, startPhase));
    }

    signal.resize ((size_t) (settleSamples + n));
    for (size_t i = 0; i < signal.size(); ++i)
    {
        double x = 0.0;
        // Whole periods are removed in integer arithmetic, so the cosine's argument stays small
        // and precise late in the signal.
        for (size_t t = 0; t < bins.size(); ++t)
            x += amplitude * std::cos (twoPi * (double) ((long long) bins[t] * (long long) i % n) / n + phases[t]);
        signal[i] = (float) x;
    }
}

std::vector<std::complex<double>> MultiSine::measure (const std::function<float (float)>& process) const
{
    const auto n = windowSamples;
    std::vector<double> output ((size_t) n);

    // The process also runs through the settling samples, whose output is dropped, so its start-up
    // transient can die away before the window.
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const auto y = process (signal[i]);
        if ((int) i >= settleSamples)
            output[i - (size_t) settleSamples] = (double) y;
    }

    std::vector<std::complex<double>> response;
    for (size_t t = 0; t < bins.size(); ++t)
    {
        std::complex<double> sum;
        // Twiddles repeat every n steps, so the product of bin and sample index is wrapped to find
        // the factor in the table.
        for (int i = 0; i < n; ++i)
            sum += output[(size_t) i] * twiddles[(size_t) ((long long) bins[t] * i % n)];
        response.push_back (sum / tonesAtWindowStart[t]);
    }

    return response;
}
