#pragma once

#include "velk/dsp/MultiModeFilter.h"
#include "velk/dsp/StateVariableFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

/**
    The Saturation effect's engine: a waveshaper between a drive gain and its
    inverse, so that the small-signal gain stays 1 while loud input saturates.

    Before the curve a tilt filter around 700 Hz lifts the lows and lowers the
    highs by up to 24 dB (character); after it the opposite tilt undoes that. A
    low-passed copy of the shaped signal is subtracted from the curve's input
    (dynamic). The result passes a smoothed high-cut, a 5 Hz DC blocker, a
    dry/wet blend and an output gain.

    Curves: 0 tanh, 1 tanh (x + 0.25) - tanh (0.25), 2 hard clip at +-0.75,
    3 full-wave rectifier, 4 half-wave rectifier; any other index passes the
    driven signal unshaped.

    Every setting glides over 50 ms from 0 after prepare() (so the output fades
    in on the first update); the high-cut advances two steps per sample and
    arrives in half that time. The curve switches at the next block.

    Threads: audio thread only; prepare() allocates, nothing else does.
*/
class DSP_Saturation
{
public:
    DSP_Saturation();

    //==============================================================================
    /** Prepares every filter for the rate, clears the feedback and snaps the
        settings to their targets. Allocates. */
    void prepare (double sampleRate);

    /** Saturates the first numSamples of a stereo buffer in place; does nothing
        before prepare(). Lock- and allocation-free. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Puts every smoothed setting at its target at once, as if its glide had
        run its course (the tilt filters' weights included); the audio state (delay lines, filter states, LFO
        phases) is kept. For a render that must sound at its settings from its
        first sample. Audio thread; lock- and allocation-free. */
    void snapToTargets() noexcept;

    //==============================================================================
    /** Drive in dB (0 .. 48 in the effect); the output is compensated by the inverse. */
    void setDrive (float driveDb) noexcept;
    /** High-cut frequency in Hz (10 .. 22000 in the effect). */
    void setHighCut (float frequency) noexcept;
    /** Tilt amount 0 .. 1 (24 dB at 1). */
    void setCharacter (float amount) noexcept;
    /** Feedback amount 0 .. 1. */
    void setDynamic (float amount) noexcept;
    /** Wet proportion 0 .. 1. */
    void setMix (float wetProportion) noexcept;
    /** Linear output gain. */
    void setOutputGain (float gain) noexcept;
    /** Curve index (see the class comment). */
    void setCurve (int curveIndex) noexcept;

    /** The curve of an index applied to one value. */
    static float shape (int curveIndex, float x) noexcept;

private:
    //==============================================================================
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void setHighCutFilters (float frequency) noexcept;
    /** Hands a character value to the two tilt filters of each channel. */
    void applyCharacter (float amount) noexcept;

    Smoothed dynamic { 0.0f }, character { 0.0f }, mix { 0.0f }, highCut { 0.0f }, outputGain { 0.0f }, drive { 0.0f };
    bool prepared = false;

    std::array<juce::velk::StateVariableFilter, 2> highCutFilters;
    std::array<juce::velk::StateVariableFilter, 2> dcBlockers;
    std::array<juce::dsp::FirstOrderTPTFilter<float>, 2> feedbackFilters;
    std::array<juce::velk::MultiModeFilter, 2> preTilt;
    std::array<juce::velk::MultiModeFilter, 2> postTilt;
    std::atomic<int> curve { 0 };
    std::array<float, 2> feedback {};

    // The last values handed to the filters and gains, so that settled settings
    // cost no coefficient work.
    float appliedHighCut = -1.0f, appliedCharacter = -1.0f, appliedDrive = 0.0f;
    float driveGain = 1.0f, compensation = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_Saturation)
};
