#pragma once

#include "EffectPanel.h"

/**
    The Lo-Fi panel of one chain half: the Bits and Rate knobs with a preview
    between them of one sine period as the two settings would quantise and hold
    it, and Mix and Out below. Knob order: Bits, Rate, Mix, Out.

    Moving Bits or Rate with the mouse redraws the preview at once; a change that
    reaches the knobs through the poll shows at the panel's next repaint.
*/
class UI_LoFi : public EffectPanel
{
public:
    UI_LoFi (KalvoraAudioProcessor& processor, bool attack);
    ~UI_LoFi() override;

    /** BITS, RATE, MIX and OUTPUT to their defaults. */
    void resetToDefaults() override;
    const Layout& getLayout() const override;
    /** The preview of the Bits and Rate knobs' current positions. */
    void paint (juce::Graphics& g) override;
    /** The base's handling, then a repaint when the knob is Bits or Rate. */
    void sliderValueChanged (juce::Slider* slider) override;

    /** The preview's staircase before fitting: from (0, 0), each step holds
        floor (sin (x) * levels) / levels over one step of x, and the last step
        ends at the first x at or past 2 pi. levels = max (0.01, 30 * bits) and
        step = max (0.001, rate), where bits and rate are knob positions 0..1. */
    static juce::Path createPreviewPath (double bitsPosition, double ratePosition);
    /** The box the preview is fitted into, at the current scale. */
    juce::Rectangle<float> getPreviewArea() const noexcept;

private:
    enum Knobs
    {
        bitsKnob,
        rateKnob
    };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_LoFi)
};
