#pragma once

#include "EffectPanel.h"

/**
    The Flanger panel of one chain half: the Waveform switch with the Phase and
    Feedback knobs in the upper row, Speed, Depth, Mix and Out in the lower row.
    Knob order: Depth, Speed, Phase, Feedback, Mix, Out. Draws nothing of its
    own. The Phaser panel shares its layout.
*/
class UI_Flanger : public EffectPanel
{
public:
    UI_Flanger (KalvoraAudioProcessor& processor, bool attack);
    ~UI_Flanger() override;

    /** DEPTH, SPEED, PHASE, FEEDBACK, MIX and OUTPUT to their defaults, WAVEFORM to 0. */
    void resetToDefaults() override;
    const Layout& getLayout() const override;

    /** Six knobs and one switch, position by position; shared with UI_Phaser. */
    static const Layout& getSixKnobLayout();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_Flanger)
};
