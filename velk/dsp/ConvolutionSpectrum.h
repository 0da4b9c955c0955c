#pragma once

namespace juce::velk
{
/**
    Spectra of real blocks as the partitioned convolutions store them: a real
    transform of length 2h kept split, the real parts of bins 0 .. h-1 first and
    then their imaginary parts, with the real Nyquist bin stored where the
    (always zero) imaginary part of bin 0 would be. Each kind is contiguous, so
    the multiply-accumulate over partitions streams memory and vectorises.

    Stateless; allocates nothing, takes no lock: safe on the audio thread.
*/
struct ConvolutionSpectrum
{
    /** Interleaved bins 0 .. h of a real forward transform -> split (2h floats). */
    static void pack (const float* __restrict bins, float* __restrict split, int h) noexcept
    {
        float* __restrict im = split + h;

        for (int i = 0; i < h; ++i)
        {
            split[i] = bins[2 * i];
            im[i] = bins[2 * i + 1];
        }

        im[0] = bins[2 * h];
    }

    /** Split -> interleaved bins 0 .. h (2h + 2 floats) for the real inverse transform. */
    static void unpack (const float* __restrict split, float* __restrict bins, int h) noexcept
    {
        const float* __restrict im = split + h;

        for (int i = 0; i < h; ++i)
        {
            bins[2 * i] = split[i];
            bins[2 * i + 1] = im[i];
        }

        bins[1] = 0.0f;
        bins[2 * h] = im[0];
        bins[2 * h + 1] = 0.0f;
    }

    /** out = sum + a x b */
    static void multiplyAdd (float* __restrict out, const float* __restrict sum, const float* __restrict a,
                             const float* __restrict b, int h) noexcept
    {
        const float dc = sum[0] + a[0] * b[0];
        const float nyquist = sum[h] + a[h] * b[h];

        float* __restrict outIm = out + h;
        const float* __restrict sumIm = sum + h;
        const float* __restrict aIm = a + h;
        const float* __restrict bIm = b + h;

        for (int i = 0; i < h; ++i)
        {
            out[i] = sum[i] + (a[i] * b[i] - aIm[i] * bIm[i]);
            outIm[i] = sumIm[i] + (a[i] * bIm[i] + aIm[i] * b[i]);
        }

        out[0] = dc;
        outIm[0] = nyquist;
    }

    /** out += a x b */
    static void multiplyAccumulate (float* __restrict out, const float* __restrict a, const float* __restrict b,
                                    int h) noexcept
    {
        const float dc = out[0] + a[0] * b[0];
        const float nyquist = out[h] + a[h] * b[h];

        float* __restrict outIm = out + h;
        const float* __restrict aIm = a + h;
        const float* __restrict bIm = b + h;

        for (int i = 0; i < h; ++i)
        {
            out[i] += a[i] * b[i] - aIm[i] * bIm[i];
            outIm[i] += a[i] * bIm[i] + aIm[i] * b[i];
        }

        out[0] = dc;
        outIm[0] = nyquist;
    }
};
} // namespace juce::velk
