#pragma once

#include "TremoloVibratoPanel.h"

/** The Tremolo panel of one chain half (see TremoloVibratoPanel). */
class UI_Tremolo : public TremoloVibratoPanel
{
public:
    UI_Tremolo (KalvoraAudioProcessor& processor, bool attack);
    ~UI_Tremolo() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_Tremolo)
};
