#pragma once

#include "CurvedRamp.h"
#include "LinearRamp.h"

namespace juce::velk
{
/**
    Blends a processed (wet) block with a copy of the unprocessed (dry) input.
    The dry and wet volumes follow the mix through one of eight mixing rules and
    glide to new values over 50 ms, on linear ramps or, with curved ramps, on
    ramps that are straight in dB.

    | rule | dry                      | wet                 |
    |------|--------------------------|---------------------|
    | 0    | 1 - m                    | m                   |
    | 1    | 2 min (0.5, 1 - m)       | 2 min (0.5, m)      |
    | 2    | sin (pi/2 (1 - m))       | sin (pi/2 m)        |
    | 3    | sin (pi/2 (1 - m))^1.5   | sin (pi/2 m)^1.5    |
    | 4    | sin (pi/2 (1 - m))^2     | sin (pi/2 m)^2      |
    | 5    | sqrt (1 - m)             | sqrt (m)            |
    | 6    | sqrt (1 - m)^1.5         | sqrt (m)^1.5        |
    | any  | min (0.5, 1 - m)         | min (0.5, m)        |

    Per block: pushDrySamples() with the input before processing, then
    mixWetSamples() with the processed block. Audio thread only; prepare()
    allocates, nothing else does or locks.
*/
class SmoothedDryWetMixer
{
public:
    SmoothedDryWetMixer();

    //==============================================================================
    /** Sizes the dry copy for numChannels x maximumBlockSize samples, computes the
        volumes and snaps every ramp to them. Allocates; call it off the audio
        thread or where the host prepares. */
    void prepare (double newSampleRate, int maximumBlockSize, int numChannels);

    /** The wet proportion, clamped to 0..1 (NaN is ignored); the volumes glide to
        their new values. Never allocates. */
    void setMix (float newMix) noexcept;
    /** The mixing rule 0..6 (others: the half-level rule); the volumes glide. */
    void setRule (int newRule) noexcept;
    /** Chooses the ramps that are straight in dB (true) or the linear ones. */
    void setCurvedRamps (bool shouldUseCurvedRamps) noexcept;

    /** Gives the four ramps the dry and wet volumes of the current mix and rule. */
    void update() noexcept;
    /** Snaps all four ramps to their targets (50 ms ramps) and clears the dry path. */
    void reset() noexcept;

    /** Ends any glide of the volumes at once; the dry path keeps what it holds.
        Audio thread; never allocates. */
    void snapToTargets() noexcept;

    /** Keeps a copy of the dry input (at most the prepared channels and block size). */
    void pushDrySamples (const dsp::AudioBlock<const float>& input) noexcept;

    /** Scales the wet block by the wet volume and adds the dry copy scaled by the
        dry volume, in place. The block must match the last pushDrySamples() call;
        samples beyond the dry copy get the wet volume only. */
    void mixWetSamples (const dsp::AudioBlock<float>& block) noexcept;

private:
    //==============================================================================
    LinearRamp dryLinear, wetLinear;
    CurvedRamp dryCurved, wetCurved;
    dsp::DelayLine<float, dsp::DelayLineInterpolationTypes::Thiran> dryDelay { 0 };
    AudioBuffer<float> dryBuffer;

    float mix = 1.0f;
    int rule = 0;
    double sampleRate = 44100.0;
    bool curvedRamps = false;
    double rampSeconds = 0.05;
    int preparedChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmoothedDryWetMixer)
};
} // namespace juce::velk
