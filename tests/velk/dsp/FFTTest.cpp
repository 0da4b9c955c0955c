/*
 * Checks the FFT engines against slower or independent transforms of the same random input, in
 * single precision against double or FFTW results. The parameterised tests build a fresh engine
 * for each order through a factory, feed it seeded signals and measure the largest deviation
 * against the RMS of the reference. The remaining tests fix what a reference cannot show: the
 * order of the engine list, the front end's handling of orders out of range, and bit-equal results
 * between the two Ooura configurations. Real transforms work in place on buffers of 2n floats,
 * samples in the first n, bins as interleaved real and imaginary pairs.
 */
#include "velk/dsp/FFT.h"
#include "velk/dsp/FFTFallback.h"
#include "velk/dsp/OouraFFT.h"

#include <gtest/gtest.h>

#if KALVORA_HAVE_FFTW
#include <fftw3.h>
#endif

#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <thread>
#include <vector>

using juce::velk::FFT;
using juce::velk::FFTFallback;
using juce::velk::OouraFFT;

namespace
{
    using Complex = std::complex<float>;
    using ComplexD = std::complex<double>;
    using Spectrum = std::vector<ComplexD>;

    // Up to 65536 points. Orders 13 to 16 lie above maxNaiveOrder, so FFTW is the one reference
    // there, and a build without it checks those orders by round trip and by the real-valued bins
    // alone.
    constexpr int maxTestedOrder = 16;
    constexpr int maxNaiveOrder = 12; // O(n^2) beyond this is too slow under the sanitisers
    // Relative to the RMS of the expected values, not to each value, so a bin that is close to
    // zero is not held to a precision that float cannot give.
    constexpr double tolerance = 1.0e-5;

    /** X[k] = sum_j x[j] e^(-+2 pi i jk/n), the inverse scaled by 1/n. */
    Spectrum naiveDft (const Spectrum& x, bool inverse)
    {
        // The n roots of unity are computed once and looked up by j * k modulo n, as they repeat
        // with period n. For n = 8, j = 3, k = 5 the index is 15 % 8 = 7. This saves a sine and
        // cosine per term and keeps the angles below one turn, where they are most accurate.
        const auto n = x.size();
        const double sign = inverse ? 1.0 : -1.0;
        Spectrum roots (n), result (n);

        for (size_t m = 0; m < n; ++m)
            roots[m] = std::polar (1.0, sign * 2.0 * M_PI * (double) m / (double) n);

        for (size_t k = 0; k < n; ++k)
        {
            ComplexD sum;
            for (size_t j = 0; j < n; ++j)
                sum += x[j] * roots[(j * k) % n];
            result[k] = inverse ? sum / (double) n : sum;
        }

        return result;
    }

#if KALVORA_HAVE_FFTW
    Spectrum fftwDft (const Spectrum& x, bool inverse)
    {
        const int n = (int) x.size();
        std::vector<fftwf_complex> in ((size_t) n), out ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            in[(size_t) i][0] = (float) x[(size_t) i].real();
            in[(size_t) i][1] = (float) x[(size_t) i].imag();
        }

        // FFTW_ESTIMATE plans without touching the arrays, which is why the input may be filled in
        // beforehand; FFTW_MEASURE would overwrite it during planning.
        auto plan = fftwf_plan_dft_1d (n, in.data(), out.data(), inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
        fftwf_execute (plan);
        fftwf_destroy_plan (plan);

        Spectrum result ((size_t) n);
        // FFTW leaves its backward transform unscaled, so the division by n happens here to follow
        // the same convention as naiveDft.
        for (int i = 0; i < n; ++i)
            result[(size_t) i] = ComplexD (out[(size_t) i][0], out[(size_t) i][1]) / (inverse ? (double) n : 1.0);

        return result;
    }
#endif

    /** The references an order is checked against, each with its name. */
    std::vector<std::pair<const char*, std::function<Spectrum (const Spectrum&, bool)>>> referencesFor (int order)
    {
        std::vector<std::pair<const char*, std::function<Spectrum (const Spectrum&, bool)>>> references;

        // Above this order the list holds FFTW or nothing. Callers loop over it, so an empty list
        // simply runs no comparison.
        if (order <= maxNaiveOrder)
            references.emplace_back ("naive DFT", naiveDft);
#if KALVORA_HAVE_FFTW
        references.emplace_back ("FFTW", fftwDft);
#endif
        return references;
    }

    /** The largest deviation from the expected values, relative to their RMS. */
    template <typename Actual>
    double relativeError (const Actual& actualAt, const Spectrum& expected, int count)
    {
        // With expected values 3 and 4 the energy is 25 and the RMS sqrt (25 / 2), about 3.54; a
        // largest deviation of 0.001 then gives about 0.00028. The count may be smaller than the
        // expected spectrum, which lets a half spectrum be compared with the front of a full one.
        double maxError = 0.0, energy = 0.0;

        for (int i = 0; i < count; ++i)
        {
            maxError = std::max (maxError, std::abs (ComplexD (actualAt (i)) - expected[(size_t) i]));
            energy += std::norm (expected[(size_t) i]);
        }

        // The floor avoids 0 / 0 when the expected values are all zero; a deviation from them then
        // yields a huge error.
        return maxError / std::max (std::sqrt (energy / count), 1.0e-30);
    }

    Spectrum randomSignal (int n, std::mt19937& random, bool real)
    {
        // The values are drawn as floats although they are stored as doubles, so converting them
        // back for an engine loses nothing and both sides transform exactly the same numbers.
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        Spectrum x ((size_t) n);
        for (auto& v : x)
            v = ComplexD (value (random), real ? 0.0f : value (random));
        return x;
    }

    /** A conjugate-symmetric spectrum of n bins: the transform of a real signal. */
    Spectrum randomHermitianSpectrum (int n, std::mt19937& random)
    {
        auto bins = randomSignal (n, random, false);
        // Bins 0 and n/2 are their own mirror images, so symmetry forces them to be real. For n =
        // 1 they are the same bin, hence the guard on the second.
        bins[0] = bins[0].real();
        if (n > 1)
            bins[(size_t) n / 2] = bins[(size_t) n / 2].real();
        // For n = 8, bins 5, 6 and 7 become the conjugates of bins 3, 2 and 1. For n = 2 the loop
        // does not run.
        for (int k = n / 2 + 1; k < n; ++k)
            bins[(size_t) k] = std::conj (bins[(size_t) (n - k)]);
        return bins;
    }

    //==============================================================================
    struct EngineCase
    {
        // Becomes the last part of the test's name, so it must be unique among the cases and made
        // of letters, digits or underscores.
        const char* name;
        std::function<std::unique_ptr<FFT::Instance> (int)> create;
    };

    // The first two cases run the same class and differ only in the constructor's second argument,
    // so both of its configurations meet every parameterised check.
    const EngineCase engineCases[] = {
        { "Ooura", [] (int order) { return std::make_unique<OouraFFT> (order); } },
        { "OouraWithoutAvx", [] (int order) { return std::make_unique<OouraFFT> (order, false); } },
        { "Fallback", [] (int order) { return std::make_unique<FFTFallback> (order); } },
    };

    class FFTEngines : public ::testing::TestWithParam<EngineCase>
    {
    };
} // namespace

//==============================================================================
TEST_P (FFTEngines, ComplexTransformsMatchTheReferences)
{
    // A fixed seed gives each engine the same signals and makes a failure repeatable. One
    // generator runs through all orders, so an extra draw changes the input of every later step.
    std::mt19937 random (1);

    for (int order = 0; order <= maxTestedOrder; ++order)
    {
        const int n = 1 << order;
        const auto engine = GetParam().create (order);

        for (const bool inverse : { false, true })
        {
            const auto x = randomSignal (n, random, false);
            std::vector<Complex> input (x.begin(), x.end()), output ((size_t) n);
            engine->perform (input.data(), output.data(), inverse);

            for (const auto& [name, reference] : referencesFor (order))
                EXPECT_LT (relativeError ([&] (int i) { return output[(size_t) i]; }, reference (x, inverse), n), tolerance)
                    << name << ", order " << order << (inverse ? ", inverse" : ", forward");
        }
    }
}

TEST_P (FFTEngines, RealTransformsMatchTheReferencesAndRoundTrip)
{
    std::mt19937 random (2);

    for (int order = 0; order <= maxTestedOrder; ++order)
    {
        const int n = 1 << order;
        const auto engine = GetParam().create (order);
        const auto x = randomSignal (n, random, true);
        const auto bins = randomHermitianSpectrum (n, random);

        // The samples overwrite the first n floats of both buffers. In half, 12345 stays behind
        // them, so a bin the transform fails to write, or a stale value it reads, shows up as an
        // error; full has zeros there.
        std::vector<float> full ((size_t) 2 * n), half ((size_t) 2 * n, 12345.0f), back;
        for (int i = 0; i < n; ++i)
            full[(size_t) i] = half[(size_t) i] = (float) x[(size_t) i].real();

        engine->performRealOnlyForwardTransform (full.data(), false);
        engine->performRealOnlyForwardTransform (half.data(), true);
        // Copied after the forward transform, so back holds the spectrum when the inverse turns it
        // into samples again.
        back = full;
        engine->performRealOnlyInverseTransform (back.data());

        // Only bins 0 to n/2 are filled in; the upper ones stay zero. For n = 8 that is floats 0
        // to 9 of 16, and the inverse must rebuild the whole signal from them.
        std::vector<float> inverse ((size_t) 2 * n);
        for (int k = 0; k <= n / 2; ++k)
        {
            inverse[(size_t) 2 * k] = (float) bins[(size_t) k].real();
            inverse[(size_t) 2 * k + 1] = (float) bins[(size_t) k].imag();
        }
        engine->performRealOnlyInverseTransform (inverse.data());

        // This case must leave the loop here: with n = 1 the buffers hold two floats, and the
        // later checks of data[n + 1] would read past their end.
        if (order == 0)
        {
            // A single point: both transforms leave the sample where it is.
            EXPECT_EQ (full[0], (float) x[0].real());
            EXPECT_EQ (half[0], (float) x[0].real());
            EXPECT_EQ (inverse[0], (float) bins[0].real());
            continue;
        }

        // The returned accessor refers to the vector instead of copying it, so the vector must
        // outlive it.
        const auto binOf = [] (const std::vector<float>& data)
        { return [&data] (int k) { return Complex (data[(size_t) 2 * k], data[(size_t) 2 * k + 1]); }; };

        for (const auto& [name, reference] : referencesFor (order))
        {
            const auto expected = reference (x, false);
            EXPECT_LT (relativeError (binOf (full), expected, n), tolerance) << name << ", order " << order;
            // Only the n/2 + 1 bins that the shortened transform promises are compared, 5 of them
            // for n = 8.
            EXPECT_LT (relativeError (binOf (half), expected, n / 2 + 1), tolerance) << name << ", order " << order;

            // The bins are conjugate-symmetric, so the reference comes out real up to rounding and
            // can be compared with samples whose imaginary part is zero.
            const auto samples = reference (bins, true);
            EXPECT_LT (relativeError ([&] (int i) { return Complex (inverse[(size_t) i]); }, samples, n), tolerance)
                << name << ", inverse, order " << order;
        }

        // Bins 0 and n/2 are real, and bin n/2 sits at data[n].
        EXPECT_EQ (full[1], 0.0f) << order;
        EXPECT_EQ (full[(size_t) n + 1], 0.0f) << order;
        EXPECT_EQ (half[1], 0.0f) << order;
        EXPECT_EQ (half[(size_t) n + 1], 0.0f) << order;

        // Forward then inverse returns the input.
        EXPECT_LT (relativeError ([&] (int i) { return Complex (back[(size_t) i]); }, x, n), tolerance) << order;
    }
}

TEST_P (FFTEngines, SmallSizesAndConventions)
{
    {
        const auto one = GetParam().create (0);
        const Complex in[] = { { 0.25f, -3.0f } };
        Complex out[1];
        one->perform (in, out, false);
        EXPECT_EQ (out[0], in[0]);
        one->perform (in, out, true);
        EXPECT_EQ (out[0], in[0]);
    }

    {
        // Two points: (x0 + x1, 0) and (x0 - x1, 0).
        const auto two = GetParam().create (1);
        // The two 99s lie behind the samples and must be replaced: 3 + 5 = 8 goes to bin 0 and 3 -
        // 5 = -2 to bin 1, both with imaginary part 0.
        float data[] = { 3.0f, 5.0f, 99.0f, 99.0f };
        two->performRealOnlyForwardTransform (data, true);
        EXPECT_EQ (data[0], 8.0f);
        EXPECT_EQ (data[1], 0.0f);
        EXPECT_EQ (data[2], -2.0f);
        EXPECT_EQ (data[3], 0.0f);
    }

    // Sign: e^(+2 pi i 3j/n) has its forward energy in bin 3, n units strong; the
    // inverse of that bin returns the exponential at unit level.
    const int n = 64;
    const auto engine = GetParam().create (6);
    std::vector<Complex> signal ((size_t) n), spectrum ((size_t) n), back ((size_t) n);
    for (int j = 0; j < n; ++j)
        signal[(size_t) j] = std::polar (1.0f, (float) (2.0 * M_PI * 3.0 * j / n));

    engine->perform (signal.data(), spectrum.data(), false);
    EXPECT_NEAR (spectrum[3].real(), (float) n, 1.0e-4f);
    // Bin 61 is where the energy would land if the forward exponent had the opposite sign.
    EXPECT_NEAR (std::abs (spectrum[(size_t) n - 3]), 0.0f, 1.0e-4f);

    engine->perform (spectrum.data(), back.data(), true);
    for (int j = 0; j < n; ++j)
        EXPECT_NEAR (std::abs (back[(size_t) j] - signal[(size_t) j]), 0.0f, 1.0e-5f) << j;
}

TEST_P (FFTEngines, SharedInstanceTransformsConcurrently)
{
    const int order = 10, n = 1 << order;
    const auto engine = GetParam().create (order);

    std::mt19937 random (3);
    std::vector<float> input ((size_t) 2 * n);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = value (random);

    // Computed before a thread starts, as the undisturbed result the concurrent runs are held to.
    auto expected = input;
    engine->performRealOnlyForwardTransform (expected.data(), false);

    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&]
                              {
                                  for (int run = 0; run < 200; ++run)
                                  {
                                      // Each run works on its own copy, which leaves the engine as
                                      // the only thing the threads share and write through.
                                      // Scratch memory kept in the instance would be overwritten
                                      // by another thread and change the result.
                                      auto data = input;
                                      engine->performRealOnlyForwardTransform (data.data(), false);
                                      // Exact comparison is intended: the same code on the same
                                      // input must give the same bits.
                                      if (data != expected)
                                          ++mismatches;
                                  }
                              });

    // Joining comes before the count is read and before the locals captured by reference go out of
    // scope.
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (mismatches.load(), 0);
}

// Runs every FFTEngines test once per case, under names such as
// Engines/FFTEngines.SmallSizesAndConventions/Fallback.
INSTANTIATE_TEST_SUITE_P (Engines, FFTEngines, ::testing::ValuesIn (engineCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (FFT, EngineListHoldsOouraFirstThenTheFallback)
{
    const auto& engines = FFT::getEngines();
    // An assertion that stops the test, because the lines below index both entries.
    ASSERT_EQ (engines.size(), 2);
    EXPECT_EQ (engines[0]->priority, 2);
    EXPECT_EQ (engines[1]->priority, -1);

    // Every order is accepted by the first engine, so the fallback stays in reserve.
    for (const int order : { 0, 1, 5, 16, FFT::maxOrder - 8 })
    {
        // The cast reveals which class the engine really created. The temporary instance lives
        // until the end of the statement, long enough for the comparison.
        EXPECT_NE (dynamic_cast<OouraFFT*> (engines[0]->create (order).get()), nullptr) << order;
        EXPECT_NE (dynamic_cast<FFTFallback*> (engines[1]->create (order).get()), nullptr) << order;
    }

    // A front end registers nothing new.
    FFT fft (4);
    EXPECT_EQ (FFT::getEngines().size(), 2);
}

TEST (FFT, FrontEndForwardsToOouraAndOutOfRangeOrdersGiveNoEngine)
{
    const int order = 9, n = 1 << order;
    FFT fft (order);
    OouraFFT ooura (order);
    EXPECT_EQ (fft.getSize(), n);

    std::mt19937 random (4);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> data ((size_t) 2 * n);
    // All 2n floats are random, not just the n samples, so the comparison of whole buffers also
    // covers what the transform leaves behind its last bin.
    for (auto& v : data)
        v = value (random);

    auto viaFrontEnd = data, direct = data;
    fft.performRealOnlyForwardTransform (viaFrontEnd.data(), true);
    ooura.performRealOnlyForwardTransform (direct.data(), true);
    EXPECT_EQ (viaFrontEnd, direct);

    // Both sides of the valid range, and 40, for which 1 << order would not fit a 32-bit int. Such
    // a front end reports size 0 and its transforms must leave the caller's buffer alone.
    for (const int badOrder : { -1, FFT::maxOrder + 1, 40 })
    {
        FFT none (badOrder);
        EXPECT_EQ (none.getSize(), 0) << badOrder;

        auto untouched = data;
        none.performRealOnlyForwardTransform (untouched.data());
        none.performRealOnlyInverseTransform (untouched.data());
        none.perform (reinterpret_cast<const Complex*> (data.data()), reinterpret_cast<Complex*> (untouched.data()), false);
        EXPECT_EQ (untouched, data) << badOrder;
    }
}

TEST (OouraFFT, VectorPathsGiveIdenticalResults)
{
    std::mt19937 random (6);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    for (const int order : { 4, 5, 9, 10, 13 })
    {
        const int n = 1 << order;
        OouraFFT wide (order), narrow (order, false);
        std::vector<float> data ((size_t) 2 * n);
        for (auto& v : data)
            v = value (random);

        auto a = data, b = data;
        wide.performRealOnlyForwardTransform (a.data(), false);
        narrow.performRealOnlyForwardTransform (b.data(), false);
        EXPECT_EQ (a, b) << order;

        // The inverse starts from the two forward results, so it compares like with like only
        // while those are equal.
        wide.performRealOnlyInverseTransform (a.data());
        narrow.performRealOnlyInverseTransform (b.data());
        EXPECT_EQ (a, b) << order;

        for (const bool inverse : { false, true })
        {
            std::vector<Complex> outA ((size_t) n), outB ((size_t) n);
            // The same 2n floats are read as n complex points, which the guaranteed layout of
            // std::complex allows.
            wide.perform (reinterpret_cast<const Complex*> (data.data()), outA.data(), inverse);
            narrow.perform (reinterpret_cast<const Complex*> (data.data()), outB.data(), inverse);
            EXPECT_EQ (outA, outB) << order;
        }
    }
}

TEST (OouraFFT, RealInverseIgnoresTheImaginaryPartsOfDcAndNyquist)
{
    const int n = 32;
    OouraFFT fft (5);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    std::vector<float> clean ((size_t) 2 * n);
    // Fills bins 0 to 16, which occupy floats 0 to 33. The imaginary parts of the first and last,
    // at 1 and 33, are then cleared.
    for (int i = 0; i <= n + 1; ++i)
        clean[(size_t) i] = value (random);
    clean[1] = clean[(size_t) n + 1] = 0.0f;

    auto noisy = clean;
    noisy[1] = 7.0f;
    noisy[(size_t) n + 1] = -3.0f;

    fft.performRealOnlyInverseTransform (clean.data());
    fft.performRealOnlyInverseTransform (noisy.data());

    // Only the first n floats are samples, so the comparison stops there; equality is exact
    // because the ignored values must not enter the arithmetic at all.
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (noisy[(size_t) i], clean[(size_t) i]) << i;
}
