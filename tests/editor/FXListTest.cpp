/*
 * Builds the attack and sustain chain lists on a live processor and checks that layout, selection,
 * panel visibility and the INDEX parameters stay in step when entries are clicked, removed or
 * dragged. The INDEX parameters are the source of truth: setChain writes them, tells the processor
 * to renumber and lays the list out, and chainRows reads them back after the action. Most tests
 * share the FXListTest fixture, whose constructor ends a state hold first, so that renumbering is
 * active before a chain is set. Mouse and button handlers are called directly, and pending change
 * messages are dispatched by hand, so a test sees the result of a drag step at once. Pixel values
 * follow from a row being 31 high at a list width of 185 and scaling with that width.
 */
#include "editor/AttackFXList.h"
#include "editor/SustainFXList.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/PlainPanels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <vector>

namespace
{
    constexpr auto chorus = EffectType::chorus, compressor = EffectType::compressor, delay = EffectType::delay,
                   eq = EffectType::eq, reverb = EffectType::reverb, flanger = EffectType::flanger,
                   phaser = EffectType::phaser, limiter = EffectType::limiter, tremolo = EffectType::tremolo;

    int indexOf (EffectType type)
    {
        return EffectInfo::toIndex (type);
    }

    /** Both chain lists of an editor, each in its own viewport, linked, on a
        processor that renumbers, with plain components as the 32 panels. */
    class FXListTest : public ::testing::Test
    {
    protected:
        FXListTest()
        {
            // Ending a state hold counts as the state being set up: renumbering runs.
            {
                KalvoraAudioProcessor::ScopedStateHold ready (processor);
            }

            panelList = panels.list();

            attack = std::make_unique<AttackFXList> (&processor, panelList, &attackViewport);
            sustain = std::make_unique<SustainFXList> (&processor, panelList, &sustainViewport);
            // Linking needs the buttons of both lists, so it can only happen once both have been
            // constructed. Each list is given the other's entries, which is how a click in one
            // half can deselect an entry in the other.
            linkChainLists (*sustain, attack->getButtons());
            linkChainLists (*attack, sustain->getButtons());

            for (auto* list : { static_cast<FXList*> (attack.get()), static_cast<FXList*> (sustain.get()) })
            {
                auto& viewport = viewportOf (list->getHalf());
                // False keeps ownership with the unique_ptr members; with true the viewport would
                // delete the list as well.
                viewport.setViewedComponent (list, false);
                viewport.setBounds (0, 0, 200, 150);
                // The list starts with no height and has to find its own from the chain. The width
                // of 185 is the one at which a row is exactly 31 pixels high, so tests that keep
                // it can use whole multiples of 31.
                list->setBounds (0, 0, 185, 0);
            }
        }

        FXList& listOf (ChainHalf half)
        {
            // The two lists are sibling types with no common type the conditional could pick by
            // itself, so one branch is cast to the base and the other converts to it.
            return half == ChainHalf::attack ? static_cast<FXList&> (*attack) : *sustain;
        }
        juce::Viewport& viewportOf (ChainHalf half)
        {
            return half == ChainHalf::attack ? attackViewport : sustainViewport;
        }
        // Buttons are stored by effect type, not by chain position, so this finds the same entry
        // whatever order the chain has and also when the effect is out of it.
        FXButton& entry (ChainHalf half, EffectType type) { return *listOf (half).getButtons()[indexOf (type)]; }

        /** Makes a chain of the effects in this order (all others out), as a
            preset would, then lays the list out as the editor does. */
        void setChain (ChainHalf half, const std::vector<EffectType>& types)
        {
            {
                // The hold covers the whole rewrite and ends at the closing brace, so
                // onChainIndexChanged below runs after it, with the complete new chain in the
                // parameters. All effects are taken out first; otherwise one left from an earlier
                // chain would keep its row beside the new ones.
                KalvoraAudioProcessor::ScopedStateHold hold (processor);
                for (int k = 0; k < numEffectTypes; ++k)
                    processor.getEffectSlot (half, static_cast<EffectType> (k)).index->setValue (0.0f);

                int row = 0;
                for (auto type : types)
                    processor.getEffectSlot (half, type).index->setValue ((float) (row++ + 1) / 16.0f);
            }
            processor.onChainIndexChanged();
            // Called directly because setting a component to the size it already has triggers no
            // layout, and a new chain may well have the same length as the old one.
            listOf (half).resized();
        }

        /** The INDEX row of every effect of a half. */
        std::map<EffectType, int> chainRows (ChainHalf half)
        {
            // The map holds all effect types, not just those in the chain, so comparing it with
            // rowsOf also catches an effect that should have been out but still has a row.
            std::map<EffectType, int> rows;
            for (int k = 0; k < numEffectTypes; ++k)
                rows[static_cast<EffectType> (k)] =
                    processor.getEffectSlot (half, static_cast<EffectType> (k)).index->get();
            return rows;
        }

        /** Rows expected: the listed effects at 0, 1, 2 ..., every other one -1. */
        static std::map<EffectType, int> rowsOf (const std::vector<EffectType>& types)
        {
            std::map<EffectType, int> rows;
            for (int k = 0; k < numEffectTypes; ++k)
                rows[static_cast<EffectType> (k)] = -1;
            int row = 0;
            for (auto type : types)
                rows[type] = row++;
            return rows;
        }

        /** The processor's arrays agree with the INDEX parameters in both halves. */
        void expectArraysFollowTheParameters()
        {
            for (auto half : { ChainHalf::attack, ChainHalf::sustain })
                for (int k = 0; k < numEffectTypes; ++k)
                {
                    const auto type = static_cast<EffectType> (k);
                    // The left side is the processor's own array, the right side the parameter;
                    // they differ if a chain was written without the array being renumbered.
                    EXPECT_EQ (processor.getChainRow (half, type), processor.getEffectSlot (half, type).index->get());
                }
        }

        /** The visible entries of a list, top to bottom. */
        juce::Array<FXButton*> shownEntries (ChainHalf half)
        {
            juce::Array<FXButton*> shown;
            for (auto* e : listOf (half).getButtons())
                if (e->isVisible())
                    shown.add (e);
            // The buttons come in effect type order, so their y position is what turns them into
            // chain order.
            std::sort (shown.begin(), shown.end(), [] (FXButton* a, FXButton* b) { return a->getY() < b->getY(); });
            return shown;
        }

        juce::Array<FXButton*> selectedEntries()
        {
            // Visibility is deliberately not considered: an entry that has left the chain can
            // still count as selected, and the removal test relies on seeing that.
            juce::Array<FXButton*> selected;
            for (auto half : { ChainHalf::attack, ChainHalf::sustain })
                for (auto* e : listOf (half).getButtons())
                    if (e->isSelected())
                        selected.add (e);
            return selected;
        }

        void expectOnlySelected (FXButton& expected)
        {
            // Comparing whole arrays checks both that the expected entry is selected and that no
            // second one is, across both halves. The panels below are compared the same way.
            EXPECT_EQ (selectedEntries(), juce::Array<FXButton*> (&expected));

            juce::Array<juce::Component*> visible;
            for (auto* panel : panels)
                if (panel->isVisible())
                    visible.add (panel);
            EXPECT_EQ (visible, juce::Array<juce::Component*> (expected.getOwnPanel()));
        }

        /** Press, drag through the points and release on an entry's name, each
            event local to the entry where it is then, the change messages
            delivered after each drag event. */
        void drag (FXButton& e, juce::Point<float> press, std::initializer_list<juce::Point<float>> points)
        {
            auto& list = *e.getParentComponent();
            auto& name = e.getNameButton();
            // The points are in list coordinates and are converted anew for each event, because
            // the entry moves under the pointer during the drag. A conversion done once up front
            // would be wrong by the distance the entry has already moved. The press point is
            // converted again too, so the distance between the two stays the one in the list.
            const auto at = [&] (juce::Point<float> where)
            { return makeDragEvent (name, name.getLocalPoint (&list, press), name.getLocalPoint (&list, where)); };

            e.mouseDown (at (press));
            auto last = press;
            for (auto point : points)
            {
                e.mouseDrag (at (point));
                // The change message of a drag step is asynchronous; without this the list would
                // not react before the next step, and several steps could merge into one.
                e.dispatchPendingMessages();
                last = point;
            }
            // The release happens at the last point dragged to, or at the press itself when no
            // points are given.
            e.mouseUp (at (last));
            e.dispatchPendingMessages();
        }

        // Members are destroyed in reverse order, so the lists go first, while the viewports,
        // panels and processor they were given pointers to still exist. Keep the lists last.
        KalvoraAudioProcessor processor;
        PlainPanels panels;
        juce::Array<juce::Component*> panelList;
        juce::Viewport attackViewport, sustainViewport;
        std::unique_ptr<AttackFXList> attack;
        std::unique_ptr<SustainFXList> sustain;
    };
} // namespace

//==============================================================================
TEST_F (FXListTest, RowsScaleWithTheWidthAndTheListFitsThem)
{
    // One width and chain with the layout expected from them: the height of the list, the height
    // of a row and the top of each row in chain order.
    struct Case
    {
        int width;
        std::vector<EffectType> chain;
        int height, rowHeight;
        std::vector<int> tops;
    };

    // A row is width * 31 / 185 high. At 370 that is 62, so three rows make 186. At 240 it is
    // about 40.2, so two rows make 80.4 and the list is 80 high, with tops at 0 and 40. An empty
    // chain gives height 0, whatever the row height.
    for (const auto& c : { Case { 185, { reverb, chorus, eq }, 93, 31, { 0, 31, 62 } },
                           Case { 370, { reverb, chorus, eq }, 186, 62, { 0, 62, 124 } }, Case { 185, {}, 0, 31, {} },
                           Case { 240, { delay, phaser }, 80, 40, { 0, 40 } } })
    {
        for (auto half : { ChainHalf::attack, ChainHalf::sustain })
        {
            auto& list = listOf (half);
            // The width is set before the chain, so the layout done by setChain already uses it.
            // The height is left over from the case before and has to be replaced.
            list.setSize (c.width, list.getHeight());
            setChain (half, c.chain);

            EXPECT_EQ (list.getHeight(), c.height) << c.width;
            const auto shown = shownEntries (half);
            // Stops the test here on a mismatch, since the loop below indexes the shown entries by
            // the number of effects in the chain.
            ASSERT_EQ (shown.size(), (int) c.tops.size()) << c.width;

            int i = 0;
            for (auto type : c.chain)
            {
                EXPECT_EQ (shown[i], &entry (half, type));
                EXPECT_EQ (shown[i]->getBounds(), juce::Rectangle<int> (0, c.tops[(size_t) i], c.width, c.rowHeight));
                ++i;
            }
        }
    }
}

// A plain TEST, because the fixture's constructor ends a state hold and would thereby start the
// renumbering that must not have happened here.
TEST (FXListBeforeRenumbering, ListsOfAProcessorNeverPreparedShowNothing)
{
    // No prepareToPlay and no state operation: the chain arrays are as
    // construction left them, and nothing has renumbered them.
    KalvoraAudioProcessor processor;
    ASSERT_FALSE (processor.isStateReady());

    PlainPanels panels;
    const auto panelList = panels.list();
    juce::Viewport attackViewport, sustainViewport;
    AttackFXList attack (&processor, panelList, &attackViewport);
    SustainFXList sustain (&processor, panelList, &sustainViewport);
    linkChainLists (sustain, attack.getButtons());
    linkChainLists (attack, sustain.getButtons());

    const std::vector<int> noRows ((size_t) numEffectTypes, -1);

    for (auto* list : { static_cast<FXList*> (&attack), static_cast<FXList*> (&sustain) })
    {
        const auto half = list->getHalf();
        EXPECT_EQ (processor.countChainRows (half), 0);
        for (int k = 0; k < numEffectTypes; ++k)
            EXPECT_EQ (processor.getChainRow (half, static_cast<EffectType> (k)), -1) << k;

        // Laid out as the editor does, from a height that must go. The list's
        // own rows start as zeros until this first layout refills them: read
        // unrefilled, they would show Chorus.
        auto& viewport = half == ChainHalf::attack ? attackViewport : sustainViewport;
        viewport.setViewedComponent (list, false);
        viewport.setBounds (0, 0, 200, 150);
        // 93 is the height of three rows, so a layout that left the height alone would be noticed
        // by the check for 0 below.
        list->setBounds (0, 0, 185, 93);

        EXPECT_EQ (list->getHeight(), 0);
        EXPECT_EQ (std::vector<int> (list->getRows().begin(), list->getRows().end()), noRows);
        EXPECT_EQ (list->getDraggedRow(), -1);
        for (auto* e : list->getButtons())
        {
            EXPECT_FALSE (e->isVisible()) << e->getNameButton().getButtonText();
            EXPECT_FALSE (e->isSelected()) << e->getNameButton().getButtonText();
        }
    }

    for (auto* panel : panels)
        EXPECT_FALSE (panel->isVisible());
}

TEST_F (FXListTest, EntriesHaveAllPeersTheirOwnListFirstAndTheirHalfsPanels)
{
    for (auto half : { ChainHalf::attack, ChainHalf::sustain })
    {
        const auto& own = listOf (half).getButtons();
        const auto& other = listOf (half == ChainHalf::attack ? ChainHalf::sustain : ChainHalf::attack).getButtons();

        for (int k = 0; k < numEffectTypes; ++k)
        {
            const auto& peers = own[k]->getPeers();
            // Both halves with 16 effects each. The loop below indexes up to the last peer, so a
            // wrong size must end the test first.
            ASSERT_EQ (peers.size(), 32);
            for (int j = 0; j < numEffectTypes; ++j)
            {
                // An entry's own list includes the entry itself, so peers[k] is the button being
                // tested. Own entries fill places 0 to 15, those of the other half 16 to 31.
                EXPECT_EQ (peers[j], own[j]);
                EXPECT_EQ (peers[numEffectTypes + j], other[j]);
            }

            // Panels alternate by half: effect k has its attack panel at 2 * k and its sustain
            // panel at 2 * k + 1. For k = 3 these are panels 6 and 7.
            EXPECT_EQ (own[k]->getOwnPanel(), panelList[2 * k + (half == ChainHalf::attack ? 0 : 1)]);
            EXPECT_EQ (own[k]->isAttackEntry(), half == ChainHalf::attack);
            EXPECT_EQ (own[k]->getNameButton().getButtonText(), EffectInfo::displayNames[(size_t) k]);
        }
    }
}

TEST_F (FXListTest, ClickingAnEntryLeavesExactlyItSelectedAndItsPanelShown)
{
    setChain (ChainHalf::attack, { chorus, compressor, delay });
    setChain (ChainHalf::sustain, { reverb, eq });
    // With all panels showing at the start, the first click passes only if it hides the other 31,
    // not merely if it shows its own.
    for (auto* panel : panels)
        panel->setVisible (true);

    // The sequence crosses from one half to the other and back, and clicks eq twice in a row:
    // clicking an entry that is already selected must not deselect it or hide its panel.
    for (auto* e : { &entry (ChainHalf::attack, compressor), &entry (ChainHalf::sustain, eq),
                     &entry (ChainHalf::sustain, eq), &entry (ChainHalf::attack, chorus) })
    {
        juce::Component& name = e->getNameButton();
        const auto click = makeMouseEvent (name, { 60.0f, 10.0f });
        // Each event goes to the name button and then to the entry, with the position local to the
        // name button in both cases.
        name.mouseDown (click);
        e->mouseDown (click);
        name.mouseUp (click);
        e->mouseUp (click);

        expectOnlySelected (*e);
    }
}

//==============================================================================
TEST_F (FXListTest, RemovingTheSelectedEntrySelectsItsSuccessor)
{
    // The chains before, the selected effect removed from the attack chain, the entry that must be
    // selected next and the attack order that remains.
    struct Case
    {
        const char* what;
        std::vector<EffectType> attackChain, sustainChain;
        EffectType removed;
        ChainHalf successorHalf;
        EffectType successor;
        std::vector<EffectType> rowsAfter;
    };

    for (const auto& c : {
             // The successor is the entry that moves up into the freed row, here delay. If the
             // last row was removed it is the one above, and if the attack chain is now empty it
             // is the first entry of the sustain chain.
             Case {
                 "middle", { chorus, compressor, delay }, {}, compressor, ChainHalf::attack, delay, { chorus, delay } },
             Case { "last",
                    { chorus, compressor, delay },
                    {},
                    delay,
                    ChainHalf::attack,
                    compressor,
                    { chorus, compressor } },
             Case { "only entry", { eq }, { reverb, flanger }, eq, ChainHalf::sustain, reverb, {} },
         })
    {
        setChain (ChainHalf::attack, c.attackChain);
        setChain (ChainHalf::sustain, c.sustainChain);
        auto& removed = entry (ChainHalf::attack, c.removed);
        // Clicking the name first makes the entry the selected one; removing an unselected entry
        // follows a different rule, tested separately below.
        removed.buttonClicked (&removed.getNameButton());

        removed.buttonClicked (&removed.getRemoveButton());

        EXPECT_EQ (chainRows (ChainHalf::attack), rowsOf (c.rowsAfter)) << c.what;
        EXPECT_FALSE (removed.isVisible()) << c.what;
        EXPECT_EQ (shownEntries (ChainHalf::attack).size(), (int) c.rowsAfter.size()) << c.what;
        expectOnlySelected (entry (c.successorHalf, c.successor));
    }

    // The only entry of both chains: nothing visible stays selected, no panel shows.
    setChain (ChainHalf::attack, { eq });
    setChain (ChainHalf::sustain, {});
    auto& last = entry (ChainHalf::attack, eq);
    last.buttonClicked (&last.getNameButton());
    last.buttonClicked (&last.getRemoveButton());
    // With no successor in either half the removed entry keeps its selected flag, but it is hidden
    // and so is its panel. Code that asks for the selected entry must therefore not assume that it
    // is visible.
    EXPECT_EQ (selectedEntries(), juce::Array<FXButton*> (&last));
    EXPECT_FALSE (last.isVisible());
    for (auto* panel : panels)
        EXPECT_FALSE (panel->isVisible());
    EXPECT_EQ (attack->getHeight(), 0);
}

TEST_F (FXListTest, RemovingAnUnselectedEntryKeepsTheSelectionAndTheScroll)
{
    // At this width a row is 40.2 pixels: the list's height is a rounded one.
    attack->setSize (240, attack->getHeight());
    setChain (ChainHalf::attack, { chorus, compressor, delay, eq, flanger, phaser, limiter, tremolo });
    // Eight rows of 240 * 31 / 185, about 40.22 each, make 321.7, rounded to 322. Multiplying a
    // rounded row height of 40 would give 320 instead.
    ASSERT_EQ (attack->getHeight(), 322);

    auto& selected = entry (ChainHalf::attack, tremolo);
    selected.buttonClicked (&selected.getNameButton());
    // The viewport is 150 high, so the scroll can reach 172 with eight rows and 132 with seven. A
    // position of 100 is valid both before and after the removal and has no reason to change. If
    // the list shrank below that for a moment during layout, the viewport would clamp the position
    // and lose it.
    attackViewport.setViewPosition (0, 100);

    auto& removed = entry (ChainHalf::attack, compressor);
    removed.buttonClicked (&removed.getRemoveButton());
    // Lets posted messages run before the checks, so a late layout or scroll change would be seen
    // too.
    runMessageLoop (20);

    // Seven rows of about 40.22 make 281.5, rounded to 282.
    EXPECT_EQ (attack->getHeight(), 282);
    EXPECT_EQ (attackViewport.getViewPositionY(), 100);
    expectOnlySelected (selected);
    EXPECT_EQ (chainRows (ChainHalf::attack), rowsOf ({ chorus, delay, eq, flanger, phaser, limiter, tremolo }));

    // A layout pass with an unchanged chain keeps the scroll too.
    attack->resized();
    EXPECT_EQ (attackViewport.getViewPositionY(), 100);
}

//==============================================================================
TEST_F (FXListTest, ADraggedEntryReordersWhileMovingAndWritesTheOrderOnRelease)
{
    setChain (ChainHalf::attack, { chorus, compressor, delay });
    setChain (ChainHalf::sustain, { reverb, chorus });
    auto& dragged = entry (ChainHalf::attack, chorus);

    // Pressed in the middle of row 0; its top goes 40 down.
    const juce::Point<float> press { 100.0f, 15.0f };
    auto& name = dragged.getNameButton();
    // Same conversion as in the fixture's drag helper, written out here because the state has to
    // be checked between the last move and the release.
    const auto at = [&] (juce::Point<float> where) {
        return makeDragEvent (name, name.getLocalPoint (attack.get(), press), name.getLocalPoint (attack.get(), where));
    };

    dragged.mouseDown (at (press));
    dragged.mouseDrag (at ({ 100.0f, 30.0f }));
    dragged.dispatchPendingMessages();
    // The pointer has gone from 15 to 55, so the top of the entry goes from 0 to 40. That is
    // nearer to row 1 at 31 than to row 2 at 62, so the entry now counts as being in row 1.
    dragged.mouseDrag (at ({ 100.0f, 55.0f }));
    dragged.dispatchPendingMessages();

    // At once the former second entry takes row 0; the dragged one stays under the pointer.
    EXPECT_EQ (attack->getDraggedRow(), 1);
    EXPECT_EQ (entry (ChainHalf::attack, compressor).getY(), 0);
    // While dragged, an entry follows the pointer and does not snap to its row; the others sit
    // exactly on theirs, at 0 and 62.
    EXPECT_EQ (dragged.getY(), 40);
    EXPECT_EQ (entry (ChainHalf::attack, delay).getY(), 62);
    EXPECT_EQ (chainRows (ChainHalf::attack), rowsOf ({ chorus, compressor, delay })); // nothing written yet

    dragged.mouseUp (at ({ 100.0f, 55.0f }));
    dragged.dispatchPendingMessages();

    for (int k = 0; k < numEffectTypes; ++k)
    {
        const auto type = static_cast<EffectType> (k);
        const float expected = type == compressor ? 1.0f / 16.0f
                               : type == chorus   ? 2.0f / 16.0f
                               : type == delay    ? 3.0f / 16.0f
                                                  : 0.0f;
        // The raw parameter values are checked besides the rows: the new order is written as 1/16,
        // 2/16 and 3/16 without gaps, and an effect outside the chain stays at exactly 0.
        EXPECT_FLOAT_EQ (processor.getEffectSlot (ChainHalf::attack, type).index->getValue(), expected) << k;
    }

    expectArraysFollowTheParameters();
    // The sustain chain also contains chorus, so a release that wrote to the wrong half would show
    // here.
    EXPECT_EQ (chainRows (ChainHalf::sustain), rowsOf ({ reverb, chorus }));
    EXPECT_EQ (attack->getDraggedRow(), -1);
    EXPECT_EQ (shownEntries (ChainHalf::attack),
               juce::Array<FXButton*> (
                   { &entry (ChainHalf::attack, compressor), &dragged, &entry (ChainHalf::attack, delay) }));
    // After the release the entry snaps from 40 to the top of its row, 31.
    EXPECT_EQ (dragged.getY(), 31);
}

TEST_F (FXListTest, ADragThatEndsWhereItStartedWritesTheSameOrder)
{
    setChain (ChainHalf::sustain, { chorus, compressor, delay });
    // Row 1 spans 31 to 62, so the press at 45 is inside compressor. Its top goes down to 46 and
    // back to 31, and the release must leave the order and the position as they were.
    drag (entry (ChainHalf::sustain, compressor), { 90.0f, 45.0f }, { { 90.0f, 60.0f }, { 90.0f, 45.0f } });

    EXPECT_EQ (chainRows (ChainHalf::sustain), rowsOf ({ chorus, compressor, delay }));
    EXPECT_EQ (entry (ChainHalf::sustain, compressor).getY(), 31);
}

TEST_F (FXListTest, AClickWithAPixelOfMovementChangesNoIndex)
{
    setChain (ChainHalf::attack, { chorus, compressor, delay });

    // A pixel down, then a repeat of the same position (as the drag auto-repeat sends).
    drag (entry (ChainHalf::attack, chorus), { 100.0f, 20.0f }, { { 100.0f, 21.0f }, { 100.0f, 21.0f } });

    EXPECT_EQ (chainRows (ChainHalf::attack), rowsOf ({ chorus, compressor, delay }));
    // The entry may follow the pointer by that one pixel, but must be back at the top of its row
    // after the release.
    EXPECT_EQ (entry (ChainHalf::attack, chorus).getY(), 0);
}

TEST_F (FXListTest, AChainEmptiedDuringADragStaysEmpty)
{
    // The emptied chain has to be noticed in both situations: when the next drag event is the
    // first thing the list hears of it, and when a layout pass has already run in between.
    for (const bool laidOutAgain : { false, true })
    {
        setChain (ChainHalf::attack, { chorus, compressor, delay });
        auto& dragged = entry (ChainHalf::attack, compressor);
        auto& name = dragged.getNameButton();
        const juce::Point<float> press { 100.0f, 45.0f };
        const auto at = [&] (juce::Point<float> where) {
            return makeDragEvent (name, name.getLocalPoint (attack.get(), press),
                                  name.getLocalPoint (attack.get(), where));
        };

        dragged.mouseDown (at (press));
        dragged.mouseDrag (at ({ 100.0f, 40.0f }));
        dragged.dispatchPendingMessages();
        // The top has moved from 31 to 26, still closest to row 1, so a drag is under way without
        // having changed the order.
        ASSERT_EQ (attack->getDraggedRow(), 1);

        // Taken out from elsewhere (a preset load) while the pointer still moves.
        for (int k = 0; k < numEffectTypes; ++k)
            processor.getEffectSlot (ChainHalf::attack, static_cast<EffectType> (k)).index->setValue (0.0f);
        if (laidOutAgain)
            attack->resized();

        dragged.mouseDrag (at ({ 100.0f, 20.0f }));
        dragged.dispatchPendingMessages();
        // The next move has to end the drag. If the list kept its old rows, the release would
        // write them back and return the three effects to a chain that had just been emptied.
        EXPECT_EQ (attack->getDraggedRow(), -1) << laidOutAgain;

        dragged.mouseUp (at ({ 100.0f, 20.0f }));
        dragged.dispatchPendingMessages();

        EXPECT_EQ (chainRows (ChainHalf::attack), rowsOf ({})) << laidOutAgain;
        EXPECT_TRUE (shownEntries (ChainHalf::attack).isEmpty()) << laidOutAgain;
        // Laid out explicitly so that the height is checked in both passes, including the one that
        // skipped the layout during the drag.
        attack->resized();
        EXPECT_EQ (attack->getHeight(), 0);
    }
}

TEST_F (FXListTest, MessagesFromOtherSourcesAreIgnored)
{
    setChain (ChainHalf::attack, { chorus, compressor });
    juce::ChangeBroadcaster stranger;
    // The broadcaster is not an entry at all, so the list has to check what sent the message
    // before treating it as one.
    attack->changeListenerCallback (&stranger);
    // A sustain entry is not one of this list's.
    attack->changeListenerCallback (&entry (ChainHalf::sustain, chorus));

    EXPECT_EQ (chainRows (ChainHalf::attack), rowsOf ({ chorus, compressor }));
    EXPECT_EQ (attack->getDraggedRow(), -1);
}
