/*
 * Binds six flanger knobs and a waveform switch to their parameters and leaves polling and
 * painting to the base class. It also owns the position table that another panel reuses, so a
 * change there moves the controls of both.
 */
#include "UI_Flanger.h"

UI_Flanger::UI_Flanger (KalvoraAudioProcessor& processorToEdit, bool attack) : EffectPanel (processorToEdit, attack)
{
    auto& flanger = getParameters().flanger;
    auto& knobLook = getLooks().getSmallKnobLook();

    // This order ties each knob to its row in getSixKnobLayout(), so the two must change together.
    addKnob (*flanger.depth, knobLook, "Depth");
    addKnob (*flanger.speed, knobLook, "Speed");
    addKnob (*flanger.phase, knobLook, "Phase");
    addKnob (*flanger.feedback, knobLook, "Feedback");
    addKnob (*flanger.mix, knobLook, "Mix");
    addKnob (*flanger.output, knobLook, "Out");
    addSwitch (*flanger.waveform, getLooks().getWaveformLook (getHalf()), "Waveform");

    finishConstruction();
}

UI_Flanger::~UI_Flanger() = default;

void UI_Flanger::resetToDefaults()
{
    resetKnobs();
    // The switch needs its own call, as resetKnobs() covers the knobs only. The poll is then run
    // at once instead of at the next timer tick.
    resetSwitch (0);
    timerCallback();
}

const EffectPanel::Layout& UI_Flanger::getLayout() const
{
    return getSixKnobLayout();
}

const EffectPanel::Layout& UI_Flanger::getSixKnobLayout()
{
    // Rows follow the knob index, not the screen: Depth comes first but sits to the right of
    // Speed, at x 178 against 126.
    static const Layout layout {
        {
            { { 178, 183, 32, 32 }, { 178, 153.5, 80, 15 } },       // Depth (Phaser: Notches)
            { { 126, 183, 32, 32 }, { 126, 153.5, 80, 15 } },       // Speed
            { { 250.5, 113.5, 32, 32 }, { 250.5, 82.5, 80, 15 } },  // Phase (Phaser: Stereo)
            { { 302, 113.5, 32, 32 }, { 302, 82.5, 80, 15 } },      // Feedback
            { { 250.5, 183, 32, 32 }, { 250.5, 153.5, 60, 15 } },   // Mix
            { { 302.5, 183, 32, 32 }, { 302.5, 153.5, 60, 15 } },   // Out
        },
        {
            { { 150.5, 113.5, 84, 35 }, { 150.5, 82.5, 80, 15 } },  // Waveform
        },
        {},
    };
    return layout;
}
