#pragma once

#include "EffectPanel.h"

/**
    The Stereo Tools panel of one chain half: the Pan knob, whose value arc runs
    out from the top centre, joined by drawn connectors to the L Phase and R
    Phase switches on either side; Mid, Side and Out below. Knob order: Pan, Mid,
    Side, Out; switches: L Phase, R Phase.
*/
class UI_StereoTools : public EffectPanel
{
public:
    UI_StereoTools (KalvoraAudioProcessor& processor, bool attack);
    ~UI_StereoTools() override;

    /** PAN, MID, SIDE and OUTPUT to their defaults, LEFT_PHASE and RIGHT_PHASE to 0. */
    void resetToDefaults() override;
    const Layout& getLayout() const override;
    /** The connectors from the Pan caption to the two phase switches. */
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_StereoTools)
};
