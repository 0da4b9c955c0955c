#pragma once

#include "velk/dsp/DelayLine.h"

#include <memory>
#include <vector>

namespace juce::velk
{
/**
    A holder for the stages of an oversampler and a fractional (Thiran) delay
    line that compensates their latency. It owns its stages and destroys them
    from the last to the first, each removed from the list before it is
    deleted, then frees the delay line.

    No effect of the plug-in oversamples, so the holder does no processing of its
    own. Construction and addStage allocate: not on the audio thread.
*/
class Oversampling
{
public:
    /** One stage of an oversampler, destroyed through its virtual destructor. */
    class Stage
    {
    public:
        virtual ~Stage() = default;
    };

    /** An empty holder for numChannels channels (at least 1) and an oversampling
        factor of 2^factor (factor clamped to 0 .. 4). */
    explicit Oversampling (int numChannels = 2, int factor = 0);
    virtual ~Oversampling();

    /** Appends a stage; null is ignored. Allocates. */
    void addStage (std::unique_ptr<Stage> stage);

    /** Stages currently held. */
    int getNumStages() const noexcept { return (int) stages.size(); }
    /** The oversampling factor, 2^factor. */
    int64 getOversamplingFactor() const noexcept { return (int64) 1 << factorOversampling; }
    /** The channels the holder was made for. */
    int64 getNumChannels() const noexcept { return numChannels; }

private:
    int64 factorOversampling = 0;
    int64 numChannels = 2;
    std::vector<std::unique_ptr<Stage>> stages;
    DelayLine<float, DelayLineInterpolationTypes::Thiran> delay { 8 };

    JUCE_DECLARE_NON_COPYABLE (Oversampling)
};
} // namespace juce::velk
