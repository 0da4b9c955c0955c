/*
 * Drives effect entries by calling their mouse, button and timer handlers directly, then checks
 * the selection, the visible panels, the processor's chain rows and the change messages that
 * result. The fixture builds the entries of both halves on one processor, with plain components as
 * panels, and links them as peers once all of them exist. Tests fill a chain through the index
 * parameters, act on an entry and read the outcome back from parameters and components. Change
 * messages are delivered asynchronously, so the drag tests dispatch pending ones by hand before
 * they look at the count.
 */
#include "editor/FXButton.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <vector>
#include <memory>

namespace
{
    constexpr auto chorus = EffectType::chorus, compressor = EffectType::compressor, delay = EffectType::delay,
                   eq = EffectType::eq, reverb = EffectType::reverb;

    int indexOf (EffectType type)
    {
        return EffectInfo::toIndex (type);
    }

    /** Counts the change messages a broadcaster delivers. */
    struct MessageCounter : juce::ChangeListener
    {
        // Pending change messages merge into one callback, so this counts deliveries and not the
        // calls that asked for them.
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    /** A pointer pressed at a point of a root component: events for any
        component below the root, local to it where it is at the moment. */
    struct Pointer
    {
        juce::Component& root;
        juce::Point<float> press;

        // Both points are given in the root's coordinates and converted at the time of the call,
        // so an event has to be built after the entry's last move. With a press at (100, 15) and
        // the entry already at y = 40, a pointer at (100, 55) is again (100, 15) in the name
        // button.
        juce::MouseEvent at (juce::Component& target, juce::Point<float> where) const
        {
            return makeDragEvent (target, target.getLocalPoint (&root, press), target.getLocalPoint (&root, where));
        }
    };

    /** The 32 entries of both chains, each half in a plain 185 x 496 parent,
        linked as the chain lists link them, on a processor that renumbers. */
    class FXButtonTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Ending a state hold counts as the state being set up: renumbering runs.
            {
                KalvoraAudioProcessor::ScopedStateHold ready (processor);
            }

            juce::Array<juce::Component*> panelList;
            // New components start out hidden. The panels alternate between the halves: 2k belongs
            // to effect k of the attack half, 2k + 1 to the same effect of the sustain half.
            for (int i = 0; i < 2 * numEffectTypes; ++i)
                panelList.add (panels.add (new juce::Component()));

            for (auto half : { ChainHalf::attack, ChainHalf::sustain })
            {
                auto& parent = parentOf (half);
                parent.setSize (185, 16 * 31);

                for (int k = 0; k < numEffectTypes; ++k)
                {
                    const auto type = static_cast<EffectType> (k);
                    const auto& slot = processor.getEffectSlot (half, type);
                    // The entry gets the slot's own parameters, so a test can change a value
                    // behind the entry's back or see what a click has written. The last argument
                    // is the viewport, which these entries do without.
                    auto* entry = entriesOf (half).add (new FXButton (
                        &processor, half == ChainHalf::attack, EffectInfo::displayNames[(size_t) k], panelList,
                        panelList[2 * k + (half == ChainHalf::attack ? 0 : 1)], slot.active, slot.index, nullptr));
                    parent.addAndMakeVisible (entry);
                    entry->setBounds (0, 31 * k, 185, 31);
                }
            }

            // Linking needs a loop of its own: buttonsOf() copies the list as it is at that
            // moment, so peers added while the entries are still being made would lack the later
            // ones.
            for (auto half : { ChainHalf::attack, ChainHalf::sustain })
                for (auto* entry : entriesOf (half))
                {
                    entry->addPeerButtons (buttonsOf (half));
                    entry->addPeerButtons (
                        buttonsOf (half == ChainHalf::attack ? ChainHalf::sustain : ChainHalf::attack));
                }
        }

        juce::Component& parentOf (ChainHalf half) { return half == ChainHalf::attack ? attackParent : sustainParent; }
        juce::OwnedArray<FXButton>& entriesOf (ChainHalf half) { return half == ChainHalf::attack ? attack : sustain; }

        juce::Array<FXButton*> buttonsOf (ChainHalf half)
        {
            juce::Array<FXButton*> buttons;
            // Copies the pointers only; the owned array goes on owning the entries.
            buttons.addArray (entriesOf (half));
            return buttons;
        }

        // Works because SetUp() adds the entries in the order of the effect indices, so an
        // effect's index is also its place in the array.
        FXButton& entry (ChainHalf half, EffectType type) { return *entriesOf (half)[indexOf (type)]; }

        /** Puts the effects into a chain at rows 0, 1, 2 ... */
        void setChain (ChainHalf half, const std::vector<EffectType>& types)
        {
            // The index parameter holds -1 for an effect outside the chain and its row otherwise,
            // which makes the normalised value (row + 1) / 16. Row 0 is written as 1/16 and row 1
            // as 2/16, while 0 means not in the chain. Effects that are not listed keep the row
            // they had, so a test that needs an exact chain clears it first.
            int row = 0;
            for (auto type : types)
                processor.getEffectSlot (half, type).index->setValue ((float) (row++ + 1) / 16.0f);
        }

        /** The entries whose name button is on and the panels that are visible. */
        juce::Array<FXButton*> selectedEntries()
        {
            juce::Array<FXButton*> selected;
            for (auto half : { ChainHalf::attack, ChainHalf::sustain })
                for (auto* e : entriesOf (half))
                    if (e->isSelected())
                        selected.add (e);
            return selected;
        }

        // Asks for each panel's own visible flag, which is enough here because the panels have no
        // parent and are never on screen.
        juce::Array<juce::Component*> visiblePanels()
        {
            juce::Array<juce::Component*> visible;
            for (auto* panel : panels)
                if (panel->isVisible())
                    visible.add (panel);
            return visible;
        }

        /** Exactly this entry is selected and exactly its panel shows. */
        void expectOnlySelected (FXButton& expected)
        {
            EXPECT_EQ (selectedEntries(), juce::Array<FXButton*> (&expected));
            EXPECT_EQ (visiblePanels(), juce::Array<juce::Component*> (expected.getOwnPanel()));
        }

        /** A press and a release on a button, as the framework delivers them. */
        static void click (juce::Component& button)
        {
            // Takes a plain component because juce::Button declares its mouse handlers protected,
            // while they are public in juce::Component. Only the button's handlers run; the
            // entry's own mouseDown and mouseUp are not called, so no drag can begin.
            const auto e = makeMouseEvent (button, { 2.0f, 2.0f });
            button.mouseDown (e);
            button.mouseUp (e);
        }

        // Declared first and so destroyed last: the entries hold pointers to this processor and
        // its parameters.
        KalvoraAudioProcessor processor;
        juce::OwnedArray<juce::Component> panels;
        juce::Component attackParent, sustainParent;
        // Declared after the parents, so they go first.
        juce::OwnedArray<FXButton> attack, sustain;
    };
} // namespace

//==============================================================================
TEST_F (FXButtonTest, ChildrenScaleWithTheWidth)
{
    auto& e = entry (ChainHalf::attack, chorus);

    for (const auto scale : { 1, 2 })
    {
        e.setSize (185 * scale, 31 * scale);
        EXPECT_EQ (e.getNameButton().getBounds(), juce::Rectangle<int> (0, 0, 185 * scale, 31 * scale));
        EXPECT_EQ (e.getLedButton().getBounds(), juce::Rectangle<int> (0, 0, 31 * scale, 31 * scale));
        // The cross is a 16-unit square at (160, 7) in a row of 185 x 31; at double width that
        // becomes (320, 14) with a side of 32.
        EXPECT_EQ (e.getRemoveButton().getBounds(),
                   juce::Rectangle<int> (160 * scale, 7 * scale, 16 * scale, 16 * scale));
    }

    EXPECT_EQ (e.getNameButton().getButtonText(), "Chorus");
    EXPECT_EQ (entry (ChainHalf::sustain, EffectType::lofi).getNameButton().getButtonText(), "Lo-Fi");
}

TEST_F (FXButtonTest, TheCrossShowsOnlyWhileThePointerIsOverTheEntry)
{
    auto& e = entry (ChainHalf::attack, chorus);
    EXPECT_FALSE (e.getRemoveButton().isVisible());

    e.mouseEnter (makeMouseEvent (e.getLedButton(), { 5.0f, 5.0f }));
    EXPECT_TRUE (e.getRemoveButton().isVisible());

    // The name button starts at the entry's origin, so x = 190 is past the entry's width of 185
    // and the pointer has really left, not just passed from one child to another.
    e.mouseExit (makeMouseEvent (e.getNameButton(), { 190.0f, 5.0f }));
    EXPECT_FALSE (e.getRemoveButton().isVisible());
}

TEST_F (FXButtonTest, PeersAreTheOwnHalfFirstThenTheOther)
{
    // The list holds all entries of both halves, so an entry is also among its own peers.
    const auto& peers = entry (ChainHalf::sustain, delay).getPeers();
    ASSERT_EQ (peers.size(), 32);

    for (int k = 0; k < numEffectTypes; ++k)
    {
        EXPECT_EQ (peers[k], sustain[k]);
        EXPECT_EQ (peers[numEffectTypes + k], attack[k]);
    }
}

TEST_F (FXButtonTest, ClickingANameSelectsExactlyThatEntryAndShowsOnlyItsPanel)
{
    // With every panel showing beforehand, the click has to hide the others as well as show its
    // own.
    for (auto* p : panels)
        p->setVisible (true);

    auto& first = entry (ChainHalf::attack, compressor);
    click (first.getNameButton());
    expectOnlySelected (first);

    // Clicking it again keeps it selected.
    click (first.getNameButton());
    expectOnlySelected (first);

    auto& second = entry (ChainHalf::sustain, reverb);
    click (second.getNameButton());
    expectOnlySelected (second);
    EXPECT_EQ (second.getOwnPanel(), panels[2 * indexOf (reverb) + 1]);

    // Selecting from outside acts as a click.
    auto& third = entry (ChainHalf::attack, eq);
    third.buttonClicked (&third.getNameButton());
    expectOnlySelected (third);
}

TEST_F (FXButtonTest, TheLedSwitchesTheEffect)
{
    auto& e = entry (ChainHalf::sustain, delay);
    auto* active = processor.getEffectSlot (ChainHalf::sustain, delay).active;
    // The test starts from whatever state the parameter has by default and checks for the
    // opposite, so it does not depend on that default.
    const bool before = active->get();
    EXPECT_EQ (e.getLedButton().getToggleState(), before);

    click (e.getLedButton());
    EXPECT_NE (active->get(), before);
    EXPECT_EQ (e.getLedButton().getToggleState(), active->get());

    // The poll keeps the LED in step with changes from elsewhere.
    active->setValue (before ? 1.0f : 0.0f);
    // No message loop runs here, so the poll is called by hand.
    e.timerCallback();
    EXPECT_EQ (e.getLedButton().getToggleState(), before);
}

//==============================================================================
TEST_F (FXButtonTest, RemovingTheSelectedEntryChoosesItsSuccessor)
{
    // Each case starts from two empty chains.
    const auto clearChains = [this]
    {
        // This empties the chains but leaves the selection and the panels as the previous case
        // left them; the click on the name at the start of each case sets those anew.
        for (auto half : { ChainHalf::attack, ChainHalf::sustain })
            for (int k = 0; k < numEffectTypes; ++k)
                processor.getEffectSlot (half, static_cast<EffectType> (k)).index->setValue (0.0f);
    };

    struct Expectation
    {
        const char* what;
        std::vector<EffectType> attackChain, sustainChain;
        EffectType removed;
        // The entry expected to be selected after the removal, or null when both chains end up
        // empty.
        FXButton* successor;
    };

    // By rows: removing row 1 of three brings delay from row 2 to row 1, and it is chosen.
    // Removing row 2 leaves that row empty, so the choice falls back to row 1. Removing row 0
    // moves compressor up to row 0. When the attack chain runs empty, row 0 of the sustain chain
    // is taken, here reverb.
    const Expectation cases[] = {
        { "middle of three: the entry that moves up",
          { chorus, compressor, delay },
          {},
          compressor,
          &entry (ChainHalf::attack, delay) },
        { "last of three: the new last",
          { chorus, compressor, delay },
          {},
          delay,
          &entry (ChainHalf::attack, compressor) },
        { "first of three: the new first",
          { chorus, compressor, delay },
          {},
          chorus,
          &entry (ChainHalf::attack, compressor) },
        { "only entry: the other chain's first", { eq }, { reverb, chorus }, eq, &entry (ChainHalf::sustain, reverb) },
        { "only entries of both chains: nothing", { eq }, {}, eq, nullptr },
    };

    for (const auto& c : cases)
    {
        clearChains();
        setChain (ChainHalf::attack, c.attackChain);
        setChain (ChainHalf::sustain, c.sustainChain);

        auto& removed = entry (ChainHalf::attack, c.removed);
        // The entry has to be selected before it is removed, since a successor is only looked for
        // when the selection itself goes.
        removed.buttonClicked (&removed.getNameButton());
        removed.buttonClicked (&removed.getRemoveButton());

        EXPECT_EQ (processor.getEffectSlot (ChainHalf::attack, c.removed).index->get(), -1) << c.what;

        if (c.successor != nullptr)
        {
            expectOnlySelected (*c.successor);
        }
        else
        {
            // The removed entry keeps its name button on; no panel shows.
            EXPECT_EQ (selectedEntries(), juce::Array<FXButton*> (&removed)) << c.what;
            EXPECT_TRUE (visiblePanels().isEmpty()) << c.what;
        }
    }
}

TEST_F (FXButtonTest, RemovingAnUnselectedEntryKeepsTheSelectionAndTheScroll)
{
    juce::Viewport viewport;
    juce::Component content;
    content.setSize (185, 400);
    viewport.setViewedComponent (&content, false);
    viewport.setBounds (0, 0, 200, 100);
    viewport.setViewPosition (0, 120);

    const auto& slot = processor.getEffectSlot (ChainHalf::attack, delay);
    // A second entry for the attack delay slot, next to the fixture's own, because those have no
    // viewport. It has no panel and no peers, so clicking it leaves the fixture's selection alone.
    FXButton scrolled (&processor, true, "Delay", {}, nullptr, slot.active, slot.index, &viewport);
    content.addAndMakeVisible (scrolled);
    scrolled.setBounds (0, 62, 185, 31);

    setChain (ChainHalf::attack, { chorus, compressor, delay });
    auto& selected = entry (ChainHalf::attack, chorus);
    selected.buttonClicked (&selected.getNameButton());

    scrolled.buttonClicked (&scrolled.getRemoveButton());
    // Gives a scroll that was put off to the message loop the chance to happen, so that an
    // unchanged position means something.
    runMessageLoop (20);

    EXPECT_EQ (processor.getChainRow (ChainHalf::attack, delay), -1);
    EXPECT_EQ (processor.countChainRows (ChainHalf::attack), 2);
    expectOnlySelected (selected);
    EXPECT_EQ (viewport.getViewPositionY(), 120);

    // The selected one scrolls the list to its end.
    setChain (ChainHalf::attack, { chorus, compressor, delay });
    viewport.setViewPosition (0, 120);
    scrolled.buttonClicked (&scrolled.getNameButton());
    scrolled.buttonClicked (&scrolled.getRemoveButton());
    runMessageLoop (20);
    // The content is 400 high and the view 100, so 300 is as far as the list scrolls.
    EXPECT_EQ (viewport.getViewPositionY(), 300);
}

//==============================================================================
TEST_F (FXButtonTest, ADragMovesTheEntryFromItsGrabPointAndKeepsItInsideItsParent)
{
    auto& e = entry (ChainHalf::attack, chorus);
    MessageCounter messages;
    e.addChangeListener (&messages);

    const Pointer pointer { attackParent, { 100.0f, 15.0f } };
    e.mouseDown (pointer.at (e.getNameButton(), pointer.press));

    // The first drag event has already moved well away from the press: the
    // entry keeps the offset at which it was grabbed.
    e.mouseDrag (pointer.at (e.getNameButton(), { 100.0f, 55.0f }));
    EXPECT_TRUE (e.isBeingDragged());
    // The press was 15 below the entry's top, so a pointer at y = 55 puts the top at 40. Measured
    // from this first drag event instead, the entry would not have moved at all.
    EXPECT_EQ (e.getPosition(), juce::Point<int> (0, 40));

    // Sideways and past either end, it stays wholly inside.
    e.mouseDrag (pointer.at (e.getNameButton(), { 160.0f, 1000.0f }));
    // The lowest top edge that still fits is 496 - 31 = 465.
    EXPECT_EQ (e.getPosition(), juce::Point<int> (0, 16 * 31 - 31));
    e.mouseDrag (pointer.at (e.getNameButton(), { 40.0f, -300.0f }));
    EXPECT_EQ (e.getPosition(), juce::Point<int> (0, 0));

    // Back near the press point the drag goes on.
    e.mouseDrag (pointer.at (e.getNameButton(), { 100.0f, 16.0f }));
    // One unit from the press is within the start distance, but that distance only matters for
    // starting a drag, not for keeping one going.
    EXPECT_EQ (e.getPosition(), juce::Point<int> (0, 1));
    EXPECT_TRUE (e.isBeingDragged());

    e.dispatchPendingMessages();
    EXPECT_EQ (messages.count, 1); // merged

    e.mouseUp (pointer.at (e.getNameButton(), { 100.0f, 16.0f }));
    EXPECT_FALSE (e.isBeingDragged());
    e.dispatchPendingMessages();
    // The release sends a message of its own, so a listener also learns that the drag has ended.
    EXPECT_EQ (messages.count, 2);

    // The counter is destroyed before the entry, so it must not stay registered.
    e.removeChangeListener (&messages);
}

TEST_F (FXButtonTest, TheJitterOfAClickNeitherMovesNorDrags)
{
    auto& e = entry (ChainHalf::attack, chorus);
    MessageCounter messages;
    e.addChangeListener (&messages);

    const Pointer pointer { attackParent, { 100.0f, 20.0f } };
    e.mouseDown (pointer.at (e.getNameButton(), pointer.press));

    // The last point is exactly the start distance away: a drag begins only beyond it.
    for (const auto where : { juce::Point<float> (100.0f, 21.0f), juce::Point<float> (101.0f, 21.0f),
                              juce::Point<float> (100.0f, 20.0f + (float) FXButton::dragStartDistance) })
    {
        e.mouseDrag (pointer.at (e.getNameButton(), where));
        e.dispatchPendingMessages();
        EXPECT_EQ (e.getPosition(), juce::Point<int> (0, 0));
        EXPECT_FALSE (e.isBeingDragged());
    }

    e.mouseUp (pointer.at (e.getNameButton(), { 100.0f, 21.0f }));
    e.dispatchPendingMessages();
    EXPECT_EQ (messages.count, 0);

    e.removeChangeListener (&messages);
}

TEST_F (FXButtonTest, ReleasingADragOnTheLedOrTheCrossNeitherSwitchesNorRemoves)
{
    setChain (ChainHalf::attack, { chorus, compressor, delay });
    auto& e = entry (ChainHalf::attack, compressor);
    const auto& slot = processor.getEffectSlot (ChainHalf::attack, compressor);
    const bool wasActive = slot.active->get();

    // The casts give both buttons one common type and make their mouse handlers callable from
    // here.
    for (auto* child :
         { static_cast<juce::Component*> (&e.getLedButton()), static_cast<juce::Component*> (&e.getRemoveButton()) })
    {
        e.mouseEnter (makeMouseEvent (*child, { 4.0f, 4.0f }));
        // Nothing puts the entry back in its row here, so the second round starts where the first
        // drag left it, and the press point has to include the entry's current position.
        const Pointer pointer { attackParent, child->getBounds().getCentre().toFloat() + e.getPosition().toFloat() };

        // The framework calls the child's own handler first, then the entry's.
        const auto down = pointer.at (*child, pointer.press);
        child->mouseDown (down);
        e.mouseDown (down);

        e.mouseDrag (pointer.at (*child, pointer.press + juce::Point<float> (0.0f, 12.0f)));
        ASSERT_TRUE (e.isBeingDragged());

        // The entry moved with the pointer, so the release is over the child
        // that was pressed, and the framework button clicks.
        const auto up = pointer.at (*child, pointer.press + juce::Point<float> (0.0f, 12.0f));
        // The child's click comes while the entry still counts as dragged, because the entry's own
        // mouseUp, which ends the drag, runs after it. Swapping the two calls would test a
        // different situation.
        child->mouseUp (up);
        e.mouseUp (up);

        EXPECT_EQ (slot.active->get(), wasActive);
        EXPECT_EQ (e.getLedButton().getToggleState(), wasActive);
        // Compressor is still in row 1, the second of three.
        EXPECT_EQ (slot.index->get(), 1);
        EXPECT_EQ (processor.countChainRows (ChainHalf::attack), 3);
    }

    // Without a drag, the same press and release on the cross removes the effect.
    juce::Component& cross = e.getRemoveButton();
    // One event serves all four calls, as nothing moves between press and release.
    const auto at = makeMouseEvent (cross, { 8.0f, 8.0f });
    cross.mouseDown (at);
    e.mouseDown (at);
    cross.mouseUp (at);
    e.mouseUp (at);
    EXPECT_EQ (slot.index->get(), -1);
}
