#pragma once

#include "EffectParameterSet.h"

/** The Phaser effect's own parameters in one chain half. */
struct PhaserParameters : EffectParameterSet
{
    FloatParameter* speed = nullptr;
    FloatParameter* feedback = nullptr;
    BoolParameter* waveform = nullptr;
    FloatParameter* stereo = nullptr;
    IntParameter* notches = nullptr;
    FloatParameter* mix = nullptr;
    FloatParameter* output = nullptr;

    /** Creates and registers the parameters in host order. Construction only. */
    void create (EffectParameterBuilder& builder);

    /** Writes the values into a phaser engine: feedback stops at 0.95 and the
        stereo spread is the right channel's phase offset, up to 180 degrees.
        Audio thread, no allocation. */
    template <class Engine>
    void update (Engine& engine) const
    {
        engine.setSpeed (speed->get());
        engine.setFeedback (juce::jmin (0.95f, feedback->getValue()));
        engine.setPhase (stereo->getValue() * 180.0f);
        engine.setNotches (notches->get());
        engine.setWaveform (waveform->get());
        engine.setMix (mix->getValue());
        engine.setOutputGain (gainOf (output));
    }
};
