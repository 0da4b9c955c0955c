// Time per transform of our FFT against FFTW (single precision, measured plans)
// and juce::dsp::FFT: real forward plus inverse pairs of 64 .. 16384 points and
// complex forward transforms of 64 .. 131072 points.

#include "velk/dsp/FFT.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#if KALVORA_HAVE_FFTW
#include <fftw3.h>
#endif

#include <complex>
#include <random>
#include <string>
#include <vector>

namespace
{
    std::vector<float> randomFloats (size_t count)
    {
        // The fixed seed makes a shorter request a prefix of a longer one, so realFftw(), which
        // asks for n values, starts from the same n samples as realForwardInverse(), which asks
        // for 2n.
        std::mt19937 random (17);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        std::vector<float> values (count);
        for (auto& v : values)
            v = value (random);
        return values;
    }

    //==============================================================================
    /** A real forward plus inverse pair of 2^order points, in place, for our FFT or JUCE's. */
    template <typename FFT>
    void realForwardInverse (benchmark::State& state, int order)
    {
        const int n = 1 << order;
        FFT fft (order);
        // The real transforms work in place and JUCE's needs 2n floats: n samples go in, and the
        // complex spectrum needs more room than they do. Order 6 means 64 samples in a buffer of
        // 128 floats.
        const auto input = randomFloats ((size_t) 2 * n);
        auto data = input;

        for (auto _ : state)
        {
            // Passing true asks for the non-negative frequencies only, which is all the inverse
            // needs for a real signal.
            fft.performRealOnlyForwardTransform (data.data(), true);
            fft.performRealOnlyInverseTransform (data.data());
            benchmark::DoNotOptimize (data.data());
        }
    }

    /** A complex forward transform of 2^order points, out of place, for our FFT
        or JUCE's (whose juce::dsp::Complex is std::complex). */
    template <typename FFT>
    void complexForward (benchmark::State& state, int order)
    {
        const int n = 1 << order;
        // Both classes take the order, not the size. Construction stays outside the timed loop.
        FFT fft (order);
        const auto values = randomFloats ((size_t) 2 * n);
        std::vector<std::complex<float>> input ((size_t) n), output ((size_t) n);
        for (int i = 0; i < n; ++i)
            input[(size_t) i] = { values[(size_t) 2 * i], values[(size_t) 2 * i + 1] };

        for (auto _ : state)
        {
            fft.perform (input.data(), output.data(), false);
            benchmark::DoNotOptimize (output.data());
        }
    }

#if KALVORA_HAVE_FFTW
    void realFftw (benchmark::State& state, int order)
    {
        const int n = 1 << order;
        auto* samples = fftwf_alloc_real ((size_t) n);
        // The spectrum of a real signal is conjugate-symmetric, so n / 2 + 1 bins describe it: 33
        // for 64 points.
        auto* bins = fftwf_alloc_complex ((size_t) n / 2 + 1);
        // FFTW_MEASURE overwrites the arrays while it tries out plans, so the input may be copied
        // in only after both plans exist. Each plan stays bound to the arrays given here, which
        // must outlive it.
        auto forward = fftwf_plan_dft_r2c_1d (n, samples, bins, FFTW_MEASURE);
        auto inverse = fftwf_plan_dft_c2r_1d (n, bins, samples, FFTW_MEASURE);
        const auto input = randomFloats ((size_t) n);
        std::copy (input.begin(), input.end(), samples);

        for (auto _ : state)
        {
            fftwf_execute (forward);
            fftwf_execute (inverse);
            benchmark::DoNotOptimize (samples);
        }

        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (inverse);
        // Memory from the fftwf_alloc functions has to go back through fftwf_free.
        fftwf_free (samples);
        fftwf_free (bins);
    }

    void complexFftw (benchmark::State& state, int order)
    {
        const int n = 1 << order;
        auto* input = fftwf_alloc_complex ((size_t) n);
        auto* output = fftwf_alloc_complex ((size_t) n);
        auto plan = fftwf_plan_dft_1d (n, input, output, FFTW_FORWARD, FFTW_MEASURE);
        const auto values = randomFloats ((size_t) 2 * n);
        // fftwf_complex is a pair of floats, real part first, so 2n floats fill n points with the
        // same values as in complexForward(). As above, this must follow the planning.
        std::copy (values.begin(), values.end(), reinterpret_cast<float*> (input));

        for (auto _ : state)
        {
            fftwf_execute (plan);
            benchmark::DoNotOptimize (output);
        }

        fftwf_destroy_plan (plan);
        fftwf_free (input);
        fftwf_free (output);
    }
#endif

    // The initialiser runs before main(), which puts the benchmarks on the library's list in time;
    // the bool exists only to trigger it.
    const bool registered = []
    {
        using Function = void (*) (benchmark::State&, int);
        // One shared signature lets a single loop register every engine. Without KALVORA_HAVE_FFTW
        // the tables hold two rows and the FFTW results are simply absent.
        const std::pair<const char*, Function> real[] = {
            { "ours", realForwardInverse<juce::velk::FFT> },
            { "JUCE", realForwardInverse<juce::dsp::FFT> },
#if KALVORA_HAVE_FFTW
            { "FFTW", realFftw },
#endif
        };
        const std::pair<const char*, Function> complex[] = {
            { "ours", complexForward<juce::velk::FFT> },
            { "JUCE", complexForward<juce::dsp::FFT> },
#if KALVORA_HAVE_FFTW
            { "FFTW", complexFftw },
#endif
        };

        // Nine sizes per engine, with names such as FFT/RealForwardInverse/ours/64. The library
        // copies the name, so the temporary string behind c_str() may die after the call, and
        // order is stored to be passed to the function at run time.
        for (int order = 6; order <= 14; ++order)
            for (const auto& [name, function] : real)
                benchmark::RegisterBenchmark (("FFT/RealForwardInverse/" + std::string (name) + "/" + std::to_string (1 << order)).c_str(),
                                              function, order)
                    ->Unit (benchmark::kNanosecond);

        // Twelve sizes here, up to 1 << 17 = 131072 points.
        for (int order = 6; order <= 17; ++order)
            for (const auto& [name, function] : complex)
                benchmark::RegisterBenchmark (("FFT/ComplexForward/" + std::string (name) + "/" + std::to_string (1 << order)).c_str(),
                                              function, order)
                    ->Unit (benchmark::kNanosecond);

        return true;
    }();
} // namespace
