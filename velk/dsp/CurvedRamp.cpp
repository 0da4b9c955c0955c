#include "CurvedRamp.h"

#include "RampGain.h"

#include <cmath>

namespace juce::velk
{
void CurvedRamp::setCurveLevels (float newStartLevel, float newMidLevel) noexcept
{
    if (! (newStartLevel > 0.0f && newStartLevel < newMidLevel && newMidLevel < 1.0f))
        return;

    startLevel = newStartLevel;
    midLevel = newMidLevel;
    midFraction = (midLevel - startLevel) / (1.0f - startLevel);
}

void CurvedRamp::reset (double sampleRate, double rampSeconds) noexcept
{
    const auto steps = std::floor (sampleRate * rampSeconds);
    rampLength = steps > 0.0 && steps < (double) std::numeric_limits<int>::max() ? (int) steps : 0;

    // shape(n + 1) = shape(n) r + offset runs from startLevel through midLevel at
    // n = N / 2 to 1 at n = N. r is rounded to float; the offset absorbs the
    // rounding so that the end point stays exact.
    multiplier = 1.0f;
    offset = 0.0f;

    if (rampLength > 0)
    {
        const auto base = 1.0 / (double) midFraction - 1.0;
        multiplier = base > 0.0 && std::isfinite (base) ? (float) std::pow (base, 2.0 / rampLength) : 1.0f;

        const auto r = (double) multiplier;
        const auto rN = std::pow (r, (double) rampLength);

        if (std::abs (rN - 1.0) > 1.0e-12)
            offset = (float) ((1.0 - startLevel * rN) * (r - 1.0) / (rN - 1.0));
        else
            offset = (float) ((1.0 - startLevel) / rampLength); // a straight line when r is 1
    }

    shape = 1.0f;
    countdown = 0;
    current = target;
}

void CurvedRamp::snapToTarget() noexcept
{
    countdown = 0;
    shape = 1.0f;
    current = target;
}

void CurvedRamp::setTarget (float newTarget) noexcept
{
    if (newTarget == target || ! std::isfinite (newTarget))
        return;

    target = newTarget;
    countdown = rampLength;

    if (rampLength > 0)
    {
        start = current;
        shape = startLevel;
    }
    else
    {
        current = newTarget;
        shape = 1.0f;
    }
}

float CurvedRamp::getNextValue() noexcept
{
    if (countdown <= 0)
        return target;

    --countdown;
    shape = shape * multiplier + offset;
    current = start + (target - start) * shape;
    return current;
}

void CurvedRamp::applyGain (const dsp::AudioBlock<float>& block) noexcept
{
    detail::applyRampGain (*this, block);
}
} // namespace juce::velk
