/*
 * Drives a help component with hand-made mouse events and direct timer callbacks, so no test waits
 * for real time or needs a window. A move selects a pending help and starts the show timer; the
 * timer callback turns it into the shown help, with or without a bubble, and dispatching the
 * pending messages tells the listeners. The tests follow that path for moves between controls,
 * exits, shared and unusable help ids, hidden editors and controls deleted early.
 */
#include "velk/interface/InteractiveHelpComponent.h"

#include <gtest/gtest.h>

#include <memory>

using juce::velk::InteractiveHelpComponent;

namespace
{
    // The position is relative to the given component, which is passed as both the event's target
    // and its originator. The event has no buttons, no clicks and no drag.
    juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 0,
                                 false);
    }

    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    };

    /** An editor of 400 x 300 with two knobs, a combo box and a spot without help. */
    struct HelpFixture
    {
        HelpFixture()
        {
            editor.setSize (400, 300);
            // A plain JUCE component starts out invisible, and the visibility watch test needs an
            // editor that is on show at first.
            editor.setVisible (true);
            for (auto* c : { &gain, &mix, &spare })
                editor.addAndMakeVisible (c);
            editor.addAndMakeVisible (shape);
            editor.addAndMakeVisible (help);
            gain.setBounds (20, 120, 40, 40);
            mix.setBounds (320, 120, 40, 40);
            shape.setBounds (150, 20, 100, 24);
            spare.setBounds (150, 200, 40, 40);

            // Ids are indices into this list. Id 3 has an empty text and 4 is the first id past
            // the end; spare is left unregistered so that a test can give it the id it needs.
            help.setHelpTexts ({ "Gain of the output.", "Dry/wet blend.", "Wave shape.", "" });
            help.addHelpComponent (&gain, 0);
            help.addHelpComponent (&mix, 1);
            help.addHelpComponent (&shape, 2);
            help.addChangeListener (&counter);
        }

        // The counter is the last member and is destroyed before help, so it must be taken off the
        // listener list first.
        ~HelpFixture() { help.removeChangeListener (&counter); }

        void moveOver (juce::Component& c) { help.mouseMove (mouseAt (c, { 5.0f, 5.0f })); }

        /** Lets the show timer fire and delivers its change message. */
        void fireShowTimer()
        {
            // The callback is called directly, which works whether or not the timer is running, so
            // tests may stop the timer beforehand.
            help.timerCallback (InteractiveHelpComponent::showTimerId);
            help.dispatchPendingMessages();
        }

        int showDelay() const
        {
            // A stopped timer is reported as -1, so one comparison covers both the running state
            // and the interval.
            return help.isTimerRunning (InteractiveHelpComponent::showTimerId)
                       ? help.getTimerInterval (InteractiveHelpComponent::showTimerId)
                       : -1;
        }

        // Members are destroyed in reverse order, so help goes before the controls it was given
        // and before the editor that holds them all.
        juce::Component editor, gain, mix, spare;
        juce::ComboBox shape;
        InteractiveHelpComponent help;
        ChangeCounter counter;
    };
} // namespace

TEST (InteractiveHelpComponent, ShowTimerWaitsLongerForTextThanForBubbles)
{
    for (const auto bubbleMode : { false, true })
    {
        HelpFixture f;
        f.help.setBubbleMode (bubbleMode);

        f.moveOver (f.gain);
        EXPECT_EQ (f.help.getPendingHelpId(), 0);
        EXPECT_EQ (f.showDelay(), bubbleMode ? 10 : 250);

        // Stopping the timer by hand makes a restart visible: had the second move started it
        // again, the delay would not be -1.
        f.help.stopTimer (InteractiveHelpComponent::showTimerId);
        f.moveOver (f.gain); // same help again: nothing restarts
        EXPECT_EQ (f.showDelay(), -1);

        f.fireShowTimer();
        EXPECT_EQ (f.help.getCurrentHelpText(), "Gain of the output.");
        EXPECT_EQ (f.help.getShownHelpId(), 0);
        EXPECT_EQ (f.counter.changes, 1);
        EXPECT_EQ (f.help.getBubble().isVisible(), bubbleMode);

        // Onto another control: a visible bubble follows at once.
        f.moveOver (f.mix);
        EXPECT_EQ (f.showDelay(), bubbleMode ? 10 : 250);

        // Leaving every registered control clears the help at once and announces -1.
        f.help.mouseExit (mouseAt (f.mix, { -300.0f, 150.0f }));
        EXPECT_EQ (f.help.getPendingHelpId(), -1);
        EXPECT_EQ (f.help.getCurrentHelpText(), "");
        EXPECT_EQ (f.showDelay(), bubbleMode ? 10 : 250);
        EXPECT_EQ (f.help.getShownHelpId(), -1);
        f.help.dispatchPendingMessages();
        EXPECT_EQ (f.counter.changes, 2);

        // The change to -1 was announced on the exit, so the timer now only hides the bubble and
        // the count stays at 2.
        f.fireShowTimer();
        EXPECT_FALSE (f.help.getBubble().isVisible());
        EXPECT_EQ (f.counter.changes, 2);
    }
}

TEST (InteractiveHelpComponent, MovingOntoAnUnregisteredSpotClearsAfterTenMilliseconds)
{
    HelpFixture f;
    f.moveOver (f.mix);
    f.fireShowTimer();
    ASSERT_EQ (f.help.getShownHelpId(), 1);

    f.moveOver (f.spare);
    EXPECT_EQ (f.help.getPendingHelpId(), -1);
    // The delay is 10 although bubble mode is not turned on here: the longer wait of 250 is for a
    // control that has help to show.
    EXPECT_EQ (f.showDelay(), 10);
    EXPECT_EQ (f.help.getShownHelpId(), -1);

    // Disabled help selects nothing, even over a registered control.
    f.help.setHelpEnabled (false);
    f.moveOver (f.gain);
    EXPECT_EQ (f.help.getPendingHelpId(), -1);
}

TEST (InteractiveHelpComponent, TheTextOfAComboBoxKeepsTheComboBoxHelp)
{
    HelpFixture f;
    // A JUCE combo box shows its text in a child label, which receives the mouse in place of the
    // box.
    auto* text = f.shape.getChildComponent (0);
    ASSERT_NE (text, nullptr);

    f.moveOver (f.shape);
    ASSERT_EQ (f.help.getPendingHelpId(), 2);
    // With the timer stopped, the -1 at the end proves that neither the exit nor the move over the
    // text started it again.
    f.help.stopTimer (InteractiveHelpComponent::showTimerId);

    // The combo box reports an exit when the mouse goes onto its text ...
    f.help.mouseExit (mouseAt (f.shape, { 30.0f, 10.0f }));
    EXPECT_EQ (f.help.getPendingHelpId(), 2);
    // ... and moves over the text count as moves over the combo box.
    f.help.mouseMove (mouseAt (*text, { 3.0f, 3.0f }));
    EXPECT_EQ (f.help.getPendingHelpId(), 2);
    EXPECT_EQ (f.showDelay(), -1);
}

TEST (InteractiveHelpComponent, SharedHelpIdShowsTheSameTextAndTheBubblePointsAtTheFirst)
{
    HelpFixture f;
    f.help.setBubbleMode (true);
    // The gain was registered for id 0 first, so it stays the bubble's target even when the mouse
    // is over the spare knob.
    f.help.addHelpComponent (&f.spare, 0); // shares the gain's help

    f.moveOver (f.spare);
    f.fireShowTimer();
    EXPECT_EQ (f.help.getCurrentHelpText(), "Gain of the output.");

    const auto& bubble = f.help.getBubble();
    ASSERT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.getParentComponent(), &f.editor);

    // Where a bubble with this text pointing at each of the two would go.
    const auto placedAt = [&] (juce::Component& target)
    {
        juce::BubbleMessageComponent reference;
        // The reference needs the same parent, text and font as the real bubble, since its size
        // and place depend on them. It is a local object and leaves the editor when the lambda
        // returns.
        f.editor.addChildComponent (reference);
        juce::AttributedString text;
        text.append ("Gain of the output.", juce::Font (14.0f), juce::Colours::white);
        reference.showAt (&target, text, 0);
        return reference.getBounds();
    };
    EXPECT_EQ (bubble.getBounds(), placedAt (f.gain));
    // The two knobs lie far enough apart for their bubbles to differ; without this check the
    // comparison above could pass for either target.
    EXPECT_NE (bubble.getBounds(), placedAt (f.spare));
}

TEST (InteractiveHelpComponent, HelpWithoutTextHidesTheBubbleAndAnnouncesNone)
{
    struct Case { const char* what; int helpId; };
    // The fixture has texts 0 to 3, so these ids hit the empty text, a place past the end and one
    // before the start.
    for (const auto c : { Case { "empty text", 3 }, Case { "id past the texts", 7 }, Case { "negative id", -5 } })
    {
        HelpFixture f;
        f.help.setBubbleMode (true);
        f.help.addHelpComponent (&f.spare, c.helpId);

        // A proper bubble is shown first, so that there is something to hide and a first change to
        // count from.
        f.moveOver (f.gain);
        f.fireShowTimer();
        ASSERT_TRUE (f.help.getBubble().isVisible()) << c.what;
        ASSERT_EQ (f.counter.changes, 1);

        f.moveOver (f.spare);
        f.fireShowTimer();
        EXPECT_FALSE (f.help.getBubble().isVisible()) << c.what;
        EXPECT_EQ (f.help.getCurrentHelpText(), "") << c.what;
        EXPECT_EQ (f.help.getShownHelpId(), -1) << c.what;
        EXPECT_EQ (f.counter.changes, 2) << c.what;
    }

    // Without the bubble, an id past the texts makes the help empty.
    HelpFixture f;
    f.help.addHelpComponent (&f.spare, 99);
    f.moveOver (f.spare);
    f.fireShowTimer();
    EXPECT_EQ (f.help.getCurrentHelpText(), "");
    // Without the bubble the id stays 99 although its text is empty, whereas bubble mode reports
    // -1 for such an id.
    EXPECT_EQ (f.help.getShownHelpId(), 99);
}

TEST (InteractiveHelpComponent, VisibilityWatchHidesHelpOfAHiddenEditor)
{
    HelpFixture f;
    f.help.setBubbleMode (true);
    f.moveOver (f.mix);
    f.fireShowTimer();
    ASSERT_TRUE (f.help.getBubble().isVisible());

    f.help.startVisibilityWatch (100);
    EXPECT_TRUE (f.help.isTimerRunning (InteractiveHelpComponent::visibilityTimerId));
    f.help.timerCallback (InteractiveHelpComponent::visibilityTimerId);
    EXPECT_EQ (f.help.getShownHelpId(), 1); // all on show: nothing changes

    // Only the editor is hidden and the knob's own visible flag stays set, so the watch must not
    // go by the control's flag alone.
    f.editor.setVisible (false);
    f.help.timerCallback (InteractiveHelpComponent::visibilityTimerId);
    f.help.dispatchPendingMessages();
    EXPECT_FALSE (f.help.getBubble().isVisible());
    EXPECT_EQ (f.help.getCurrentHelpText(), "");
    EXPECT_EQ (f.help.getShownHelpId(), -1);
    EXPECT_EQ (f.counter.changes, 2);
}

// The editor outlives both other objects, while the knob is deleted before the help that has it
// registered, with its bubble still in the editor.
TEST (InteractiveHelpComponent, RegisteredComponentsMayGoFirst)
{
    juce::Component editor;
    auto knob = std::make_unique<juce::Component>();
    auto help = std::make_unique<InteractiveHelpComponent>();
    editor.addAndMakeVisible (*knob);
    help->setBubbleMode (true);
    help->setHelpTexts ({ "Knob." });
    help->addHelpComponent (knob.get(), 0);
    help->mouseMove (mouseAt (*knob, {}));
    help->timerCallback (InteractiveHelpComponent::showTimerId);
    ASSERT_EQ (help->getBubble().getParentComponent(), &editor);

    knob.reset();
    help->timerCallback (InteractiveHelpComponent::showTimerId); // its bubble has nothing to point at
    help.reset();                                                 // and the listener is not removed from freed memory
    // The help itself was never added to the editor, so a count of 0 shows that the knob and the
    // bubble are both gone.
    EXPECT_EQ (editor.getNumChildComponents(), 0);
}
