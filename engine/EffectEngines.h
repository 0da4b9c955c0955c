#pragma once

#include "EffectType.h"
#include "effects/DSP_Chorus.h"
#include "effects/DSP_Compressor.h"
#include "effects/DSP_Convolution.h"
#include "effects/DSP_Delay.h"
#include "effects/DSP_EQ.h"
#include "effects/DSP_Enhancer.h"
#include "effects/DSP_Flanger.h"
#include "effects/DSP_Limiter.h"
#include "effects/DSP_LoFi.h"
#include "effects/DSP_Phaser.h"
#include "effects/DSP_PitchShifter.h"
#include "effects/DSP_Reverb.h"
#include "effects/DSP_Saturation.h"
#include "effects/DSP_StereoTools.h"
#include "effects/DSP_Tremolo.h"
#include "effects/DSP_Vibrato.h"

#include <array>
#include <memory>

/**
    The 32 effect engines of the processor: one attack and one sustain instance
    of every DSP_<Effect>, created in this member order (attack first in each
    pair) and destroyed in the reverse order.

    prepare runs on the host's message or control thread and may allocate;
    process runs on the audio thread.
*/
class EffectEngines
{
public:
    template <class Engine>
    using Pair = std::array<std::unique_ptr<Engine>, 2>;

    EffectEngines();
    ~EffectEngines();

    /** Prepares all 32 engines in member order. The two convolutions share one
        bound for impulses still being read (see DSP_Convolution::prepare). Not on
        the audio thread. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Runs one engine in place on the first numSamples of a two-channel buffer.
        Audio thread. */
    void process (ChainHalf half, EffectType type, juce::AudioBuffer<float>& buffer, int numSamples);

    /** Puts the smoothed settings of all 32 engines at their targets, keeping
        their audio state (see each engine's snapToTargets). Audio thread or
        the preparing thread; lock- and allocation-free. */
    void snapToTargets() noexcept;

    /** Clears one engine's running state through its own reset, where it has one
        (the processor calls it when the engine's output turned non-finite).
        Audio thread; allocation- and lock-free. */
    void reset (ChainHalf half, EffectType type) noexcept;

    Pair<DSP_PitchShifter> pitchShifter;
    Pair<DSP_LoFi> lofi;
    Pair<DSP_StereoTools> stereoTools;
    Pair<DSP_Tremolo> tremolo;
    Pair<DSP_Vibrato> vibrato;
    Pair<DSP_Delay> delay;
    Pair<DSP_Flanger> flanger;
    Pair<DSP_Phaser> phaser;
    Pair<DSP_Enhancer> enhancer;
    Pair<DSP_Convolution> convolution;
    Pair<DSP_Compressor> compressor;
    Pair<DSP_Saturation> saturation;
    Pair<DSP_Reverb> reverb;
    Pair<DSP_EQ> eq;
    Pair<DSP_Limiter> limiter;
    Pair<DSP_Chorus> chorus;

private:
    /** Calls visitOne with the engine of this half and type. */
    template <class Visit>
    void visit (ChainHalf half, EffectType type, Visit&& visitOne);

    JUCE_DECLARE_NON_COPYABLE (EffectEngines)
};

/** One half's engine of a pair, whether the pair holds engines or owns them. */
template <class Engine>
Engine& engineOf (std::array<std::unique_ptr<Engine>, 2>& pair, ChainHalf half) noexcept
{
    return *pair[(size_t) EffectInfo::toIndex (half)];
}

template <class Engine>
Engine& engineOf (std::array<Engine, 2>& pair, ChainHalf half) noexcept
{
    return pair[(size_t) EffectInfo::toIndex (half)];
}
