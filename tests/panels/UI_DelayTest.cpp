/*
 * Checks that the delay panel shows, edits and resets the right time knobs for its two switches,
 * synced and linked. A table of the switch states gives the expected pair of knobs, and a shared
 * check compares a panel with one row of it. Tests drive one side and read the other: clicks and
 * knob turns must reach the processor's parameters at once, while changes made on the parameters
 * reach a built panel through timerCallback, which the tests call by hand instead of waiting for a
 * timer. The remaining tests pin down the layout, the host events of a reset and the painted
 * lines.
 */
#include "panels/UI_Delay.h"
#include "support/HostRecorder.h"
#include "support/MouseEvents.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    // The knobs whose visibility depends on the switches. A knob left out of this list would not
    // be checked for being hidden.
    constexpr int timeKnobs[] { UI_Delay::freeTimeLeftKnob,   UI_Delay::freeTimeRightKnob,
                                UI_Delay::syncTimeLeftKnob,   UI_Delay::syncTimeRightKnob,
                                UI_Delay::syncTimeLinkedKnob, UI_Delay::freeTimeLinkedKnob };

    /** A state of the two switches and the time knobs it shows, left and right place. */
    struct TimeState
    {
        // When linked is on, the right place holds a linked twin instead of the right channel's
        // own knob; the left place depends on synced alone.
        bool synced, linked;
        int left, right;
    };

    // Tests also pick rows by index, so the order matters: 0 is both off, 2 is synced only, 3 is
    // both on.
    constexpr TimeState timeStates[] {
        { false, false, UI_Delay::freeTimeLeftKnob, UI_Delay::freeTimeRightKnob },
        { false, true, UI_Delay::freeTimeLeftKnob, UI_Delay::freeTimeLinkedKnob },
        { true, false, UI_Delay::syncTimeLeftKnob, UI_Delay::syncTimeRightKnob },
        { true, true, UI_Delay::syncTimeLeftKnob, UI_Delay::syncTimeLinkedKnob },
    };

    // GoogleTest builds a new fixture for each test, so parameter changes in one test don't carry
    // over to the next. Within a test they stay until set again.
    struct DelayPanel : ::testing::Test
    {
        DelayParameters& parameters (ChainHalf half) { return processor.getChainParameters (half).delay; }

        // Writes the parameters only. A panel built afterwards starts in this state; one that
        // already exists needs a timerCallback to follow.
        void setState (ChainHalf half, bool synced, bool linked)
        {
            parameters (half).synced->setValue (synced ? 1.0f : 0.0f);
            parameters (half).linked->setValue (linked ? 1.0f : 0.0f);
        }

        std::unique_ptr<UI_Delay> makePanel (bool attack)
        {
            auto panel = std::make_unique<UI_Delay> (processor, attack);
            // The design size, at which the layout and painting tests can use design coordinates
            // unscaled.
            panel->setSize (429, 280);
            return panel;
        }

        /** Checks that exactly the state's two time knobs, and their labels, show. */
        static ::testing::AssertionResult showsTimeKnobsOf (UI_Delay& panel, const TimeState& state)
        {
            for (const auto knob : timeKnobs)
            {
                // With linked on and synced off, for example, freeTimeLeftKnob and
                // freeTimeLinkedKnob are expected, and the other four must be hidden.
                const auto expected = knob == state.left || knob == state.right;

                if (panel.getKnob (knob).isVisible() != expected || panel.getKnobLabel (knob).isVisible() != expected)
                    return ::testing::AssertionFailure()
                           << "synced " << state.synced << ", linked " << state.linked << ": time knob " << knob
                           << (expected ? " hidden" : " shown") << " (label "
                           << (panel.getKnobLabel (knob).isVisible() ? "shown" : "hidden") << ")";
            }

            // Knobs from feedbackKnob to outKnob don't depend on the switches and must show in
            // each state. The loop needs their indices to be contiguous.
            for (int knob = UI_Delay::feedbackKnob; knob <= UI_Delay::outKnob; ++knob)
                if (! panel.getKnob (knob).isVisible() || ! panel.getKnobLabel (knob).isVisible())
                    return ::testing::AssertionFailure() << "knob " << knob << " hidden";

            return ::testing::AssertionSuccess();
        }

        // Panels take this processor in their constructor. They are locals of the test bodies, so
        // they are destroyed before it.
        KalvoraAudioProcessor processor;
    };
} // namespace

TEST_F (DelayPanel, LaysOutTheDesignFrameAtItsWidth)
{
    auto panel = makePanel (true);
    // The time knobs share two places and lie on top of each other, so visibility alone decides
    // which one the user sees and reaches.
    const juce::Rectangle<int> leftPlace (107, 72, 80, 80), rightPlace (242, 72, 80, 80);

    for (const auto knob : { UI_Delay::freeTimeLeftKnob, UI_Delay::syncTimeLeftKnob })
        EXPECT_EQ (panel->getKnob (knob).getBounds(), leftPlace) << knob;
    for (const auto knob : { UI_Delay::freeTimeRightKnob, UI_Delay::syncTimeRightKnob, UI_Delay::syncTimeLinkedKnob,
                             UI_Delay::freeTimeLinkedKnob })
        EXPECT_EQ (panel->getKnob (knob).getBounds(), rightPlace) << knob;

    EXPECT_EQ (panel->getSwitch (UI_Delay::syncedSwitch).getBounds(), juce::Rectangle<int> (198, 116, 31, 31));
    EXPECT_EQ (panel->getSwitch (UI_Delay::linkedSwitch).getBounds(), juce::Rectangle<int> (198, 78, 31, 31));
    EXPECT_EQ (panel->getKnob (UI_Delay::mixKnob).getBounds(), juce::Rectangle<int> (170, 196, 32, 32));
    EXPECT_EQ (panel->getKnob (UI_Delay::outKnob).getBounds(), juce::Rectangle<int> (226, 196, 32, 32));

    for (int i = 0; i < panel->getNumKnobs(); ++i)
    {
        // The time knobs sit on both sides of the small knobs in index order: the linked twins
        // come after outKnob, which is why both ends are tested.
        const auto medium = i < UI_Delay::feedbackKnob || i > UI_Delay::outKnob;
        // Looks are compared by address, so the knob must use the shared object of the processor's
        // set. The casts give both branches one common pointer type.
        EXPECT_EQ (&panel->getKnob (i).getLookAndFeel(),
                   medium ? (juce::LookAndFeel*) &processor.getLookAndFeelSet().getMediumKnobLook (ChainHalf::attack)
                          : (juce::LookAndFeel*) &processor.getLookAndFeelSet().getSmallKnobLook())
            << i;
    }
}

TEST_F (DelayPanel, EachStateOfTheSwitchesShowsItsTimeKnobs)
{
    for (const bool attack : { true, false })
    {
        const auto half = attack ? ChainHalf::attack : ChainHalf::sustain;

        // As built in each state.
        for (const auto& state : timeStates)
        {
            setState (half, state.synced, state.linked);
            auto panel = makePanel (attack);
            EXPECT_TRUE (showsTimeKnobsOf (*panel, state)) << attack;
        }

        // And after the user's clicks, from every state to every other.
        auto panel = makePanel (attack);
        // Covers all 16 pairs, including a state to itself, on one panel, so that a knob left
        // visible by an earlier change would show up.
        for (const auto& from : timeStates)
        {
            for (const auto& to : timeStates)
            {
                // The synchronous notification runs the switch's listeners before the call
                // returns, so the checks need no timerCallback in between.
                panel->getSwitch (UI_Delay::syncedSwitch).setToggleState (from.synced, juce::sendNotificationSync);
                panel->getSwitch (UI_Delay::linkedSwitch).setToggleState (from.linked, juce::sendNotificationSync);
                ASSERT_TRUE (showsTimeKnobsOf (*panel, from));

                // Linked changes before synced here, the reverse of the order above. From both off
                // to both on, the panel thus passes through linked only, and the knobs of that
                // step must not remain.
                panel->getSwitch (UI_Delay::linkedSwitch).setToggleState (to.linked, juce::sendNotificationSync);
                panel->getSwitch (UI_Delay::syncedSwitch).setToggleState (to.synced, juce::sendNotificationSync);
                EXPECT_TRUE (showsTimeKnobsOf (*panel, to)) << attack;
                // The click must also have reached the parameter of this panel's half, not just
                // the view.
                EXPECT_EQ (parameters (half).synced->get(), to.synced);
                EXPECT_EQ (parameters (half).linked->get(), to.linked);
            }
        }
    }
}

TEST_F (DelayPanel, EachHalfShowsItsOwnState)
{
    setState (ChainHalf::attack, true, false);
    setState (ChainHalf::sustain, false, false);

    auto attackPanel = makePanel (true);
    auto sustainPanel = makePanel (false);
    EXPECT_TRUE (showsTimeKnobsOf (*attackPanel, timeStates[2]));
    EXPECT_TRUE (showsTimeKnobsOf (*sustainPanel, timeStates[0]));

    // A click on one half's switch leaves the other half's panel as it was.
    attackPanel->getSwitch (UI_Delay::linkedSwitch).setToggleState (true, juce::sendNotificationSync);
    // The poll gives the sustain panel the chance to pick up a change; without it, a click that
    // wrongly reached the sustain parameters could go unseen.
    sustainPanel->timerCallback();
    EXPECT_TRUE (showsTimeKnobsOf (*attackPanel, timeStates[3]));
    EXPECT_TRUE (showsTimeKnobsOf (*sustainPanel, timeStates[0]));
}

TEST_F (DelayPanel, PollShowsTheTimeKnobsOfAHostChange)
{
    auto panel = makePanel (true);
    auto& delay = parameters (ChainHalf::attack);

    // Between the second and third rows both switches flip, so a single poll has to take over two
    // changes at once.
    for (const auto& state : timeStates)
    {
        delay.synced->setValueNotifyingHost (state.synced ? 1.0f : 0.0f);
        delay.linked->setValueNotifyingHost (state.linked ? 1.0f : 0.0f);
        panel->timerCallback();

        EXPECT_TRUE (showsTimeKnobsOf (*panel, state));
        EXPECT_EQ (panel->getSwitch (UI_Delay::syncedSwitch).getToggleState(), state.synced);
        EXPECT_EQ (panel->getSwitch (UI_Delay::linkedSwitch).getToggleState(), state.linked);
    }
}

TEST_F (DelayPanel, PollShowsTheTimeKnobsOfALoadedPreset)
{
    // The random name keeps runs that share the temp directory from using each other's files.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("delay-panel-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    const auto preset = folder.getChildFile ("Free times.kvp");

    setState (ChainHalf::attack, false, false);
    ASSERT_TRUE (processor.savePresetFile (preset));

    // Moves both switches away from the saved state before the panel is built, so that only
    // loading the preset can bring the free times back.
    setState (ChainHalf::attack, true, true);
    auto panel = makePanel (true);
    ASSERT_TRUE (showsTimeKnobsOf (*panel, timeStates[3]));

    processor.loadPresetFile (preset);
    // Confirms that the load reached the parameter before the poll, so a failure further down
    // points at the panel.
    ASSERT_FALSE (parameters (ChainHalf::attack).synced->get());
    panel->timerCallback();

    // The free times, which the engine now plays, are the ones shown and edited.
    EXPECT_TRUE (showsTimeKnobsOf (*panel, timeStates[0]));
    EXPECT_FALSE (panel->getSwitch (UI_Delay::syncedSwitch).getToggleState());

    folder.deleteRecursively();
}

TEST_F (DelayPanel, ResetSwitchesLinkedThenSyncedOnWithAGestureOnlyWhenOff)
{
    // In the order in which the reset must write them. The linked twins have no entry, as they
    // share the left times' parameters and must not send a second value.
    const std::vector<std::string> knobSuffixes { "TIMEFREEL", "TIMEFREER", "TIMESYNCL", "TIMESYNCR", "FEEDBACK",
                                                  "PONG",      "LC",        "HC",        "MIX",       "OUTPUT" };

    for (const bool attack : { true, false })
    {
        const auto half = attack ? ChainHalf::attack : ChainHalf::sustain;
        const std::string prefix = attack ? "ATT_DELAY_" : "SUS_DELAY_";
        auto panel = makePanel (attack);

        for (const auto& state : timeStates)
        {
            // Each reset leaves the defaults behind, so the knobs are moved again before every
            // round.
            for (int i = 0; i < panel->getNumKnobs(); ++i)
                panel->getKnobParameter (i).setValue (0.8f);
            setState (half, state.synced, state.linked);
            panel->timerCallback();

            std::vector<std::string> expected;
            for (const auto& suffix : knobSuffixes)
            {
                auto* parameter = processor.findParameter (prefix + suffix);
                ASSERT_NE (parameter, nullptr);
                expected.push_back ("value " + prefix + suffix + " "
                                    + juce::String (parameter->getDefaultValue(), 4).toStdString());
            }

            // A switch that is already on adds no events. From both off, the ten knob values are
            // followed by begin, value and end for LINKED, then the same for SYNCED: 16 events.
            // From both on, only the ten values remain.
            for (const auto& [suffix, wasOn] : { std::pair { "LINKED", state.linked }, std::pair { "SYNCED", state.synced } })
                if (! wasOn)
                    for (const auto* event : { "begin ", "value ", "end " })
                        expected.push_back (event + prefix + suffix + (std::string (event) == "value " ? " " + juce::String (1.0f, 4).toStdString() : std::string()));

            // Created after the setup, so that the setup's own changes are not among the recorded
            // events.
            HostRecorder recorder (processor);
            panel->resetToDefaults();

            // Comparing whole vectors checks order and number too, so an extra or repeated event
            // fails as well.
            EXPECT_EQ (recorder.events, expected) << attack << " from synced " << state.synced << ", linked " << state.linked;
            // No timerCallback here: the reset itself has to bring the panel up to date.
            EXPECT_TRUE (showsTimeKnobsOf (*panel, timeStates[3]));

            // The linked twins followed their parameters in the reset's poll.
            EXPECT_EQ (panel->getKnob (UI_Delay::freeTimeLinkedKnob).getValue(), panel->getKnob (UI_Delay::freeTimeLeftKnob).getValue());
            EXPECT_EQ (panel->getKnob (UI_Delay::syncTimeLinkedKnob).getValue(), panel->getKnob (UI_Delay::syncTimeLeftKnob).getValue());
        }
    }
}

TEST_F (DelayPanel, LinkedTwinShowsTheLeftTimeInItsTimeRLabel)
{
    auto& delay = parameters (ChainHalf::attack);
    setState (ChainHalf::attack, false, true);
    // setValue takes a normalised value from 0 to 1, so the time goes through the parameter's
    // range. Left and right differ, so the twin's text tells which one it shows.
    delay.timeFreeLeft->setValue (delay.timeFreeLeft->getRange().convertTo0to1 (500.0f));
    delay.timeFreeRight->setValue (delay.timeFreeRight->getRange().convertTo0to1 (100.0f));

    auto panel = makePanel (true);
    auto& twin = panel->getKnob (UI_Delay::freeTimeLinkedKnob);
    EXPECT_EQ (twin.getValue(), panel->getKnob (UI_Delay::freeTimeLeftKnob).getValue());

    panel->mouseEnter (makeMouseEvent (twin, { 10.0f, 10.0f }));
    // While the mouse is over the knob, the label's second child carries the value. Only the start
    // of the text is compared, which leaves room for a unit after the number.
    const auto text = dynamic_cast<juce::Label*> (panel->getKnobLabel (UI_Delay::freeTimeLinkedKnob).getChildComponent (1))->getText();
    EXPECT_TRUE (text.startsWith ("500")) << text;

    // Turning the twin moves the left time; the right time stays.
    twin.setValue (delay.timeFreeLeft->getRange().convertTo0to1 (800.0f), juce::sendNotificationSync);
    // The tolerance allows for rounding on the way through the normalised range.
    EXPECT_NEAR (delay.timeFreeLeft->get(), 800.0f, 0.5f);
    EXPECT_NEAR (delay.timeFreeRight->get(), 100.0f, 0.5f);
}

TEST_F (DelayPanel, PaintsTheLinesFromTheTimeCaptionsToTheLinkedSwitch)
{
    for (const int width : { 429, 858 })
    {
        auto panel = makePanel (true);
        panel->setSize (width, width * 280 / 429);
        // Pixels per design unit, 1 or 2. Both widths are whole multiples of 429, so the integer
        // divisions here are exact.
        const auto s = width / 429;
        // Calls the panel's own paint, which doesn't draw child components, so knobs and switches
        // can't hide or imitate the lines.
        const auto image = paintImage (panel->getWidth(), panel->getHeight(), [&] (juce::Graphics& g) { panel->paint (g); });

        // Along y = 67 from x = 185 to 212 and from 241 back to 213, then down to 80.
        for (const auto x : { 190, 200, 220, 235 })
            EXPECT_GT (maxAlphaIn (image, { x * s, 66 * s, s, 2 * s }), 5) << width << " at x " << x;
        // Looks just above the linked switch, whose top is at y = 78, where the downward line is
        // not yet covered by it.
        EXPECT_GT (maxAlphaIn (image, { 211 * s, 75 * s, 3 * s, 2 * s }), 5) << width;

        // Takes the stronger of the two rows around the line, since the colour of a nearly
        // transparent pixel says little.
        const auto pixel = image.getPixelAt (200 * s, 66 * s).getAlpha() > image.getPixelAt (200 * s, 67 * s).getAlpha()
                               ? image.getPixelAt (200 * s, 66 * s)
                               : image.getPixelAt (200 * s, 67 * s);
        // At most 0x33 of 0xff, or 20 percent opacity, together with a high red value: a faint,
        // light line.
        EXPECT_LE (pixel.getAlpha(), 0x33) << width;
        EXPECT_GT (pixel.getRed(), 0xe0) << width;

        // Nothing else: not left of the lines, nor below the switch's top.
        EXPECT_EQ (maxAlphaIn (image, { 0, 0, 180 * s, 280 * s }), 0) << width;
        // Starts at y = 82, just past the end of the downward line at 80.
        EXPECT_EQ (maxAlphaIn (image, { 180 * s, 82 * s, 70 * s, 150 * s }), 0) << width;
    }
}
