#pragma once

#include "velk/dsp/MultiModeFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

/**
    The EQ effect's engine: five multi-mode filter bands in series, each
    switchable, then a dry/wet blend and an output gain.

    Band modes are those of the multi-mode filter (0 low-pass, 1 band-pass with a
    unity peak, 2 high-pass, 3 bell, 4 low shelf, 5 high shelf, 6 notch). A
    band's frequency, Q and mode act on the next sample (its weights jump with a
    new Q or mode, so they always match its damping); its gain glides through the
    filter's own 50 ms weights; switching a band off removes it at once.
    Mix and output gain glide over 50 ms and start at 0, so the first update
    after prepare() fades the effect in.

    Threads: audio thread only (the setters run in the processor's update pass);
    prepare() allocates, nothing else does.
*/
class DSP_EQ
{
public:
    static constexpr int numBands = 5;

    DSP_EQ();

    //==============================================================================
    /** Prepares the bands for stereo at the given rate and sizes the dry copy for
        maximumBlockSize samples. Allocates. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Equalises the first numSamples of a stereo buffer in place (longer blocks
        than prepared for are taken in pieces); does nothing before prepare().
        Lock- and allocation-free. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Puts every smoothed setting at its target at once, as if its glide had
        run its course (the bands' weights included); the audio state (delay lines, filter states, LFO
        phases) is kept. For a render that must sound at its settings from its
        first sample. Audio thread; lock- and allocation-free. */
    void snapToTargets() noexcept;

    //==============================================================================
    /** Band index 0 .. 4 (others are ignored). */
    void setBandOn (int band, bool shouldBeOn) noexcept;
    /** Quality factor, 0.1 .. 20 in the effect. */
    void setBandQ (int band, float q) noexcept;
    /** Linear gain of bell and shelves (greater than 0). */
    void setBandGain (int band, float gain) noexcept;
    /** Frequency in Hz. */
    void setBandFrequency (int band, float frequency) noexcept;
    /** Filter mode of the multi-mode filter (see the class comment). */
    void setBandType (int band, int filterMode) noexcept;

    /** Wet proportion 0 .. 1; glides over 50 ms. */
    void setMix (float wetProportion) noexcept;
    /** Linear output gain; glides over 50 ms. */
    void setOutputGain (float gain) noexcept;

private:
    //==============================================================================
    void processChunk (const juce::dsp::AudioBlock<float>& block) noexcept;
    static bool isValidBand (int band) noexcept { return band >= 0 && band < numBands; }

    std::array<juce::velk::MultiModeFilter, numBands> bands;
    std::array<std::atomic<bool>, numBands> bandOn;
    juce::AudioBuffer<float> dryBuffer;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mix { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain { 0.0f };
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DSP_EQ)
};
