#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <memory>

namespace juce::velk
{
/**
    The module's FFT front end: a power-of-two transform of single-precision
    floats, carried out by the first engine in a process-wide priority list that
    accepts the requested order.

    Conventions, whatever the engine: the forward transform is
    X[k] = sum_j x[j] e^(-2 pi i jk/n), unscaled; the inverse is
    x[j] = (1/n) sum_k X[k] e^(+2 pi i jk/n). A complex value is two adjacent
    floats, real part first.

    The built-in engines (OouraFFT, priority 2, and FFTFallback, priority -1) are
    registered while the library that holds this class loads; constructing a
    front end registers them too, so a front end built during another library's
    static initialisation still finds them.

    Construction allocates (the engine's tables); the transforms themselves are
    const, allocate nothing with the default engine and may run on the audio
    thread. A front end whose order is outside 0 .. maxOrder has no engine: its
    size is 0 and every transform does nothing.
*/
class FFT
{
public:
    //==============================================================================
    /** The interface a transform engine implements for one fixed size. */
    class Instance
    {
    public:
        virtual ~Instance() = default;

        /** Complex transform of getSize() values; input and output must not overlap. */
        virtual void perform (const std::complex<float>* input, std::complex<float>* output,
                              bool inverse) const noexcept = 0;

        /** Real forward transform in place; see FFT::performRealOnlyForwardTransform. */
        virtual void performRealOnlyForwardTransform (float* data,
                                                      bool onlyCalculateNonNegativeFrequencies) const noexcept = 0;

        /** Real inverse transform in place; see FFT::performRealOnlyInverseTransform. */
        virtual void performRealOnlyInverseTransform (float* data) const noexcept = 0;
    };

    //==============================================================================
    /** A registration record in the engine list: constructing one appends it to
        the list, which is then kept sorted by descending priority. Records are
        meant to live for the whole life of the library (static objects); the
        list never forgets them. */
    class Engine
    {
    public:
        explicit Engine (int priority);
        virtual ~Engine() = default;

        /** Returns a new instance for 2^order points, or nullptr if this engine
            cannot serve that order. Allocates; never call it on the audio thread. */
        virtual std::unique_ptr<Instance> create (int order) const = 0;

        /** Higher priorities come first in the list; the built-in engines use 2 and -1. */
        const int priority;

        JUCE_DECLARE_NON_COPYABLE (Engine)
    };

    /** The engine record of one instance type, which provides a static `priority`
        and a constructor taking the order. */
    template <typename InstanceType>
    class EngineImpl final : public Engine
    {
    public:
        EngineImpl() : Engine (InstanceType::priority) {}

        std::unique_ptr<Instance> create (int order) const override
        {
            return std::make_unique<InstanceType> (order);
        }
    };

    /** The process-wide engine list, highest priority first. It is written only
        while engines register (library load) and read without a lock afterwards. */
    static Array<Engine*>& getEngines();

    //==============================================================================
    /** The largest order a front end accepts. */
    static constexpr int maxOrder = 27;

    /** The order of a transform of powerOfTwo points. */
    static int orderOfSize (int powerOfTwo) noexcept { return roundToInt (std::log2 ((double) powerOfTwo)); }

    /** Picks the first engine that accepts 2^order points. Allocates. */
    explicit FFT (int order);
    ~FFT();

    FFT (FFT&&) noexcept;
    FFT& operator= (FFT&&) noexcept;

    //==============================================================================
    /** Complex transform of getSize() values from input to output; the arrays
        must not overlap. The inverse is scaled by 1/getSize(). Real-time safe. */
    void perform (const std::complex<float>* input, std::complex<float>* output, bool inverse) const noexcept;

    /** Real forward transform in place. `data` holds 2 x getSize() floats, the
        first getSize() of which are the real input. Afterwards it holds
        interleaved complex bins: bins 0 .. getSize()/2 when only non-negative
        frequencies are asked for (the rest of the array is then unspecified),
        otherwise all getSize() bins, the upper half being the conjugate mirror of
        the lower. Bins 0 and getSize()/2 are real. Order 0 leaves data unchanged.
        Real-time safe. */
    void performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies = false) const noexcept;

    /** Real inverse transform in place. `data` holds 2 x getSize() floats; bins
        0 .. getSize()/2 are read as interleaved complex values (higher bins and
        the imaginary parts of bins 0 and getSize()/2 are ignored). Afterwards the
        first getSize() floats are the real samples, already scaled by
        1/getSize(); the rest of the array is unspecified. Order 0 leaves data
        unchanged. Real-time safe. */
    void performRealOnlyInverseTransform (float* data) const noexcept;

    /** 2^order, or 0 when the front end has no engine. */
    int getSize() const noexcept { return size; }

private:
    static void registerBuiltInEngines();
    static const bool builtInEnginesRegistered;

    std::unique_ptr<Instance> engine;
    int size = 0;

    JUCE_DECLARE_NON_COPYABLE (FFT)
};
} // namespace juce::velk
