#pragma once

#include "EffectParameterSet.h"

/** The Flanger effect's own parameters in one chain half. */
struct FlangerParameters : EffectParameterSet
{
    BoolParameter* waveform = nullptr;
    FloatParameter* depth = nullptr;
    FloatParameter* phase = nullptr;
    FloatParameter* speed = nullptr;
    FloatParameter* feedback = nullptr;
    FloatParameter* mix = nullptr;
    FloatParameter* output = nullptr;

    /** Creates and registers the parameters in host order. Construction only. */
    void create (EffectParameterBuilder& builder);

    /** Writes the values into a flanger engine. Audio thread, no allocation. */
    template <class Engine>
    void update (Engine& engine) const
    {
        engine.setDepth (depth->getValue());
        engine.setSpeed (speed->get());
        engine.setPhase (phase->get());
        engine.setWaveform (waveform->get());
        engine.setFeedback (feedback->getValue());
        engine.setMix (mix->getValue());
        engine.setOutputGain (gainOf (output));
    }
};
