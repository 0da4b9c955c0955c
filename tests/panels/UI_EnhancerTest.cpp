/*
 * Checks the two-band enhancer panel: its layout, the parameters that mouse gestures and a reset
 * write, and the curve it paints. The fixture pairs a panel with the attack half's parameters, and
 * timerCallback carries parameter changes to the graph. A recorder captures the panel's writes,
 * and bit snapshots show what stayed untouched. The painting tests render into an image and read
 * the alpha in small areas.
 */
#include "panels/UI_Enhancer.h"
#include "support/MouseEvents.h"
#include "support/ParameterWriteRecorder.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
    struct EnhancerPanel : ::testing::Test
    {
        void SetUp() override { panel = std::make_unique<UI_Enhancer> (processor, true); panel->setSize (429, 280); }
        void TearDown() override { panel.reset(); }

        /** The four band parameters' plain values, bit for bit. */
        std::vector<juce::uint64> bandBits() const
        {
            // The order is low frequency, high frequency, low gain, high gain, so entries 0 and 2
            // belong to the low band. Frequencies are doubles and gains are floats, hence the two
            // loops; the 32 gain bits are widened to fit the common vector.
            std::vector<juce::uint64> bits;
            for (auto* f : { enhancer.lowFrequency, enhancer.highFrequency })
            {
                const auto v = f->get();
                juce::uint64 b;
                std::memcpy (&b, &v, sizeof (b));
                bits.push_back (b);
            }
            for (auto* g : { enhancer.lowGain, enhancer.highGain })
            {
                const auto v = g->get();
                juce::uint32 b;
                std::memcpy (&b, &v, sizeof (b));
                bits.push_back (b);
            }
            return bits;
        }

        juce::Component& dot (int band) { return panel->getFilterGraph().getControl (band).getDot(); }
        juce::Point<float> dotCentre (int band) { return dot (band).getLocalBounds().getCentre().toFloat(); }

        KalvoraAudioProcessor processor;
        EnhancerParameters& enhancer = processor.getChainParameters (ChainHalf::attack).enhancer;
        std::unique_ptr<UI_Enhancer> panel;
    };
} // namespace

TEST_F (EnhancerPanel, LaysOutTheDesignFrame)
{
    EXPECT_EQ (panel->getFilterGraph().getBounds(), juce::Rectangle<int> (20, 68, 389, 86));
    EXPECT_EQ (panel->getKnob (0).getBounds(), juce::Rectangle<int> (22, 208, 32, 32));
    EXPECT_EQ (panel->getDeEmphasisSwitch().getBounds(), juce::Rectangle<int> (306, 150, 31, 31));
    EXPECT_EQ (panel->getSwitchCaption (0).getBounds(), juce::Rectangle<int> (330, 158, 80, 15));
    EXPECT_EQ (panel->getKnob (5).getX(), 318);
    EXPECT_EQ (panel->getKnob (6).getX(), 376);

    EXPECT_EQ (panel->getFilterGraph().getNumBands(), 2);
    EXPECT_EQ (panel->getFilterGraph().getControl (0).getDot().getCaption(), "L");
    EXPECT_EQ (panel->getFilterGraph().getControl (1).getDot().getCaption(), "H");
}

TEST_F (EnhancerPanel, HighBandIsSelectedAfterConstructionAndEveryLayout)
{
    UI_Enhancer fresh (processor, false);
    EXPECT_EQ (fresh.getFilterGraph().getSelectedBand(), 1);

    // Each width differs from the one before it, starting from 429, because a component is laid
    // out again only when its size really changes. Selecting band 0 first proves that the layout
    // itself brings band 1 back.
    for (const int width : { 600, 858, 429 })
    {
        panel->getFilterGraph().setSelectedBand (0);
        panel->setSize (width, width * 280 / 429);
        EXPECT_EQ (panel->getFilterGraph().getSelectedBand(), 1) << width;

        // Both handles at their parameters' points.
        EXPECT_NEAR (panel->getFilterGraph().getBandFrequency (0), 200.0f, 200.0f * 0.02f);
        EXPECT_NEAR (panel->getFilterGraph().getBandFrequency (1), 2000.0f, 2000.0f * 0.02f);
    }
}

// The same wheel step that changes Q in the EQ must write nothing here, as the enhancer has no Q
// parameter. The poll in each round also shows that a selection is not followed by a late write.
TEST_F (EnhancerPanel, SelectingOrWheelingWritesNothing)
{
    const auto before = bandBits();
    ParameterWriteRecorder recorder (processor);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;

    for (int band = 0; band < 2; ++band)
    {
        dot (band).mouseDown (makeMouseEvent (dot (band), dotCentre (band)));
        EXPECT_EQ (panel->getFilterGraph().getSelectedBand(), band);
        dot (band).mouseWheelMove (makeMouseEvent (dot (band), dotCentre (band)), wheel);
        panel->timerCallback();
    }

    EXPECT_TRUE (recorder.writes.empty());
    EXPECT_EQ (bandBits(), before);
}

TEST_F (EnhancerPanel, DragWritesOnlyThatBand)
{
    const auto before = bandBits();
    ParameterWriteRecorder recorder (processor);

    const auto start = dotCentre (1);
    dot (1).mouseDown (makeMouseEvent (dot (1), start));
    // The drag goes 25 pixels right and 30 up, since y grows downwards. The gain starts at its
    // default of 0 dB and has to end above 1 dB, which proves that the vertical part took effect.
    dot (1).mouseDrag (makeDragEvent (dot (1), start, start + juce::Point<float> (25.0f, -30.0f)));

    EXPECT_EQ (recorder.ids(), juce::StringArray ({ "ATT_ENHANCER_HIGH_FREQUENCY", "ATT_ENHANCER_HIGH_GAIN" }));
    EXPECT_NEAR (enhancer.highFrequency->get(), panel->getFilterGraph().getBandFrequency (1), 0.01);
    EXPECT_NEAR (enhancer.highGain->get(), panel->getFilterGraph().getBandGain (1), 1.0e-4);
    EXPECT_GT (enhancer.highGain->get(), 1.0f);

    const auto after = bandBits();
    EXPECT_EQ (after[0], before[0]); // low frequency
    EXPECT_EQ (after[2], before[2]); // low gain
}

TEST_F (EnhancerPanel, DoubleClickWritesThatBandsDefaults)
{
    enhancer.lowFrequency->setValue (0.7f);
    enhancer.lowGain->setValue (0.5f);
    enhancer.highGain->setValue (0.25f);
    panel->timerCallback();

    ParameterWriteRecorder recorder (processor);
    // The click count of 2 makes this a double click on the low handle. The default 200 Hz is a
    // third of the way along the logarithmic 20 Hz to 20 kHz range: log(10) / log(1000) = 1 / 3.
    // The high band's 0.25 must survive.
    dot (0).mouseDown (makeMouseEvent (dot (0), dotCentre (0), juce::ModifierKeys::leftButtonModifier, 2));

    ASSERT_EQ (recorder.ids(), juce::StringArray ({ "ATT_ENHANCER_LOW_FREQUENCY", "ATT_ENHANCER_LOW_GAIN" }));
    EXPECT_NEAR (recorder.writes[0].second, 0.3333333f, 1.0e-7f); // 200 Hz
    EXPECT_EQ (recorder.writes[1].second, 0.0f);
    EXPECT_FLOAT_EQ (enhancer.highGain->getValue(), 0.25f);

    panel->timerCallback();
    EXPECT_NEAR (panel->getFilterGraph().getBandFrequency (0), 200.0f, 200.0f * 0.02f);
}

TEST_F (EnhancerPanel, ResetWritesTheDefaultsExactlyAtAnySize)
{
    for (const int width : { 429, 517, 858 })
    {
        panel->setSize (width, width * 280 / 429);
        // The parameters have different types, and a braced list in a range-for needs a single
        // one, so each is cast to the common base. The value 0.61 is about 1.35 kHz for a
        // frequency and 7.3 dB for a gain, away from the defaults.
        for (auto* p : { (juce::velk::CustomAudioParameterGeneral*) enhancer.lowFrequency,
                         (juce::velk::CustomAudioParameterGeneral*) enhancer.lowGain,
                         (juce::velk::CustomAudioParameterGeneral*) enhancer.highFrequency,
                         (juce::velk::CustomAudioParameterGeneral*) enhancer.highGain })
            p->setValue (0.61f);
        panel->timerCallback();

        ParameterWriteRecorder recorder (processor);
        panel->resetToDefaults();

        EXPECT_EQ (recorder.ids(), juce::StringArray ({ "ATT_ENHANCER_LOW_FREQUENCY", "ATT_ENHANCER_LOW_GAIN",
                                                        "ATT_ENHANCER_HIGH_FREQUENCY", "ATT_ENHANCER_HIGH_GAIN",
                                                        "ATT_ENHANCER_DRIVE", "ATT_ENHANCER_MIX",
                                                        "ATT_ENHANCER_OUTPUT", "ATT_ENHANCER_DEEMPHASIS" }));
        // The first seven entries are compared with their defaults by value. The eighth,
        // de-emphasis, is checked here only for being written, in last place.
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ (recorder.writes[i].second, processor.findParameter (recorder.writes[i].first)->getDefaultValue())
                << recorder.writes[i].first << " at " << width;

        // What a host's reset to the default gives, whatever the window size (no
        // value read back from a handle's pixel position).
        for (auto* f : { enhancer.lowFrequency, enhancer.highFrequency })
            EXPECT_EQ (f->get(), f->convertFrom0to1 (f->getDefaultValue())) << width;
        EXPECT_NEAR (enhancer.lowFrequency->get(), 200.0, 1.0e-4);
        EXPECT_NEAR (enhancer.highFrequency->get(), 2000.0, 1.0e-3);
        EXPECT_EQ (enhancer.lowGain->get(), 0.0f);
        EXPECT_EQ (enhancer.highGain->get(), 0.0f);
        EXPECT_NEAR (panel->getFilterGraph().getBandFrequency (0), 200.0f, 200.0f * 0.02f);
    }
}

TEST_F (EnhancerPanel, DeEmphasisSwitchDrawsTheMirroredCurve)
{
    enhancer.lowGain->setValue (1.0f);
    panel->timerCallback();

    auto& graph = panel->getFilterGraph();
    const auto draw = [&graph]
    { return paintImage (graph.getWidth(), graph.getHeight(), [&graph] (juce::Graphics& g) { graph.paint (g); }); };
    const auto plain = draw();

    auto& button = panel->getDeEmphasisSwitch();
    // Setting the state silently and then calling the handler runs it exactly once, with the
    // button already on.
    button.setToggleState (true, juce::dontSendNotification);
    panel->buttonClicked (&button);
    EXPECT_TRUE (graph.isDeEmphasisShown());
    EXPECT_TRUE (enhancer.deEmphasis->get());

    // The low shelf's +12 dB at 20 Hz is mirrored to -12 dB, near the bottom edge.
    const auto mirrored = draw();
    // The area is the bottom six rows of the 86-pixel graph at its left edge. The plain curve sits
    // near the top there and leaves it nearly empty. A fifth of full opacity is about 51 of 255,
    // which falls between the two limits of 20 and 120.
    EXPECT_LT (maxAlphaIn (plain, { 0, 80, 4, 6 }), 20);
    EXPECT_GT (maxAlphaIn (mirrored, { 0, 80, 4, 6 }), 20);
    EXPECT_LT (maxAlphaIn (mirrored, { 0, 80, 4, 6 }), 120); // at a fifth of the curve's opacity

    // A reset turns the parameter off; the drawing follows at the next layout.
    panel->resetToDefaults();
    EXPECT_FALSE (enhancer.deEmphasis->get());
    EXPECT_TRUE (graph.isDeEmphasisShown());
    // The size is already 429 by 280, so setSize triggers no layout, and resized has to be called
    // directly for the graph to pick up the parameter.
    panel->setSize (429, 280);
    panel->resized();
    EXPECT_FALSE (graph.isDeEmphasisShown());
}

TEST_F (EnhancerPanel, CurveIsTracedEveryTenPixels)
{
    auto& graph = panel->getFilterGraph();
    ASSERT_EQ (graph.getWidth(), 389);
    // Paint first, so that the path read below belongs to a curve drawn at this width.
    paintImage (389, 86, [&graph] (juce::Graphics& g) { graph.paint (g); });

    juce::Array<float> xs;
    for (juce::Path::Iterator it (graph.getResponsePath()); it.next();)
        xs.add (it.x1);

    // The points from 1 to 381 in steps of 10 number 39; the two edges, 0 and 389, make 41. The
    // last step is only 8 pixels, so the curve ends exactly at the right edge.
    ASSERT_EQ (xs.size(), 41); // 0, 1, 11, ..., 381, 389
    EXPECT_EQ (xs[0], 0.0f);
    EXPECT_EQ (xs[1], 1.0f);
    EXPECT_EQ (xs[2], 11.0f);
    EXPECT_EQ (xs[39], 381.0f);
    EXPECT_EQ (xs[40], 389.0f);
}

// Band 1 is selected first, so the switch to band 0 can only come from the poll noticing the
// changed gain. Half of the 0 to 12 dB range is 6 dB, and the low shelf shows it in full at 20 Hz.
TEST_F (EnhancerPanel, HostChangeMovesTheHandleAndSelectsItsBand)
{
    panel->getFilterGraph().setSelectedBand (1);
    enhancer.lowGain->setValue (0.5f);
    panel->timerCallback();

    EXPECT_EQ (panel->getFilterGraph().getSelectedBand(), 0);
    EXPECT_NEAR (panel->getFilterGraph().getBandGain (0), 6.0f, 0.2f);
    EXPECT_NEAR (panel->getFilterGraph().getResponseDb (20.0f), 6.0f, 0.3f);
}

TEST_F (EnhancerPanel, PaintsTheScaleCaptionsAndBrackets)
{
    for (const int width : { 429, 858 })
    {
        panel->setSize (width, width * 280 / 429);
        const auto s = (float) width / 429.0f;
        // Calling paint on the panel alone leaves out its child components. The last check depends
        // on this: its area lies inside the graph's bounds and must stay fully transparent, so the
        // panel draws nothing beneath the graph.
        const auto image = paintImage (panel->getWidth(), panel->getHeight(), [this] (juce::Graphics& g) { panel->paint (g); });
        // Areas are given in design coordinates and scaled to the current width, so the same
        // numbers serve both sizes: x = 115 becomes 230 at 858.
        const auto area = [s] (float x, float y, float w, float h)
        { return juce::Rectangle<float> (x, y, w, h).transformedBy (juce::AffineTransform::scale (s)).toNearestInt(); };

        // Scale texts above the graph, the band captions and the bracket strokes.
        EXPECT_GT (maxAlphaIn (image, area (229, 41, 24, 13)), 20) << width; // "1k"
        EXPECT_GT (maxAlphaIn (image, area (115, 171, 25, 7)), 20) << width; // "LOW"
        EXPECT_GT (maxAlphaIn (image, area (85, 177, 2, 3)), 20) << width;   // left end of the low bracket
        EXPECT_GT (maxAlphaIn (image, area (265, 173, 4, 2)), 20) << width;  // top of the high bracket
        EXPECT_EQ (maxAlphaIn (image, area (120, 100, 40, 20)), 0) << width; // the graph paints itself
    }
}
