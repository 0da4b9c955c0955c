/*
 * Exercises four effect panels against a real processor, each built for one half of the chain:
 * true selects attack, false sustain. The LoFi tests take the preview path apart into its line
 * ends and then look for the same wave in the painted panel. The limiter and saturation tests
 * change controls, reset the panel and compare both the control and the parameter behind it. The
 * stereo tools test compares child bounds at one size and painted connector lines at twice that
 * size.
 */
#include "panels/UI_Limiter.h"
#include "panels/UI_LoFi.h"
#include "panels/UI_Saturation.h"
#include "panels/UI_StereoTools.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    /** The points a path's lines end at, in order. */
    std::vector<juce::Point<float>> lineEnds (const juce::Path& path)
    {
        std::vector<juce::Point<float>> ends;

        for (juce::Path::Iterator i (path); i.next();)
        {
            // One start point may come before the first line; after that, any element other than a
            // line fails, such as a second sub-path.
            EXPECT_TRUE (i.elementType == juce::Path::Iterator::lineTo || ends.empty());
            if (i.elementType == juce::Path::Iterator::lineTo)
                ends.push_back ({ i.x1, i.y1 });
        }

        return ends;
    }
} // namespace

TEST (LoFiPanel, PreviewStepCountsAtTheEndsOfTheRate)
{
    struct Case
    {
        double rate;
        size_t steps;
        float lastX, tolerance;
    };

    for (const auto c : { Case { 0.0, 6284, 6.2831855f, 0.001f }, Case { 1.0, 7, 7.0f, 0.0f } })
    {
        const auto ends = lineEnds (UI_LoFi::createPreviewPath (1.0, c.rate));
        // Each step adds two line ends, one where its level is reached and one where it has been
        // held. The assertion is fatal because the indexing below needs the full count.
        ASSERT_EQ (ends.size(), 2 * c.steps) << c.rate;

        const auto last = ends.back().x;
        EXPECT_GE (last, juce::MathConstants<float>::twoPi);
        EXPECT_NEAR (last, c.lastX, c.tolerance);
        // At rate 1 there are 14 ends, so index 11 closes the sixth step at x = 6, and the seventh
        // is the first to pass 6.283.
        EXPECT_LT (ends[ends.size() - 3].x, juce::MathConstants<float>::twoPi); // the step before ends short of 2 pi

        // Each step holds its level over one step of x.
        for (size_t i = 0; i < ends.size(); i += 2)
            EXPECT_EQ (ends[i].y, ends[i + 1].y) << i;
    }
}

TEST (LoFiPanel, LowestBitsGiveATwoLevelWave)
{
    const auto ends = lineEnds (UI_LoFi::createPreviewPath (0.0, 0.05));
    std::set<float> levels;

    for (const auto& p : ends)
    {
        levels.insert (p.y);
        // The level changes at a step edge near pi rather than exactly on it, so ends from 3.1 to
        // 3.2 are left out here; the set of levels still covers them.
        if (p.x < 3.1f)
        {
            EXPECT_EQ (p.y, 0.0f) << p.x;
        }
        else if (p.x > 3.2f && p.x < 6.2f)
        {
            EXPECT_EQ (p.y, -100.0f) << p.x;
        }
    }

    EXPECT_EQ (levels, (std::set<float> { -100.0f, 0.0f }));
}

TEST (LoFiPanel, PreviewFillsItsBoxAtTheCurrentScale)
{
    KalvoraAudioProcessor processor;
    UI_LoFi panel (processor, true);
    panel.setSize (858, 560);
    EXPECT_EQ (panel.getPreviewArea(), juce::Rectangle<float> (342.0f, 204.0f, 168.0f, 52.0f));

    // Bits at its lowest: the first half period lies along the bottom of the box,
    // the second along its top.
    panel.getKnob (0).setValue (0.0, juce::sendNotificationSync);
    // Calling paint on the panel itself leaves out its child components, so knobs and captions
    // cannot colour the areas expected to be empty.
    const auto image = paintImage (panel.getWidth(), panel.getHeight(), [&] (juce::Graphics& g) { panel.paint (g); });
    // The box spans x 342 to 510 and y 204 to 256, and its halves meet at x 426. The two painted
    // strips straddle its bottom and top edges.
    EXPECT_GT (maxAlphaIn (image, { 350, 254, 30, 3 }), 100);
    EXPECT_EQ (maxAlphaIn (image, { 350, 206, 30, 3 }), 0);
    EXPECT_GT (maxAlphaIn (image, { 440, 203, 30, 3 }), 100);
    EXPECT_EQ (maxAlphaIn (image, { 440, 251, 30, 3 }), 0);
    EXPECT_EQ (maxAlphaIn (image, { 0, 0, 858, 195 }), 0);
}

TEST (LimiterPanel, ResetLeavesLookaheadAsItWas)
{
    KalvoraAudioProcessor processor;
    UI_Limiter panel (processor, true);
    auto& limiter = processor.getChainParameters (ChainHalf::attack).limiter;

    panel.getSwitch (0).setToggleState (true, juce::sendNotificationSync);
    // Moved off its default so that the reset has something to undo; otherwise the last check
    // would pass even if the reset did nothing.
    limiter.gain->setValue (0.77f);
    panel.resetToDefaults();

    EXPECT_TRUE (limiter.lookahead->get());
    EXPECT_TRUE (panel.getSwitch (0).getToggleState());
    EXPECT_FLOAT_EQ (limiter.gain->getValue(), limiter.gain->getDefaultValue());
}

TEST (SaturationPanel, ResetShowsTheFirstCurve)
{
    KalvoraAudioProcessor processor;
    UI_Saturation panel (processor, false);
    auto& box = panel.getChoiceBox (0);

    ASSERT_EQ (box.getNumItems(), 5);
    EXPECT_EQ (box.getItemText (2), "Hard Clipper");

    // Item ids start at 1, since JUCE keeps 0 for no selection, so id 4 is parameter index 3.
    box.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (processor.getChainParameters (ChainHalf::sustain).saturation.type->getIndex(), 3);

    panel.resetToDefaults();
    EXPECT_EQ (box.getText(), "Symmetric");
    EXPECT_EQ (processor.getChainParameters (ChainHalf::sustain).saturation.type->getIndex(), 0);
}

TEST (StereoToolsPanel, PhaseSwitchesAndConnectors)
{
    KalvoraAudioProcessor processor;
    UI_StereoTools panel (processor, true);
    panel.setSize (429, 280);
    // Halves go to the even whole number: 91.5 goes up to 92, while 118.5 and 116.5 go down to 118
    // and 116.
    EXPECT_EQ (panel.getSwitch (0).getBounds(), juce::Rectangle<int> (133, 92, 31, 31));        // y 91.5 to even
    EXPECT_EQ (panel.getSwitchCaption (0).getBounds(), juce::Rectangle<int> (118, 116, 60, 15)); // 118.5, 116.5

    // At scale 2 the runs lie at y 140 (2 wide) from x 297 to 384 and 476 to 568,
    // and down the switches' centre lines at x 297 and 568.
    panel.setSize (858, 560);
    const auto image = paintImage (panel.getWidth(), panel.getHeight(), [&] (juce::Graphics& g) { panel.paint (g); });
    const juce::Colour line { 0xff272729 };
    EXPECT_TRUE (pixelIs (image, 340, 139, line));
    EXPECT_TRUE (pixelIs (image, 520, 140, line));
    EXPECT_TRUE (pixelIs (image, 296, 170, line));
    EXPECT_TRUE (pixelIs (image, 568, 170, line));
    EXPECT_EQ (maxAlphaIn (image, { 390, 130, 80, 20 }), 0); // the gap over the Pan caption
    // The switches begin at y 183, which is 91.5 doubled, and the connectors must not go on below
    // them.
    EXPECT_EQ (maxAlphaIn (image, { 0, 190, 858, 370 }), 0);
}
