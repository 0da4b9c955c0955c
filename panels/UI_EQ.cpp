/*
 * Couples a five-band filter graph, a row of numbered band buttons and a set of knobs per band to
 * the equaliser parameters of a chain half. Graph gestures and menu choices arrive in the band
 * callbacks, which write parameters and update cached band values; changes from elsewhere are
 * found by the timer, which compares each band's parameters with the cache and redraws the bands
 * that differ. Button clicks come back as change messages and lead to the same selection code.
 * Both resized and showBand draw from the cache, so it has to be filled before either runs.
 */
#include "UI_EQ.h"

#include "FilterTypePaths.h"
#include "ScaledCentredBounds.h"
#include "resources/EmbeddedFonts.h"

#include <cmath>

namespace
{
    constexpr double defaultFrequencies[UI_EQ::numBands] { 42.0, 167.0, 639.0, 2520.0, 9600.0 };

    const EffectPanel::Box graphBox { 214.0f, 119.5f, 388.0f, 143.0f };
    // The steps of 28 equal the button width given in resized, so the five buttons stand edge to
    // edge.
    constexpr float bandButtonCentres[UI_EQ::numBands] { 85.0f, 113.0f, 141.0f, 169.0f, 197.0f };
} // namespace

UI_EQ::MenuShower UI_EQ::showMenu = UI_EQ::showMenuAtMouse;

//==============================================================================
UI_EQ::UI_EQ (KalvoraAudioProcessor& processorToEdit, bool attack)
    : EffectPanel (processorToEdit, attack),
      eq (getParameters().eq),
      scaleFont (EmbeddedFonts::makeFont (EmbeddedFonts::Face::gothamLight, 10.0f, 0.015f))
{
    filterGraph = std::make_unique<FilterGraph> (isAttack);
    addAndMakeVisible (*filterGraph);
    filterGraph->addListener (this);
    filterGraph->setDbRange (12.0f);

    for (int band = 0; band < numBands; ++band)
    {
        filterGraph->setBandRange (band, 20.0f, 20000.0f, -12.0f, 12.0f);
        filterGraph->getControl (band).setQRange (0.1f, 20.0f, 1.0f);
    }

    // Knob order: Frequency 0..4, Gain 0..4, Q 0..4, Mix, Out.
    auto& knobLook = getLooks().getSmallKnobLook();
    for (auto* frequency : eq.frequency)
        addKnob (*frequency, knobLook, "Freq");
    for (auto* gain : eq.gain)
        addKnob (*gain, knobLook, "Gain");
    for (auto* q : eq.q)
        addKnob (*q, knobLook, "Q");
    addKnob (*eq.mix, knobLook, "Mix");
    addKnob (*eq.output, knobLook, "Out");

    for (int band = 0; band < numBands; ++band)
    {
        auto& button = bandButtons[(size_t) band];
        button = std::make_unique<BandButton> (processor, isAttack, juce::String (band + 1), eq.on[(size_t) band],
                                               band, filterGraph.get());
        addAndMakeVisible (*button);
        button->setFilterType (eq.type[(size_t) band]->getIndex());
    }

    // A second loop, since a group lists all five buttons, the button itself included, and so
    // needs every one of them to exist.
    for (auto& button : bandButtons)
    {
        juce::Array<BandButton*> group;
        for (auto& member : bandButtons)
            group.add (member.get());
        button->setGroup (group);
    }

    // resized places the handles from these values, so they are read before construction is
    // finished.
    for (int band = 0; band < numBands; ++band)
    {
        const auto b = (size_t) band;
        bandTypes[b] = eq.type[b]->getIndex();
        bandFrequencies[b] = eq.frequency[b]->get();
        bandGains[b] = eq.gain[b]->get();
        bandQs[b] = eq.q[b]->get();
        bandOnStates[b] = eq.on[b]->get();
    }

    for (auto& button : bandButtons)
        button->addChangeListener (this);

    showBandControls (2);

    // The first poll runs the refresh pass, which draws every band (refreshAll).
    finishConstruction();
}

UI_EQ::~UI_EQ()
{
    // Stopped first so that no poll can reach the graph or the buttons while they are being
    // destroyed.
    stopTimer();

    for (auto& button : bandButtons)
        button->removeChangeListener (this);
}

//==============================================================================
const EffectPanel::Layout& UI_EQ::getLayout() const
{
    static const Layout layout = []
    {
        Layout l;
        // The loop below appends all frequency places, then gain, then Q, the order in which the
        // constructor adds the knobs, whatever the order of these declarations.
        const Place frequency { { 246, 243, 32, 32 }, { 246, 215, 60, 15 } };
        const Place q { { 290, 243, 32, 32 }, { 290, 215, 60, 15 } };
        const Place gain { { 334, 243, 32, 32 }, { 334, 215, 60, 15 } };

        // Every band's knobs sit at the same spots; only the shown band's are visible.
        for (const auto& place : { frequency, gain, q })
            for (int band = 0; band < numBands; ++band)
                l.knobs.push_back (place);

        l.knobs.push_back ({ { 36, 243, 32, 32 }, { 36, 215, 60, 15 } });   // Mix
        l.knobs.push_back ({ { 393, 243, 32, 32 }, { 393, 215, 60, 15 } }); // Out
        return l;
    }();

    return layout;
}

void UI_EQ::resized()
{
    place (*filterGraph, graphBox);

    for (int band = 0; band < numBands; ++band)
    {
        const auto b = (size_t) band;
        filterGraph->setBandRange (band, 20.0f, 20000.0f, -12.0f, 12.0f);
        filterGraph->getControl (band).setQRange (0.1f, 20.0f, 1.0f);
        filterGraph->setBandPoint (band, (float) bandFrequencies[b], bandGains[b], bandQs[b]);
        filterGraph->getControl (band).setVisible (eq.on[b]->get());
    }

    EffectPanel::resized();

    for (int band = 0; band < numBands; ++band)
        place (*bandButtons[(size_t) band], { bandButtonCentres[band], 235.0f, 28.0f, 66.0f });

    // Again, now that every handle has the size of the new layout.
    for (int band = 0; band < numBands; ++band)
    {
        const auto b = (size_t) band;
        filterGraph->setBandPoint (band, (float) bandFrequencies[b], bandGains[b], bandQs[b]);
    }
}

void UI_EQ::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    drawFrequencyScale (g, scaleFont, 18.0f);
}

//==============================================================================
void UI_EQ::timerCallback()
{
    EffectPanel::timerCallback();

    for (int band = 0; band < numBands; ++band)
    {
        const auto b = (size_t) band;
        const auto frequency = eq.frequency[b]->get();
        const auto gain = eq.gain[b]->get();
        const auto q = eq.q[b]->get();
        const auto on = eq.on[b]->get();
        const auto type = eq.type[b]->getIndex();

        // Exact comparison works because the cache normally holds earlier results of these same
        // getters. After a drag it holds the graph's values instead, so a parameter that stored a
        // different value makes the band redraw from what it stored.
        if (! refreshAll && frequency == bandFrequencies[b] && gain == bandGains[b] && q == bandQs[b]
            && on == bandOnStates[b] && type == bandTypes[b])
            continue;

        bandButtons[b]->setFilterType (type);
        filterGraph->setBandPoint (band, (float) frequency, gain, q);
        setCoefficients (band, type, on, frequency, gain, q);

        // A band switched from outside (host, preset) shows or hides its handle
        // as the band button's switch would.
        filterGraph->getControl (band).setVisible (on);

        bandFrequencies[b] = frequency;
        bandGains[b] = gain;
        bandQs[b] = q;
        bandOnStates[b] = on;
        bandTypes[b] = type;
    }

    refreshAll = false;
}

void UI_EQ::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    for (int band = 0; band < numBands; ++band)
    {
        if (source == bandButtons[(size_t) band].get() && eq.on[(size_t) band]->get())
        {
            bandSelected (band);
            showBand (band);
        }
    }
}

//==============================================================================
void UI_EQ::bandChanged (int band)
{
    // A drag: the band takes its frequency and gain from the pointer; Q, type and
    // the other bands stay as they are.
    const auto b = (size_t) band;
    showBandControls (band);
    filterGraph->getControl (band).setVisible (eq.on[b]->get());

    // The cache is set before the drawing because showBand draws from it, and before the
    // parameters are written so that the next poll finds the band up to date if they hold the same
    // values.
    bandFrequencies[b] = filterGraph->getBandFrequency (band);
    bandGains[b] = filterGraph->getControl (band).getGain();
    showBand (band);

    writeFrequency (*eq.frequency[b], bandFrequencies[b]);
    writeFloat (*eq.gain[b], bandGains[b]);
}

void UI_EQ::bandQChanged (int band)
{
    // The wheel: only the band's Q changes; the handle has not moved.
    const auto b = (size_t) band;
    showBandControls (band);

    // Frequency and gain in the cache stay valid, so showBand can rebuild the curve with the new Q
    // alone.
    bandQs[b] = filterGraph->getControl (band).q;
    showBand (band);

    writeFloat (*eq.q[b], bandQs[b]);
}

// A selection on the graph presses the band's number button, and that button's change message
// leads back here through changeListenerCallback. The flag breaks the circle: the first pass sets
// it and clicks, the second finds it set, takes the else branch and clears it. Each pass also
// clears the flags of the other bands.
void UI_EQ::bandSelected (int band)
{
    showBandControls (band);

    for (int i = 0; i < numBands; ++i)
    {
        auto& button = *bandButtons[(size_t) i];

        if (i == band && ! button.clickPending)
        {
            // The button's change message comes back here once more and is swallowed.
            button.clickPending = true;
            button.deselectGroup();
            button.buttonClicked (button.nameButton.get());
        }
        else
        {
            button.clickPending = false;
        }
    }
}

void UI_EQ::bandDoubleClicked (int band)
{
    // The band's own defaults; the next refresh pass moves the handle and curve.
    const auto b = (size_t) band;
    bandFrequencies[b] = defaultFrequencies[b];
    bandGains[b] = 0.0f;
    bandQs[b] = 0.707f;

    // The casts give the braced list one element type, which the loop needs when the parameter
    // pointers differ in type.
    for (auto* parameter : { static_cast<juce::velk::CustomAudioParameterGeneral*> (eq.frequency[b]),
                             static_cast<juce::velk::CustomAudioParameterGeneral*> (eq.gain[b]),
                             static_cast<juce::velk::CustomAudioParameterGeneral*> (eq.q[b]) })
        writeWithoutGesture (*parameter, parameter->getDefaultValue());
}

void UI_EQ::bandMenuRequested (int band, const juce::MouseEvent&)
{
    auto menu = createBandTypeMenu (eq.type[(size_t) band]->getIndex(), &menuLookAndFeel);

    // The host may close the editor while the menu is open.
    showMenu (menu,
              [safeThis = juce::Component::SafePointer<UI_EQ> (this), band] (int result)
              {
                  // The result arrives after bandMenuRequested has returned; the pointer is null
                  // once the panel is gone, and the choice is then dropped.
                  if (auto* panel = safeThis.getComponent())
                      panel->bandTypeChosen (band, result);
              });
}

void UI_EQ::bandTypeChosen (int band, int menuId)
{
    const auto b = (size_t) band;
    auto& button = *bandButtons[b];

    // JUCE reports 0 when a menu is dismissed. Nothing is written then; only the highlight that
    // bandMouseEnter gave the number is removed.
    if (menuId < 1 || menuId > FilterTypePaths::numTypes)
    {
        button.nameButton->setState (juce::Button::buttonNormal);
        return;
    }

    auto& type = *eq.type[b];
    // Item ids are one above the type index: id 3 stores type 2, a low shelf in
    // makeBandCoefficients. The write takes a 0 to 1 value, hence the conversion.
    writeWithoutGesture (type, type.convertTo0to1 (menuId - 1));
    bandTypes[b] = type.getIndex();

    // As after a drag, the band's knobs and its selection on the graph follow at
    // once: the number button's change message below selects only a band that is
    // on, so a band switched off would otherwise light its number while the
    // knobs stay on the previous band.
    showBandControls (band);
    showBand (band);

    button.deselectGroup();
    button.buttonClicked (button.nameButton.get());
}

void UI_EQ::bandMouseEnter (int band)
{
    bandButtons[(size_t) band]->nameButton->setState (juce::Button::buttonOver);
}

void UI_EQ::bandMouseExit (int band)
{
    bandButtons[(size_t) band]->nameButton->setState (juce::Button::buttonNormal);
}

//==============================================================================
void UI_EQ::resetToDefaults()
{
    for (int band = 0; band < numBands; ++band)
    {
        const auto b = (size_t) band;

        for (auto* parameter : { static_cast<juce::velk::CustomAudioParameterGeneral*> (eq.frequency[b]),
                                 static_cast<juce::velk::CustomAudioParameterGeneral*> (eq.gain[b]),
                                 static_cast<juce::velk::CustomAudioParameterGeneral*> (eq.q[b]) })
            writeWithoutGesture (*parameter, parameter->getDefaultValue());
    }

    for (auto* type : eq.type)
        writeWithoutGesture (*type, type->getDefaultValue());

    for (auto* on : eq.on)
        writeWithoutGesture (*on, 1.0f);

    // The graph shows the parameters as they now are.
    refreshAll = true;
    // Polled here rather than left to the timer; with refreshAll set, every band is redrawn even
    // if its cache already agrees with the parameters.
    timerCallback();

    for (int band = 0; band < numBands; ++band)
        filterGraph->getControl (band).setVisible (true);

    auto& third = *bandButtons[2];
    third.deselectGroup();
    third.buttonClicked (third.nameButton.get());
}

//==============================================================================
juce::IIRCoefficients UI_EQ::makeBandCoefficients (int type, bool on, double frequency, float gainDb, float q,
                                                   double sampleRate)
{
    // Decibels to an amplitude factor: +12 dB gives 10 to the power 0.6, about 3.98, -12 dB about
    // 0.25 and 0 dB exactly 1.
    const auto gainFactor = std::pow (10.0f, 0.05f * gainDb);
    const auto quality = (double) q;

    // A peak filter with factor 1 has a flat response whatever its frequency and Q, so a band that
    // is off adds nothing to the curve. An index outside the switch gets the same.
    if (! on)
        return juce::IIRCoefficients::makePeakFilter (sampleRate, frequency, quality, 1.0f);

    // The indices have to keep the order of the type parameter's choices, which createBandTypeMenu
    // lists by the same index. High pass, low pass, band pass and notch take no gain, so the gain
    // has no effect on their curves.
    switch (type)
    {
        case 0: return juce::IIRCoefficients::makePeakFilter (sampleRate, frequency, quality, gainFactor);
        case 1: return juce::IIRCoefficients::makeHighPass (sampleRate, frequency, quality);
        case 2: return juce::IIRCoefficients::makeLowShelf (sampleRate, frequency, quality, gainFactor);
        case 3: return juce::IIRCoefficients::makeLowPass (sampleRate, frequency, quality);
        case 4: return juce::IIRCoefficients::makeHighShelf (sampleRate, frequency, quality, gainFactor);
        case 5: return juce::IIRCoefficients::makeBandPass (sampleRate, frequency, quality);
        case 6: return juce::IIRCoefficients::makeNotchFilter (sampleRate, frequency, quality);
        default: return juce::IIRCoefficients::makePeakFilter (sampleRate, frequency, quality, 1.0f);
    }
}

juce::PopupMenu UI_EQ::createBandTypeMenu (int currentType, juce::LookAndFeel* look)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (look);

    const auto& texts = EQParameters::getTypeChoices();

    for (int type = 0; type < FilterTypePaths::numTypes; ++type)
    {
        auto path = FilterTypePaths::create (type);
        path.applyTransform (path.getTransformToScaleToFit (0.0f, 3.0f, 16.0f, 8.0f, true, juce::Justification::centred));

        juce::Image icon (juce::Image::ARGB, 16, 12, true);
        {
            // The inner block ends the Graphics before the icon is handed to the menu, so the
            // drawing is complete by then.
            juce::Graphics g (icon);
            g.setColour (juce::Colours::black.withAlpha (type == currentType ? 0.2f : 1.0f));
            g.strokePath (path, juce::PathStrokeType (1.0f));
        }

        // Ids start at 1 because 0 means that nothing was chosen. The current type is listed but
        // disabled, matching its faint icon.
        menu.addItem (type + 1, texts[type], type != currentType, false, icon);
    }

    return menu;
}

void UI_EQ::showMenuAtMouse (const juce::PopupMenu& menu, std::function<void (int)> onResult)
{
    // The window takes its own copy of the items.
    juce::PopupMenu (menu).showMenuAsync (juce::PopupMenu::Options(), std::move (onResult));
}

//==============================================================================
void UI_EQ::showBandControls (int band)
{
    shownBand = band;

    for (int i = 0; i < numBands; ++i)
    {
        // The three knobs of a band lie five apart: for band 2 they are 2, 7 and 12. Mix and Out,
        // 15 and 16, are not touched here.
        for (auto knob : { i, numBands + i, 2 * numBands + i })
        {
            getKnob (knob).setVisible (i == band);
            getKnobLabel (knob).setVisible (i == band);
        }
    }

    filterGraph->setSelectedBand (band);
}

void UI_EQ::showBand (int band)
{
    const auto b = (size_t) band;
    // On state and type come fresh from the parameters, frequency, gain and Q from the cache, so
    // callers update those three first.
    bandOnStates[b] = eq.on[b]->get();
    bandTypes[b] = eq.type[b]->getIndex();

    filterGraph->getControl (band).setVisible (bandOnStates[b]);
    bandButtons[b]->setFilterType (bandTypes[b]);
    setCoefficients (band, bandTypes[b], bandOnStates[b], bandFrequencies[b], bandGains[b], bandQs[b]);
}

void UI_EQ::setCoefficients (int band, int type, bool on, double frequency, float gainDb, float q)
{
    // The frequency is passed through float, the precision setBandPoint gets, so curve and handle
    // use the same number. JUCE's filter makers need a frequency above 0 and at most half the
    // rate, so a band at 20 kHz asks for a rate of at least 40 kHz.
    const auto rate = getDisplaySampleRate();
    filterGraph->setBandCoefficients (band, rate,
                                      makeBandCoefficients (type, on, (double) (float) frequency, gainDb, q, rate));
}

double UI_EQ::getDisplaySampleRate() const
{
    return FilterGraph::getDisplaySampleRate (processor->getSampleRate());
}
