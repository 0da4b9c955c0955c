#pragma once

#include "EffectParameterSet.h"

/** The Stereo Tools effect's own parameters in one chain half. */
struct StereoToolsParameters : EffectParameterSet
{
    FloatParameter* output = nullptr;
    FloatParameter* pan = nullptr;
    FloatParameter* mid = nullptr;
    FloatParameter* side = nullptr;
    BoolParameter* leftPhase = nullptr;
    BoolParameter* rightPhase = nullptr;

    /** Creates and registers the parameters in host order (OUTPUT first).
        Construction only. */
    void create (EffectParameterBuilder& builder);

    /** Writes the values into a stereo-tools engine. PAN only attenuates the
        opposite channel: the centre gives unity on both. Audio thread, no
        allocation. */
    template <class Engine>
    void update (Engine& engine) const
    {
        const auto p = pan->getValue();

        engine.setPan (juce::jmin (1.0f, 2.0f - 2.0f * p), juce::jmin (1.0f, 2.0f * p));
        engine.setMidGain (gainOf (mid));
        engine.setSideGain (gainOf (side));
        engine.setInvertLeft (leftPhase->get());
        engine.setInvertRight (rightPhase->get());
        engine.setOutputGain (gainOf (output));
    }
};
