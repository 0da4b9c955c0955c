#pragma once

#include "engine/effects/ModulatedDelay.h"

#include <array>
#include <memory>

/**
    The Chorus effect: four modulated delay voices with base delays of 20, 35,
    30 and 25 ms and LFO phases a quarter cycle apart, fed from left, two
    left/right blends and right. Voices 1 and 2 make the left wet signal and
    voices 3 and 4 the right one at full width; at width 0 both sides carry the
    mean of all four. The wet signal is blended with the dry one and scaled by
    an output gain.

    Each voice delays by its base delay plus its modulation plus one sample.
    Audio thread only; prepare() allocates the voice buffers when the rounded
    sample rate changes, nothing else allocates.
*/
class DSP_Chorus
{
public:
    DSP_Chorus();

    /** Prepares the voices (one second of silence each, base delays and start
        phases) and gives the mix and output gain their 50 ms ramps. */
    void prepare (double sampleRate);

    /** Modulation depth of every voice in samples, 0 .. 100 (clamped). */
    void setDepth (float depthInSamples);
    /** LFO rate of every voice in Hz, 0 .. 20 (clamped). */
    void setSpeed (float rateInHz);
    /** True selects the triangle LFO, false the negated cosine. */
    void setWaveform (bool triangle);
    /** Stereo width 0 .. 1 (clamped); takes effect on the next sample. */
    void setStereo (float width);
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

    /** Seeds the voices' random LFO rates and phases drawn by the next prepare(),
        so measurements are repeatable. */
    void setRandomSeed (juce::int64 seed);

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain, mix, stereo;
    bool prepared = false;
    std::array<std::unique_ptr<ModulatedDelay>, 4> voices;
};
