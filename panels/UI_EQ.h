#pragma once

#include "BandButton.h"
#include "EffectPanel.h"
#include "FilterGraph.h"
#include "NativeComboBoxEQLAF.h"

#include <array>
#include <functional>
#include <memory>

/**
    The EQ panel of one chain half: the curve editor with one handle per band and
    the summed response of the five bands, five band buttons under its left half,
    the Freq, Q and Gain knobs of the shown band (the other bands' knobs exist but
    are hidden), and the Mix and Out knobs. A right press on a handle or a press on
    a band button's icon opens the band-type menu.

    Parameters and graph are linked both ways. Gestures write parameters: a drag
    writes that band's frequency and gain from the pointer, the wheel that band's
    Q, a double click that band's defaults, a menu choice that band's type;
    selecting a band (handle, number button, switch, reset) writes nothing. Every
    parameter change, from a knob, the host or a preset, reaches the graph in the
    refresh pass that follows each 50 ms poll.

    The drawn curves are the bilinear biquads of the bands' analogue prototypes,
    the same responses the EQ engine's filters have, at the processor's rate (44100
    Hz until the host has given one).

    Message thread only; the processor outlives the panel.
*/
class UI_EQ : public EffectPanel,
              public FilterGraph::Listener
{
public:
    static constexpr int numBands = 5;

    UI_EQ (KalvoraAudioProcessor& processor, bool attack);
    ~UI_EQ() override;

    /** Every band's FREQUENCY, G, Q, TYPE and ON to the parameters' own defaults
        (MIX and OUTPUT keep theirs), the graph redrawn, band "3" selected. */
    void resetToDefaults() override;
    const Layout& getLayout() const override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The base's poll, then the refresh pass: each band whose parameters differ
        from what the graph shows is redrawn from them (handle, visibility by ON,
        icon and curve). */
    void timerCallback() override;
    /** A band button's click: a band that is on gets selected. Other sources are
        ignored (the poll keeps the panel in step). */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    void bandChanged (int band) override;
    void bandSelected (int band) override;
    void bandModifierClicked (int) override {}
    void bandDoubleClicked (int band) override;
    /** Opens the band-type menu at the mouse (asynchronously). */
    void bandMenuRequested (int band, const juce::MouseEvent& event) override;
    void bandMouseEnter (int band) override;
    void bandMouseExit (int band) override;
    void bandMouseDown (int) override {}
    void bandQChanged (int band) override;

    //==============================================================================
    /** The display coefficients of a band: by type (0 Bell, 1 Low Cut, 2 Low
        Shelf, 3 High Cut, 4 High Shelf, 5 Band Pass, 6 Notch) while on, a flat
        peak while off. The gain factor is 10^(gain / 20). */
    static juce::IIRCoefficients makeBandCoefficients (int type, bool on, double frequency, float gainDb, float q,
                                                       double sampleRate);

    /** The band-type menu for a band of the current type: ids 1..7 (type + 1),
        each with its icon, the current type disabled. */
    static juce::PopupMenu createBandTypeMenu (int currentType, juce::LookAndFeel* look);

    /** Shows a menu and later calls back with the chosen id, 0 when dismissed.
        The default shows it asynchronously at the mouse; tests replace it (a menu
        needs a display). */
    using MenuShower = std::function<void (const juce::PopupMenu& menu, std::function<void (int)> onResult)>;
    static MenuShower showMenu;
    static void showMenuAtMouse (const juce::PopupMenu& menu, std::function<void (int)> onResult);

    /** The answer of a band's type menu: 0 leaves all as it was; an id writes the
        band's TYPE, redraws the band and selects it. */
    void bandTypeChosen (int band, int menuId);

    //==============================================================================
    FilterGraph& getFilterGraph() noexcept { return *filterGraph; }
    BandButton& getBandButton (int band) const { return *bandButtons[(size_t) band]; }
    /** The band whose knobs are shown. */
    int getShownBand() const noexcept { return shownBand; }
    juce::Slider& getFrequencyKnob (int band) const { return getKnob (band); }
    juce::Slider& getGainKnob (int band) const { return getKnob (numBands + band); }
    juce::Slider& getQKnob (int band) const { return getKnob (2 * numBands + band); }
    NativeComboBoxEQLAF& getMenuLookAndFeel() noexcept { return menuLookAndFeel; }

private:
    /** Hides every band's knobs and labels, shows those of one band and marks it
        selected on the graph. */
    void showBandControls (int band);
    /** Redraws one band from the cache with its current ON and TYPE: the handle's
        visibility, the icon and the curve. Writes nothing. */
    void showBand (int band);
    /** Hands the graph the band's coefficients from the values given. */
    void setCoefficients (int band, int type, bool on, double frequency, float gainDb, float q);
    double getDisplaySampleRate() const;

    EQParameters& eq;
    std::array<double, numBands> bandFrequencies {};
    std::array<float, numBands> bandGains {}, bandQs {};
    std::array<bool, numBands> bandOnStates {};
    std::array<int, numBands> bandTypes {};
    std::unique_ptr<FilterGraph> filterGraph;
    std::array<std::unique_ptr<BandButton>, numBands> bandButtons;
    NativeComboBoxEQLAF menuLookAndFeel;
    juce::Font scaleFont;
    int shownBand = 2;
    bool refreshAll = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UI_EQ)
};
