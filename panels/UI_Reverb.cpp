/*
 * Sets up seven knobs and their places, and leaves the rest to the base panel. Knobs are known by
 * the order in which they are added, so a new one needs its layout row at the same position.
 */
#include "UI_Reverb.h"

UI_Reverb::UI_Reverb (KalvoraAudioProcessor& processorToEdit, bool attack) : EffectPanel (processorToEdit, attack)
{
    auto& reverb = getParameters().reverb;
    auto& small = getLooks().getSmallKnobLook();

    addKnob (*reverb.preDelay, small, "Pre Delay");
    // Time takes the medium look, which depends on the half; the other six share the small one.
    addKnob (*reverb.time, getLooks().getMediumKnobLook (getHalf()), "Time");
    addKnob (*reverb.clarity, small, "Clarity");
    addKnob (*reverb.distance, small, "Distance");
    addKnob (*reverb.lowCut, small, "Low Cut");
    addKnob (*reverb.mix, small, "Mix");
    addKnob (*reverb.output, small, "Out");

    finishConstruction();
}

UI_Reverb::~UI_Reverb() = default;

void UI_Reverb::resetToDefaults()
{
    resetKnobs();
    timerCallback();
}

const EffectPanel::Layout& UI_Reverb::getLayout() const
{
    // Rows follow the addKnob order, not the screen: Clarity is third here but stands to the right
    // of Time, above Mix.
    static const Layout layout {
        {
            { { 112, 115, 32, 32 }, { 112, 83.5, 80, 15 } },       // Pre Delay
            { { 189, 149, 80, 80 }, { 189, 104.5, 80, 15 } },      // Time
            { { 257, 115, 32, 32 }, { 257, 83.5, 80, 15 } },       // Clarity
            { { 112, 184, 32, 32 }, { 112, 153, 80, 15 } },        // Distance
            { { 315.5, 115, 32, 32 }, { 315.5, 83.5, 80, 15 } },   // Low Cut
            { { 257, 184, 32, 32 }, { 257, 153, 80, 15 } },        // Mix
            { { 315.5, 184, 32, 32 }, { 315.5, 153, 80, 15 } },    // Out
        },
        {},
        {},
    };
    return layout;
}
