#pragma once

#include "EffectParameterSet.h"

/** The Chorus effect's own parameters in one chain half. */
struct ChorusParameters : EffectParameterSet
{
    FloatParameter* depth = nullptr;
    FloatParameter* speed = nullptr;
    FloatParameter* stereo = nullptr;
    BoolParameter* waveform = nullptr;
    FloatParameter* mix = nullptr;
    FloatParameter* output = nullptr;

    /** Creates and registers the parameters in host order. Construction only. */
    void create (EffectParameterBuilder& builder);

    /** Writes the values into a chorus engine. Audio thread, no allocation. */
    template <class Engine>
    void update (Engine& engine) const
    {
        engine.setDepth (depth->getValue() * 100.0f); // 0 .. 100 samples of modulation
        engine.setSpeed (speed->get());
        engine.setStereo (stereo->getValue());
        engine.setWaveform (waveform->get());
        engine.setMix (mix->getValue());
        engine.setOutputGain (gainOf (output));
    }
};
