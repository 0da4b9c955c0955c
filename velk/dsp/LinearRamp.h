#pragma once

#include <juce_dsp/juce_dsp.h>

namespace juce::velk
{
/**
    A linear parameter smoother. After setTarget() the value moves to the new
    target in rampLength equal steps, one per getNextValue(); a ramp length of 0
    makes every change a jump.

    The value is accumulated step by step and is not snapped at the end of a
    ramp: the last step returns the accumulated value, every later call returns
    the target itself.

    A plain record: owners may read every member and may set rampLength and
    reciprocal directly. Audio thread only; nothing here allocates or locks.
*/
class LinearRamp
{
public:
    //==============================================================================
    /** Sets the ramp length to floor (sampleRate x rampSeconds) steps (0 for a
        non-positive or non-finite product), stops any ramp and snaps the value to
        the target. Never allocates. */
    void reset (double sampleRate, double rampSeconds) noexcept;

    /** Ends a running ramp at once: the value becomes the target, the ramp
        length stays. Audio thread; never allocates. */
    void snapToTarget() noexcept;

    /** Starts a ramp to newTarget over rampLength steps, or jumps when rampLength
        is 0. A target equal to the current one does not restart a running ramp.
        Non-finite targets are ignored (the ramp keeps its course). */
    void setTarget (float newTarget) noexcept;

    /** Advances one step and returns the new value; at rest returns the target. */
    float getNextValue() noexcept;

    /** True while a ramp is running. */
    bool isSmoothing() const noexcept { return countdown > 0; }

    /** Multiplies the block by the ramp's values, one value per sample frame shared
        by all channels (divides when reciprocal is set). At rest the whole block is
        scaled by the target (or its reciprocal) at once. */
    void applyGain (const dsp::AudioBlock<float>& block) noexcept;

    //==============================================================================
    float current = 0.0f;   ///< value of the last step
    float target = 0.0f;    ///< value the ramp heads for
    float step = 0.0f;      ///< increment per step
    int countdown = 0;      ///< steps left; 0 = at rest
    int rampLength = 0;     ///< steps of a new ramp
    bool reciprocal = false; ///< applyGain divides instead of multiplying
};
} // namespace juce::velk
