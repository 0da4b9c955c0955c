// A shared library that links the core statically, the way the deliverables do,
// so that tests can see the FFT engines register (and unregister) inside it.

#include "velk/dsp/FFT.h"

#include <cmath>
#include <vector>

extern "C" __attribute__ ((visibility ("default"))) int kalvoraFFTProbeEngineCount()
{
    return juce::velk::FFT::getEngines().size();
}

extern "C" __attribute__ ((visibility ("default"))) int kalvoraFFTProbeEnginePriority (int index)
{
    return juce::velk::FFT::getEngines()[index]->priority;
}

/** Largest round-trip error of a 1024-point real transform through a front end. */
extern "C" __attribute__ ((visibility ("default"))) double kalvoraFFTProbeRoundTripError()
{
    juce::velk::FFT fft (10);
    const int n = fft.getSize();
    if (n != 1024)
        return -1.0;

    std::vector<float> data ((size_t) 2 * n);
    for (int i = 0; i < n; ++i)
        data[(size_t) i] = std::sin (0.1f * (float) i) + 0.25f * std::cos (0.37f * (float) i);

    const auto original = data;
    fft.performRealOnlyForwardTransform (data.data());
    fft.performRealOnlyInverseTransform (data.data());

    double maxError = 0.0;
    for (int i = 0; i < n; ++i)
        maxError = std::max (maxError, (double) std::abs (data[(size_t) i] - original[(size_t) i]));
    return maxError;
}
