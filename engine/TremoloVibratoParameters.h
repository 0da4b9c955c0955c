#pragma once

#include "EffectParameterSet.h"

/**
    What the Tremolo's and the Vibrato's parameter sets share: the same seven
    parameters in the same host order, which differ only in the default PHASE
    that hosts are told (each set's create gives it), and one update for either
    engine.
*/
struct TremoloVibratoParameters : EffectParameterSet
{
    BoolParameter* waveform = nullptr;
    FloatParameter* depth = nullptr;
    FloatParameter* phase = nullptr;
    FloatParameter* speed = nullptr;
    BoolParameter* x10 = nullptr;
    FloatParameter* mix = nullptr;
    FloatParameter* output = nullptr;

    /** Writes the values into a tremolo or vibrato engine; X10 comes after SPEED
        so the LFO runs at SPEED x 10 while it is on. Audio thread, no allocation. */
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

protected:
    /** Creates and registers the parameters in host order; PHASE starts at 0 and
        hosts are told phaseHostDefault (degrees) as its default. Construction only. */
    void createWithPhaseDefault (EffectParameterBuilder& builder, float phaseHostDefault);
};
