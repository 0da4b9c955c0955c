#pragma once

#include "EffectPanel.h"

/**
    The Saturation panel of one chain half: the Type box between Dynamic and High
    Cut, the Drive and Character knobs below it between Mix and Out. Knob order:
    Drive, Character, Dynamic, High Cut, Mix, Out. A pick in the box goes through
    the editor base's own combo-box handling. Draws nothing of its own.
*/
class UI_Saturation : public EffectPanel
{
public:
    UI_Saturation (KalvoraAudioProcessor& processor, bool attack);
    ~UI_Saturation() override;

    /** DRIVE, CHARACTER, DYNAMIC, HIGHCUT, MIX and OUT to their defaults, then
        TYPE to its first curve. */
    void resetToDefaults() override;
    const Layout& getLayout() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_Saturation)
};
