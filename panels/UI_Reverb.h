#pragma once

#include "EffectPanel.h"

/**
    The Reverb panel of one chain half: the Time knob among Pre Delay, Distance,
    Clarity, Mix, Low Cut and Out. Knob order: Pre Delay, Time, Clarity,
    Distance, Low Cut, Mix, Out. The half's STEREO parameter has no control here.
    Draws nothing of its own.
*/
class UI_Reverb : public EffectPanel
{
public:
    UI_Reverb (KalvoraAudioProcessor& processor, bool attack);
    ~UI_Reverb() override;

    /** PREDELAY, TIME, CLARITY, DISTANCE, LOWCUT, MIX and OUT to their defaults;
        STEREO keeps its value. */
    void resetToDefaults() override;
    const Layout& getLayout() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_Reverb)
};
