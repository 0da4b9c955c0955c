#pragma once

#include "EffectPanel.h"

/**
    The Pitch Shifter panel of one chain half: Semitones and Cents, whose value
    arcs run out from the top centre, above Mix and Out. Knob order: Semitones,
    Cents, Mix, Out. Draws nothing of its own.
*/
class UI_PitchShifter : public EffectPanel
{
public:
    UI_PitchShifter (KalvoraAudioProcessor& processor, bool attack);
    ~UI_PitchShifter() override;

    /** SEMITONES, CENTS, MIX and OUT to their defaults. */
    void resetToDefaults() override;
    const Layout& getLayout() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_PitchShifter)
};
