/*
 * Binds the compressor's knobs and Autogain switch for one chain half and feeds the gain-reduction
 * dial from the processor. Creation order gives each control its index, which the rows of
 * getLayout and getSwitch (0) depend on. The dial is made before finishConstruction because
 * timerCallback and resized both use it without a null check.
 */
#include "UI_Compressor.h"

UI_Compressor::UI_Compressor (KalvoraAudioProcessor& processorToEdit, bool attack)
    : EffectPanel (processorToEdit, attack)
{
    auto& compressor = getParameters().compressor;
    auto& smallLook = getLooks().getSmallKnobLook();
    auto& mediumLook = getLooks().getMediumKnobLook (getHalf());

    addKnob (*compressor.attack, smallLook, "Attack");
    addKnob (*compressor.release, smallLook, "Release");
    addKnob (*compressor.threshold, mediumLook, "Threshold");
    addKnob (*compressor.ratio, mediumLook, "Ratio");
    addKnob (*compressor.output, smallLook, "Makeup");
    addKnob (*compressor.mix, smallLook, "Mix");
    addSwitch (*compressor.autoGain, getLooks().getLedLook (getHalf()), "Autogain");

    // Before the first poll, which feeds it.
    compMeter = std::make_unique<CompMeter> (attack);
    addAndMakeVisible (*compMeter);

    finishConstruction();
}

UI_Compressor::~UI_Compressor() = default;

void UI_Compressor::resetToDefaults()
{
    resetKnobs();

    auto& autoGain = *getParameters().compressor.autoGain;
    const auto value = autoGain.getDefaultValue();
    // The parameter is written first and the button then set to match without a notification, so
    // that the reset isn't taken for a click. A default other than 0 shows as on.
    writeWithoutGesture (autoGain, value);
    getSwitch (0).setToggleState (value != 0.0f, juce::dontSendNotification);

    timerCallback();
}

void UI_Compressor::timerCallback()
{
    // Bound by reference to this half's value, which is then read once per poll.
    const auto& reduction = isAttack ? processor->attackGainReduction : processor->sustainGainReduction;
    compMeter->setGainReduction (reduction.load());

    SuperAudioProcessorEditor::timerCallback();
}

void UI_Compressor::resized()
{
    EffectPanel::resized();
    // The dial is neither knob nor switch, so it has no row in getLayout and is placed here.
    place (*compMeter, compMeterBox);
}

const EffectPanel::Layout& UI_Compressor::getLayout() const
{
    static const Layout layout {
        {
            { { 76, 112, 32, 32 }, { 76, 80.5, 60, 15 } },       // Attack
            { { 76, 193, 32, 32 }, { 76.5, 161.5, 60, 15 } },    // Release
            { { 259, 192, 80, 80 }, { 258.5, 147.5, 80, 15 } },  // Threshold
            { { 167, 193, 80, 80 }, { 167, 147.5, 60, 15 } },    // Ratio
            { { 348, 192, 32, 32 }, { 348.5, 161.5, 60, 15 } },  // Makeup
            { { 348, 112, 32, 32 }, { 348, 80.5, 60, 15 } },     // Mix
        },
        {
            { { 211, 126, 31, 31 }, { 211.5, 106.5, 60, 15 } }, // Autogain
        },
        {},
    };
    return layout;
}
