#pragma once

#include "velk/dsp/FFT.h"

#include <atomic>
#include <vector>

namespace juce::velk
{
/**
    The reserve transform engine (priority -1): a portable recursive mixed-radix
    decimation-in-time FFT with a plan per direction, used only when no engine
    of higher priority accepts an order.

    Transforms of one instance are serialised by a spin lock, so it may be shared
    between threads; a caller that finds the lock taken spins briefly and then
    yields. The real transforms need a scratch of 8 x size bytes: on the stack up
    to maxFFTScratchSpaceToAlloca, on the heap above that (they allocate then).
    The conventions are those of FFT; the real forward transform always writes
    the full spectrum.
*/
class FFTFallback final : public FFT::Instance
{
public:
    static constexpr int priority = -1;

    /** Builds both plans for 2^order points. Allocates. */
    explicit FFTFallback (int order);

    void perform (const std::complex<float>* input, std::complex<float>* output, bool inverse) const noexcept override;
    void performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept override;
    void performRealOnlyInverseTransform (float* data) const noexcept override;

    /** Real transforms take their scratch from the stack below this many bytes. */
    static constexpr size_t maxFFTScratchSpaceToAlloca = 256 * 1024;

private:
    using Complex = std::complex<float>;

    /** The factors and twiddles of one size and direction. */
    struct Plan
    {
        Plan (int size, bool inverse);

        void perform (const Complex* input, Complex* output) const noexcept;

        struct Factor
        {
            int radix = 1, length = 1;
        };

        const int fftSize;
        const bool inverse;
        Factor factors[32];
        std::vector<Complex> twiddles;

    private:
        void recurse (Complex* output, const Complex* input, int stride, const Factor* factor) const noexcept;
        void butterfly2 (Complex* data, int stride, int length) const noexcept;
        void butterfly4 (Complex* data, int stride, int length) const noexcept;
    };

    template <typename Function>
    void withScratch (Function&& function) const noexcept;

    void lock() const noexcept;
    void unlock() const noexcept;

    mutable std::atomic<int> processLock { 0 };
    const Plan configForward, configInverse;
    const int size;

    JUCE_DECLARE_NON_COPYABLE (FFTFallback)
};
} // namespace juce::velk
