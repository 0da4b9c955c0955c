#pragma once

#include <juce_dsp/juce_dsp.h>

namespace juce::velk
{
/**
    A smoother whose path is exponential: after setTarget() the value moves from
    where it was to the target along a curve position ("shape") that runs from
    startLevel through midLevel half-way to exactly 1 after rampLength steps.
    With the default levels 10^-4 and 10^-2 the curve is a straight line in dB
    from -80 dB to 0 dB, which makes fades sound even.

    A plain record: owners may read every member and may set rampLength and
    reciprocal directly; the levels are set with setCurveLevels(), followed by
    reset(). Audio thread only; nothing here allocates or locks.
*/
class CurvedRamp
{
public:
    //==============================================================================
    /** Sets the curve's start and half-way positions (0 < start < mid < 1) and the
        derived midFraction; other values are ignored. Takes effect at the next reset(). */
    void setCurveLevels (float newStartLevel, float newMidLevel) noexcept;

    /** Sets the ramp length to floor (sampleRate x rampSeconds) steps, derives the
        per-step multiplier and offset of the curve, stops any ramp and snaps the
        value to the target. Never allocates. */
    void reset (double sampleRate, double rampSeconds) noexcept;

    /** Ends a running ramp at once: the value becomes the target and the curve
        position its end; the ramp length and curve stay. Audio thread; never
        allocates. */
    void snapToTarget() noexcept;

    /** Starts a curved ramp from the current value to newTarget, or jumps when
        rampLength is 0. The current target does not restart a running ramp;
        non-finite targets are ignored. */
    void setTarget (float newTarget) noexcept;

    /** Advances one step and returns the new value; at rest returns the target. */
    float getNextValue() noexcept;

    /** True while a ramp is running. */
    bool isSmoothing() const noexcept { return countdown > 0; }

    /** Multiplies (or, when reciprocal, divides) the block by the ramp's values, one
        value per sample frame; at rest by the target at once. */
    void applyGain (const dsp::AudioBlock<float>& block) noexcept;

    //==============================================================================
    float current = 0.0f;    ///< value of the last step
    float shape = 1.0f;      ///< curve position: startLevel at a ramp's start, 1 at its end
    float target = 0.0f;
    float start = 0.0f;      ///< value at the start of the current ramp
    int countdown = 0;       ///< steps left
    int rampLength = 0;      ///< steps of a new ramp
    bool reciprocal = false; ///< applyGain divides instead of multiplying
    float startLevel = 1.0e-4f;
    float midLevel = 1.0e-2f;
    float midFraction = (1.0e-2f - 1.0e-4f) / (1.0f - 1.0e-4f); ///< (midLevel - startLevel) / (1 - startLevel)
    float multiplier = 1.0f; ///< per-step factor of the curve
    float offset = 0.0f;     ///< per-step offset of the curve
};
} // namespace juce::velk
