/*
 * Computes complex and real Fourier transforms of power-of-two length. Construction builds a
 * forward and an inverse plan, each with its own twiddle table and radix list, which stay constant
 * afterwards. The complex transform picks a plan, runs its recursion under the instance's lock and
 * scales the inverse result. The real transforms wrap that call with a scratch buffer, because the
 * caller's array holds both samples and spectrum; the lock is taken only inside the complex call.
 */
#include "velk/dsp/FFTFallback.h"

#include <alloca.h>
#include <cmath>
#include <new>
#include <thread>

namespace juce::velk
{
//==============================================================================
FFTFallback::Plan::Plan (int sizeToUse, bool isInverse)
    : fftSize (sizeToUse),
      inverse (isInverse),
      twiddles ((size_t) sizeToUse)
{
    const int n = fftSize;
    const double step = (inverse ? 2.0 : -2.0) * MathConstants<double>::pi / (double) n;
    const auto exact = [step] (int i) { return Complex ((float) std::cos (i * step), (float) std::sin (i * step)); };

    // Sizes 1 and 2 have no quarter to rotate (n / 4 is 0), and at size 1 the half-turn entry
    // below would overwrite twiddles[0].
    if (n <= 4)
    {
        for (int i = 0; i < n; ++i)
            twiddles[(size_t) i] = exact (i);
    }
    else
    {
        // Only the first quarter is computed; the rest follows by rotating it a
        // quarter turn and by conjugate symmetry, which keeps the table exactly
        // symmetric.
        for (int i = 0; i < n / 4; ++i)
            twiddles[(size_t) i] = exact (i);

        // In a forward plan of 8, entry 1 is about (0.707, -0.707), so entry 3 becomes (-0.707,
        // -0.707); the conjugate loop then makes entry 5 (-0.707, 0.707).
        for (int i = n / 4; i < n / 2; ++i)
        {
            const auto o = twiddles[(size_t) (i - n / 4)];
            twiddles[(size_t) i] = inverse ? Complex (-o.imag(), o.real()) : Complex (o.imag(), -o.real());
        }

        twiddles[(size_t) n / 2] = Complex (-1.0f, 0.0f);

        for (int i = n / 2 + 1; i < n; ++i)
            twiddles[(size_t) i] = std::conj (twiddles[(size_t) (n - i)]);
    }

    // Factors: radix 4 as long as it divides, then 2, then odd divisors; a
    // divisor above the square root means the remainder is prime.
    const int root = (int) std::floor (std::sqrt ((double) n));
    int remaining = n;
    int divisor = 4;

    // Size 8 gives {4, 2}, {2, 1}, then {1, 1} for the remaining entries. The recursion stops at
    // length 1, so it does not reach that padding.
    for (auto& factor : factors)
    {
        while (remaining % divisor != 0)
        {
            divisor = divisor == 4 ? 2 : (divisor == 2 ? 3 : divisor + 2);

            if (divisor > root)
                divisor = remaining;
        }

        remaining /= divisor;
        factor = { divisor, remaining };
    }
}

// Input and output must not overlap: outputs are written while later inputs are still unread.
void FFTFallback::Plan::perform (const Complex* input, Complex* output) const noexcept
{
    recurse (output, input, 1, factors);
}

// At each level stride * radix * length equals fftSize, which keeps the butterflies' twiddle
// indices inside the table. For size 8 the top call has radix 4 and length 2, and its sub-call q
// gathers input[q] and input[q + 4] into output[2q] and output[2q + 1].
void FFTFallback::Plan::recurse (Complex* output, const Complex* input, int stride, const Factor* factor) const noexcept
{
    // Decimation in time: the radix interleaved sub-sequences of the input are
    // transformed into consecutive runs of `length` outputs, then combined.
    const int radix = factor->radix;
    const int length = factor->length;

    if (length == 1)
    {
        for (int q = 0; q < radix; ++q)
            output[q] = input[q * stride];
    }
    else
    {
        for (int q = 0; q < radix; ++q)
            recurse (output + q * length, input + q * stride, stride * radix, factor + 1);
    }

    // Sizes are powers of two, which factor into radices 4 and 2 only.
    jassert (radix == 2 || radix == 4);

    if (radix == 4)
        butterfly4 (output, stride, length);
    else if (radix == 2)
        butterfly2 (output, stride, length);
}

void FFTFallback::Plan::butterfly2 (Complex* data, int stride, int length) const noexcept
{
    for (int k = 0; k < length; ++k)
    {
        const auto t = data[k + length] * twiddles[(size_t) (k * stride)];
        // The difference comes first because it needs data[k] before the sum replaces it.
        data[k + length] = data[k] - t;
        data[k] += t;
    }
}

void FFTFallback::Plan::butterfly4 (Complex* data, int stride, int length) const noexcept
{
    for (int k = 0; k < length; ++k)
    {
        const auto a = data[k];
        const auto b = data[k + length] * twiddles[(size_t) (k * stride)];
        const auto c = data[k + 2 * length] * twiddles[(size_t) (2 * k * stride)];
        const auto d = data[k + 3 * length] * twiddles[(size_t) (3 * k * stride)];

        const auto t0 = a + c, t1 = a - c, t2 = b + d, t3 = b - d;
        // t3 x -i for a forward plan, x +i for an inverse one
        const auto rotated = inverse ? Complex (-t3.imag(), t3.real()) : Complex (t3.imag(), -t3.real());

        data[k] = t0 + t2;
        data[k + length] = t1 + rotated;
        data[k + 2 * length] = t0 - t2;
        data[k + 3 * length] = t1 - rotated;
    }
}

//==============================================================================
FFTFallback::FFTFallback (int order)
    : configForward (1 << jlimit (0, FFT::maxOrder, order), false),
      configInverse (1 << jlimit (0, FFT::maxOrder, order), true),
      size (1 << jlimit (0, FFT::maxOrder, order))
{
}

void FFTFallback::lock() const noexcept
{
    // One attempt, 20 more in a tight loop, then yield between attempts.
    for (int attempt = 0;; ++attempt)
    {
        // Reset on each attempt: a failed exchange stores the value it saw, and an expected 1
        // would then match a lock held by another thread.
        int expected = 0;

        if (processLock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
            return;

        if (attempt >= 20)
            std::this_thread::yield();
    }
}

void FFTFallback::unlock() const noexcept
{
    // Release pairs with the acquire in lock(), so the next holder sees what this one wrote.
    processLock.exchange (0, std::memory_order_release);
}

void FFTFallback::perform (const Complex* input, Complex* output, bool inverse) const noexcept
{
    if (size == 1)
    {
        output[0] = input[0];
        return;
    }

    lock();

    if (inverse)
    {
        configInverse.perform (input, output);

        // The plans do not scale, so this makes forward then inverse return the input; for size 8
        // the factor is 0.125.
        const float scale = 1.0f / (float) size;
        for (int i = 0; i < size; ++i)
            output[i] *= scale;
    }
    else
    {
        configForward.perform (input, output);
    }

    unlock();
}

template <typename Function>
void FFTFallback::withScratch (Function&& function) const noexcept
{
    // With 8-byte elements, size 16384 needs 131088 bytes and uses the stack; 32768 needs 262160
    // and goes to the heap.
    const size_t bytes = (size_t) size * sizeof (Complex) + 16;

    if (bytes < maxFFTScratchSpaceToAlloca)
    {
        // Stack scratch lasts only until this method returns, so the work is passed in as a
        // function.
        function (static_cast<Complex*> (alloca (bytes)));
    }
    else
    {
        std::unique_ptr<Complex[]> heap (new (std::nothrow) Complex[(size_t) size]);

        if (heap != nullptr)
            function (heap.get());
    }
}

void FFTFallback::performRealOnlyForwardTransform (float* data, bool) const noexcept
{
    if (size == 1)
        return;

    // The spectrum overwrites the samples, so data must have room for 2 * size floats.
    withScratch ([this, data] (Complex* scratch)
                 {
                     for (int i = 0; i < size; ++i)
                         scratch[i] = Complex (data[i], 0.0f);

                     perform (scratch, reinterpret_cast<Complex*> (data), false);
                 });
}

void FFTFallback::performRealOnlyInverseTransform (float* data) const noexcept
{
    if (size == 1)
        return;

    withScratch ([this, data] (Complex* scratch)
                 {
                     auto* bins = reinterpret_cast<Complex*> (data);

                     // Only bins 0 to size / 2 are taken from the caller. For size 8, bins 5, 6
                     // and 7 are rebuilt from 3, 2 and 1, while bin 4 is conjugated in place.
                     for (int i = size / 2; i < size; ++i)
                         bins[i] = std::conj (bins[size - i]);

                     perform (bins, scratch, true);

                     for (int i = 0; i < size; ++i)
                     {
                         data[i] = scratch[i].real();
                         data[size + i] = scratch[i].imag();
                     }
                 });
}
} // namespace juce::velk
