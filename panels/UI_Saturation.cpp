/*
 * Sets up six knobs and a Type box, gives them their places and resets them. Knobs and choice
 * boxes are numbered separately, each in the order added, and getLayout keeps a separate list for
 * each kind. A control added to the constructor therefore needs its row at the same position in
 * the matching list.
 */
#include "UI_Saturation.h"

UI_Saturation::UI_Saturation (KalvoraAudioProcessor& processorToEdit, bool attack)
    : EffectPanel (processorToEdit, attack)
{
    auto& saturation = getParameters().saturation;
    auto& medium = getLooks().getMediumKnobLook (getHalf());
    auto& small = getLooks().getSmallKnobLook();

    addKnob (*saturation.drive, medium, "Drive");
    addKnob (*saturation.character, medium, "Character");
    addKnob (*saturation.dynamic, small, "Dynamic");
    addKnob (*saturation.highCut, small, "High Cut");
    addKnob (*saturation.mix, small, "Mix");
    addKnob (*saturation.output, small, "Out");
    addChoiceBox (*saturation.type, getLooks().getComboBoxLook(), "Type");

    finishConstruction();
}

UI_Saturation::~UI_Saturation() = default;

void UI_Saturation::resetToDefaults()
{
    resetKnobs();
    // Index 0 is the Type box among the choice boxes, not a knob and not the value it is set to.
    resetChoiceBox (0);
    timerCallback();
}

const EffectPanel::Layout& UI_Saturation::getLayout() const
{
    // The middle list, for switches, stays empty but must be there so that the Type row lands in
    // the third.
    static const Layout layout {
        {
            { { 176, 190, 80, 80 }, { 176, 145.5, 60, 15 } },          // Drive
            { { 255, 190, 80, 80 }, { 255, 145.5, 60, 15 } },          // Character
            { { 97.5, 107.5, 32, 32 }, { 97.5, 77.5, 60, 15 } },       // Dynamic
            { { 334.5, 107.5, 32, 32 }, { 334.5, 77.5, 60, 15 } },     // High Cut
            { { 97.5, 190, 32, 32 }, { 97.5, 157.5, 60, 15 } },        // Mix
            { { 334.5, 190, 32, 32 }, { 334.5, 157.5, 60, 15 } },      // Out
        },
        {},
        {
            { { 215.5, 107.5, 147, 27 }, { 215.5, 77.5, 60, 15 } },    // Type
        },
    };
    return layout;
}
