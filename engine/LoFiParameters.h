#pragma once

#include "EffectParameterSet.h"

/** The Lo-Fi effect's own parameters in one chain half. */
struct LoFiParameters : EffectParameterSet
{
    IntParameter* bits = nullptr;
    IntParameter* rate = nullptr;
    FloatParameter* mix = nullptr;
    FloatParameter* output = nullptr;

    /** Creates and registers the parameters in host order (the sustain bit depth
        has no label). Construction only. */
    void create (EffectParameterBuilder& builder);

    /** Writes the values into a lo-fi engine. Audio thread, no allocation. */
    template <class Engine>
    void update (Engine& engine) const
    {
        engine.setBits (bits->get());
        engine.setRate (rate->get());
        engine.setMix (mix->getValue());
        engine.setOutputGain (gainOf (output));
    }
};
