/*
 * Sets up two large bipolar knobs above two small ones and leaves drawing, polling and slider
 * handling to the base panel. The constructor's addKnob order must match getLayout's rows.
 */
#include "UI_PitchShifter.h"

UI_PitchShifter::UI_PitchShifter (KalvoraAudioProcessor& processorToEdit, bool attack)
    : EffectPanel (processorToEdit, attack)
{
    auto& pitchShifter = getParameters().pitchShifter;
    auto& centred = getLooks().getBipolarKnobLook (getHalf());
    auto& small = getLooks().getSmallKnobLook();

    addKnob (*pitchShifter.semitones, centred, "Semitones");
    addKnob (*pitchShifter.cents, centred, "Cents");
    addKnob (*pitchShifter.mix, small, "Mix");
    addKnob (*pitchShifter.output, small, "Out");

    finishConstruction();
}

UI_PitchShifter::~UI_PitchShifter() = default;

void UI_PitchShifter::resetToDefaults()
{
    resetKnobs();
    timerCallback();
}

const EffectPanel::Layout& UI_PitchShifter::getLayout() const
{
    // Built on the first call and shared by the panels of both halves, so it must hold nothing
    // that differs between them. The two empty lists are for switches and choice boxes.
    static const Layout layout {
        {
            { { 170, 113, 80, 80 }, { 170, 68.5, 80, 15 } },       // Semitones
            { { 258, 113, 80, 80 }, { 258, 68.5, 60, 15 } },       // Cents
            { { 170, 192, 32, 32 }, { 170, 160.5, 60, 15 } },      // Mix
            { { 258.5, 192, 32, 32 }, { 258.5, 160.5, 60, 15 } },  // Out
        },
        {},
        {},
    };
    return layout;
}
