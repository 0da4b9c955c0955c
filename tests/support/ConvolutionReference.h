#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

/** References and drivers shared by the convolution tests. */
namespace convolution_reference
{
    /** Seeded uniform noise in -1 .. 1. */
    inline std::vector<float> noise (int numSamples, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        std::vector<float> result ((size_t) numSamples);
        for (auto& v : result)
            v = value (random);
        return result;
    }

    /** y[n] = sum_k h[k] x[n - k - delay], in double precision, as long as x. An
        empty impulse stands for the identity. */
    inline std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h, int delay = 0)
    {
        std::vector<double> y (x.size());

        for (size_t n = (size_t) delay; n < x.size(); ++n)
        {
            const size_t source = n - (size_t) delay;

            if (h.empty())
            {
                y[n] = x[source];
                continue;
            }

            double sum = 0.0;
            const size_t taps = std::min (h.size(), source + 1);
            for (size_t k = 0; k < taps; ++k)
                sum += (double) h[k] * (double) x[source - k];
            y[n] = sum;
        }

        return y;
    }

    /** The largest deviation from the expected output relative to its RMS. */
    inline double relativeError (const std::vector<float>& actual, const std::vector<double>& expected)
    {
        double maxError = 0.0, energy = 0.0;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            maxError = std::max (maxError, std::abs ((double) actual[i] - expected[i]));
            energy += expected[i] * expected[i];
        }
        return maxError / std::max (std::sqrt (energy / (double) expected.size()), 1.0e-30);
    }

    /** The ways a host drives a block processor over a signal. */
    enum class Driving
    {
        oneBigBlock,
        sampleBySample,
        unevenBlocks
    };

    inline const char* nameOf (Driving driving)
    {
        return driving == Driving::oneBigBlock ? "one big block"
                                               : (driving == Driving::sampleBySample ? "sample by sample" : "uneven blocks");
    }

    /** Block lengths that add up to numSamples: the whole signal at once, single
        samples, or seeded random lengths of 1 .. maxBlockSize. */
    inline std::vector<int> blockLengths (Driving driving, int numSamples, int maxBlockSize, unsigned seed)
    {
        std::vector<int> lengths;

        if (driving == Driving::oneBigBlock)
            return { numSamples };

        std::mt19937 random (seed);
        std::uniform_int_distribution<int> length (1, std::max (1, maxBlockSize));

        for (int done = 0; done < numSamples;)
        {
            const int next = std::min (numSamples - done, driving == Driving::sampleBySample ? 1 : length (random));
            lengths.push_back (next);
            done += next;
        }

        return lengths;
    }
} // namespace convolution_reference
