#pragma once

#include "EffectParameterSet.h"

/** The Enhancer effect's own parameters in one chain half. */
struct EnhancerParameters : EffectParameterSet
{
    FloatParameter* drive = nullptr;
    FloatParameter* lowGain = nullptr;
    FloatParameter* highGain = nullptr;
    DoubleLogParameter* lowFrequency = nullptr;
    DoubleLogParameter* highFrequency = nullptr;
    BoolParameter* deEmphasis = nullptr;
    FloatParameter* mix = nullptr;
    FloatParameter* output = nullptr;

    /** Creates and registers the parameters in host order (the sustain drive
        starts at 0 dB). Construction only. */
    void create (EffectParameterBuilder& builder);

    /** Writes the values into an enhancer engine. Audio thread, no allocation. */
    template <class Engine>
    void update (Engine& engine) const
    {
        engine.setDrive (drive->get());
        engine.setLowGain (gainOf (lowGain));
        engine.setLowFrequency ((float) lowFrequency->get());
        engine.setHighGain (gainOf (highGain));
        engine.setHighFrequency ((float) highFrequency->get());
        engine.setDeEmphasis (deEmphasis->get());
        engine.setMix (2.0f * mix->getValue()); // 0 dry, 1 both at full level, 2 enhancement only
        engine.setOutputGain (gainOf (output));
    }
};
