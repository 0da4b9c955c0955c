/*
 * Sets up the Pan, Mid, Side and Out knobs with two phase switches, and draws the lines that join
 * the switches to the Pan caption. The knobs and switches are placed by getLayout in the order
 * they were added. The lines in paint carry their own coordinates, so they do not follow a change
 * to the layout.
 */
#include "UI_StereoTools.h"

#include "ScaledPolyline.h"

UI_StereoTools::UI_StereoTools (KalvoraAudioProcessor& processorToEdit, bool attack)
    : EffectPanel (processorToEdit, attack)
{
    auto& stereoTools = getParameters().stereoTools;
    auto& small = getLooks().getSmallKnobLook();
    auto& led = getLooks().getLedLook (getHalf());

    addKnob (*stereoTools.pan, getLooks().getBipolarKnobLook (getHalf()), "Pan");
    addKnob (*stereoTools.mid, small, "Mid");
    addKnob (*stereoTools.side, small, "Side");
    addKnob (*stereoTools.output, small, "Out");
    addSwitch (*stereoTools.leftPhase, led, "L Phase");
    addSwitch (*stereoTools.rightPhase, led, "R Phase");

    finishConstruction();
}

UI_StereoTools::~UI_StereoTools() = default;

void UI_StereoTools::resetToDefaults()
{
    resetKnobs();
    // The switch indices follow the addSwitch order: 0 is L Phase, 1 is R Phase.
    resetSwitch (0);
    resetSwitch (1);
    timerCallback();
}

const EffectPanel::Layout& UI_StereoTools::getLayout() const
{
    static const Layout layout {
        {
            { { 216, 115, 80, 80 }, { 216, 70.5, 80, 15 } },       // Pan
            { { 148.5, 192, 32, 32 }, { 148.5, 160.5, 60, 15 } },  // Mid
            { { 216, 192, 32, 32 }, { 216, 160.5, 60, 15 } },      // Side
            { { 284, 192, 32, 32 }, { 284, 160.5, 60, 15 } },      // Out
        },
        {
            { { 148.5, 107, 31, 31 }, { 148.5, 124, 60, 15 } },    // L Phase
            { { 284, 107, 31, 31 }, { 284, 124, 60, 15 } },        // R Phase
        },
        {},
    };
    return layout;
}

void UI_StereoTools::paint (juce::Graphics& g)
{
    const auto s = getScale();
    juce::Path connectors;
    // Each line has its vertical part at a switch's x in getLayout, 148.5 or 284, and runs along y
    // = 70. The horizontal parts stop at 192 and 238, which leaves a gap for the Pan caption at
    // 216.
    addScaledPolyline (connectors, { { 192.0f, 70.0f }, { 148.5f, 70.0f }, { 148.5f, 93.0f } }, s);
    addScaledPolyline (connectors, { { 284.0f, 93.0f }, { 284.0f, 70.0f }, { 238.0f, 70.0f } }, s);
    strokeConnector (g, connectors, juce::Colour (0xff272729));
}
