/*
 * Draws the combined magnitude curve of several filter bands and turns mouse gestures on their
 * round handles into Listener calls. A drag moves a DraggableDot inside its FilterControl, whose
 * componentMovedOrResized reports the band; a listener can then read the new values back from the
 * handle's centre. Values pushed in take the opposite path and are muted through notifyListeners.
 * Both directions share the axis conversions, which depend on the current component size, so
 * bounds come first, then each band's range, then its point, and the last two must be repeated
 * after a resize. Coefficients affect the curve only.
 */
#include "FilterGraph.h"

#include "resources/EmbeddedFonts.h"

#include <cmath>

namespace
{
    // Captions count from one while band indices count from zero: band 0 reads "1".
    juce::StringArray numberCaptions (int count)
    {
        juce::StringArray captions;
        for (int i = 0; i < count; ++i)
            captions.add (juce::String (i + 1));
        return captions;
    }
} // namespace

//==============================================================================
FilterGraph::FilterControl::DraggableDot::DraggableDot (FilterControl& owner, bool isAttack,
                                                        const juce::String& text)
    : control (owner),
      chainHalf (isAttack),
      font (EmbeddedFonts::makeFont (EmbeddedFonts::Face::gothamMedium, 11.0f, 0.015f)),
      caption (text)
{
    // The whole handle stays inside its band's area.
    constrainer.setMinimumOnscreenAmounts (0xffffff, 0xffffff, 0xffffff, 0xffffff);
}

void FilterGraph::FilterControl::DraggableDot::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    repaint();
}

// The hover look changes even while notifyListeners is false; only the callback is held back.
void FilterGraph::FilterControl::DraggableDot::mouseEnter (const juce::MouseEvent&)
{
    if (control.notifyListeners)
        control.graph.callListeners ([this] (Listener& l) { l.bandMouseEnter (control.band); });

    hovered = true;
    repaint();
}

void FilterGraph::FilterControl::DraggableDot::mouseExit (const juce::MouseEvent&)
{
    if (control.notifyListeners)
        control.graph.callListeners ([this] (Listener& l) { l.bandMouseExit (control.band); });

    hovered = false;
    repaint();
}

// Sorts a press by fixed priority: right button, double click, modifier, plain press. The first
// match returns, so a double click with shift held sends bandDoubleClicked and not
// bandModifierClicked.
void FilterGraph::FilterControl::DraggableDot::mouseDown (const juce::MouseEvent& event)
{
    // Comes before the early returns because a drag can follow any kind of press and needs the
    // grab offset.
    dragger.startDraggingComponent (this, event);

    auto& graph = control.graph;
    const auto band = control.band;

    if (control.notifyListeners)
        graph.callListeners ([band] (Listener& l) { l.bandMouseDown (band); });

    if (event.mods.isRightButtonDown())
    {
        graph.notifyBandMenuRequested (&control, control.notifyListeners, event);
        return;
    }

    if (! control.notifyListeners)
        return;

    if (event.getNumberOfClicks() >= 2)
    {
        graph.callListeners ([band] (Listener& l) { l.bandDoubleClicked (band); });
        return;
    }

    if (event.mods.isShiftDown() || event.mods.isCtrlDown() || event.mods.isAltDown())
    {
        graph.callListeners ([band] (Listener& l) { l.bandModifierClicked (band); });
        return;
    }

    // Listeners hear the exits, this band's included, before bandSelected. Each band's own mute
    // flag is respected.
    for (int k = 0; k < graph.numBands; ++k)
        if (graph.getControl (k).notifyListeners)
            graph.callListeners ([k] (Listener& l) { l.bandMouseExit (k); });

    // Band areas can overlap, so the pressed one is raised above its neighbours; true also asks
    // for keyboard focus.
    control.toFront (true);
    graph.callListeners ([band] (Listener& l) { l.bandSelected (band); });
}

// Sends nothing itself: moving the handle triggers componentMovedOrResized, which reports the
// band.
void FilterGraph::FilterControl::DraggableDot::mouseDrag (const juce::MouseEvent& event)
{
    dragger.dragComponent (this, event, &constrainer);
}

void FilterGraph::FilterControl::DraggableDot::mouseWheelMove (const juce::MouseEvent&,
                                                               const juce::MouseWheelDetails& wheel)
{
    // Taken here: the graph and the panel never see the wheel over a handle.
    control.adjustQ (wheel.deltaY);
}

void FilterGraph::FilterControl::DraggableDot::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Sizes below are in 1/32 of the handle's width: at 32 pixels v is 1 and the disc is 18
    // across.
    const auto v = w / 32.0f;
    const auto centre = juce::Point<float> (w / 2.0f, h / 2.0f);
    const auto bandColour = juce::Colour (chainHalf ? 0xffe68763 : 0xff6391e6);
    const auto disc = juce::Rectangle<float> (18.0f * v, 18.0f * v).withCentre (centre);
    const juce::Colour lightGrey (0xffd4d0c7);

    if (selected)
    {
        g.setGradientFill (juce::ColourGradient (bandColour.withAlpha ((juce::uint8) 0x80), centre,
                                                 juce::Colour (0x00000000), { w / 2.0f, 0.0f }, true));
        g.fillEllipse (0.0f, 0.0f, w, h);
        g.setColour (juce::Colour (chainHalf ? 0xffffc7aa : 0xffbae5ff));
        g.fillEllipse (disc);
        // Stays set for the caption, which is drawn after both branches.
        g.setColour (juce::Colour (chainHalf ? 0xffdd6a41 : 0xff4183dd));
    }
    else
    {
        juce::ColourGradient shadow (juce::Colour (0xff000000), centre, juce::Colour (0x00000000), { w / 2.0f, 0.0f },
                                     true);
        // Opaque black up to half the radius, 8 v, which lies under the 9 v disc, so the rim
        // visible around the disc is all fade.
        shadow.addColour (0.5, juce::Colour (0xff000000));
        g.setGradientFill (shadow);
        g.fillEllipse (0.0f, 0.0f, w, h);
        g.setColour (hovered ? juce::Colours::white.withAlpha ((juce::uint8) 0x33) : juce::Colour (0xff000000));
        g.fillEllipse (disc);
        g.setColour (lightGrey);
        g.drawEllipse (disc, 1.5f * v);
        g.setColour (lightGrey);
    }

    g.setFont (font.withHeight (11.0f * v));
    g.drawText (caption, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
FilterGraph::FilterControl::FilterControl (FilterGraph& owner, int bandIndex, bool isAttack,
                                           const juce::String& caption)
    : graph (owner), band (bandIndex), dot (*this, isAttack, caption)
{
    addAndMakeVisible (dot);
    // Sized before the listener is added, so this reports nothing. The width must not stay 0, as
    // the first setPoint reads it to centre the handle.
    dot.setBounds (0, 0, 32, 32);
    dot.addComponentListener (this);
    // The area itself lets clicks through while its handle takes them, so overlapping areas do not
    // block the handles beneath.
    setInterceptsMouseClicks (false, true);
}

FilterGraph::FilterControl::~FilterControl()
{
    // dot is destroyed after this body, and a Component tells its listeners when it is deleted;
    // unhooking first keeps that call from reaching a partly destroyed control.
    dot.removeComponentListener (this);
}

// Adds the area's left edge to the handle's centre to get a graph x. The upper end has one pixel
// of tolerance because bounds are whole pixels: in a graph 388 wide with a 20 to 20000 Hz band,
// the area starts at -16, so a centre at 403 or more returns exactly maxFrequency.
float FilterGraph::FilterControl::getFrequency() const
{
    const auto cx = (float) dot.getX() + (float) dot.getWidth() / 2.0f;
    const auto left = (float) getX();

    if (graph.frequencyToX (minFrequency) - left >= cx)
        return minFrequency;

    if (cx >= graph.frequencyToX (maxFrequency) - left - 1.0f)
        return maxFrequency;

    return graph.xToFrequency (left + cx);
}

// Works like getFrequency with the ends swapped, since y grows downwards and the top gives
// maxGain. The handle is square, so its width also serves as its height.
float FilterGraph::FilterControl::getGain() const
{
    const auto cy = (float) dot.getY() + (float) dot.getWidth() / 2.0f;
    const auto top = (float) getY();

    if (graph.gainToY (maxGain) - top >= cy)
        return maxGain;

    if (cy >= graph.gainToY (minGain) - top - 1.0f)
        return minGain;

    return graph.yToGain (top + cy);
}

// Converts the point to graph pixels, then to the area's own coordinates, so setBandRange must
// have placed the area already. newQ should lie in qMin..qMax: below qMin the base of pow is
// negative, which gives NaN for a fractional skew.
void FilterGraph::FilterControl::setPoint (float frequency, float gainDb, float newQ)
{
    const auto d = (float) dot.getWidth();
    const auto tx = graph.frequencyToX (frequency) - (float) getX() - d / 2.0f;
    const auto ty = graph.gainToY (gainDb) - (float) getY() - d / 2.0f;

    q = newQ;
    qPosition = std::pow ((q - qMin) / (qMax - qMin), qSkew);

    // A band spanning the full axis has an area 420 design units wide (388 plus 16 on each side),
    // which gives a handle of 32 units.
    const auto size = juce::roundToInt ((float) getWidth() / 420.0f * 32.0f);

    // setBounds calls componentMovedOrResized before it returns; unmuted, a value pushed in by the
    // owner would come back to it as bandChanged.
    notifyListeners = false;
    // jmin stops the handle at the right and bottom edges of its area.
    dot.setBounds (juce::roundToInt (juce::jmin ((float) getWidth() - d, tx)),
                   juce::roundToInt (juce::jmin ((float) getHeight() - d, ty)), size, size);
    notifyListeners = true;
}

void FilterGraph::FilterControl::setRange (float minimumFrequency, float maximumFrequency, float minimumGainDb,
                                           float maximumGainDb)
{
    minFrequency = minimumFrequency;
    maxFrequency = maximumFrequency;
    minGain = minimumGainDb;
    maxGain = maximumGainDb;
}

void FilterGraph::FilterControl::setQRange (float minimumQ, float maximumQ, float skew)
{
    qMin = minimumQ;
    qMax = maximumQ;
    qSkew = skew;
    // Q is kept and only its wheel position is recomputed, so the next wheel step starts from the
    // present value. qMax must differ from qMin.
    qPosition = std::pow ((q - qMin) / (qMax - qMin), qSkew);
}

// Steps along the skewed 0..1 position, not along Q. With the default range 0.1..100, skew 1 and Q
// 0.707, the position is about 0.006; a delta of 1 makes it 0.256 and Q about 25.7.
void FilterGraph::FilterControl::adjustQ (float wheelDelta)
{
    qPosition += 0.25f * wheelDelta;

    // Clamped before pow, which needs a base of at least 0. At either end Q stops changing, but
    // bandQChanged is still sent.
    if (qPosition > 1.0f)
        qPosition = 1.0f;
    else if (qPosition < 0.0f)
        qPosition = 0.0f;

    q = std::pow (qPosition, 1.0f / qSkew) * (qMax - qMin) + qMin;

    if (notifyListeners)
        graph.callListeners ([this] (Listener& l) { l.bandQChanged (band); });
}

// The one place that sends bandChanged. It runs for any change of the handle's bounds, by a drag
// or by setPoint, hence the mute flag.
void FilterGraph::FilterControl::componentMovedOrResized (juce::Component&, bool, bool)
{
    if (notifyListeners)
        graph.callListeners ([this] (Listener& l) { l.bandChanged (band); });
}

//==============================================================================
FilterGraph::FilterGraph (bool isAttack) : FilterGraph (isAttack, numberCaptions (5), 1)
{
}

// responses and controls are filled in step, so one index finds a band in both. The step is at
// least 1 because 0 would keep the loop in traceResponse from ending.
FilterGraph::FilterGraph (bool isAttack, const juce::StringArray& bandCaptions, int curveStepPixels)
    : numBands (bandCaptions.size()), curveStep (juce::jmax (1, curveStepPixels))
{
    for (int i = 0; i < numBands; ++i)
    {
        responses.add (new FilterResponse());
        auto* control = controls.add (new FilterControl (*this, i, isAttack, bandCaptions[i]));
        addAndMakeVisible (control);
    }

    accentColour = juce::Colour (isAttack ? 0xffffb9aa : 0xff6daaff);
}

FilterGraph::~FilterGraph() = default;

// Duplicates are not filtered: a listener added twice hears each event twice.
void FilterGraph::addListener (Listener* listener)
{
    listeners.add (listener);
}

// The curve follows on repaint, but band areas and handles keep their old pixels until
// setBandRange and setBandPoint are called again. The range must not be 0, since gainToY divides
// by it.
void FilterGraph::setDbRange (float newDbRange)
{
    dbRange = newDbRange;
    repaint();
}

// Grows the range by 16 units, half a full-size handle, so that the handle's centre can reach the
// limits. At width 388, 20 to 20000 Hz gives x = -16 and width 388 + 16 + 16 = 420.
void FilterGraph::setBandRange (int band, float minimumFrequency, float maximumFrequency, float minimumGainDb,
                                float maximumGainDb)
{
    const auto pad = getUnit() * 16.0f;
    const auto x = juce::roundToInt (frequencyToX (minimumFrequency) - pad);
    const auto y = juce::roundToInt (gainToY (maximumGainDb) - pad);
    const auto width = juce::roundToInt (frequencyToX (maximumFrequency) - (float) x + pad);
    const auto height = juce::roundToInt (gainToY (minimumGainDb) - (float) y + pad);

    auto& control = getControl (band);
    control.setBounds (x, y, width, height);
    control.setRange (minimumFrequency, maximumFrequency, minimumGainDb, maximumGainDb);
}

void FilterGraph::setBandQRange (int band, float minimumQ, float maximumQ, float skew)
{
    getControl (band).setQRange (minimumQ, maximumQ, skew);
}

void FilterGraph::setBandPoint (int band, float frequency, float gainDb, float q)
{
    getControl (band).setPoint (frequency, gainDb, q);
}

void FilterGraph::setBandCoefficients (int band, double sampleRate, const juce::IIRCoefficients& c)
{
    auto& response = *responses.getUnchecked (band);
    response.sampleRate = sampleRate;
    response.setCoefficients (c.coefficients[0], c.coefficients[1], c.coefficients[2], c.coefficients[3],
                              c.coefficients[4]);
    repaint();
}

// band must be a valid index, because paint looks up the selected control without a bounds check.
void FilterGraph::setSelectedBand (int band)
{
    selectedBand = band;

    for (int k = 0; k < numBands; ++k)
        getControl (k).setSelected (k == band);

    repaint();
}

float FilterGraph::getBandFrequency (int band) const
{
    return getControl (band).getFrequency();
}

float FilterGraph::getBandGain (int band) const
{
    return getControl (band).getGain();
}

float FilterGraph::getBandQ (int band) const
{
    return getControl (band).getQ();
}

// Multiplying magnitudes equals adding decibels: bands at 2.0 and 0.5 give 1.0, which is 0 dB.
float FilterGraph::getResponseDb (float frequency) const
{
    if (numBands == 0)
        return 0.0f;

    auto magnitude = 1.0f;
    for (auto* response : responses)
        magnitude *= (float) response->getResponse ((double) frequency).first;

    // Zero has no logarithm and NaN fails this test, so both end at the -100 floor.
    if (magnitude > 0.0f)
        return juce::jmax (20.0f * std::log10 (magnitude), -100.0f);

    return -100.0f;
}

void FilterGraph::notifyBandMenuRequested (FilterControl* control, bool notify, const juce::MouseEvent& event)
{
    if (! notify)
        return;

    // Gives -1 for a control that is not in this graph. The event may be captured by reference
    // because the listeners are called before this returns.
    const auto band = controls.indexOf (control);
    callListeners ([band, &event] (Listener& l) { l.bandMenuRequested (band, event); });
}

double FilterGraph::getDisplaySampleRate (double processorSampleRate) noexcept
{
    // NaN fails the first test and infinity the second, so they fall back like zero and negative
    // rates.
    return processorSampleRate > 0.0 && std::isfinite (processorSampleRate) ? processorSampleRate : 44100.0;
}

//==============================================================================
float FilterGraph::frequencyToX (float frequency) const
{
    // Equal ratios take equal widths: 20 Hz lands on 0, 200 Hz on a third of the width, 20000 Hz
    // on the full width. The frequency must be above 0.
    return std::log (frequency / minFrequency) / logOfSpan * (float) getWidth();
}

float FilterGraph::xToFrequency (float x) const
{
    // Inverse of frequencyToX. The 1000 here, logOfSpan and the ratio of maxFrequency to
    // minFrequency must stay equal, or handles and curve drift apart. Needs a width above 0.
    return minFrequency * std::pow (1000.0f, x / (float) getWidth());
}

float FilterGraph::gainToY (float gainDb) const
{
    const auto h = (float) getHeight();
    // Not clamped, so gains beyond the range fall outside the component. With height 86 and a
    // range of 6, +6 dB gives 0, +3 gives 21.5 and 0 gives 43.
    return h - (gainDb + dbRange) * h / (2.0f * dbRange);
}

float FilterGraph::yToGain (float y) const
{
    const auto h = (float) getHeight();
    // Inverse of gainToY: with the same sizes, 21.5 gives 9 - 6 = 3 dB.
    return (y - h) * (2.0f * dbRange) / (-h) - dbRange;
}

//==============================================================================
void FilterGraph::resized()
{
    // The grid paths are built only here and reused by every paint.
    minorGrid.clear();
    majorGrid.clear();

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const auto addLine = [] (juce::Path& path, float x1, float y1, float x2, float y2)
    {
        path.startNewSubPath (x1, y1);
        path.lineTo (x2, y2);
    };

    // Yields 0, 5 and 10, the last two drawn on both sides of 0 dB. With a range of 6 the 10 dB
    // lines lie outside the component.
    for (int gain = 0; gain < 12; gain += 5)
    {
        if (gain == 0)
        {
            addLine (majorGrid, 0.0f, gainToY (0.0f), w, gainToY (0.0f));
            continue;
        }

        addLine (minorGrid, 0.0f, gainToY ((float) gain), w, gainToY ((float) gain));
        addLine (minorGrid, 0.0f, gainToY ((float) -gain), w, gainToY ((float) -gain));
    }

    // 30 .. 90 in tens, 100 .. 900 in hundreds, ...: each step is the decade of f.
    for (int f = 30, decade = 10; (float) f < maxFrequency; f += decade)
    {
        // Runs before the increment, so at f = 100 the decade goes from 10 to 100 and the next
        // line is at 200.
        while (decade * 10 <= f)
            decade *= 10;

        const auto x = frequencyToX ((float) f);
        const auto isMajor = f == 100 || f == 1000 || f == 10000;
        addLine (isMajor ? majorGrid : minorGrid, x, 0.0f, x, h);
    }
}

// Samples the current responses on each paint, so new coefficients or a new dB range need only a
// repaint.
void FilterGraph::traceResponse()
{
    responsePath.clear();

    const auto w = getWidth();
    const auto pointAt = [this] (float x) { return juce::Point<float> (x, gainToY (getResponseDb (xToFrequency (x)))); };

    // x = 0, then 1, 1 + step, 1 + 2 step, ... while inside, then the right edge.
    responsePath.startNewSubPath (pointAt (0.0f));
    for (int x = 1; x < w; x += curveStep)
        responsePath.lineTo (pointAt ((float) x));

    responsePath.lineTo (pointAt ((float) w));
}

void FilterGraph::paint (juce::Graphics& g)
{
    const auto u = getUnit();

    traceResponse();

    // The highlight is centred on the selected band's handle and fades into curveColour about 71
    // units away, the length of the (-50, -50) offset. A hidden band gets no highlight, as both
    // ends are then curveColour.
    const juce::Point<float> centre (frequencyToX (getBandFrequency (selectedBand)),
                                     gainToY (getBandGain (selectedBand)));
    const auto inner = getControl (selectedBand).isVisible() ? accentColour.withSaturation (0.5f) : curveColour;
    const juce::ColourGradient gradient (inner, centre, curveColour, centre.translated (-50.0f * u, -50.0f * u), true);
    const juce::PathStrokeType stroke (2.0f * u, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    g.setGradientFill (gradient);
    g.strokePath (responsePath, stroke);

    // The hook may change responsePath in place, so it must come after the stroke above; the next
    // paint traces the path afresh.
    paintOverCurve (g, responsePath, gradient);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x13));
    g.strokePath (minorGrid, juce::PathStrokeType (u));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x20));
    g.strokePath (majorGrid, juce::PathStrokeType (u));
}

void FilterGraph::paintOverCurve (juce::Graphics&, juce::Path&, const juce::ColourGradient&)
{
}
