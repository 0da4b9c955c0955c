/*
 * Builds the controls of the panel, places and resets them, and draws the line that ties x10 to
 * Speed. The order of the addKnob and addSwitch calls is the order that the rows of makeLayout and
 * the Switches enum follow, so all three must change together. The layout belongs to the instance
 * because its caption widths are constructor arguments.
 */
#include "TremoloVibratoPanel.h"

#include "ScaledPolyline.h"

TremoloVibratoPanel::TremoloVibratoPanel (KalvoraAudioProcessor& processorToEdit, bool attack,
                                          TremoloVibratoParameters& parameters, float waveformCaptionWidth,
                                          float x10CaptionWidth)
    : EffectPanel (processorToEdit, attack),
      layout (makeLayout (waveformCaptionWidth, x10CaptionWidth))
{
    auto& knobLook = getLooks().getSmallKnobLook();

    addKnob (*parameters.depth, knobLook, "Depth");
    addKnob (*parameters.speed, knobLook, "Speed");
    addKnob (*parameters.phase, knobLook, "Phase");
    addKnob (*parameters.mix, knobLook, "Mix");
    addKnob (*parameters.output, knobLook, "Out");
    addSwitch (*parameters.x10, getLooks().getLedLook (getHalf()), "x10");
    addSwitch (*parameters.waveform, getLooks().getWaveformLook (getHalf()), "Waveform");

    finishConstruction();
}

TremoloVibratoPanel::~TremoloVibratoPanel() = default;

EffectPanel::Layout TremoloVibratoPanel::makeLayout (float waveformCaptionWidth, float x10CaptionWidth)
{
    // Rows follow the creation order, not the order on screen: Speed is the second row yet stands
    // right of Phase, the third (centre x 262 against 204).
    return {
        {
            { { 146, 155, 32, 32 }, { 146, 124.5, 80, 15 } },     // Depth
            { { 262, 155, 32, 32 }, { 262, 124.5, 80, 15 } },     // Speed
            { { 204, 155, 32, 32 }, { 204, 124.5, 80, 15 } },     // Phase
            {},                                                   // Mix: never placed
            { { 372.5, 155, 32, 32 }, { 372.5, 124.5, 60, 15 } }, // Out
        },
        {
            { { 307.5, 147, 31, 31 }, { 307.5, 164.5, x10CaptionWidth, 15 } },     // x10
            { { 70.5, 155, 84, 35 }, { 70.5, 123.5, waveformCaptionWidth, 15 } },  // Waveform
        },
        {},
    };
}

void TremoloVibratoPanel::resetToDefaults()
{
    resetKnobs();
    resetSwitch (waveformSwitch);
    resetSwitch (x10Switch);
    // Polls at once, so that the panel doesn't wait for the next tick.
    timerCallback();
}

void TremoloVibratoPanel::paint (juce::Graphics& g)
{
    const auto s = getScale();
    juce::Path connector;
    // Right from x 288 to 308, then down 13 to y 136, in design units.
    addScaledPolyline (connector, { { 288.0f, 123.0f }, { 308.0f, 123.0f }, { 308.0f, 136.0f } }, s);
    strokeConnector (g, connector, juce::Colour (0xff222225));
}
