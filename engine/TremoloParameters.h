#pragma once

#include "EffectParameterSet.h"

/** The Tremolo effect's own parameters in one chain half; PHASE starts at 0
    while hosts are told 180 as its default. */
struct TremoloParameters : EffectParameterSet
{
    BoolParameter* waveform = nullptr;
    FloatParameter* depth = nullptr;
    FloatParameter* phase = nullptr;
    FloatParameter* speed = nullptr;
    BoolParameter* x10 = nullptr;
    FloatParameter* mix = nullptr;
    FloatParameter* output = nullptr;

    /** Creates and registers the parameters in host order. Construction only. */
    void create (EffectParameterBuilder& builder);

    /** Writes the values into a tremolo engine; X10 comes after SPEED so the
        LFO runs at SPEED x 10 while it is on. Audio thread, no allocation. */
    template <class Engine>
    void update (Engine& engine) const
    {
        engine.setDepth (depth->getValue());
        engine.setSpeed (speed->get());
        engine.setPhase (phase->get());
        engine.setWaveform (waveform->get());
        engine.setX10 (x10->get());
        engine.setMix (mix->getValue());
        engine.setOutputGain (gainOf (output));
    }
};
