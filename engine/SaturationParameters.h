#pragma once

#include "EffectParameterSet.h"

/** The Saturation effect's own parameters in one chain half. */
struct SaturationParameters : EffectParameterSet
{
    FloatParameter* drive = nullptr;
    FloatParameter* character = nullptr;
    FloatParameter* dynamic = nullptr;
    DoubleLogParameter* highCut = nullptr;
    ChoiceParameter* type = nullptr;
    FloatParameter* mix = nullptr;
    FloatParameter* output = nullptr;

    /** The curves in choice order; the index is the engine's curve number. */
    static const juce::StringArray& getTypeChoices();

    /** Creates and registers the parameters in host order. Construction only. */
    void create (EffectParameterBuilder& builder);

    /** Writes the values into a saturation engine. Audio thread, no allocation. */
    template <class Engine>
    void update (Engine& engine) const
    {
        engine.setDrive (drive->get());
        engine.setHighCut ((float) highCut->get());
        engine.setCharacter (character->getValue());
        engine.setDynamic (dynamic->getValue());
        engine.setCurve (type->getIndex());
        engine.setMix (mix->getValue());
        engine.setOutputGain (gainOf (output));
    }
};
