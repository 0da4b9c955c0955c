#pragma once

#include "EffectPanel.h"
#include "FilterGraphEnhancer.h"

#include <array>
#include <memory>

/**
    The Enhancer panel of one chain half: a two-band curve editor whose "L" handle
    is the low shelf (LOW_FREQUENCY, LOW_GAIN) and "H" handle the high shelf
    (HIGH_FREQUENCY, HIGH_GAIN), the Drive, Freq and Gain (low, high), Mix and Out
    knobs, and the De-Emphasis switch, which also draws the graph's mirrored
    de-emphasis curve. A frequency scale over the graph and "LOW" / "HIGH"
    brackets over the knob pairs are painted.

    Dragging a handle writes that band's frequency and gain from the pointer; a
    double click writes that band's defaults; selecting a handle or turning the
    wheel over it writes nothing (both shelves always use Q 0.707). Every change
    of the band parameters (knob, host, preset) moves its handle in the refresh
    pass after each poll and selects its band.

    Message thread only; the processor outlives the panel.
*/
class UI_Enhancer : public EffectPanel,
                    public FilterGraph::Listener
{
public:
    static constexpr int numBands = 2;

    UI_Enhancer (KalvoraAudioProcessor& processor, bool attack);
    ~UI_Enhancer() override;

    /** LOW_FREQUENCY, LOW_GAIN, HIGH_FREQUENCY, HIGH_GAIN, then DRIVE, MIX,
        OUTPUT to the parameters' own defaults, DEEMPHASIS off; the graph shows
        the defaults. The de-emphasis drawing is left until the next click on
        the switch or the next layout. */
    void resetToDefaults() override;
    const Layout& getLayout() const override;

    void paint (juce::Graphics& g) override;
    /** Lays out, re-places both bands, follows the switch's de-emphasis state and
        runs a full refresh pass. */
    void resized() override;
    /** The base's poll, then the refresh pass. */
    void timerCallback() override;
    /** The base writes the switch; the De-Emphasis switch also sets the graph's
        drawing. */
    void buttonClicked (juce::Button* button) override;

    //==============================================================================
    void bandChanged (int band) override;
    void bandSelected (int band) override;
    void bandModifierClicked (int band) override { bandSelected (band); }
    void bandDoubleClicked (int band) override;
    void bandMenuRequested (int, const juce::MouseEvent&) override {}
    void bandMouseEnter (int) override {}
    void bandMouseExit (int) override {}
    void bandMouseDown (int) override {}
    /** The shelves' Q is fixed: the wheel only selects the band. */
    void bandQChanged (int band) override { bandSelected (band); }

    //==============================================================================
    /** The display coefficients of a shelf: band 0 low, band 1 high, Q 0.707,
        gain factor 10^(gain / 20) (0 at -100 dB or below). */
    static juce::IIRCoefficients makeShelfCoefficients (int band, double frequency, float gainDb, double sampleRate);

    FilterGraphEnhancer& getFilterGraph() noexcept { return *filterGraph; }
    juce::ToggleButton& getDeEmphasisSwitch() const { return getSwitch (0); }

private:
    void setCoefficients (int band, double frequency, float gainDb);

    EnhancerParameters& enhancer;
    std::array<juce::velk::CustomAudioParameterDoubleLog*, numBands> frequencyParameters {};
    std::array<juce::velk::CustomAudioParameterFloat*, numBands> gainParameters {};
    std::array<double, numBands> bandFrequencies {};
    std::array<float, numBands> bandGains {};
    juce::Font scaleFont;
    std::unique_ptr<FilterGraphEnhancer> filterGraph;
    bool refreshAll = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_Enhancer)
};
