#pragma once

#include "EffectPanel.h"

/**
    The Chorus panel of one chain half: Waveform switch, then the Depth, Stereo,
    Speed, Mix and Out knobs from left to right. The knob order (creation, reset,
    label lookup) is Depth, Speed, Stereo, Mix, Out. Draws nothing of its own.
*/
class UI_Chorus : public EffectPanel
{
public:
    UI_Chorus (KalvoraAudioProcessor& processor, bool attack);
    ~UI_Chorus() override;

    /** DEPTH, SPEED, STEREO, MIX and OUTPUT to their defaults, WAVEFORM to 0. */
    void resetToDefaults() override;
    const Layout& getLayout() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_Chorus)
};
