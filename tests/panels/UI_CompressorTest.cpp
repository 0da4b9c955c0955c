#include "panels/UI_Compressor.h"
#include "support/Painting.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
    enum Knob
    {
        attackKnob, releaseKnob, thresholdKnob, ratioKnob, makeupKnob, mixKnob
    };

    struct CompressorPanel : ::testing::Test
    {
        void SetUp() override
        {
            attackPanel.setSize (429, 280);
            sustainPanel.setSize (429, 280);
        }

        CompressorParameters& parameters (bool attack)
        {
            return processor.getChainParameters (attack ? ChainHalf::attack : ChainHalf::sustain).compressor;
        }

        KalvoraAudioProcessor processor;
        UI_Compressor attackPanel { processor, true };
        UI_Compressor sustainPanel { processor, false };
    };
} // namespace

TEST_F (CompressorPanel, LaysOutTheDesignFrameAtItsWidth)
{
    auto& p = attackPanel;
    EXPECT_EQ (p.getKnob (attackKnob).getBounds(), juce::Rectangle<int> (60, 96, 32, 32));
    EXPECT_EQ (p.getKnob (thresholdKnob).getBounds(), juce::Rectangle<int> (219, 152, 80, 80));
    EXPECT_EQ (p.getKnob (ratioKnob).getBounds(), juce::Rectangle<int> (127, 153, 80, 80));
    EXPECT_EQ (p.getSwitch (0).getBounds(), juce::Rectangle<int> (196, 110, 31, 31));
    EXPECT_EQ (p.getSwitchCaption (0).getBounds(), juce::Rectangle<int> (182, 99, 60, 15));
    EXPECT_EQ (p.getCompMeter().getBounds(), juce::Rectangle<int> (139, 45, 150, 60));

    // Attack and Release on the left, Mix and Makeup on the right, Ratio left of Threshold.
    EXPECT_EQ (p.getKnob (releaseKnob).getX(), p.getKnob (attackKnob).getX());
    EXPECT_EQ (p.getKnob (makeupKnob).getX(), p.getKnob (mixKnob).getX());
    EXPECT_LT (p.getKnob (mixKnob).getY(), p.getKnob (makeupKnob).getY());

    p.setSize (858, 560);
    EXPECT_EQ (p.getCompMeter().getBounds(), juce::Rectangle<int> (278, 90, 300, 120));
    EXPECT_EQ (p.getKnob (thresholdKnob).getBounds(), juce::Rectangle<int> (438, 304, 160, 160));

    p.setSize (0, 280);
    EXPECT_EQ (p.getCompMeter().getBounds(), juce::Rectangle<int>());
}

TEST_F (CompressorPanel, TakesTheLooksOfItsHalf)
{
    auto& looks = processor.getLookAndFeelSet();

    for (auto* panel : { &attackPanel, &sustainPanel })
    {
        const auto half = panel->getHalf();

        for (const auto knob : { attackKnob, releaseKnob, makeupKnob, mixKnob })
            EXPECT_EQ (&panel->getKnob (knob).getLookAndFeel(), &looks.getSmallKnobLook()) << knob;
        for (const auto knob : { thresholdKnob, ratioKnob })
            EXPECT_EQ (&panel->getKnob (knob).getLookAndFeel(), &looks.getMediumKnobLook (half)) << knob;

        EXPECT_EQ (&panel->getSwitch (0).getLookAndFeel(), &looks.getLedLook (half));
    }

    EXPECT_EQ (attackPanel.getCompMeter().getNeedle().getNeedleColour(), juce::Colour (CompMeter::attackNeedleColour));
    EXPECT_EQ (sustainPanel.getCompMeter().getNeedle().getNeedleColour(), juce::Colour (CompMeter::sustainNeedleColour));
}

TEST_F (CompressorPanel, EachDialShowsOnlyItsOwnHalfsGainReduction)
{
    struct Step
    {
        float attackReduction, sustainReduction;
    };

    for (const auto step : { Step { -6.0f, 0.0f }, Step { -6.0f, -3.5f }, Step { 0.0f, -3.5f }, Step { -25.0f, -1.0f } })
    {
        processor.attackGainReduction.store (step.attackReduction);
        processor.sustainGainReduction.store (step.sustainReduction);

        attackPanel.timerCallback();
        EXPECT_EQ (attackPanel.getCompMeter().getNeedle().getValue(), step.attackReduction);

        sustainPanel.timerCallback();
        EXPECT_EQ (sustainPanel.getCompMeter().getNeedle().getValue(), step.sustainReduction);
    }

    // A poll of one panel moves only its own dial.
    processor.attackGainReduction.store (-12.0f);
    processor.sustainGainReduction.store (-2.0f);
    attackPanel.timerCallback();
    EXPECT_EQ (attackPanel.getCompMeter().getNeedle().getValue(), -12.0f);
    EXPECT_EQ (sustainPanel.getCompMeter().getNeedle().getValue(), -1.0f);
}

TEST_F (CompressorPanel, ResetTurnsAutogainOnAndFeedsTheDial)
{
    for (const bool attack : { true, false })
    {
        auto& panel = attack ? attackPanel : sustainPanel;
        parameters (attack).autoGain->setValue (0.0f);
        panel.timerCallback();
        ASSERT_FALSE (panel.getSwitch (0).getToggleState());

        (attack ? processor.attackGainReduction : processor.sustainGainReduction).store (-4.0f);
        panel.resetToDefaults();

        EXPECT_TRUE (parameters (attack).autoGain->get()) << attack;
        EXPECT_TRUE (panel.getSwitch (0).getToggleState()) << attack;
        EXPECT_EQ (panel.getCompMeter().getNeedle().getValue(), -4.0f) << attack;
    }
}

TEST_F (CompressorPanel, DialAutogainAndCaptionReachNoValueLabel)
{
    const auto valueTexts = [this]
    {
        juce::StringArray texts;
        for (int i = 0; i < attackPanel.getNumKnobs(); ++i)
            texts.add (dynamic_cast<juce::Label*> (attackPanel.getKnobLabel (i).getChildComponent (1))->getText());
        return texts;
    };

    for (int i = 0; i < attackPanel.getNumKnobs(); ++i)
        attackPanel.getKnobParameter (i).setValue (0.77f);
    const auto before = valueTexts();

    for (auto* other : { (juce::Component*) &attackPanel.getCompMeter(),
                         (juce::Component*) &attackPanel.getCompMeter().getNeedle(),
                         (juce::Component*) &attackPanel.getSwitch (0), (juce::Component*) &attackPanel.getSwitchCaption (0) })
    {
        attackPanel.mouseEnter (makeMouseEvent (*other, { 5.0f, 5.0f }));
        attackPanel.mouseDrag (makeMouseEvent (*other, { 5.0f, 5.0f }));
    }

    EXPECT_EQ (valueTexts(), before);

    // A knob's own event does reach its label.
    attackPanel.mouseEnter (makeMouseEvent (attackPanel.getKnob (ratioKnob), { 5.0f, 5.0f }));
    EXPECT_NE (valueTexts()[ratioKnob], before[ratioKnob]);
}

TEST_F (CompressorPanel, PaintedPanelShowsTheNeedleInItsHalfsColour)
{
    for (auto* panel : { &attackPanel, &sustainPanel })
    {
        processor.attackGainReduction.store (-10.0f);
        processor.sustainGainReduction.store (-10.0f);
        panel->timerCallback();

        const auto image = paintImage (429, 280, [panel] (juce::Graphics& g) { panel->paintEntireComponent (g, true); });

        // -10 dB is the middle of the scale: the needle stands straight up from the
        // pivot at x = 139 + 75, from 10.2 to 35.4 pixels below the dial's top.
        const auto colour = panel->isAttackHalf() ? CompMeter::attackNeedleColour : CompMeter::sustainNeedleColour;
        EXPECT_TRUE (pixelIs (image, 214, 45 + 20, juce::Colour (colour), 8)) << panel->isAttackHalf();
        EXPECT_FALSE (isBlank (image));
    }
}
