#pragma once

#include "EffectParameterSet.h"

/** The Compressor effect's own parameters in one chain half. */
struct CompressorParameters : EffectParameterSet
{
    FloatParameter* attack = nullptr;
    FloatParameter* release = nullptr;
    FloatParameter* ratio = nullptr;
    FloatParameter* threshold = nullptr;
    BoolParameter* autoGain = nullptr;
    FloatParameter* mix = nullptr;
    FloatParameter* output = nullptr;

    /** Creates and registers the parameters in host order (the sustain attack
        reaches 150 ms). Construction only. */
    void create (EffectParameterBuilder& builder);

    /** Writes the values into a compressor engine. The effect always runs its
        compressor in RMS mode with half automatic make-up and no look-ahead.
        Audio thread, no allocation. */
    template <class Engine>
    void update (Engine& engine) const
    {
        engine.setThreshold (threshold->get());
        engine.setRatio (ratio->get()); // the engine stores 1 / ratio, 0 from 999 on
        engine.setAttack (ParameterConversion::millisecondsToSeconds (attack->get()));
        engine.setRelease (ParameterConversion::millisecondsToSeconds (release->get()));
        engine.setMix (juce::jlimit (0.0f, 1.0f, mix->getValue()));
        engine.setMakeup (output->get());
        engine.setAutoMakeup (autoGain->get());
        engine.setDetectorMode (1);
        engine.setFullAutoMakeup (false);
        engine.setLookahead (false);
    }
};
