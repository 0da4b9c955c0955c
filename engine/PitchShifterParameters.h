#pragma once

#include "EffectParameterSet.h"

/** The Pitch Shifter effect's own parameters in one chain half. */
struct PitchShifterParameters : EffectParameterSet
{
    IntParameter* cents = nullptr;
    IntParameter* semitones = nullptr;
    FloatParameter* mix = nullptr;
    FloatParameter* output = nullptr;

    /** Creates and registers the parameters in host order. Construction only. */
    void create (EffectParameterBuilder& builder);

    /** Writes the values into a pitch-shift engine. Audio thread, no allocation. */
    template <class Engine>
    void update (Engine& engine) const
    {
        engine.setSemitones (semitones->get());
        engine.setCents (cents->get());
        engine.setMix (juce::jlimit (0.0f, 1.0f, mix->getValue()));
        engine.setOutputGain (gainOf (output));
    }
};
