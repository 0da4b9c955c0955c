/*
 * Steps a value linearly towards its target: setTarget() fixes step and countdown, getNextValue()
 * spends them, and applyGain() hands the ramp itself to a shared helper.
 */
#include "LinearRamp.h"

#include "RampGain.h"

#include <cmath>

namespace juce::velk
{
namespace
{
    int rampLengthFor (double sampleRate, double rampSeconds) noexcept
    {
        const auto steps = std::floor (sampleRate * rampSeconds);
        // NaN fails the comparisons and gives 0; the upper bound keeps the cast within the range
        // of int.
        return steps > 0.0 && steps < (double) std::numeric_limits<int>::max() ? (int) steps : 0;
    }
} // namespace

void LinearRamp::reset (double sampleRate, double rampSeconds) noexcept
{
    rampLength = rampLengthFor (sampleRate, rampSeconds);
    countdown = 0;
    current = target;
}

void LinearRamp::snapToTarget() noexcept
{
    countdown = 0;
    current = target;
}

void LinearRamp::setTarget (float newTarget) noexcept
{
    if (newTarget == target || ! std::isfinite (newTarget))
        return;

    target = newTarget;
    countdown = rampLength;

    // A new target in mid-ramp starts from the value reached: at 0.5 with 4 steps to 1.0, step is
    // 0.125.
    if (rampLength > 0)
        step = (newTarget - current) / (float) rampLength;
    else
        current = newTarget;
}

float LinearRamp::getNextValue() noexcept
{
    if (countdown <= 0)
        return target;

    current += step;
    --countdown;
    return current;
}

void LinearRamp::applyGain (const dsp::AudioBlock<float>& block) noexcept
{
    detail::applyRampGain (*this, block);
}
} // namespace juce::velk
