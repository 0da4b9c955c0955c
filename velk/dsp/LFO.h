#pragma once

#include "LinearRamp.h"

#include <vector>

namespace juce::velk
{
/**
    A low-frequency oscillator with any number of voices that share rate, shape and
    waveform but have their own phase and their own smoothed amplitude.

    Waveforms: 0 negated cosine (-1 at phase 0), 1 triangle (-1 at phase 0, +1
    half-way), 2 ramp (-1 rising to just below +1), 3 square (+1 for the first half),
    any other value silence. The shape s (0..1, 0.5 = symmetric) warps the phase so
    that the first half of the waveform takes the fraction s of the period.

    The owning engines set the initial rate, shape, waveform and initialAmplitude
    before prepare() and may read every member; phaseIncrement must stay
    2 pi rate / sampleRate. Audio thread only; prepare() allocates when the voice
    count changes, nothing else allocates or locks.
*/
class LFO
{
public:
    LFO();

    //==============================================================================
    /** Stores the rate, creates numVoices amplitude ramps at initialAmplitude when
        the count changed, gives them 50 ms ramps and sets every phase to 0. */
    void prepare (double newSampleRate, int numVoices);

    /** Frequency in Hz (negative counts as 0, NaN is ignored); the phase increment follows. */
    void setRate (float newRate) noexcept;
    /** Phase warp 0..1 (clamped, NaN ignored); 0.5 leaves the waveform symmetric. */
    void setShape (float newShape) noexcept;
    /** Waveform 0..3 as listed above; other values silence the output. */
    void setWaveform (int newWaveform) noexcept;
    /** A voice's phase in radians, wrapped into [0, 2 pi] when outside (NaN ignored). */
    void setPhase (int voice, double radians) noexcept;
    /** A voice's amplitude; it glides there over 50 ms. */
    void setAmplitude (int voice, float newAmplitude) noexcept;

    /** Ends every amplitude glide at once; phases, rate and shape are kept.
        Never allocates. */
    void snapAmplitudes() noexcept;

    /** Returns the voice's value for its current phase times its amplitude, then
        advances the phase by one sample. */
    float getNextValue (int voice) noexcept;

    /** Moves every voice on by numSteps samples, as numSteps calls of
        getNextValue per voice would, without working out their values. */
    void advance (int numSteps) noexcept;

    /** A voice's current phase in radians, [0, 2 pi]. */
    double getPhase (int voice) const noexcept { return phases[(size_t) voice]; }

    //==============================================================================
    double sampleRate = 44100.0;
    float rate = 1.0f;          ///< Hz
    float shape = 0.5f;         ///< 0..1; 0.5 = symmetric
    int waveform = 0;           ///< 0 negated cosine, 1 triangle, 2 ramp, 3 square, other silent
    double phaseIncrement = MathConstants<double>::twoPi / 44100.0; ///< 2 pi rate / sampleRate
    std::vector<LinearRamp> amplitudes; ///< output scale per voice
    float initialAmplitude = 1.0f;      ///< value and target of newly created voice ramps
    std::vector<double> phases;         ///< radians per voice, [0, 2 pi)
};
} // namespace juce::velk
