#pragma once

#include "EffectPanel.h"

/**
    The Limiter panel of one chain half: the Gain knob with the Lookahead switch
    beside it, Ceiling and Out below. Knob order: Gain, Ceiling, Out. Draws
    nothing of its own.
*/
class UI_Limiter : public EffectPanel
{
public:
    UI_Limiter (KalvoraAudioProcessor& processor, bool attack);
    ~UI_Limiter() override;

    /** GAIN, CEILING and OUTPUT to their defaults; LOOKAHEAD keeps its state. */
    void resetToDefaults() override;
    const Layout& getLayout() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_Limiter)
};
