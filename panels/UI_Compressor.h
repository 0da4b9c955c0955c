#pragma once

#include "EffectPanel.h"
#include "editor/CompMeter.h"

#include <memory>

/**
    The Compressor panel of one chain half: the gain-reduction dial at the top,
    the Autogain switch under it, the Ratio and Threshold knobs in the middle,
    Attack and Release on the left and Mix and Makeup (the OUTPUT parameter) on
    the right. Knob order: Attack, Release, Threshold, Ratio, Makeup, Mix.

    Every poll first hands the dial the gain reduction its half's compressor
    reported for the last block, so the dial follows at the poll's rate whether
    the panel is shown or not. Draws nothing of its own.
*/
class UI_Compressor : public EffectPanel
{
public:
    UI_Compressor (KalvoraAudioProcessor& processor, bool attack);
    ~UI_Compressor() override;

    /** ATTACK, RELEASE, THRESHOLD, RATIO, OUTPUT and MIX to their defaults, then
        AUTO_GAIN to its default (on); then one poll. */
    void resetToDefaults() override;
    const Layout& getLayout() const override;
    void resized() override;

    /** The dial update (this half's gain reduction), then the base's poll. */
    void timerCallback() override;

    CompMeter& getCompMeter() noexcept { return *compMeter; }

    /** The dial's design box: centre x, centre y, width and height. */
    static constexpr Box compMeterBox { 214.0f, 75.0f, 150.0f, 60.0f };

private:
    std::unique_ptr<CompMeter> compMeter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_Compressor)
};
