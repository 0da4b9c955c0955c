#pragma once

#include "velk/dsp/FFT.h"

#include <vector>

namespace juce::velk
{
/**
    The module's main transform engine (priority 2): an iterative Cooley-Tukey
    FFT, decimation in time, with a radix-4 or radix-8 first pass fused into the
    bit-reversal permutation and radix-4 passes after it, vectorised with SSE
    (and with AVX for the radix-4 passes where the processor has it).
    A real transform of n points runs as a complex transform of n/2 points plus
    one pass that splits (or joins) the even and odd halves.

    Its conventions are those of FFT: the forward transform has the negative
    exponent and is unscaled, the inverses are scaled by 1/n, the real forward
    transform packs bin n/2 at data[n] with zero imaginary parts at data[1] and
    data[n + 1], and the real inverse ignores those two imaginary parts.

    The twiddle factors are computed once, in double precision, by the
    constructor (which allocates about 14 bytes per point); afterwards the
    instance is immutable, so several threads may transform with it at once.
    The transforms allocate nothing and work in the caller's buffers: the real
    transforms use the upper half of their 2n-float array as working space.
*/
class OouraFFT final : public FFT::Instance
{
public:
    static constexpr int priority = 2;

    /** Builds the tables for 2^order points, order 0 .. FFT::maxOrder. On
        processors with AVX the radix-4 passes use it unless allowAvx is false
        (which tests and benchmarks use to reach the SSE path); both paths give
        bit-identical results. Allocates. */
    explicit OouraFFT (int order, bool allowAvx = true);

    void perform (const std::complex<float>* input, std::complex<float>* output, bool inverse) const noexcept override;
    void performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept override;
    void performRealOnlyInverseTransform (float* data) const noexcept override;

private:
    template <bool inverse>
    void transform (const float* input, float* output, int numPoints, float scale) const noexcept;

    template <bool inverse>
    void radix4Passes (float* data, int numPoints, int firstLength) const noexcept;

    const int order;
    const int size;
    bool useAvx = false;

    /** For every pass length L = 4, 8 .. size/4: w^k, w^2k, w^3k for k < L, with
        w = e^(-2 pi i / 4L), interleaved complex; passOffsets[log2 L] finds them. */
    std::vector<float> twiddles;
    std::vector<size_t> passOffsets;

    /** e^(-2 pi i k / size) for k = 0 .. size/4, interleaved complex: the split
        and join of the real transforms. */
    std::vector<float> realTwiddles;

    JUCE_DECLARE_NON_COPYABLE (OouraFFT)
};
} // namespace juce::velk
