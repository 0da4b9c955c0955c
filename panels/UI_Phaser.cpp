/*
 * Six knobs and a Waveform switch placed by the Flanger panel's layout, so knobs must be added in
 * that layout's row order.
 */
#include "UI_Phaser.h"

#include "UI_Flanger.h"

UI_Phaser::UI_Phaser (KalvoraAudioProcessor& processorToEdit, bool attack) : EffectPanel (processorToEdit, attack)
{
    auto& phaser = getParameters().phaser;
    auto& knobLook = getLooks().getSmallKnobLook();

    addKnob (*phaser.notches, knobLook, "Notches");
    addKnob (*phaser.speed, knobLook, "Speed");
    addKnob (*phaser.stereo, knobLook, "Stereo");
    addKnob (*phaser.feedback, knobLook, "Feedback");
    addKnob (*phaser.mix, knobLook, "Mix");
    addKnob (*phaser.output, knobLook, "Out");
    addSwitch (*phaser.waveform, getLooks().getWaveformLook (getHalf()), "Waveform");

    finishConstruction();
}

UI_Phaser::~UI_Phaser() = default;

void UI_Phaser::resetToDefaults()
{
    resetKnobs();
    // Switches are numbered apart from the knobs; 0 is Waveform, the first one added.
    resetSwitch (0);
    timerCallback();
}

const EffectPanel::Layout& UI_Phaser::getLayout() const
{
    // A change to the shared layout moves the controls of both panels.
    return UI_Flanger::getSixKnobLayout();
}
