#pragma once

#include "EffectParameterSet.h"

/** The Reverb effect's own parameters in one chain half. */
struct ReverbParameters : EffectParameterSet
{
    FloatParameter* preDelay = nullptr;
    FloatParameter* time = nullptr;
    FloatParameter* distance = nullptr;
    DoubleLogParameter* lowCut = nullptr;
    FloatParameter* stereo = nullptr;
    FloatParameter* clarity = nullptr;
    FloatParameter* mix = nullptr;
    FloatParameter* output = nullptr;

    /** Creates and registers the parameters in host order (the sustain set has
        CLARITY before STEREO). Construction only. */
    void create (EffectParameterBuilder& builder);

    /** Writes the values into a reverb engine. DISTANCE cross-fades the late field
        (rising to full at 50 %) against the early reflections (full up to 50 %).
        Audio thread, no allocation. */
    template <class Engine>
    void update (Engine& engine) const
    {
        const auto d = distance->getValue();

        engine.setPreDelay (preDelay->get());
        engine.setDecayTime (time->get());
        engine.setDamping (0.0f);
        engine.setWidth (stereo->getValue());
        engine.setLateLevel (juce::jmin (1.0f, 2.0f * d));
        engine.setEarlyLevel (juce::jmin (1.0f, 2.0f - 2.0f * d));
        engine.setClarity (gainOf (clarity));
        engine.setMix (mix->getValue());
        engine.setOutputGain (gainOf (output));
        engine.setLowCut ((float) lowCut->get());
        engine.setModulation (0.2f);
    }
};
