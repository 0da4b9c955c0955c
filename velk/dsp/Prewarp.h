#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace juce::velk::detail
{
/** The highest cutoff the module's filters use, as a fraction of the sample rate.
    At half the rate tan (pi f / rate) turns infinite and beyond it negative, which
    makes a state-variable filter unstable; parameter ranges that end at 20 or 22 kHz
    reach that point at 44.1 kHz and below. */
constexpr double maximumCutoffRatio = 0.49;

/** tan (pi f / sampleRate) for a cutoff kept inside [0, 0.49 sampleRate]. The
    product f x pi is formed in single precision. */
inline double prewarpedCutoff (float cutoff, double sampleRate) noexcept
{
    const auto f = jlimit (0.0f, (float) (maximumCutoffRatio * sampleRate), cutoff);
    return std::tan ((double) (f * 3.1415927f) / sampleRate);
}
} // namespace juce::velk::detail
