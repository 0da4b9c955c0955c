#include "velk/dsp/FFT.h"

#include "velk/dsp/FFTFallback.h"
#include "velk/dsp/OouraFFT.h"

#include <algorithm>

namespace juce::velk
{
//==============================================================================
FFT::Engine::Engine (int priorityToUse) : priority (priorityToUse)
{
    auto& engines = getEngines();
    engines.add (this);
    std::sort (engines.begin(), engines.end(), [] (const Engine* a, const Engine* b)
               { return a->priority > b->priority; });
}

Array<FFT::Engine*>& FFT::getEngines()
{
    // A function-local static: created on first use, whichever static object asks
    // first, and destroyed (its storage freed) when the library unloads, after
    // every engine record that registered into it.
    static Array<Engine*> engines;
    return engines;
}

void FFT::registerBuiltInEngines()
{
    // The records live inside this function rather than at namespace scope so
    // that they cannot be dropped by the linker when this library is linked
    // statically into a plug-in, and so that a front end built before this file's
    // static initialisers have run still finds them.
    static const EngineImpl<FFTFallback> fallbackEngine;
    static const EngineImpl<OouraFFT> oouraEngine;
}

// Registers the built-in engines while the library loads.
const bool FFT::builtInEnginesRegistered = (FFT::registerBuiltInEngines(), true);

//==============================================================================
FFT::FFT (int order)
{
    registerBuiltInEngines();

    if (order < 0 || order > maxOrder)
        return;

    for (auto* candidate : getEngines())
    {
        engine = candidate->create (order);

        if (engine != nullptr)
        {
            size = 1 << order;
            break;
        }
    }
}

FFT::~FFT() = default;
FFT::FFT (FFT&&) noexcept = default;
FFT& FFT::operator= (FFT&&) noexcept = default;

void FFT::perform (const std::complex<float>* input, std::complex<float>* output, bool inverse) const noexcept
{
    if (engine != nullptr)
        engine->perform (input, output, inverse);
}

void FFT::performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept
{
    if (engine != nullptr)
        engine->performRealOnlyForwardTransform (data, onlyCalculateNonNegativeFrequencies);
}

void FFT::performRealOnlyInverseTransform (float* data) const noexcept
{
    if (engine != nullptr)
        engine->performRealOnlyInverseTransform (data);
}
} // namespace juce::velk
