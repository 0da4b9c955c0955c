/*
 * Exercises the chorus panel as a sample of how an effect panel behaves: layout, knob setup, value
 * labels and following its parameters. The fixture holds a processor and an attack panel at design
 * size. Mouse handlers and the timer callback are called directly, so no window or real input is
 * needed, and only the hover test runs the message loop, because fades take time.
 */
#include "panels/UI_Chorus.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // Indices in the order the panel adds its knobs, which is not their order on screen: stereo
    // stands to the left of speed.
    enum Knob
    {
        depth, speed, stereo, mix, out
    };

    struct ChorusPanel : ::testing::Test
    {
        void SetUp() override { panel.setSize (429, 280); }

        // Relies on the value being the second child of the knob's label component and a
        // juce::Label; the cast is not checked, so a change to that structure breaks the tests
        // here.
        juce::Label& valueOf (int knob) { return *dynamic_cast<juce::Label*> (panel.getKnobLabel (knob).getChildComponent (1)); }

        /** Moves every knob parameter on, without telling the labels. */
        void moveParameters()
        {
            for (int i = 0; i < panel.getNumKnobs(); ++i)
            {
                auto& p = panel.getKnobParameter (i);
                // setValue changes the parameter without notifying listeners, so a label keeps its
                // old text until an event refreshes it. The step wraps within the 0 to 1 range,
                // for example 0.8 + 0.37 gives 0.17.
                p.setValue (std::fmod (p.getValue() + 0.37f, 1.0f));
            }
        }

        juce::StringArray valueTexts()
        {
            juce::StringArray texts;
            for (int i = 0; i < panel.getNumKnobs(); ++i)
                texts.add (valueOf (i).getText());
            return texts;
        }

        // Must stay declared before the panel, which is constructed with it and has to be
        // destroyed first.
        KalvoraAudioProcessor processor;
        UI_Chorus panel { processor, true };
    };
} // namespace

TEST_F (ChorusPanel, LaysOutTheDesignFrameAtItsWidth)
{
    EXPECT_EQ (panel.getKnob (depth).getBounds(), juce::Rectangle<int> (129, 139, 32, 32));
    EXPECT_EQ (panel.getSwitch (0).getBounds(), juce::Rectangle<int> (29, 137, 84, 35));
    EXPECT_EQ (panel.getSwitchCaption (0).getBounds(), juce::Rectangle<int> (31, 116, 80, 15));
    EXPECT_EQ (panel.getKnob (mix).getX(), 314);
    EXPECT_EQ (panel.getKnob (out).getX(), 366);

    panel.setSize (858, 560);
    // Twice the design width doubles the bounds checked above: 129, 139, 32, 32 becomes 258, 278,
    // 64, 64.
    EXPECT_EQ (panel.getKnob (depth).getBounds(), juce::Rectangle<int> (258, 278, 64, 64));
    EXPECT_EQ (panel.getKnobLabel (depth).getBounds(), juce::Rectangle<int> (230, 234, 120, 30));

    // From left to right: Waveform, Depth, Stereo, Speed, Mix, Out.
    EXPECT_LT (panel.getSwitch (0).getX(), panel.getKnob (depth).getX());
    EXPECT_LT (panel.getKnob (depth).getX(), panel.getKnob (stereo).getX());
    EXPECT_LT (panel.getKnob (stereo).getX(), panel.getKnob (speed).getX());
    EXPECT_LT (panel.getKnob (speed).getX(), panel.getKnob (mix).getX());

    // Width alone sets the scale: at width 0 each child collapses to an empty rectangle at the
    // origin, although the height is still 280.
    panel.setSize (0, 280);
    for (auto* child : panel.getChildren())
        EXPECT_EQ (child->getBounds(), juce::Rectangle<int>()) << child->getName();
}

TEST_F (ChorusPanel, KnobsAreRotaryWithTheSharedTravel)
{
    for (int i = 0; i < panel.getNumKnobs(); ++i)
    {
        auto& knob = panel.getKnob (i);
        const auto rotary = knob.getRotaryParameters();
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        // The angles are 1.25 pi and 2.75 pi, a travel of 270 degrees.
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, 3.9269908f);
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, 8.6393795f);
        EXPECT_TRUE (rotary.stopAtEnd);
        EXPECT_EQ (&knob.getLookAndFeel(), &processor.getLookAndFeelSet().getSmallKnobLook());
    }

    // The waveform switch takes its look from the chain half, so the attack panel and the sustain
    // panel below must use different getters.
    EXPECT_EQ (&panel.getSwitch (0).getLookAndFeel(),
               &processor.getLookAndFeelSet().getWaveformLook (ChainHalf::attack));

    UI_Chorus sustain (processor, false);
    EXPECT_EQ (&sustain.getSwitch (0).getLookAndFeel(),
               &processor.getLookAndFeelSet().getWaveformLook (ChainHalf::sustain));
}

TEST_F (ChorusPanel, KnobEventsReachOnlyTheirOwnValueLabel)
{
    const juce::MouseWheelDetails wheel { 0.0f, 0.1f, false, false, false };
    const std::function<void (const juce::MouseEvent&)> gestures[] = {
        [this] (const juce::MouseEvent& e) { panel.mouseEnter (e); },
        [this] (const juce::MouseEvent& e) { panel.mouseDrag (e); },
        [this] (const juce::MouseEvent& e) { panel.mouseDoubleClick (e); },
        [&] (const juce::MouseEvent& e) { panel.mouseWheelMove (e, wheel); },
    };

    for (const auto& gesture : gestures)
    {
        for (int knob = 0; knob < panel.getNumKnobs(); ++knob)
        {
            // Makes each label out of date first, so that a label whose text changes is one that
            // the event has refreshed.
            moveParameters();
            const auto before = valueTexts();
            gesture (makeMouseEvent (panel.getKnob (knob), { 10.0f, 10.0f }));
            const auto after = valueTexts();

            for (int i = 0; i < panel.getNumKnobs(); ++i)
                EXPECT_EQ (after[i] != before[i], i == knob) << "event on knob " << knob << ", label " << i;
        }

        // The switch, a caption, a value label and the panel itself reach no label.
        moveParameters();
        const auto before = valueTexts();
        for (auto* other : { (juce::Component*) &panel.getSwitch (0), (juce::Component*) &panel.getSwitchCaption (0),
                             (juce::Component*) &panel.getKnobLabel (depth), (juce::Component*) &panel })
            gesture (makeMouseEvent (*other, { 2.0f, 2.0f }));
        EXPECT_EQ (valueTexts(), before);
        // The double-click sent to the value's parent label must not open a text editor either.
        EXPECT_EQ (valueOf (depth).getCurrentTextEditor(), nullptr);
    }
}

TEST_F (ChorusPanel, HoverFadesOnlyTheHoveredKnobsValueIn)
{
    // Off screen the animator hides a fading-out label at once; a fade-in runs.
    const auto shown = [this] (int knob) { return valueOf (knob).isVisible() && valueOf (knob).getAlpha() == 1.0f; };

    panel.mouseEnter (makeMouseEvent (panel.getKnob (stereo), { 10.0f, 10.0f }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return shown (stereo); }, 1000));

    for (int i = 0; i < panel.getNumKnobs(); ++i)
        EXPECT_EQ (shown (i), i == stereo) << i;

    panel.mouseExit (makeMouseEvent (panel.getSwitch (0), { 2.0f, 2.0f }));
    panel.mouseExit (makeMouseEvent (panel.getKnob (depth), { 2.0f, 2.0f }));
    // Waits for two fade lengths, so that a fade-out wrongly started by the two exits above would
    // have shown by now.
    runMessageLoop (2 * FlatLabel::fadeMs);
    EXPECT_TRUE (shown (stereo));

    panel.mouseExit (makeMouseEvent (panel.getKnob (stereo), { 10.0f, 10.0f }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! shown (stereo); }, 1000));
}

TEST_F (ChorusPanel, ControlsFollowTheirParametersThroughThePoll)
{
    // The half must match the panel, which the fixture builds for attack.
    auto& chorus = processor.getChainParameters (ChainHalf::attack).chorus;
    chorus.stereo->setValue (0.25f);
    chorus.waveform->setValue (1.0f);
    // Stands in for the timer. As setValue sends no notification, the controls can only learn the
    // new values from this poll.
    panel.timerCallback();

    EXPECT_FLOAT_EQ ((float) panel.getKnob (stereo).getValue(), 0.25f);
    EXPECT_TRUE (panel.getSwitch (0).getToggleState());
}
