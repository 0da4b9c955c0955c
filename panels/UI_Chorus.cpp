/*
 * Binds five knobs and one switch to the chorus parameters of one chain half, places them and
 * resets them. Creation order gives each control its index: the rows of getLayout follow it, and
 * resetSwitch (0) means Waveform, the only switch.
 */
#include "UI_Chorus.h"

UI_Chorus::UI_Chorus (KalvoraAudioProcessor& processorToEdit, bool attack) : EffectPanel (processorToEdit, attack)
{
    auto& chorus = getParameters().chorus;
    auto& knobLook = getLooks().getSmallKnobLook();

    addKnob (*chorus.depth, knobLook, "Depth");
    addKnob (*chorus.speed, knobLook, "Speed");
    addKnob (*chorus.stereo, knobLook, "Stereo");
    addKnob (*chorus.mix, knobLook, "Mix");
    addKnob (*chorus.output, knobLook, "Out");
    addSwitch (*chorus.waveform, getLooks().getWaveformLook (getHalf()), "Waveform");

    finishConstruction();
}

UI_Chorus::~UI_Chorus() = default;

void UI_Chorus::resetToDefaults()
{
    resetKnobs();
    resetSwitch (0);
    timerCallback();
}

const EffectPanel::Layout& UI_Chorus::getLayout() const
{
    // Built on first use and shared by the panels of both halves, since nothing in it depends on
    // the instance.
    static const Layout layout {
        {
            { { 145, 155, 32, 32 }, { 145, 124.5, 60, 15 } },     // Depth
            { { 249, 155, 32, 32 }, { 249, 124.5, 60, 15 } },     // Speed
            { { 197, 155, 32, 32 }, { 197, 124.5, 60, 15 } },     // Stereo
            { { 330.5, 155, 32, 32 }, { 330.5, 124.5, 60, 15 } }, // Mix
            { { 382.5, 155, 32, 32 }, { 382.5, 124.5, 60, 15 } }, // Out
        },
        {
            { { 71, 154.5, 84, 35 }, { 71, 123.5, 80, 15 } }, // Waveform
        },
        {},
    };
    return layout;
}
