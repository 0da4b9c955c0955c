#pragma once

#include "EffectParameterSet.h"

/** The Convolution effect's own parameters in one chain half (the impulse file
    is not a parameter). */
struct ConvolutionParameters : EffectParameterSet
{
    DoubleLogParameter* highCut = nullptr;
    DoubleLogParameter* lowCut = nullptr;
    FloatParameter* preDelay = nullptr;
    FloatParameter* mix = nullptr;
    FloatParameter* output = nullptr;

    /** Creates and registers the parameters in host order. Construction only. */
    void create (EffectParameterBuilder& builder);

    /** Writes the values into a convolution engine. Audio thread, no allocation. */
    template <class Engine>
    void update (Engine& engine) const
    {
        engine.setPreDelay (preDelay->get());
        engine.setHighCut ((float) highCut->get());
        engine.setLowCut ((float) lowCut->get());
        engine.setMix (2.0f * mix->getValue()); // 0 dry, 1 both at full level, 2 wet
        engine.setOutputGain (gainOf (output));
    }
};
