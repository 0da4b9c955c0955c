#pragma once

#include "EffectParameterSet.h"

#include <array>

/** The Delay effect's own parameters in one chain half. */
struct DelayParameters : EffectParameterSet
{
    BoolParameter* linked = nullptr;
    BoolParameter* synced = nullptr;
    ChoiceParameter* timeSyncLeft = nullptr;
    ChoiceParameter* timeSyncRight = nullptr;
    FloatParameter* timeFreeLeft = nullptr;
    FloatParameter* timeFreeRight = nullptr;
    FloatParameter* feedback = nullptr;
    FloatParameter* pingPong = nullptr;
    FloatParameter* mix = nullptr;
    FloatParameter* output = nullptr;
    DoubleLogParameter* lowCut = nullptr;
    DoubleLogParameter* highCut = nullptr;

    /** The sixteen note values of the sync choices, shortest first. */
    static const juce::StringArray& getSyncChoices();

    /** The length of each sync choice as a fraction of a whole note, by choice index. */
    static constexpr std::array<float, 16> syncFactors {
        0.03125f, 0.04166625f, 0.046875f, 0.0625f, 0.0833325f, 0.09375f, 0.125f, 0.166665f,
        0.1875f,  0.25f,       0.33333f,  0.375f,  0.5f,       0.66666f, 0.75f,  1.0f
    };

    /** The synced time in ms of a choice index at a tempo in BPM, held to 25 .. 1199 ms.
        A tempo that is not a positive number counts as 120 BPM. Any thread, no allocation. */
    static float getSyncedTime (int choiceIndex, double bpm) noexcept;

    /** Creates and registers the parameters in host order. Construction only. */
    void create (EffectParameterBuilder& builder);

    /** Writes the values into a delay engine. In synced mode the times follow the
        tempo and TIMEFREEL is then set to the left time, whose change callback runs
        on this thread; that callback only sets flags. Audio thread, no allocation. */
    template <class Engine>
    void update (Engine& engine, double bpm) const
    {
        if (synced->get())
        {
            const auto left = getSyncedTime (timeSyncLeft->getIndex(), bpm);
            const auto right = getSyncedTime (timeSyncRight->getIndex(), bpm);
            engine.setTimes (left, right);
            timeFreeLeft->setPlainValue (left);
        }
        else
        {
            engine.setTimes (timeFreeLeft->get(), timeFreeRight->get());
        }

        engine.setPingPong (pingPong->getValue());
        engine.setMix (juce::jlimit (0.0f, 1.0f, mix->getValue()));
        engine.setOutputGain (gainOf (output));
        engine.setFeedback (feedback->getValue());
        engine.setLinked (linked->get());
        engine.setLowCut (lowCut->get());
        engine.setHighCut (highCut->get());
    }
};
