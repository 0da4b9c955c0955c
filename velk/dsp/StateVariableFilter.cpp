/*
 * Filters with two states per channel. Each setter that accepts its value, and prepare(),
 * recompute the shared coefficients, so processSample() only runs one tptStep and picks an output.
 * prepare() must size the states before processSample() indexes them.
 */
#include "StateVariableFilter.h"

#include "Prewarp.h"
#include "TptStep.h"

#include <cmath>

namespace juce::velk
{
// Matches the member defaults: g = tan (pi x 1000 / 44100), about 0.0714, and r2 = 1 / 0.70710677.
StateVariableFilter::StateVariableFilter()
    : g ((float) std::tan (0.07123793137046486)),
      r2 (1.4142135f)
{
    r2PlusG = r2 + g;
    h = 1.0f / (r2PlusG * g + 1.0f);
}

void StateVariableFilter::prepare (double newSampleRate, int, int numChannels)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    const auto channels = (size_t) jmax (0, numChannels);
    s1.resize (channels);
    s2.resize (channels);

    updateCoefficients();
    // resize() keeps the values of channels that already existed, so they are cleared explicitly.
    std::fill (s1.begin(), s1.end(), 0.0f);
    std::fill (s2.begin(), s2.end(), 0.0f);
}

void StateVariableFilter::setCutoff (float newCutoff) noexcept
{
    if (std::isnan (newCutoff))
        return;

    cutoff = newCutoff;
    updateCoefficients();
}

void StateVariableFilter::setResonance (float newResonance) noexcept
{
    if (! (newResonance > 0.0f && std::isfinite (newResonance)))
        return;

    resonance = newResonance;
    updateCoefficients();
}

void StateVariableFilter::setMode (int newMode) noexcept
{
    mode = newMode;
    updateCoefficients();
}

void StateVariableFilter::updateCoefficients() noexcept
{
    g = (float) detail::prewarpedCutoff (cutoff, sampleRate);
    r2 = 1.0f / resonance;
    r2PlusG = r2 + g;
    h = 1.0f / (r2PlusG * g + 1.0f);
}

float StateVariableFilter::processSample (int channel, float x) noexcept
{
    jassert (isPositiveAndBelow (channel, (int) s1.size()));
    auto& state1 = s1[(size_t) channel];
    auto& state2 = s2[(size_t) channel];

    // Both states advance by reference whatever the mode is, so a mode change carries on from the
    // current state.
    const auto [hp, bp, lp] = detail::tptStep (x, g, r2PlusG, h, state1, state2);

    switch (mode)
    {
        case 1:  return bp;
        case 2:  return hp;
        case 3:  return lp + r2 * bp + hp;
        case 4:  return lp + hp;
        default: return lp;
    }
}
} // namespace juce::velk
