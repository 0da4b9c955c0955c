/*
 * Keeps two shelf handles on a curve graph in step with four audio parameters, in both directions.
 * Knob, host and preset changes arrive through the timer's refresh pass, which compares the
 * parameters with cached values and redraws only the bands that differ. Drags go the other way:
 * the graph is read, the cache updated, then the parameters written. The cache and the refreshAll
 * flag are the state these paths share, so code that moves a handle without updating the cache
 * must set refreshAll.
 */
#include "UI_Enhancer.h"

#include "ScaledPolyline.h"
#include "resources/EmbeddedFonts.h"

#include <cmath>

namespace
{
    // Indices into the knobs in the order of the constructor's addKnob calls, which the rows of
    // getLayout() follow too. resetToDefaults() addresses knobs by these values, so a new or moved
    // knob has to change in all three places.
    enum Knob
    {
        drive, lowFrequency, lowGain, highFrequency, highGain, mix, out
    };

    const EffectPanel::Box graphBox { 214.5f, 111.0f, 389.0f, 86.0f };
} // namespace

UI_Enhancer::UI_Enhancer (KalvoraAudioProcessor& processorToEdit, bool attack)
    : EffectPanel (processorToEdit, attack),
      enhancer (getParameters().enhancer),
      scaleFont (EmbeddedFonts::makeFont (EmbeddedFonts::Face::gothamLight, 10.0f, 0.015f))
{
    filterGraph = std::make_unique<FilterGraphEnhancer> (isAttack);
    addAndMakeVisible (*filterGraph);
    filterGraph->addListener (this);
    filterGraph->setDbRange (12.0f);

    // Ranges come before points here, and both come before the first refresh pass, which replaces
    // these starting points with the parameters' values.
    for (int band = 0; band < numBands; ++band)
    {
        filterGraph->setBandRange (band, 20.0f, 20000.0f, 0.0f, 12.0f);
        filterGraph->getControl (band).setQRange (0.1f, 20.0f, 1.0f);
        filterGraph->setBandPoint (band, band == 0 ? 200.0f : 2000.0f, 0.0f, 0.71f);
    }

    auto& knobLook = getLooks().getSmallKnobLook();
    addKnob (*enhancer.drive, knobLook, "Drive");
    addKnob (*enhancer.lowFrequency, knobLook, "Freq");
    addKnob (*enhancer.lowGain, knobLook, "Gain");
    addKnob (*enhancer.highFrequency, knobLook, "Freq");
    addKnob (*enhancer.highGain, knobLook, "Gain");
    addKnob (*enhancer.mix, knobLook, "Mix");
    addKnob (*enhancer.output, knobLook, "Out");
    addSwitch (*enhancer.deEmphasis, getLooks().getLedLook (getHalf()), "De-Emphasis");

    // Indexed by band, 0 for the low shelf and 1 for the high one, so that the loops below can
    // treat both bands alike.
    frequencyParameters = { enhancer.lowFrequency, enhancer.highFrequency };
    gainParameters = { enhancer.lowGain, enhancer.highGain };

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        bandFrequencies[b] = frequencyParameters[b]->get();
        bandGains[b] = gainParameters[b]->get();
    }

    filterGraph->setSelectedBand (0);

    // The first poll runs the refresh pass, which places both bands (refreshAll).
    finishConstruction();
}

UI_Enhancer::~UI_Enhancer()
{
    // The timer callback uses filterGraph, so the timer is stopped before the members are
    // destroyed.
    stopTimer();
}

//==============================================================================
const EffectPanel::Layout& UI_Enhancer::getLayout() const
{
    // Rows are matched to controls by position: the first list follows the addKnob order, the
    // second the addSwitch order. Being static, the table is built once and the returned reference
    // stays valid.
    static const Layout layout {
        {
            { { 37.5f, 224, 32, 32 }, { 37.5f, 193, 80, 15 } },    // Drive
            { { 103, 224, 32, 32 }, { 103, 193, 80, 15 } },        // Low Freq
            { { 151, 224, 32, 32 }, { 151, 193, 80, 15 } },        // Low Gain
            { { 211, 224, 32, 32 }, { 211, 193, 80, 15 } },        // High Freq
            { { 259, 224, 32, 32 }, { 259, 193, 80, 15 } },        // High Gain
            { { 333.5f, 224, 32, 32 }, { 333, 193, 60, 15 } },     // Mix
            { { 391.5f, 224, 32, 32 }, { 391.5f, 193, 60, 15 } },  // Out
        },
        {
            { { 322, 165, 31, 31 }, { 370, 165.5f, 80, 15 } },      // De-Emphasis
        },
        {},
    };
    return layout;
}

void UI_Enhancer::resized()
{
    EffectPanel::resized();
    place (*filterGraph, graphBox);

    for (int band = 0; band < numBands; ++band)
    {
        filterGraph->setBandRange (band, 20.0f, 20000.0f, 0.0f, 12.0f);
        filterGraph->getControl (band).setQRange (0.1f, 20.0f, 1.0f);
        // A provisional point that gives the handle its size for this layout.
        filterGraph->setBandPoint (band, 100.0f * (float) (band + 1), 0.0f, 0.707f);
        filterGraph->getControl (band).setVisible (true);
    }

    // Clicks update the drawing in buttonClicked(); reading the switch again here picks up a state
    // that was changed without a click.
    filterGraph->setDeEmphasis (getDeEmphasisSwitch().getToggleState());
    filterGraph->repaint();

    // The provisional points above have moved the handles while the cache still matches the
    // parameters. Without the flag the pass would find no difference and leave both handles at 100
    // and 200 Hz.
    refreshAll = true;
    timerCallback();
}

void UI_Enhancer::paint (juce::Graphics& g)
{
    const auto s = getScale();
    // Turns unscaled layout units into whole pixels. At scale 2 the "LOW" box (115, 171, 25, 7)
    // becomes (230, 342, 50, 14).
    const auto box = [s] (float x, float y, float w, float h)
    {
        return juce::Rectangle<int> (juce::roundToInt (x * s), juce::roundToInt (y * s), juce::roundToInt (w * s),
                                     juce::roundToInt (h * s));
    };

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x40));
    drawFrequencyScale (g, scaleFont, 41.0f);

    g.drawText ("LOW", box (115.0f, 171.0f, 25.0f, 7.0f), juce::Justification::centred, true);
    g.drawText ("HIGH", box (223.0f, 171.0f, 25.0f, 7.0f), juce::Justification::centred, true);

    // One bracket over each knob pair, open where its caption sits.
    juce::Path brackets;
    // Each pair of polylines leaves a gap for its caption: the first bracket stops at x 108 and
    // resumes at 145, around the "LOW" box that spans 115 to 140.
    addScaledPolyline (brackets, { { 86, 181 }, { 86, 174 }, { 108, 174 } }, s);
    addScaledPolyline (brackets, { { 145, 174 }, { 166, 174 }, { 166, 181 } }, s);
    addScaledPolyline (brackets, { { 194, 181 }, { 194, 174 }, { 215, 174 } }, s);
    addScaledPolyline (brackets, { { 254, 174 }, { 274, 174 }, { 274, 181 } }, s);

    strokeConnector (g, brackets, juce::Colours::white.withAlpha ((juce::uint8) 0x40));
}

//==============================================================================
void UI_Enhancer::timerCallback()
{
    EffectPanel::timerCallback();

    for (int band = 0; band < numBands; ++band)
    {
        const auto b = (size_t) band;
        const auto frequency = frequencyParameters[b]->get();
        const auto gain = gainParameters[b]->get();

        // Exact comparison works because the cache holds values taken from the parameters
        // themselves. After a drag it holds the graph's values instead; should the parameter
        // return a slightly different number, the band is redrawn once and the cache settles on
        // the parameter's value.
        if (! refreshAll && frequency == bandFrequencies[b] && gain == bandGains[b])
            continue;

        filterGraph->setBandPoint (band, (float) frequency, gain, 0.707f);
        setCoefficients (band, frequency, gain);
        bandFrequencies[b] = frequency;
        bandGains[b] = gain;
        // Bands are visited in ascending order, so when both are refreshed in one pass the high
        // band ends up selected.
        filterGraph->setSelectedBand (band);
    }

    refreshAll = false;
}

void UI_Enhancer::buttonClicked (juce::Button* button)
{
    EffectPanel::buttonClicked (button);

    if (button == &getDeEmphasisSwitch())
        filterGraph->setDeEmphasis (getDeEmphasisSwitch().getToggleState());
}

//==============================================================================
void UI_Enhancer::bandChanged (int band)
{
    // A drag: this band's frequency and gain from the pointer, nothing else.
    const auto b = (size_t) band;
    filterGraph->setSelectedBand (band);

    // The cache is filled before the parameters are written, so a poll that reads back the same
    // values leaves the dragged handle alone. The curve is also redrawn here, without waiting for
    // that poll.
    bandFrequencies[b] = filterGraph->getBandFrequency (band);
    bandGains[b] = filterGraph->getControl (band).getGain();
    setCoefficients (band, bandFrequencies[b], bandGains[b]);

    writeFrequency (*frequencyParameters[b], bandFrequencies[b]);
    writeFloat (*gainParameters[b], bandGains[b]);
}

void UI_Enhancer::bandSelected (int band)
{
    filterGraph->setSelectedBand (band);
}

void UI_Enhancer::bandDoubleClicked (int band)
{
    // The band's defaults; the next refresh pass moves the handle there.
    const auto b = (size_t) band;
    bandFrequencies[b] = band == 0 ? 200.0 : 2000.0;
    bandGains[b] = 0.0f;

    writeWithoutGesture (*frequencyParameters[b], frequencyParameters[b]->getDefaultValue());
    writeWithoutGesture (*gainParameters[b], gainParameters[b]->getDefaultValue());
}

//==============================================================================
void UI_Enhancer::resetToDefaults()
{
    for (int band = 0; band < numBands; ++band)
    {
        const auto b = (size_t) band;
        // The knobs are reset first because the parameters are read back just below. Updating
        // cache, handle and curve together means the next refresh pass has nothing to do for these
        // bands and does not change the selection.
        resetKnob (band == 0 ? lowFrequency : highFrequency);
        resetKnob (band == 0 ? lowGain : highGain);

        bandFrequencies[b] = frequencyParameters[b]->get();
        bandGains[b] = gainParameters[b]->get();
        filterGraph->setBandPoint (band, (float) bandFrequencies[b], bandGains[b], 0.707f);
        setCoefficients (band, bandFrequencies[b], bandGains[b]);
    }

    resetKnob (drive);
    resetKnob (mix);
    resetKnob (out);
    resetSwitch (0);
}

juce::IIRCoefficients UI_Enhancer::makeShelfCoefficients (int band, double frequency, float gainDb, double sampleRate)
{
    // Decibels to linear amplitude: 12 dB gives 10^0.6, about 3.98, and 0 dB gives 1, a flat
    // shelf. Values of -100 dB or less count as silence and give 0.
    const auto gainFactor = gainDb > -100.0f ? std::pow (10.0f, 0.05f * gainDb) : 0.0f;

    return band == 0 ? juce::IIRCoefficients::makeLowShelf (sampleRate, frequency, 0.707, gainFactor)
                     : juce::IIRCoefficients::makeHighShelf (sampleRate, frequency, 0.707, gainFactor);
}

void UI_Enhancer::setCoefficients (int band, double frequency, float gainDb)
{
    // One rate serves both the filter design and the graph. With two different rates the shelf
    // would be drawn at the wrong frequency.
    const auto rate = FilterGraph::getDisplaySampleRate (processor->getSampleRate());
    filterGraph->setBandCoefficients (band, rate, makeShelfCoefficients (band, frequency, gainDb, rate));
}
