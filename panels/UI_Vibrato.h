#pragma once

#include "TremoloVibratoPanel.h"

/** The Vibrato panel of one chain half (see TremoloVibratoPanel). */
class UI_Vibrato : public TremoloVibratoPanel
{
public:
    UI_Vibrato (KalvoraAudioProcessor& processor, bool attack);
    ~UI_Vibrato() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_Vibrato)
};
