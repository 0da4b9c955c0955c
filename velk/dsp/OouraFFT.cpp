#include "velk/dsp/OouraFFT.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Processors with AVX run the radix-4 passes four complex values at a time; the
// choice is made once per instance, and both paths give identical results.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
#define KALVORA_OOURA_AVX 1
// The 32-byte vectors below never cross a function boundary that is not
// inlined, so GCC's note that AVX changes how they are passed does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
#else
#define KALVORA_OOURA_AVX 0
#endif

namespace juce::velk
{
namespace
{
    /** One complex value for the scalar first pass and the real-transform split. */
    struct Complex
    {
        float re, im;

        Complex operator+ (Complex o) const noexcept { return { re + o.re, im + o.im }; }
        Complex operator- (Complex o) const noexcept { return { re - o.re, im - o.im }; }
        Complex operator* (float s) const noexcept { return { re * s, im * s }; }
        /** (re, im) x -i */
        Complex timesMinusI() const noexcept { return { im, -re }; }
    };

    inline Complex loadComplex (const float* p, float scale) noexcept { return { p[0] * scale, p[1] * scale }; }
    inline void storeComplex (float* p, Complex c) noexcept
    {
        p[0] = c.re;
        p[1] = c.im;
    }

#if defined(__SSE2__)
    /** Two complex values, interleaved (re0, im0, re1, im1), in one SSE register. */
    struct ComplexPair
    {
        static constexpr int width = 2;
        __m128 v;

        static ComplexPair load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
        void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

        friend ComplexPair operator+ (ComplexPair a, ComplexPair b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
        friend ComplexPair operator- (ComplexPair a, ComplexPair b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
        ComplexPair operator* (float s) const noexcept { return { _mm_mul_ps (v, _mm_set1_ps (s)) }; }

        ComplexPair conjugate() const noexcept { return { _mm_xor_ps (v, imaginarySigns()) }; }
        /** The two values in the opposite order. */
        ComplexPair reversed() const noexcept { return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2)) }; }

        /** (re, im) -> (im, -re) */
        ComplexPair timesMinusI() const noexcept
        {
            const auto swapped = _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1));
            return { _mm_xor_ps (swapped, imaginarySigns()) };
        }

        /** this x w, or this x conj (w) */
        template <bool conjugateW>
        ComplexPair times (ComplexPair w) const noexcept
        {
            const auto wRe = _mm_shuffle_ps (w.v, w.v, _MM_SHUFFLE (2, 2, 0, 0));
            const auto wIm = _mm_shuffle_ps (w.v, w.v, _MM_SHUFFLE (3, 3, 1, 1));
            const auto swapped = _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1));
            // plain:     (re wr - im wi, im wr + re wi)
            // conjugate: (re wr + im wi, im wr - re wi)
            const auto cross = _mm_xor_ps (_mm_mul_ps (swapped, wIm), conjugateW ? imaginarySigns() : realSigns());
            return { _mm_add_ps (_mm_mul_ps (v, wRe), cross) };
        }

        static __m128 realSigns() noexcept
        {
            return _mm_castsi128_ps (_mm_set_epi32 (0, (int) 0x80000000, 0, (int) 0x80000000));
        }

        static __m128 imaginarySigns() noexcept
        {
            return _mm_castsi128_ps (_mm_set_epi32 ((int) 0x80000000, 0, (int) 0x80000000, 0));
        }
    };
#else
    /** Two complex values, interleaved (re0, im0, re1, im1). */
    struct ComplexPair
    {
        static constexpr int width = 2;
        Complex a, b;

        static ComplexPair load (const float* p) noexcept { return { { p[0], p[1] }, { p[2], p[3] } }; }
        void store (float* p) const noexcept
        {
            storeComplex (p, a);
            storeComplex (p + 2, b);
        }

        friend ComplexPair operator+ (ComplexPair x, ComplexPair y) noexcept { return { x.a + y.a, x.b + y.b }; }
        friend ComplexPair operator- (ComplexPair x, ComplexPair y) noexcept { return { x.a - y.a, x.b - y.b }; }
        ComplexPair operator* (float s) const noexcept { return { a * s, b * s }; }

        ComplexPair conjugate() const noexcept { return { { a.re, -a.im }, { b.re, -b.im } }; }
        ComplexPair reversed() const noexcept { return { b, a }; }

        ComplexPair timesMinusI() const noexcept { return { a.timesMinusI(), b.timesMinusI() }; }

        template <bool conjugateW>
        ComplexPair times (ComplexPair w) const noexcept
        {
            return { multiply<conjugateW> (a, w.a), multiply<conjugateW> (b, w.b) };
        }

        template <bool conjugateW>
        static Complex multiply (Complex x, Complex w) noexcept
        {
            const float wi = conjugateW ? -w.im : w.im;
            return { x.re * w.re - x.im * wi, x.im * w.re + x.re * wi };
        }
    };
#endif

    /** 4-point DFT of y[0 .. 3] into x[0 .. 3]; T is Complex or ComplexPair. */
    template <bool inverse, typename T>
    inline void dft4 (const T* y, T* x) noexcept
    {
        const T t0 = y[0] + y[2], t1 = y[0] - y[2], t2 = y[1] + y[3];
        const T u = (y[1] - y[3]).timesMinusI();

        x[0] = t0 + t2;
        x[1] = inverse ? t1 - u : t1 + u;
        x[2] = t0 - t2;
        x[3] = inverse ? t1 + u : t1 - u;
    }

    /** 8-point DFT of y[0 .. 7] into x[0 .. 7]: the 4-point DFTs of the even and
        odd samples, joined with the twiddles e^(-+ 2 pi i k / 8). */
    template <bool inverse, typename T>
    inline void dft8 (const T* y, T* x) noexcept
    {
        const T even[] = { y[0], y[2], y[4], y[6] }, odd[] = { y[1], y[3], y[5], y[7] };
        T e[4], o[4];
        dft4<inverse> (even, e);
        dft4<inverse> (odd, o);

        constexpr float h = 0.70710678118654752440f;
        const T r1 = o[1].timesMinusI(), r2 = o[2].timesMinusI(), r3 = o[3].timesMinusI();

        // Forward: o1 (1 - i) h, -i o2, o3 (-1 - i) h; inverse: the conjugate turns.
        const T w1 = inverse ? (o[1] - r1) * h : (o[1] + r1) * h;
        const T w3 = inverse ? (o[3] + r3) * h : (r3 - o[3]) * h;

        x[0] = e[0] + o[0];
        x[4] = e[0] - o[0];
        x[1] = e[1] + w1;
        x[5] = e[1] - w1;
        x[2] = inverse ? e[2] - r2 : e[2] + r2;
        x[6] = inverse ? e[2] + r2 : e[2] - r2;
        x[3] = inverse ? e[3] - w3 : e[3] + w3;
        x[7] = inverse ? e[3] + w3 : e[3] - w3;
    }

    template <bool inverse, int radix, typename T>
    inline void dft (const T* y, T* x) noexcept
    {
        if constexpr (radix == 4)
            dft4<inverse> (y, x);
        else
            dft8<inverse> (y, x);
    }

    /** Steps a counter that runs through 0 .. count - 1 in bit-reversed order. */
    inline void incrementReversed (int& reversed, int count) noexcept
    {
        int bit = count >> 1;
        while (bit > 0 && (reversed & bit) != 0)
        {
            reversed ^= bit;
            bit >>= 1;
        }
        reversed |= bit;
    }

    /** The first pass: gathers the input in bit-reversed order and transforms
        each run of `radix` values, so that out[radix g + k] is the k-th bin of the
        radix-point DFT of in[r + m n/radix] (m = 0 .. radix-1, r the bit-reverse
        of g), every input scaled. */
    template <bool inverse, int radix>
    void firstPass (const float* in, float* out, int numPoints, float scale) noexcept
    {
        const int numGroups = numPoints / radix;

#if defined(__SSE2__)
        if (numGroups >= 2)
        {
            // Two groups at once: g even and g + 1, whose reversed indices differ by
            // numGroups / 2, side by side in the two halves of each register.
            const int numPairs = numGroups / 2;
            const auto scaleVector = _mm_set1_ps (scale);
            int reversed = 0;

            for (int pair = 0; pair < numPairs; ++pair)
            {
                ComplexPair y[radix], x[radix];

                for (int m = 0; m < radix; ++m)
                {
                    const float* p = in + 2 * (reversed + m * numGroups);
                    const auto both = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p)),
                                                    reinterpret_cast<const __m64*> (p + 2 * numPairs));
                    y[m].v = _mm_mul_ps (both, scaleVector);
                }

                dft<inverse, radix> (y, x);

                float* dst = out + 4 * radix * pair;
                for (int q = 0; q < radix; q += 2)
                {
                    _mm_storeu_ps (dst + 2 * q, _mm_movelh_ps (x[q].v, x[q + 1].v));
                    _mm_storeu_ps (dst + 2 * radix + 2 * q, _mm_movehl_ps (x[q + 1].v, x[q].v));
                }

                incrementReversed (reversed, numPairs);
            }

            return;
        }
#endif

        int reversed = 0;

        for (int group = 0; group < numGroups; ++group)
        {
            Complex y[radix], x[radix];

            for (int m = 0; m < radix; ++m)
                y[m] = loadComplex (in + 2 * (reversed + m * numGroups), scale);

            dft<inverse, radix> (y, x);

            for (int q = 0; q < radix; ++q)
                storeComplex (out + 2 * (radix * group + q), x[q]);

            incrementReversed (reversed, numGroups);
        }
    }

    /** The radix-4 passes after the first, for run lengths firstLength,
        4 x firstLength, ... below numPoints, V::width complex values at a time. */
    template <bool inverse, typename V>
    __attribute__ ((always_inline)) inline void radix4PassesWith (float* data, int numPoints, int firstLength,
                                                                  const float* twiddles, const size_t* passOffsets) noexcept
    {
        int log2Length = 0;
        while ((1 << log2Length) < firstLength)
            ++log2Length;

        for (int length = firstLength; length < numPoints; length *= 4, log2Length += 2)
        {
            const float* w1 = twiddles + passOffsets[log2Length];
            const float* w2 = w1 + 2 * length;
            const float* w3 = w2 + 2 * length;

            for (int group = 0; group < numPoints; group += 4 * length)
            {
                // Four runs of `length` bins: the transforms of the samples whose
                // index within the group is 0, 2, 1 and 3 modulo 4.
                float* a = data + 2 * group;
                float* b = a + 2 * length;
                float* c = b + 2 * length;
                float* d = c + 2 * length;

                for (int i = 0; i < 2 * length; i += 2 * V::width)
                {
                    const auto x0 = V::load (a + i);
                    const auto x1 = V::load (b + i).template times<inverse> (V::load (w2 + i));
                    const auto x2 = V::load (c + i).template times<inverse> (V::load (w1 + i));
                    const auto x3 = V::load (d + i).template times<inverse> (V::load (w3 + i));

                    const auto s0 = x0 + x1, s1 = x0 - x1, s2 = x2 + x3;
                    const auto u = (x2 - x3).timesMinusI();

                    (s0 + s2).store (a + i);
                    (s0 - s2).store (c + i);
                    (inverse ? s1 - u : s1 + u).store (b + i);
                    (inverse ? s1 + u : s1 - u).store (d + i);
                }
            }
        }
    }

#if KALVORA_OOURA_AVX
    /** Four complex values, interleaved, as a generic vector: compiled into AVX
        inside functions built for it, and into pairs of SSE operations elsewhere. */
    struct ComplexQuad
    {
        typedef float Floats __attribute__ ((vector_size (32)));
        typedef int Ints __attribute__ ((vector_size (32)));
        static constexpr int width = 4;

        Floats v;

        static ComplexQuad load (const float* p) noexcept
        {
            ComplexQuad q;
            std::memcpy (&q.v, p, sizeof (Floats));
            return q;
        }

        void store (float* p) const noexcept { std::memcpy (p, &v, sizeof (Floats)); }

        friend ComplexQuad operator+ (ComplexQuad a, ComplexQuad b) noexcept { return { a.v + b.v }; }
        friend ComplexQuad operator- (ComplexQuad a, ComplexQuad b) noexcept { return { a.v - b.v }; }

        /** (re, im) -> (im, -re) */
        ComplexQuad timesMinusI() const noexcept { return { flipSigns (swapped (v), imaginarySigns()) }; }

        /** this x w, or this x conj (w) */
        template <bool conjugateW>
        ComplexQuad times (ComplexQuad w) const noexcept
        {
            const Floats wRe = __builtin_shuffle (w.v, Ints { 0, 0, 2, 2, 4, 4, 6, 6 });
            const Floats wIm = __builtin_shuffle (w.v, Ints { 1, 1, 3, 3, 5, 5, 7, 7 });
            const Floats cross = flipSigns (swapped (v) * wIm, conjugateW ? imaginarySigns() : realSigns());
            return { v * wRe + cross };
        }

        static Floats swapped (Floats x) noexcept { return __builtin_shuffle (x, Ints { 1, 0, 3, 2, 5, 4, 7, 6 }); }
        static Floats flipSigns (Floats x, Ints signs) noexcept { return (Floats) ((Ints) x ^ signs); }

        static Ints realSigns() noexcept
        {
            constexpr int s = (int) 0x80000000;
            return Ints { s, 0, s, 0, s, 0, s, 0 };
        }

        static Ints imaginarySigns() noexcept
        {
            constexpr int s = (int) 0x80000000;
            return Ints { 0, s, 0, s, 0, s, 0, s };
        }
    };

    template <bool inverse>
    __attribute__ ((target ("avx"))) void radix4PassesAvx (float* data, int numPoints, int firstLength,
                                                           const float* twiddles, const size_t* passOffsets) noexcept
    {
        radix4PassesWith<inverse, ComplexQuad> (data, numPoints, firstLength, twiddles, passOffsets);
    }
#endif

    int log2Of (int powerOfTwo) noexcept
    {
        int result = 0;
        while ((1 << result) < powerOfTwo)
            ++result;
        return result;
    }
} // namespace

//==============================================================================
OouraFFT::OouraFFT (int orderToUse, bool allowAvx)
    : order (jlimit (0, FFT::maxOrder, orderToUse)),
      size (1 << order)
{
#if KALVORA_OOURA_AVX
    useAvx = allowAvx && __builtin_cpu_supports ("avx") != 0;
#endif

    constexpr double twoPi = MathConstants<double>::twoPi;

    passOffsets.assign ((size_t) order + 1, 0);
    size_t total = 0;

    for (int length = 4; 4 * length <= size; length *= 2)
    {
        passOffsets[(size_t) log2Of (length)] = total;
        total += 6 * (size_t) length;
    }

    twiddles.resize (total);

    for (int length = 4; 4 * length <= size; length *= 2)
    {
        float* w = twiddles.data() + passOffsets[(size_t) log2Of (length)];

        for (int multiple = 1; multiple <= 3; ++multiple)
        {
            for (int k = 0; k < length; ++k)
            {
                const double angle = -twoPi * (double) (multiple * k) / (double) (4 * length);
                w[2 * k] = (float) std::cos (angle);
                w[2 * k + 1] = (float) std::sin (angle);
            }

            w += 2 * length;
        }
    }

    const int numRealTwiddles = size / 4 + 1;
    realTwiddles.resize (2 * (size_t) numRealTwiddles);

    for (int k = 0; k < numRealTwiddles; ++k)
    {
        const double angle = -twoPi * (double) k / (double) size;
        realTwiddles[2 * (size_t) k] = (float) std::cos (angle);
        realTwiddles[2 * (size_t) k + 1] = (float) std::sin (angle);
    }
}

//==============================================================================
template <bool inverse>
void OouraFFT::radix4Passes (float* data, int numPoints, int firstLength) const noexcept
{
#if KALVORA_OOURA_AVX
    if (useAvx)
    {
        radix4PassesAvx<inverse> (data, numPoints, firstLength, twiddles.data(), passOffsets.data());
        return;
    }
#endif

    radix4PassesWith<inverse, ComplexPair> (data, numPoints, firstLength, twiddles.data(), passOffsets.data());
}

template <bool inverse>
void OouraFFT::transform (const float* input, float* output, int numPoints, float scale) const noexcept
{
    if (numPoints == 1)
    {
        storeComplex (output, loadComplex (input, scale));
        return;
    }

    if (numPoints == 2)
    {
        const auto a = loadComplex (input, scale), b = loadComplex (input + 2, scale);
        storeComplex (output, a + b);
        storeComplex (output + 2, a - b);
        return;
    }

    if ((log2Of (numPoints) & 1) != 0)
    {
        firstPass<inverse, 8> (input, output, numPoints, scale);
        radix4Passes<inverse> (output, numPoints, 8);
    }
    else
    {
        firstPass<inverse, 4> (input, output, numPoints, scale);
        radix4Passes<inverse> (output, numPoints, 4);
    }
}

//==============================================================================
void OouraFFT::perform (const std::complex<float>* input, std::complex<float>* output, bool inverse) const noexcept
{
    const auto* in = reinterpret_cast<const float*> (input);
    auto* out = reinterpret_cast<float*> (output);

    if (inverse)
        transform<true> (in, out, size, 1.0f / (float) size);
    else
        transform<false> (in, out, size, 1.0f);
}

void OouraFFT::performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept
{
    if (order == 0)
        return;

    // The samples, read as size/2 complex values z[j] = x[2j] + i x[2j+1], are
    // transformed into the upper half; then each pair of bins k, size/2 - k is
    // split into the transforms of the even and odd samples and joined:
    // X[k] = E[k] + w^k O[k], X[size/2 - k] = conj (E[k] - w^k O[k]).
    const int n = size, half = n / 2;
    float* upper = data + n;
    transform<false> (data, upper, half, 1.0f);

    const float z0re = upper[0], z0im = upper[1];
    const int quarter = half / 2;
    int k = 1;

    // Two pairs of bins at a time: k, k + 1 and half - k, half - k - 1.
    for (; k + 1 < quarter; k += 2)
    {
        const int m = half - k - 1;
        const auto a = ComplexPair::load (upper + 2 * k);
        const auto b = ComplexPair::load (upper + 2 * m).reversed().conjugate();

        const auto e = (a + b) * 0.5f;
        const auto t = ((a - b).timesMinusI() * 0.5f).times<false> (ComplexPair::load (realTwiddles.data() + 2 * k));

        (e + t).store (data + 2 * k);
        (e - t).conjugate().reversed().store (data + 2 * m);
    }

    for (; k <= quarter; ++k)
    {
        const int m = half - k;
        const float zkRe = upper[2 * k], zkIm = upper[2 * k + 1];
        const float zmRe = upper[2 * m], zmIm = upper[2 * m + 1];

        const float eRe = 0.5f * (zkRe + zmRe), eIm = 0.5f * (zkIm - zmIm);
        const float oRe = 0.5f * (zkIm + zmIm), oIm = 0.5f * (zmRe - zkRe);
        const float wRe = realTwiddles[2 * (size_t) k], wIm = realTwiddles[2 * (size_t) k + 1];
        const float tRe = wRe * oRe - wIm * oIm, tIm = wRe * oIm + wIm * oRe;

        data[2 * k] = eRe + tRe;
        data[2 * k + 1] = eIm + tIm;
        data[2 * m] = eRe - tRe;
        data[2 * m + 1] = tIm - eIm;
    }

    data[0] = z0re + z0im;
    data[1] = 0.0f;
    data[n] = z0re - z0im;
    data[n + 1] = 0.0f;

    if (! onlyCalculateNonNegativeFrequencies)
    {
        for (int i = half + 1; i < n; ++i)
        {
            data[2 * i] = data[2 * (n - i)];
            data[2 * i + 1] = -data[2 * (n - i) + 1];
        }
    }
}

void OouraFFT::performRealOnlyInverseTransform (float* data) const noexcept
{
    if (order == 0)
        return;

    // The reverse of the forward split: the bins are joined into the transform of
    // z[j] = x[2j] + i x[2j+1] in the upper half (scaled by 1/size), whose
    // inverse lands in the lower half as the interleaved samples.
    const int n = size, half = n / 2;
    float* upper = data + n;
    const float scale = 1.0f / (float) n;
    const float x0 = data[0], xHalf = data[n];
    const int quarter = half / 2;
    int k = 1;

    // Two pairs of bins at a time: k, k + 1 and half - k, half - k - 1.
    for (; k + 1 < quarter; k += 2)
    {
        const int m = half - k - 1;
        const auto a = ComplexPair::load (data + 2 * k);
        const auto b = ComplexPair::load (data + 2 * m).reversed().conjugate();

        const auto e = a + b;
        const auto rotated = (a - b).times<true> (ComplexPair::load (realTwiddles.data() + 2 * k)).timesMinusI();

        ((e - rotated) * scale).store (upper + 2 * k);
        ((e + rotated).conjugate().reversed() * scale).store (upper + 2 * m);
    }

    for (; k <= quarter; ++k)
    {
        const int m = half - k;
        const float xkRe = data[2 * k], xkIm = data[2 * k + 1];
        const float xmRe = data[2 * m], xmIm = data[2 * m + 1];

        const float eRe = xkRe + xmRe, eIm = xkIm - xmIm;
        const float dRe = xkRe - xmRe, dIm = xkIm + xmIm;
        const float wRe = realTwiddles[2 * (size_t) k], wIm = -realTwiddles[2 * (size_t) k + 1];
        const float oRe = dRe * wRe - dIm * wIm, oIm = dRe * wIm + dIm * wRe;

        upper[2 * k] = (eRe - oIm) * scale;
        upper[2 * k + 1] = (eIm + oRe) * scale;
        upper[2 * m] = (eRe + oIm) * scale;
        upper[2 * m + 1] = (oRe - eIm) * scale;
    }

    upper[0] = (x0 + xHalf) * scale;
    upper[1] = (x0 - xHalf) * scale;

    transform<true> (upper, data, half, 1.0f);
}
} // namespace juce::velk
