/*
 * Fills the base panel with four knobs and draws a staircase preview of what Bits and Rate do to a
 * sine. The order of the addKnob calls is shared state: getLayout's rows and the Knobs enum both
 * index by it. A moved slider goes to the base first and then, for Bits or Rate, triggers a
 * repaint, where paint reads both positions, builds the path and fits it to the preview box.
 */
#include "UI_LoFi.h"

#include <cmath>

UI_LoFi::UI_LoFi (KalvoraAudioProcessor& processorToEdit, bool attack) : EffectPanel (processorToEdit, attack)
{
    auto& lofi = getParameters().lofi;
    auto& medium = getLooks().getMediumKnobLook (getHalf());
    auto& small = getLooks().getSmallKnobLook();

    addKnob (*lofi.bits, medium, "Bits");
    addKnob (*lofi.rate, medium, "Rate");
    addKnob (*lofi.mix, small, "Mix");
    addKnob (*lofi.output, small, "Out");

    finishConstruction();
}

UI_LoFi::~UI_LoFi() = default;

void UI_LoFi::resetToDefaults()
{
    resetKnobs();
    // Runs the timer's handler directly, so the panel need not wait for the next tick after the
    // reset.
    timerCallback();
}

const EffectPanel::Layout& UI_LoFi::getLayout() const
{
    static const Layout layout {
        {
            { { 120.5, 120, 80, 80 }, { 120.5, 75.5, 80, 15 } },      // Bits
            { { 312, 120, 80, 80 }, { 312, 75.5, 60, 15 } },          // Rate
            { { 189.5, 201.5, 32, 32 }, { 189.5, 169.5, 60, 15 } },   // Mix
            { { 241.5, 201.5, 32, 32 }, { 241.5, 169.5, 60, 15 } },   // Out
        },
        {},
        {},
    };
    return layout;
}

void UI_LoFi::sliderValueChanged (juce::Slider* slider)
{
    EffectPanel::sliderValueChanged (slider);

    if (slider == &getKnob (bitsKnob) || slider == &getKnob (rateKnob))
        repaint();
}

//==============================================================================
juce::Path UI_LoFi::createPreviewPath (double bitsPosition, double ratePosition)
{
    // Worked out in single precision, so the steps add up as they are drawn.
    const auto levels = (float) juce::jmax (0.01, bitsPosition * 30.0);
    // The lower limit keeps x advancing when Rate is 0, without which the loop would never end; at
    // 0.001 it takes about 6,300 steps.
    const auto step = (float) juce::jmax (0.001, ratePosition);
    const auto end = juce::MathConstants<float>::twoPi;

    juce::Path path;
    path.startNewSubPath (0.0f, 0.0f);
    float x = 0.0f;

    do
    {
        // floor rounds downwards on both sides of zero. With Bits at 0.1 there are 3 levels, so a
        // sine of 0.5 gives floor (1.5) / 3 = 0.33, while -0.5 gives floor (-1.5) / 3 = -0.67.
        const float y = std::floor (std::sin (x) * levels) / levels;
        path.lineTo (x, y);
        x += step;
        path.lineTo (x, y);
    } while (x < end);

    return path;
}

juce::Rectangle<float> UI_LoFi::getPreviewArea() const noexcept
{
    const auto s = getScale();
    return { 171.0f * s, 102.0f * s, 84.0f * s, 26.0f * s };
}

void UI_LoFi::paint (juce::Graphics& g)
{
    auto preview = createPreviewPath (getKnob (bitsKnob).getValue(), getKnob (rateKnob).getValue());
    const auto area = getPreviewArea();
    // Width and height are stretched separately to fill the box. Stroking after this step keeps
    // the line equally thick in both directions.
    preview.applyTransform (preview.getTransformToScaleToFit (area, false));

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 128));
    g.strokePath (preview, juce::PathStrokeType (2.0f * getScale(), juce::PathStrokeType::mitered,
                                                 juce::PathStrokeType::butt));
}
