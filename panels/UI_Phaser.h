#pragma once

#include "EffectPanel.h"

/**
    The Phaser panel of one chain half, on the Flanger panel's layout: Notches in
    the Flanger's Depth place and Stereo in its Phase place. Knob order: Notches
    (an integer: the knob moves in its steps), Speed, Stereo, Feedback, Mix, Out.
    The Waveform switch is the Phaser's own. Draws nothing of its own.
*/
class UI_Phaser : public EffectPanel
{
public:
    UI_Phaser (KalvoraAudioProcessor& processor, bool attack);
    ~UI_Phaser() override;

    /** NOTCHES, SPEED, STEREO, FEEDBACK, MIX and OUTPUT to their defaults,
        WAVEFORM to 0. */
    void resetToDefaults() override;
    const Layout& getLayout() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_Phaser)
};
