/*
 * Tests the equaliser graph: its axes, its draggable band handles and the curve it draws. Mouse
 * events are handed straight to a handle, and a listener writes down the resulting notifications
 * as text, so both their kind and their order can be compared. Frequency and gain are read back
 * from the handle's place in pixels, which limits how exact they can be. The curve is checked as
 * numbers in decibels and as painted pixels. Most tests use a graph at the size of 388 by 143,
 * where a handle is 32 units wide.
 */
#include "panels/FilterGraph.h"
#include "support/MouseEvents.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    /** Writes down every notification as "name band". */
    struct RecordingListener : FilterGraph::Listener
    {
        // Kept in the order of arrival; tests clear it after their set-up and compare it as one
        // joined string.
        juce::StringArray calls;

        void record (const char* name, int band) { calls.add (juce::String (name) + " " + juce::String (band)); }
        void bandChanged (int band) override { record ("changed", band); }
        void bandSelected (int band) override { record ("selected", band); }
        void bandModifierClicked (int band) override { record ("modifier", band); }
        void bandDoubleClicked (int band) override { record ("double", band); }
        void bandMenuRequested (int band, const juce::MouseEvent&) override { record ("menu", band); }
        void bandMouseEnter (int band) override { record ("enter", band); }
        void bandMouseExit (int band) override { record ("exit", band); }
        void bandMouseDown (int band) override { record ("down", band); }
        void bandQChanged (int band) override { record ("q", band); }
    };

    /** A graph laid out as the equaliser panel lays it out at design size. */
    struct EqualiserGraph
    {
        explicit EqualiserGraph (int width = 388, int height = 143)
        {
            graph.addListener (&listener);
            graph.setDbRange (12.0f);
            graph.setBounds (0, 0, width, height);

            for (int band = 0; band < graph.getNumBands(); ++band)
            {
                // The size and the ranges come before the point, because the handle is placed in
                // pixels and the Q is kept as a share of its range.
                graph.setBandRange (band, 20.0f, 20000.0f, -12.0f, 12.0f);
                graph.getControl (band).setQRange (0.1f, 20.0f, 1.0f);
                graph.setBandPoint (band, frequencies[band], 0.0f, 0.707f);
            }
        }

        juce::Component& dot (int band) { return graph.getControl (band).getDot(); }
        // In the handle's own coordinates, so (16, 16) at design size wherever the handle stands.
        juce::Point<float> dotCentre (int band) { return dot (band).getLocalBounds().getCentre().toFloat(); }

        // Band 2 at 639 Hz is the one the curve tests look for.
        const float frequencies[5] { 42.0f, 167.0f, 639.0f, 2520.0f, 9600.0f };
        FilterGraph graph { true };
        RecordingListener listener;
    };

    juce::MouseWheelDetails wheelOf (float deltaY)
    {
        // The braces zero the other fields, so only the vertical movement counts.
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = deltaY;
        return wheel;
    }
} // namespace

TEST (FilterGraphTest, AxesSpanThreeDecadesAndTheGainRange)
{
    for (auto [w, h] : { std::pair { 388, 143 }, std::pair { 776, 286 }, std::pair { 600, 100 } })
    {
        FilterGraph graph (true);
        graph.setBounds (0, 0, w, h);
        graph.setDbRange (12.0f);
        const auto width = (float) w;

        // 20 Hz to 20 kHz is three decades, each taking a third of the width: at 388 units, 200 Hz
        // lies at 129.33.
        EXPECT_NEAR (graph.frequencyToX (20.0f), 0.0f, 1.0e-4f);
        EXPECT_NEAR (graph.frequencyToX (200.0f), width / 3.0f, 1.0e-3f);
        EXPECT_NEAR (graph.frequencyToX (2000.0f), 2.0f * width / 3.0f, 1.0e-3f);
        EXPECT_NEAR (graph.frequencyToX (20000.0f), width, 1.0e-3f);
        EXPECT_NEAR (graph.xToFrequency (width / 3.0f), 200.0f, 1.0e-2f);

        // y grows downwards, so the highest gain is at 0. With a height of 143, 5 dB lies at 71.5
        // - 5 * 143 / 24, about 41.7.
        EXPECT_FLOAT_EQ (graph.gainToY (0.0f), (float) h / 2.0f);
        EXPECT_FLOAT_EQ (graph.gainToY (12.0f), 0.0f);
        EXPECT_FLOAT_EQ (graph.gainToY (-12.0f), (float) h);
        EXPECT_NEAR (graph.yToGain (graph.gainToY (5.0f)), 5.0f, 1.0e-5f);
    }
}

TEST (FilterGraphTest, NewGraphHasFiveNumberedBandsAtUnity)
{
    FilterGraph graph (false);
    graph.setBounds (0, 0, 388, 143);

    ASSERT_EQ (graph.getNumBands(), 5);
    EXPECT_EQ (graph.getDbRange(), 6.0f);
    for (int band = 0; band < 5; ++band)
    {
        auto& control = graph.getControl (band);
        EXPECT_EQ (control.getDot().getCaption(), juce::String (band + 1));
        EXPECT_EQ (control.getDot().getBounds(), juce::Rectangle<int> (0, 0, 32, 32));
        EXPECT_FLOAT_EQ (control.q, 0.707f);
        // The share of a Q range from 0.1 to 100: (0.707 - 0.1) / 99.9.
        EXPECT_NEAR (control.qPosition, 0.006076076f, 1.0e-8f);
        EXPECT_FLOAT_EQ (control.qMax, 100.0f);
        // Started at the opposite of what is expected, so the call has to write both.
        bool self = true, children = false;
        control.getInterceptsMouseClicks (self, children);
        // The areas of the bands can lie over one another, so an area lets clicks through and
        // leaves them to its handle.
        EXPECT_FALSE (self);
        EXPECT_TRUE (children);
    }

    for (auto f : { 20.0f, 1000.0f, 20000.0f })
        EXPECT_FLOAT_EQ (graph.getResponseDb (f), 0.0f);
}

TEST (FilterGraphTest, BandAreaIsTheRangeGrownByHalfAHandle)
{
    EqualiserGraph g;
    auto& control = g.graph.getControl (0);

    // 388 units of range plus 16 on each side; the handle is 32 units.
    EXPECT_EQ (control.getBounds(), juce::Rectangle<int> (-16, -16, 420, 175));
    EXPECT_EQ (g.dot (0).getWidth(), 32);

    // At twice the size the handle is 64 wide and the margin 32 on each side: 776 + 64 = 840 and
    // 286 + 64 = 350.
    EqualiserGraph twice (776, 286);
    EXPECT_EQ (twice.graph.getControl (0).getBounds(), juce::Rectangle<int> (-32, -32, 840, 350));
    EXPECT_EQ (twice.dot (0).getWidth(), 64);
}

TEST (FilterGraphTest, SetBandPointMovesTheHandleWithoutNotifying)
{
    EqualiserGraph g;
    g.listener.calls.clear();

    g.graph.setBandPoint (2, 1000.0f, 6.0f, 2.0f);

    EXPECT_TRUE (g.listener.calls.isEmpty()) << g.listener.calls.joinIntoString (", ").toStdString();
    // The flag must be on after the call, or later drags of this band would go unreported.
    EXPECT_TRUE (g.graph.getControl (2).notifyListeners);
    EXPECT_FLOAT_EQ (g.graph.getBandQ (2), 2.0f);
    // The Q itself is kept exactly; only frequency and gain go through pixels.
    EXPECT_NEAR (g.graph.getControl (2).qPosition, (2.0f - 0.1f) / 19.9f, 1.0e-6f);

    // Read back from the handle's pixel centre: within half a pixel of the point.
    const auto hzPerPixel = std::pow (1000.0f, 1.0f / 388.0f);
    // Three decades over 388 pixels make one pixel a factor of about 1.018, so the comparison is
    // made in logarithms. 0.51 is half a pixel plus a little for rounding.
    EXPECT_NEAR (std::log (g.graph.getBandFrequency (2) / 1000.0f), 0.0f, std::log (hzPerPixel) * 0.51f);
    // 24 dB over 143 pixels is about 0.17 dB a pixel, again with half a pixel allowed.
    EXPECT_NEAR (g.graph.getBandGain (2), 6.0f, 24.0f / 143.0f * 0.51f);
}

TEST (FilterGraphTest, PlainPressSelectsAfterExitingEveryBand)
{
    EqualiserGraph g;
    g.listener.calls.clear();

    g.dot (2).mouseDown (makeMouseEvent (g.dot (2), g.dotCentre (2)));

    // The exits cover all bands, the pressed one included, and come before the selection, so a
    // listener that clears its hover state on exit does not undo the selection.
    EXPECT_EQ (g.listener.calls.joinIntoString (", "),
               "down 2, exit 0, exit 1, exit 2, exit 3, exit 4, selected 2");
}

TEST (FilterGraphTest, PressesAreClassifiedByButtonClicksAndModifiers)
{
    struct Case
    {
        juce::ModifierKeys mods;
        int clicks;
        const char* expected;
    };

    // The right button wins over the click count: a double right click still asks for the menu.
    const Case cases[] {
        { juce::ModifierKeys::rightButtonModifier, 1, "down 1, menu 1" },
        { juce::ModifierKeys::rightButtonModifier, 2, "down 1, menu 1" },
        { juce::ModifierKeys::leftButtonModifier, 2, "down 1, double 1" },
        { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier), 1,
          "down 1, modifier 1" },
        { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier), 1,
          "down 1, modifier 1" },
    };

    for (const auto& c : cases)
    {
        // A new graph for each case, so no selection or position carries over from the last one.
        EqualiserGraph g;
        g.listener.calls.clear();
        g.dot (1).mouseDown (makeMouseEvent (g.dot (1), g.dotCentre (1), c.mods, c.clicks));
        EXPECT_EQ (g.listener.calls.joinIntoString (", "), c.expected);
    }
}

TEST (FilterGraphTest, ABandThatDoesNotNotifyStaysSilent)
{
    EqualiserGraph g;
    // One flag silences the press, the menu request and the wheel alike.
    g.graph.getControl (3).notifyListeners = false;
    g.listener.calls.clear();

    g.dot (3).mouseDown (makeMouseEvent (g.dot (3), g.dotCentre (3)));
    g.dot (3).mouseDown (makeMouseEvent (g.dot (3), g.dotCentre (3), juce::ModifierKeys::rightButtonModifier));
    g.dot (3).mouseWheelMove (makeMouseEvent (g.dot (3), g.dotCentre (3)), wheelOf (1.0f));

    EXPECT_TRUE (g.listener.calls.isEmpty()) << g.listener.calls.joinIntoString (", ").toStdString();
}

TEST (FilterGraphTest, WheelMovesQPositionByAQuarterAndStopsAtTheEnds)
{
    EqualiserGraph g;
    auto& control = g.graph.getControl (0);
    // Starts at the bottom of the range, so the quarter steps land on exact values.
    control.qPosition = 0.0f;
    g.listener.calls.clear();

    const auto wheel = [&g] (float delta)
    { g.dot (0).mouseWheelMove (makeMouseEvent (g.dot (0), g.dotCentre (0)), wheelOf (delta)); };

    wheel (1.0f);
    EXPECT_FLOAT_EQ (control.qPosition, 0.25f);
    // A quarter of the way from 0.1 to 20 is 5.075.
    EXPECT_FLOAT_EQ (control.q, 0.25f * 19.9f + 0.1f);

    // Three of these steps reach 1.0; the fourth would give 1.25 and is held at 1.0.
    for (int i = 0; i < 4; ++i)
        wheel (1.0f);
    EXPECT_FLOAT_EQ (control.qPosition, 1.0f);
    EXPECT_FLOAT_EQ (control.q, 20.0f);

    // A delta of -5 asks for -1.25, which from 1.0 would end below zero and is held there.
    wheel (-5.0f);
    EXPECT_FLOAT_EQ (control.qPosition, 0.0f);
    EXPECT_FLOAT_EQ (control.q, 0.1f);

    // The wheel tells of the Q only: the handle did not move.
    EXPECT_EQ (g.listener.calls.joinIntoString (", "), "q 0, q 0, q 0, q 0, q 0, q 0");
}

TEST (FilterGraphTest, DragMovesTheHandleAndStopsAtTheAreaEdge)
{
    EqualiserGraph g;
    auto& dot = g.dot (2);
    const auto start = g.dotCentre (2);
    const auto before = dot.getPosition();

    dot.mouseDown (makeMouseEvent (dot, start));
    // Cleared after the press, which reports calls of its own, so that only the drag is left.
    g.listener.calls.clear();
    dot.mouseDrag (makeDragEvent (dot, start, start + juce::Point<float> (20.0f, -10.0f)));

    // At design size one unit of mouse movement is one unit of handle movement.
    EXPECT_EQ (dot.getPosition(), before + juce::Point<int> (20, -10));
    EXPECT_EQ (g.listener.calls.joinIntoString (", "), "changed 2");

    // Far beyond the top right: the handle stays inside its area and reads back as the range's limits.
    const auto down = g.dotCentre (2);
    // Each drag starts with a new press, so the distance is measured from where the handle stands
    // now.
    dot.mouseDown (makeMouseEvent (dot, down));
    dot.mouseDrag (makeDragEvent (dot, down, down + juce::Point<float> (2000.0f, -2000.0f)));

    const auto area = g.graph.getControl (2).getLocalBounds();
    EXPECT_TRUE (area.contains (dot.getBounds()));
    // The limits are exact here: the handle's centre is at x = 388 in the graph, its right edge,
    // and at y = 0.
    EXPECT_FLOAT_EQ (g.graph.getBandFrequency (2), 20000.0f);
    EXPECT_FLOAT_EQ (g.graph.getBandGain (2), 12.0f);

    // The opposite corner, to check the lower limits of both axes.
    dot.mouseDown (makeMouseEvent (dot, g.dotCentre (2)));
    dot.mouseDrag (makeDragEvent (dot, g.dotCentre (2), g.dotCentre (2) + juce::Point<float> (-2000.0f, 2000.0f)));
    EXPECT_FLOAT_EQ (g.graph.getBandFrequency (2), 20.0f);
    EXPECT_FLOAT_EQ (g.graph.getBandGain (2), -12.0f);
}

TEST (FilterGraphTest, HoverReportsAndMarksTheHandle)
{
    EqualiserGraph g;
    g.listener.calls.clear();
    auto& dot = g.graph.getControl (4).getDot();

    // No button is held, as in a plain hover.
    dot.mouseEnter (makeMouseEvent (dot, g.dotCentre (4), {}));
    EXPECT_TRUE (dot.isHovered());
    dot.mouseExit (makeMouseEvent (dot, g.dotCentre (4), {}));
    EXPECT_FALSE (dot.isHovered());
    EXPECT_EQ (g.listener.calls.joinIntoString (", "), "enter 4, exit 4");
}

TEST (FilterGraphTest, SelectedBandMarksExactlyOneHandle)
{
    EqualiserGraph g;
    g.graph.setSelectedBand (3);

    EXPECT_EQ (g.graph.getSelectedBand(), 3);
    for (int band = 0; band < 5; ++band)
        EXPECT_EQ (g.graph.getControl (band).getDot().isSelected(), band == 3);
}

TEST (FilterGraphTest, ResponseIsTheProductOfTheBandsWithAFloor)
{
    EqualiserGraph g;
    const auto rate = 48000.0;

    g.graph.setBandCoefficients (0, rate, juce::IIRCoefficients::makePeakFilter (rate, 1000.0, 1.0, 2.0f));
    g.graph.setBandCoefficients (3, rate, juce::IIRCoefficients::makePeakFilter (rate, 1000.0, 1.0, 2.0f));
    // Each peak doubles the level at 1000 Hz, so together they give a factor of 4, or about 12.04
    // dB.
    EXPECT_NEAR (g.graph.getResponseDb (1000.0f), 2.0f * 20.0f * std::log10 (2.0f), 1.0e-3f);
    // Far below both peaks the response is back near 0 dB.
    EXPECT_NEAR (g.graph.getResponseDb (20.0f), 0.0f, 0.01f);

    // A notch's zero and an undefined response both end at the -100 dB floor.
    g.graph.setBandCoefficients (1, rate, juce::IIRCoefficients::makeNotchFilter (rate, 1000.0, 1.0));
    EXPECT_FLOAT_EQ (g.graph.getResponseDb (1000.0f), -100.0f);
    // A sample rate of zero gives coefficients without a usable response.
    g.graph.setBandCoefficients (2, 0.0, juce::IIRCoefficients::makeLowPass (0.0, 1000.0, 1.0));
    // Read at 500 Hz, away from the notch, so the floor here comes from band 2 and not from the
    // notch's zero.
    EXPECT_FLOAT_EQ (g.graph.getResponseDb (500.0f), -100.0f);
}

TEST (FilterGraphTest, DisplayRateFallsBackTo44100WithoutAHostRate)
{
    EXPECT_EQ (FilterGraph::getDisplaySampleRate (0.0), 44100.0);
    EXPECT_EQ (FilterGraph::getDisplaySampleRate (-1.0), 44100.0);
    // NaN fails every comparison, so a test for "zero or less" alone would let it through.
    EXPECT_EQ (FilterGraph::getDisplaySampleRate (std::nan ("")), 44100.0);
    EXPECT_EQ (FilterGraph::getDisplaySampleRate (96000.0), 96000.0);
}

TEST (FilterGraphTest, CurveHasOnePointPerColumnAndFollowsTheResponse)
{
    EqualiserGraph g;
    const auto rate = 48000.0;
    // A gain factor of 4 is about 12.04 dB, just enough to take the curve to the top of a 12 dB
    // range.
    g.graph.setBandCoefficients (2, rate, juce::IIRCoefficients::makePeakFilter (rate, 639.0, 2.0, 4.0f));

    const auto image = paintImage (388, 143, [&g] (juce::Graphics& gr) { g.graph.paint (gr); });

    // x = 0 .. 387, then the right edge.
    int points = 0;
    for (juce::Path::Iterator it (g.graph.getResponsePath()); it.next();)
        ++points;
    // 388 columns and the right edge.
    EXPECT_EQ (points, 389);

    // The curve passes +12 dB above 639 Hz (y = 0 at the top), the 0 dB line far away.
    const auto x = juce::roundToInt (g.graph.frequencyToX (639.0f));
    EXPECT_GT (maxAlphaIn (image, { x - 1, 0, 3, 3 }), 100);
    // The 0 dB line is at y = 71.5, inside these rows of 70 to 72, and x = 2 is close to 20 Hz,
    // far from the peak.
    EXPECT_GT (maxAlphaIn (image, { 2, 70, 3, 3 }), 100);
    EXPECT_LT (maxAlphaIn (image, { x - 1, 30, 3, 3 }), 60); // only the grid, if anything
}

TEST (FilterGraphTest, HandlesAreDrawnByTheirState)
{
    EqualiserGraph g;
    g.graph.setSelectedBand (2);

    // Paints one handle alone, so the pixel positions below are the handle's own, with its centre
    // at (16, 16).
    const auto draw = [&g] (int band)
    {
        auto& dot = g.graph.getControl (band).getDot();
        return paintImage (dot.getWidth(), dot.getHeight(), [&dot] (juce::Graphics& gr) { dot.paint (gr); });
    };

    // Inside the disc, clear of the number: light tone when selected, black otherwise.
    EXPECT_TRUE (pixelIs (draw (2), 10, 16, juce::Colour (0xffffc7aa), 4));
    // x = 10 is 6 units left of the centre, inside the radius of 9.
    EXPECT_TRUE (pixelIs (draw (1), 10, 16, juce::Colour (0xff000000), 4));
    // The ring of an unselected handle, on the disc's outline (radius 9).
    EXPECT_TRUE (pixelIs (draw (1), 7, 16, juce::Colour (0xffd4d0c7), 60));

    // A graph built with false marks its selected handle in a different tone, so it is checked on
    // its own.
    FilterGraph sustain (false);
    sustain.setBounds (0, 0, 388, 143);
    sustain.setBandRange (0, 20.0f, 20000.0f, -6.0f, 6.0f);
    sustain.setSelectedBand (0);
    auto& dot = sustain.getControl (0).getDot();
    const auto image = paintImage (32, 32, [&dot] (juce::Graphics& gr) { dot.paint (gr); });
    EXPECT_TRUE (pixelIs (image, 10, 16, juce::Colour (0xffbae5ff), 4));
}

TEST (FilterGraphTest, CurveTakesTheAccentOnlyWhileTheSelectedHandleIsShown)
{
    EqualiserGraph g;
    g.graph.setSelectedBand (2);

    // The 0 dB line under the selected handle: accent there while it is shown.
    const auto x = juce::roundToInt (g.graph.frequencyToX (639.0f));
    // paint draws the graph without its child components, so the handle itself cannot cover the
    // pixel that is read.
    const auto draw = [&g] { return paintImage (388, 143, [&g] (juce::Graphics& gr) { g.graph.paint (gr); }); };

    // No coefficients are set, so the curve is flat and runs through row 71, which holds y = 71.5.
    const auto shown = draw().getPixelAt (x + 3, 71);
    // Band 2 stays selected; only its handle is hidden.
    g.graph.getControl (2).setVisible (false);
    const auto hidden = draw().getPixelAt (x + 3, 71);

    // Saturation tells the accent from a grey tone without fixing the exact blended colour.
    EXPECT_GT (shown.getSaturation(), 0.2f);
    EXPECT_LT (hidden.getSaturation(), 0.1f);
}
