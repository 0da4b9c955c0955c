#pragma once

#include "velk/dsp/LFO.h"

#include <atomic>

/**
    The Tremolo effect: a two-voice LFO (voice 0 for the left channel, voice 1
    for the right, with an adjustable phase offset) swings each channel's gain
    between 1 - depth (LFO at its bottom) and 1 (at its top). The X10 switch
    multiplies the LFO rate by ten. The result is blended with the dry signal and
    scaled by an output gain.

    Audio thread only (the speed is stored atomically); nothing allocates after
    prepare(). Before the first prepare() process() leaves the buffer alone.
*/
class DSP_Tremolo
{
public:
    DSP_Tremolo();

    /** Prepares the LFO (two voices, phases 0) and gives depth, mix and output
        gain their 50 ms ramps. May allocate the LFO's voices on the first call. */
    void prepare (double sampleRate);

    /** Modulation depth 0 .. 1 (clamped). Smoothed over 50 ms. */
    void setDepth (float newDepth);
    /** LFO rate in Hz before the X10 factor, 0 .. 20 (clamped). */
    void setSpeed (float rateInHz);
    /** Right channel's LFO phase = left phase + offset (degrees), wrapped once by
        a full cycle and clamped to one cycle. */
    void setPhase (float offsetInDegrees);
    /** True selects the triangle LFO, false the negated cosine. */
    void setWaveform (bool triangle);
    /** Multiplies the LFO rate by ten when on. */
    void setX10 (bool on);
    /** Wet proportion 0 .. 1 (clamped). Smoothed over 50 ms. */
    void setMix (float proportion);
    /** Linear output gain, 0 or more. Smoothed over 50 ms. */
    void setOutputGain (float gain);

    /** Processes the first numSamples samples of a two-channel buffer in place.
        Does nothing before prepare() or with fewer than two channels. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Puts every smoothed setting at its target at once, as if its glide had
        run its course; the audio state (delay lines, filter states, LFO
        phases) is kept. For a render that must sound at its settings from its
        first sample. Audio thread; lock- and allocation-free. */
    void snapToTargets() noexcept;

private:
    void updateRate();

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain, depth, mix;
    std::atomic<double> speed { 1.0 };
    bool timesTen = false;
    juce::velk::LFO lfo;
    bool prepared = false;
};
