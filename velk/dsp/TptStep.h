#pragma once

namespace juce::velk::detail
{
/** The three outputs of one step of a state-variable filter. */
struct TptOutputs
{
    float highPass, bandPass, lowPass;
};

/** One sample through a topology-preserving (trapezoidal) state-variable filter:
    g = tan (pi f / rate), rPlusG = damping + g, h = 1 / (rPlusG g + 1); s1 and s2
    are its two integrator states, updated in place. Every filter of the module
    that runs this recursion runs it through here, in this order of operations. */
inline TptOutputs tptStep (float x, float g, float rPlusG, float h, float& s1, float& s2) noexcept
{
    const auto hp = (x - s1 * rPlusG - s2) * h;
    const auto bp = s1 + g * hp;
    s1 = bp + g * hp;
    const auto lp = g * bp + s2;
    s2 = lp + g * bp;
    return { hp, bp, lp };
}
} // namespace juce::velk::detail
