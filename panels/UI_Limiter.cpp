/*
 * Sets up three knobs and one switch for the limiter's parameters; the base class does the polling
 * and layout from the table given here.
 */
#include "UI_Limiter.h"

UI_Limiter::UI_Limiter (KalvoraAudioProcessor& processorToEdit, bool attack) : EffectPanel (processorToEdit, attack)
{
    auto& limiter = getParameters().limiter;
    auto& small = getLooks().getSmallKnobLook();

    // The order of these calls must match the knob rows in getLayout(), which are assigned by
    // position.
    addKnob (*limiter.gain, getLooks().getMediumKnobLook (getHalf()), "Gain");
    addKnob (*limiter.ceiling, small, "Ceiling");
    addKnob (*limiter.output, small, "Out");
    addSwitch (*limiter.lookahead, getLooks().getLedLook (getHalf()), "Lookahead");

    finishConstruction();
}

UI_Limiter::~UI_Limiter() = default;

void UI_Limiter::resetToDefaults()
{
    // Only knobs are reset, so the switch is untouched; the direct poll avoids waiting for the
    // timer.
    resetKnobs();
    timerCallback();
}

const EffectPanel::Layout& UI_Limiter::getLayout() const
{
    static const Layout layout {
        {
            { { 215, 116, 80, 80 }, { 215, 71.5, 80, 15 } },   // Gain
            { { 182, 192, 32, 32 }, { 182, 161.5, 80, 15 } },  // Ceiling
            { { 244, 192, 32, 32 }, { 244, 161.5, 80, 15 } },  // Out
        },
        {
            { { 272, 113, 31, 31 }, { 324, 113.5, 80, 15 } },  // Lookahead
        },
        {},
    };
    return layout;
}
