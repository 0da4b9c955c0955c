#pragma once

#include "EffectParameterSet.h"

/** The Limiter effect's own parameters in one chain half. */
struct LimiterParameters : EffectParameterSet
{
    FloatParameter* gain = nullptr;
    BoolParameter* lookahead = nullptr;
    FloatParameter* ceiling = nullptr;
    FloatParameter* output = nullptr;

    /** Creates and registers the parameters in host order. Construction only. */
    void create (EffectParameterBuilder& builder);

    /** Writes the values into a limiter engine; the look-ahead switch reaches its
        second stage only. Audio thread, no allocation. */
    template <class Engine>
    void update (Engine& engine) const
    {
        engine.setInputGain (gainOf (gain));
        engine.setCeiling (ceiling->get());
        engine.setLookahead (lookahead->get());
        engine.setOutputGain (gainOf (output));
    }
};
