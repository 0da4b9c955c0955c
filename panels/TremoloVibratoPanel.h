#pragma once

#include "EffectPanel.h"

/**
    What the Tremolo and Vibrato panels share: Waveform switch, Depth, Phase and
    Speed knobs, an x10 switch joined to the Speed label by a drawn connector, and
    the Out knob. The Mix knob is bound and reset like the others but never
    placed, so it keeps a size of 0 and is never seen. Knob order: Depth, Speed,
    Phase, Mix, Out; switches: x10, Waveform.
*/
class TremoloVibratoPanel : public EffectPanel
{
public:
    ~TremoloVibratoPanel() override;

    /** DEPTH, SPEED, PHASE, MIX and OUTPUT to their defaults, then WAVEFORM and
        X10 to 0. */
    void resetToDefaults() override;
    const Layout& getLayout() const override { return layout; }
    /** The connector from the Speed label to the x10 switch. */
    void paint (juce::Graphics& g) override;

protected:
    /** The parameters of the panel's half, tremolo or vibrato; the caption
        widths are the only layout difference between the two panels. */
    TremoloVibratoPanel (KalvoraAudioProcessor& processorToEdit, bool attack, TremoloVibratoParameters& parameters,
                         float waveformCaptionWidth, float x10CaptionWidth);

private:
    enum Switches
    {
        x10Switch,
        waveformSwitch
    };

    static Layout makeLayout (float waveformCaptionWidth, float x10CaptionWidth);

    const Layout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TremoloVibratoPanel)
};
