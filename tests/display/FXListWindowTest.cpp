#include "editor/AttackFXList.h"
#include "display/WindowWaits.h"
#include "support/PlainPanels.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    constexpr auto chorus = EffectType::chorus, compressor = EffectType::compressor, delay = EffectType::delay;

    /** An attack chain list of Chorus, Compressor and Delay in a viewport of a
        real window, driven by pointer input through the window's peer, with the
        X pointer moved along so that buttons see it over them. */
    class FXListWindowTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            {
                KalvoraAudioProcessor::ScopedStateHold ready (processor);
            }

            const auto panelList = panels.list();

            list = std::make_unique<AttackFXList> (&processor, panelList, &viewport);
            viewport.setViewedComponent (list.get(), false);
            viewport.setBounds (0, 0, 200, 150);
            window.addAndMakeVisible (viewport);
            window.setSize (240, 180);
            list->setBounds (0, 0, 185, 0);

            int row = 0;
            for (auto type : { chorus, compressor, delay })
                processor.getEffectSlot (ChainHalf::attack, type).index->setValue ((float) (++row) / 16.0f);
            list->resized();

            window.setTopLeftPosition (100, 100);
            window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            window.setVisible (true);
            window.toFront (true);
            ASSERT_TRUE (waitUntil ([this] { return window.isShowing(); }));
        }

        void TearDown() override
        {
            window.removeFromDesktop();
            viewport.setViewedComponent (nullptr, false);
        }

        FXButton& entry (EffectType type) { return *list->getButtons()[EffectInfo::toIndex (type)]; }

        /** One pointer event at a point of the window, the left button held or not.
            The message loop does not run in between, so the X server's own
            events for the moved pointer cannot interleave. */
        void pointer (juce::Point<int> position, bool buttonDown)
        {
            juce::Desktop::setMousePosition (window.localPointToGlobal (position));
            window.getPeer()->handleMouseEvent (
                juce::MouseInputSource::InputSourceType::mouse, position.toFloat(),
                buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                juce::Time::currentTimeMillis());
            for (auto* e : list->getButtons())
                e->dispatchPendingMessages();
        }

        /** Hover, press, move through the offsets and release. */
        void pressAndMove (juce::Point<int> start, const std::vector<juce::Point<int>>& offsets)
        {
            pointer (start, false);
            pointer (start, true);
            auto last = start;
            for (auto offset : offsets)
                pointer (last = start + offset, true);
            pointer (last, false);
        }

        /** Where a child of an entry is, in window coordinates. */
        juce::Point<int> centreOf (juce::Component& child)
        {
            return window.getLocalPoint (&child, child.getLocalBounds().getCentre());
        }

        int rowOf (EffectType type) { return processor.getEffectSlot (ChainHalf::attack, type).index->get(); }

        KalvoraAudioProcessor processor;
        PlainPanels panels;
        juce::Component window;
        juce::Viewport viewport;
        std::unique_ptr<AttackFXList> list;
    };
} // namespace

TEST_F (FXListWindowTest, TheLedSwitchesOnAClickButNotAfterADrag)
{
    auto& e = entry (compressor);
    auto* active = processor.getEffectSlot (ChainHalf::attack, compressor).active;
    const bool before = active->get();

    pressAndMove (centreOf (e.getLedButton()), {});
    EXPECT_NE (active->get(), before);

    // Grabbed on the LED and moved down past the next row: the order changes,
    // the LED does not.
    pressAndMove (centreOf (e.getLedButton()), { { 0, 10 }, { 0, 20 } });
    EXPECT_NE (active->get(), before);
    EXPECT_EQ (e.getLedButton().getToggleState(), active->get());
    EXPECT_EQ (rowOf (chorus), 0);
    EXPECT_EQ (rowOf (delay), 1);
    EXPECT_EQ (rowOf (compressor), 2);
}

TEST_F (FXListWindowTest, ADragFromTheCrossRemovesNothingAndAClickOnItRemoves)
{
    auto& e = entry (delay);

    // The cross shows once the pointer is over the entry.
    pointer (centreOf (e.getNameButton()), false);
    ASSERT_TRUE (e.getRemoveButton().isVisible());

    // Small steps, as a real pointer sends them: the entry follows each one, so
    // the small cross stays under the pointer and the release is over it.
    pressAndMove (centreOf (e.getRemoveButton()), { { 0, -4 }, { 0, -8 }, { 0, -12 }, { 0, -16 }, { 0, -20 } });
    EXPECT_EQ (rowOf (delay), 1);
    EXPECT_EQ (rowOf (compressor), 2);
    EXPECT_EQ (processor.countChainRows (ChainHalf::attack), 3);

    pressAndMove (centreOf (e.getRemoveButton()), {});
    EXPECT_EQ (rowOf (delay), -1);
    EXPECT_EQ (list->getHeight(), 62);
}

TEST_F (FXListWindowTest, AClickWithAPixelOfJitterSelectsAndKeepsTheOrder)
{
    auto& e = entry (chorus);
    pressAndMove (centreOf (e.getNameButton()), { { 0, 1 }, { 1, 1 } });

    EXPECT_TRUE (e.isSelected());
    EXPECT_TRUE (panels[0]->isVisible());
    EXPECT_EQ (rowOf (chorus), 0);
    EXPECT_EQ (rowOf (compressor), 1);
    EXPECT_EQ (rowOf (delay), 2);
    EXPECT_EQ (e.getY(), 0);
}
