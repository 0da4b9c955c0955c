#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace juce::velk
{
/** Tags that choose how a DelayLine reads between samples. */
namespace DelayLineInterpolationTypes
{
    /** First-order all-pass (Thiran) interpolation: flat magnitude at every
        fractional delay, with the delay exact at low frequencies. */
    struct Thiran
    {
    };
} // namespace DelayLineInterpolationTypes

/**
    A multichannel fractional delay line over a ring of fixed length.

    With the Thiran tag a delay of W + f samples is read as z^-W (a + z^-1) / (1 + a z^-1)
    with a = (1 - f) / (1 + f). A fraction below 0.618 borrows one whole sample
    (W - 1, f + 1) where it can, which keeps a away from -1 and the all-pass well
    damped. Integer delays are exact; a delay of 0 returns the sample just pushed.

    The largest delay is ringSize - 1 samples; delays outside [0, ringSize - 1] are
    clamped. A delay set before prepare() stays in force, as do delays across
    further prepare() calls (they are in samples, not seconds).

    Preparing, resetting, pushing and popping are virtual so a derived line can
    change them; process() calls them through the virtual slots.

    Audio thread only, no locks. prepare() allocates (the ring keeps its storage
    when it is large enough); nothing else does.
*/
template <typename SampleType, typename InterpolationType = DelayLineInterpolationTypes::Thiran>
class DelayLine
{
public:
    static_assert (std::is_same_v<InterpolationType, DelayLineInterpolationTypes::Thiran>,
                   "Only the Thiran all-pass read is provided");

    /** A line over a ring of ringLength samples (at least 1): the largest delay is
        ringLength - 1. Nothing is allocated until prepare(). */
    explicit DelayLine (int ringLength);
    virtual ~DelayLine();

    //==============================================================================
    /** Sizes the ring to numChannels x ringSize, stores the rate and resets. The block
        size is not used. Allocates; call it where the owner prepares, not per block. */
    virtual void prepare (double newSampleRate, int maximumBlockSize, int numChannels);

    /** Clears the ring and the all-pass states and rewinds every position; the delay
        is kept. Never allocates. */
    virtual void reset();

    /** Writes one sample of a channel (below the prepared count; others are ignored). */
    virtual void pushSample (int channel, SampleType sample);

    /** Reads one sample of a channel at the current delay, or first sets the delay
        when delayInSamples is 0 or more. With updateReadPointer the channel's read
        position moves on by one sample. Unknown channels read 0. */
    virtual SampleType popSample (int channel, float delayInSamples = -1.0f, bool updateReadPointer = true);

    //==============================================================================
    /** The delay in samples, clamped to [0, ringSize - 1]; NaN is ignored. */
    void setDelay (float newDelayInSamples) noexcept;

    /** The delay as last set (after clamping), in samples. */
    float getDelay() const noexcept { return delaySamples; }

    /** The ring length given at construction. */
    int getRingSize() const noexcept { return ringSize; }

    /** Delays every channel of the block in place: for each channel, each sample is
        pushed and replaced by the sample popped. Channels beyond the prepared count
        are left alone. */
    void process (const dsp::AudioBlock<SampleType>& block);

protected:
    //==============================================================================
    double sampleRate = 44100.0;
    AudioBuffer<SampleType> ring;
    std::vector<SampleType> allpassState;
    std::vector<int> writeIndex;
    std::vector<int> readIndex;
    float delaySamples = 0.0f;
    float fraction = 0.0f;
    int wholeDelay = 0;
    int ringSize;
    float allpassCoefficient = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayLine)
};
} // namespace juce::velk
