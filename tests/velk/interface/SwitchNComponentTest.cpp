/*
 * Drives a switch of stacked boxes with made-up mouse events and checks which choice is selected,
 * highlighted, reported and painted. The fixture supplies a three-way switch 90 pixels high, and
 * clickAt sends it a press and hands back the selection at once. Listeners hear of a change only
 * later, from the message loop, so a test must run the loop before the log can tell it anything.
 * Painting needs the module's look and feel, which tests attach for the snapshot and then detach.
 */
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "velk/interface/CustomLookAndFeel.h"
#include "velk/interface/SwitchNComponent.h"

#include <gtest/gtest.h>

using namespace juce::velk;

namespace
{
    // Writes to a log owned by the test, which must outlive it. Sharing one log between listeners
    // makes the order of their calls visible. The index is read during the callback, not when the
    // click happens.
    struct RecordingListener : SwitchNComponent::Listener
    {
        RecordingListener (std::vector<std::string>& logToUse, std::string nameToUse)
            : log (logToUse), name (std::move (nameToUse))
        {
        }

        void switchNChanged (SwitchNComponent* s) override
        {
            log.push_back (name + " " + std::to_string (s->getSelectedIndex()));
        }

        std::vector<std::string>& log;
        std::string name;
    };

    class SwitchNComponentTest : public ::testing::Test
    {
    protected:
        SwitchNComponentTest() { threeWay.setBounds (0, 0, 120, 90); }

        int clickAt (float y, float x = 5.0f)
        {
            threeWay.mouseDown (makeMouseEvent (threeWay, { x, y }));
            return threeWay.getSelectedIndex();
        }

        // Declared before the switch, so it is destroyed after it and stays valid for as long as
        // the switch may refer to it.
        CustomLookAndFeel look;
        SwitchNComponent threeWay { { "Sine", "Triangle", "Square" } };
    };

    bool isBlank (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }
} // namespace

TEST_F (SwitchNComponentTest, PlainClicksSelectTheBoxUnderThePointer)
{
    EXPECT_EQ (clickAt (0.0f), 0);
    EXPECT_EQ (clickAt (45.0f), 1);
    EXPECT_EQ (clickAt (89.0f), 2);
    EXPECT_EQ (clickAt (200.0f), 2); // below the last box: limited to it
    EXPECT_EQ (clickAt (-10.0f), 0);
    EXPECT_EQ (clickAt (45.0f, 500.0f), 1); // x plays no part in a click
}

TEST_F (SwitchNComponentTest, WithGapsAClickOnAGapSelectsTheNextChoice)
{
    threeWay.setGapsBetweenItems (true);

    // Five bands over 89 pixels: box, gap, box, gap, box.
    const std::pair<float, int> bands[] = { { 5.0f, 0 }, { 20.0f, -1 }, { 45.0f, 1 }, { 60.0f, -1 }, { 89.0f, 2 } };

    // Each band is 89 / 5 = 17.8 high. So 20 falls in band 1, a gap, 45 in band 2, the box of
    // choice 1, and 60 in band 3, a gap. 89 lies on the far edge and still counts as the last box.
    for (const auto& [y, choice] : bands)
        EXPECT_EQ (threeWay.getChoiceAt (y), choice) << y;

    EXPECT_EQ (clickAt (5.0f), 0);
    EXPECT_EQ (clickAt (20.0f), 1);
    EXPECT_EQ (clickAt (60.0f), 2);
    // The same gap gave choice 1 above. The next choice is counted from the one selected, not from
    // the position of the gap: after 2 comes 0.
    EXPECT_EQ (clickAt (20.0f), 0); // from the last choice round to the first
}

TEST_F (SwitchNComponentTest, CycleOnClickStepsThroughTheChoices)
{
    // Every click lands on the first box, so the changing results show that the position no longer
    // matters.
    threeWay.setCycleOnClick (true);
    EXPECT_EQ (clickAt (0.0f), 1);
    EXPECT_EQ (clickAt (0.0f), 2);
    EXPECT_EQ (clickAt (0.0f), 0);
}

TEST_F (SwitchNComponentTest, ListenersHearOfAClickAfterwardsLastRegisteredFirst)
{
    std::vector<std::string> log;
    RecordingListener first (log, "first"), second (log, "second");
    threeWay.addListener (&first);
    threeWay.addListener (&second);
    // Adding a listener again must not make it hear twice; the log below holds one entry for
    // second.
    threeWay.addListener (&second);

    clickAt (45.0f);
    EXPECT_TRUE (log.empty());

    runMessageLoopUntil ([&] { return log.size() >= 2; });
    EXPECT_EQ (log, (std::vector<std::string> { "second 1", "first 1" }));

    // Selecting silently, or clicking the selected box, tells nobody.
    threeWay.setSelectedIndex (2, juce::dontSendNotification);
    // Choice 2 is already selected by the silent call, so this click changes nothing. The loop
    // still has to run before the log is compared, or a late message would go unnoticed.
    clickAt (89.0f);
    runMessageLoop (20);
    EXPECT_EQ (log.size(), 2u);
    EXPECT_EQ (threeWay.getSelectedIndex(), 2);
}

TEST_F (SwitchNComponentTest, AnInactiveSwitchIgnoresTheMouseAndSelection)
{
    threeWay.setActive (false);
    EXPECT_EQ (clickAt (89.0f), 0);
    threeWay.setSelectedIndex (2, juce::sendNotificationAsync);
    EXPECT_EQ (threeWay.getSelectedIndex(), 0);
    // This point is over the middle box and would highlight choice 1 on an active switch.
    threeWay.mouseMove (makeMouseEvent (threeWay, { 5.0f, 45.0f }));
    EXPECT_EQ (threeWay.getHighlightedIndex(), -1);
}

TEST_F (SwitchNComponentTest, HoverHighlightsBoxesOnlyInsideTheColumn)
{
    threeWay.mouseMove (makeMouseEvent (threeWay, { 10.0f, 45.0f }));
    EXPECT_EQ (threeWay.getHighlightedIndex(), 1);

    threeWay.mouseMove (makeMouseEvent (threeWay, { 31.0f, 45.0f })); // column is 90 / 3 wide
    EXPECT_EQ (threeWay.getHighlightedIndex(), -1);

    // The right edge of the column, x = 30, still counts as inside; 31 above did not.
    threeWay.mouseMove (makeMouseEvent (threeWay, { 30.0f, 80.0f }));
    EXPECT_EQ (threeWay.getHighlightedIndex(), 2);

    threeWay.mouseExit (makeMouseEvent (threeWay, { 130.0f, 80.0f }));
    EXPECT_EQ (threeWay.getHighlightedIndex(), -1);
}

TEST_F (SwitchNComponentTest, PaintsThroughTheModuleLookAndFeelOnly)
{
    threeWay.setColour (SwitchNComponent::selectionColourId, juce::Colours::red);
    threeWay.setColour (SwitchNComponent::outlineColourId, juce::Colours::blue);
    threeWay.setSelectedIndex (1, juce::dontSendNotification);
    // Puts the three boxes in different states, so one snapshot covers them all: 0 plain, 1
    // selected, 2 highlighted.
    threeWay.mouseMove (makeMouseEvent (threeWay, { 10.0f, 80.0f }));

    EXPECT_TRUE (isBlank (threeWay.createComponentSnapshot (threeWay.getLocalBounds())));

    threeWay.setLookAndFeel (&look);
    const auto image = threeWay.createComponentSnapshot (threeWay.getLocalBounds());
    threeWay.setLookAndFeel (nullptr);

    // Rows of 30: outline at y + 1, fill from (2, y + 3), 26 x 24.
    EXPECT_EQ (image.getPixelAt (15, 45), juce::Colours::red);       // selected box
    EXPECT_EQ (image.getPixelAt (15, 15).getAlpha(), 0);             // plain box
    EXPECT_EQ (image.getPixelAt (15, 75).getAlpha(), 13);            // highlighted box
    EXPECT_EQ (image.getPixelAt (0, 15), juce::Colours::blue);       // outline
    EXPECT_EQ (image.getPixelAt (15, 30).getAlpha(), 0);             // between rows
}

TEST_F (SwitchNComponentTest, WithoutChoicesOrHeightItIgnoresClicksAndPaintsNothing)
{
    SwitchNComponent empty;
    SwitchNComponent flat { { "A", "B", "C" } };
    std::vector<std::string> log;
    RecordingListener listener (log, "l");

    empty.setBounds (0, 0, 40, 90);
    // With gaps the bands span the height less one, as 90 gave 89 above, so a height of 1 leaves
    // them nothing to divide.
    flat.setBounds (0, 0, 40, 1);

    for (auto* s : { &empty, &flat })
    {
        s->setLookAndFeel (&look);
        s->addListener (&listener);
        s->setGapsBetweenItems (s == &flat);

        for (const bool cycle : { false, true })
        {
            s->setCycleOnClick (cycle);
            s->mouseDown (makeMouseEvent (*s, { 2.0f, 0.0f }));
            s->mouseMove (makeMouseEvent (*s, { 2.0f, 0.0f }));
        }

        EXPECT_EQ (s->getSelectedIndex(), 0);
        EXPECT_EQ (s->getHighlightedIndex(), -1);
        EXPECT_EQ (s->getChoiceAt (0.0f), -1);
        EXPECT_TRUE (isBlank (s->createComponentSnapshot (s->getLocalBounds())));
        s->setLookAndFeel (nullptr);
    }

    // Changes are reported asynchronously, so an empty log means something only after the loop has
    // run.
    runMessageLoop (20);
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (empty.getItemName (0), juce::String());
    EXPECT_EQ (flat.getItemName (2), "C");
    EXPECT_EQ (flat.getItemName (3), juce::String());
}
