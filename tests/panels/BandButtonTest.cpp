/*
 * Tests the strip of controls for one equaliser band: a number button, an on switch and a filter
 * icon. Clicks are handed straight to the button's handlers, and the results are read from the on
 * parameter, the handle in the graph, the lit states in the group and the messages to listeners.
 * Menu requests arrive at once through the graph, while change messages need the message loop to
 * run. The last test draws the number button's look into an image and reads its pixels.
 */
#include "engine/KalvoraAudioProcessor.h"
#include "panels/BandButton.h"
#include "panels/FilterGraph.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    // Keeps the band of each menu request in order and drops the other notifications.
    struct MenuRequests : FilterGraph::Listener
    {
        juce::Array<int> bands;

        void bandMenuRequested (int band, const juce::MouseEvent&) override { bands.add (band); }
        void bandChanged (int) override {}
        void bandSelected (int) override {}
        void bandModifierClicked (int) override {}
        void bandDoubleClicked (int) override {}
        void bandMouseEnter (int) override {}
        void bandMouseExit (int) override {}
        void bandMouseDown (int) override {}
        void bandQChanged (int) override {}
    };

    // Change messages are delivered asynchronously, so the count stands still until the message
    // loop has run.
    struct ChangeCounter : juce::ChangeListener
    {
        int count = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    };

    /** Five band buttons of the attack EQ over a graph, grouped as the panel groups them. */
    struct BandButtons
    {
        BandButtons()
        {
            graph.addListener (&menus);
            auto& eq = processor.getChainParameters (ChainHalf::attack).eq;

            juce::Array<BandButton*> all;
            for (int band = 0; band < 5; ++band)
            {
                buttons.push_back (std::make_unique<BandButton> (&processor, true, juce::String (band + 1),
                                                                 eq.on[(size_t) band], band, &graph));
                buttons.back()->setBounds (0, 0, 28, 66);
                all.add (buttons.back().get());
            }

            // Needs a second loop, because a group can be handed out only when all five buttons
            // exist. setGroup empties the array it is given, so each button gets its own copy and
            // the full list stays whole.
            for (auto& button : buttons)
            {
                auto copy = all;
                button->setGroup (copy);
                EXPECT_TRUE (copy.isEmpty());
            }
        }

        // The processor and the graph are declared before the buttons and so destroyed after them,
        // as the buttons are built with pointers to both.
        KalvoraAudioProcessor processor;
        FilterGraph graph { true };
        MenuRequests menus;
        std::vector<std::unique_ptr<BandButton>> buttons;
    };
} // namespace

TEST (BandButtonTest, PartsAreStackedInTheStrip)
{
    BandButtons b;
    auto& button = *b.buttons[0];

    // The switch is a square as wide as the strip, at its bottom: 66 - 28 = 38. The icon ends at
    // 20 + 20 = 40 and so overlaps the switch by 2 units, which is why the stacking order below
    // matters.
    EXPECT_EQ (button.nameButton->getBounds(), juce::Rectangle<int> (0, 0, 28, 66));
    EXPECT_EQ (button.onButton->getBounds(), juce::Rectangle<int> (0, 38, 28, 28));
    EXPECT_EQ (button.getFilterIcon().getBounds(), juce::Rectangle<int> (0, 20, 28, 20));

    // At twice the size every edge doubles, and the switch starts at 132 - 56 = 76.
    button.setBounds (0, 0, 56, 132);
    EXPECT_EQ (button.onButton->getBounds(), juce::Rectangle<int> (0, 76, 56, 56));
    EXPECT_EQ (button.getFilterIcon().getBounds(), juce::Rectangle<int> (0, 40, 56, 40));

    // Number button at the back, then the switch, then the icon on top.
    EXPECT_EQ (button.getIndexOfChildComponent (button.nameButton.get()), 0);
    EXPECT_LT (button.getIndexOfChildComponent (button.onButton.get()),
               button.getIndexOfChildComponent (&button.getFilterIcon()));
}

TEST (BandButtonTest, OnlyAPressOnTheIconAsksForTheMenu)
{
    BandButtons b;
    auto& button = *b.buttons[3];

    // All these events go to the same handler; the component each one names decides what the press
    // means.
    button.mouseDown (makeMouseEvent (*button.nameButton, { 14.0f, 5.0f }));
    button.mouseDown (makeMouseEvent (*button.onButton, { 14.0f, 14.0f }));
    EXPECT_TRUE (b.menus.bands.isEmpty());

    button.mouseDown (makeMouseEvent (button.getFilterIcon(), { 14.0f, 10.0f }));
    // The right button asks for the menu just as the left one does, hence band 3 twice in the
    // list.
    button.mouseDown (makeMouseEvent (button.getFilterIcon(), { 14.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (b.menus.bands, juce::Array<int> ({ 3, 3 }));
    EXPECT_TRUE (button.nameButton->getState() == juce::Button::buttonOver);
}

TEST (BandButtonTest, ConstructionShowsTheHandleOfItsOwnBandByItsOnParameter)
{
    KalvoraAudioProcessor processor;
    FilterGraph graph (true);
    auto& eq = processor.getChainParameters (ChainHalf::sustain).eq;
    // Set before the buttons are built, since it is their construction that reads the parameter
    // and shows or hides the handle.
    eq.on[3]->setValue (0.0f);

    BandButton off (&processor, false, "4", eq.on[3], 3, &graph);
    BandButton on (&processor, false, "2", eq.on[1], 1, &graph);

    EXPECT_FALSE (graph.getControl (3).isVisible());
    EXPECT_TRUE (graph.getControl (1).isVisible());
    EXPECT_FALSE (off.onButton->getToggleState());
    EXPECT_TRUE (on.onButton->getToggleState());
}

TEST (BandButtonTest, NumberButtonLightsAloneInItsGroupAndTellsThePanel)
{
    BandButtons b;
    ChangeCounter panel;
    for (auto& button : b.buttons)
        button->addChangeListener (&panel);

    // Band 1 is lit first, so that lighting band 4 has something to put out.
    b.buttons[1]->buttonClicked (b.buttons[1]->nameButton.get());
    b.buttons[4]->buttonClicked (b.buttons[4]->nameButton.get());

    for (int band = 0; band < 5; ++band)
        EXPECT_EQ (b.buttons[(size_t) band]->nameButton->getToggleState(), band == 4) << band;

    // Two different buttons were clicked and each sends its own message, so the panel hears two.
    EXPECT_TRUE (runMessageLoopUntil ([&panel] { return panel.count == 2; }));

    // deselectGroup unlights the caller's own number button too.
    b.buttons[4]->deselectGroup();
    EXPECT_FALSE (b.buttons[4]->nameButton->getToggleState());
}

TEST (BandButtonTest, SwitchWritesOnAndHidesTheHandle)
{
    BandButtons b;
    ChangeCounter panel;
    b.buttons[2]->addChangeListener (&panel);
    auto* on = b.processor.getChainParameters (ChainHalf::attack).eq.on[2];

    // The state is changed silently and the handler then called by hand, so the click is handled
    // once, with the switch already in its new state.
    b.buttons[2]->onButton->setToggleState (false, juce::dontSendNotification);
    b.buttons[2]->buttonClicked (b.buttons[2]->onButton.get());

    EXPECT_FALSE (on->get());
    EXPECT_FALSE (b.graph.getControl (2).isVisible());
    EXPECT_TRUE (b.graph.getControl (1).isVisible());
    EXPECT_TRUE (runMessageLoopUntil ([&panel] { return panel.count == 1; }));

    // Any other button: nothing written, no message.
    juce::TextButton stranger;
    b.buttons[2]->buttonClicked (&stranger);
    // An unwanted message would arrive only through the loop, so it gets time to do so before the
    // count is compared.
    runMessageLoop (20);
    EXPECT_EQ (panel.count, 1);
}

TEST (BandButtonTest, NumberButtonIsDrawnOnlyWhenLitOrUnderTheMouse)
{
    BandButtonLAF look (true);
    juce::TextButton button ("3");
    button.setBounds (0, 0, 28, 66);
    button.setLookAndFeel (&look);
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xe6bababc));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xe6bababc));

    // Both flags are false in every call, so what changes the picture is the button's own hover
    // and toggle state.
    const auto background = [&] { return paintImage (28, 66, [&] (juce::Graphics& g)
                                                      { look.drawButtonBackground (g, button, {}, false, false); }); };

    EXPECT_TRUE (isBlank (background()));

    button.setState (juce::Button::buttonOver);
    EXPECT_TRUE (pixelIs (background(), 14, 50, juce::Colour (0xb21a1214)));

    button.setToggleState (true, juce::dontSendNotification);
    // Hover is taken away again, so the lighter fill can come from the toggle state alone.
    button.setState (juce::Button::buttonNormal);
    EXPECT_TRUE (pixelIs (background(), 14, 50, juce::Colour (0xb21a1214).withLightness (0.2f)));

    // The number sits in the top 25 units; nothing of it below.
    const auto text = paintImage (28, 66, [&] (juce::Graphics& g) { look.drawButtonText (g, button, false, false); });
    // The text colour's alpha is 0xe6, or 230, so a drawn number clears 100 easily. The second
    // area runs from 25 to 25 + 41 = 66, the rest of the button.
    EXPECT_GT (maxAlphaIn (text, { 0, 0, 28, 25 }), 100);
    EXPECT_EQ (maxAlphaIn (text, { 0, 25, 28, 41 }), 0);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 28).getHeight(), 14.0f);

    // Detached before the look is destroyed, as the framework requires of a look still in use.
    button.setLookAndFeel (nullptr);
}
