/*
 * Drives the five-band EQ panel through its graph handles, number buttons, type menu and poll, and
 * checks which parameters it writes, with which normalised values, and what it then shows. The
 * fixture joins a processor, the attack half's EQ parameters and a panel. The tests change one
 * side, call timerCallback to carry parameter values to the view, and count the panel's writes
 * with a recorder created only after the setup writes. Number buttons light up through the message
 * loop, so their state is read after it has run. A parameterised suite at the end compares the
 * drawn curve with the measured output of DSP_EQ on the sustain half.
 */
#include "engine/effects/DSP_EQ.h"
#include "panels/FilterTypePaths.h"
#include "panels/UI_EQ.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/ParameterWriteRecorder.h"
#include "support/MultiSine.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using juce::velk::CustomAudioParameterGeneral;

namespace
{
    /** The bits of every FREQUENCY, G and Q parameter of a half. */
    std::vector<juce::uint32> bandBits (EQParameters& eq)
    {
        // Each band adds four words: the high and low halves of the 64-bit frequency, then gain,
        // then Q. Band b therefore starts at index 4 * b and its Q is at 4 * b + 3, which the drag
        // and wheel tests rely on when they skip entries. Changing the order here breaks their
        // index arithmetic.
        std::vector<juce::uint32> bits;
        const auto add = [&bits] (double plain)
        {
            // Gain and Q are compared as 32-bit floats, while the frequency below keeps all 64
            // bits of its double. Copying the bits makes the later comparison exact, so even a
            // rewrite that rounds to nearly the same value shows.
            const auto value = (float) plain;
            juce::uint32 b;
            std::memcpy (&b, &value, sizeof (b));
            bits.push_back (b);
        };

        for (int band = 0; band < 5; ++band)
        {
            const auto d = eq.frequency[(size_t) band]->get();
            juce::uint64 b;
            std::memcpy (&b, &d, sizeof (b));
            bits.push_back ((juce::uint32) (b >> 32));
            bits.push_back ((juce::uint32) b);
            add (eq.gain[(size_t) band]->get());
            add (eq.q[(size_t) band]->get());
        }
        return bits;
    }

    /** Replaces the band-type menu for the life of the object: records the menu
        and keeps its answer function. */
    struct FakeMenu
    {
        // showMenu is a static hook shared by all panels and the lambda captures this object, so
        // the destructor has to put the real function back; otherwise a later menu request would
        // call into a dead object. For the same reason only one of these should be alive at a
        // time.
        FakeMenu()
        {
            UI_EQ::showMenu = [this] (const juce::PopupMenu& menu, std::function<void (int)> onResult)
            {
                // The menu arrives by reference, so a copy is kept for the test to inspect after
                // the request has returned.
                shown = std::make_unique<juce::PopupMenu> (menu);
                answer = std::move (onResult);
            };
        }
        ~FakeMenu() { UI_EQ::showMenu = UI_EQ::showMenuAtMouse; }

        std::unique_ptr<juce::PopupMenu> shown;
        std::function<void (int)> answer;
    };

    // The constructor flag true gives the attack half, the same half that eq refers to, so the
    // recorded IDs begin with ATT_. TearDown destroys the panel while the processor it was built
    // on still exists; a test may already have reset the pointer, and a second reset does nothing.
    struct EQPanel : ::testing::Test
    {
        void SetUp() override { panel = std::make_unique<UI_EQ> (processor, true); panel->setSize (429, 280); }
        void TearDown() override { panel.reset(); }

        /** Away from every default, so that a rewrite from the handles would show. */
        void setUnusualBands()
        {
            const double frequencies[] { 55.5, 311.0, 1234.5, 4321.0, 15000.0 };
            // Frequencies are given in Hz and converted, while gain and Q are set as normalised
            // values. Gain runs from 0.1 to 0.78, which on the -12 to +12 dB scale is -9.6 to
            // about +6.7 dB, and Q runs from 0.33 to 0.73. The closing poll moves the handles to
            // these values before a test takes its snapshot.
            for (size_t b = 0; b < 5; ++b)
            {
                eq.frequency[b]->setValue ((float) eq.frequency[b]->convertTo0to1 (frequencies[b]));
                eq.gain[b]->setValue (0.1f + 0.17f * (float) b);
                eq.q[b]->setValue (0.33f + 0.1f * (float) b);
            }
            panel->timerCallback();
        }

        juce::Component& dot (int band) { return panel->getFilterGraph().getControl (band).getDot(); }
        juce::Point<float> dotCentre (int band) { return dot (band).getLocalBounds().getCentre().toFloat(); }

        KalvoraAudioProcessor processor;
        EQParameters& eq = processor.getChainParameters (ChainHalf::attack).eq;
        std::unique_ptr<UI_EQ> panel;
    };
} // namespace

TEST_F (EQPanel, LaysOutTheDesignFrame)
{
    EXPECT_EQ (panel->getFilterGraph().getBounds(), juce::Rectangle<int> (20, 48, 388, 143));
    EXPECT_EQ (panel->getBandButton (0).getBounds(), juce::Rectangle<int> (71, 202, 28, 66));
    EXPECT_EQ (panel->getBandButton (4).getBounds(), juce::Rectangle<int> (183, 202, 28, 66));
    EXPECT_EQ (panel->getFrequencyKnob (2).getBounds(), juce::Rectangle<int> (230, 227, 32, 32));
    EXPECT_EQ (panel->getQKnob (2).getBounds(), juce::Rectangle<int> (274, 227, 32, 32));
    EXPECT_EQ (panel->getGainKnob (2).getBounds(), juce::Rectangle<int> (318, 227, 32, 32));
    EXPECT_EQ (panel->getKnobLabel (2).getBounds(), juce::Rectangle<int> (216, 208, 60, 15));
    EXPECT_EQ (panel->getKnob (15).getBounds(), juce::Rectangle<int> (20, 227, 32, 32));
    EXPECT_EQ (panel->getKnob (16).getBounds(), juce::Rectangle<int> (377, 227, 32, 32));

    // Twice the design size must double each coordinate of the graph: 20, 48, 388, 143 becomes 40,
    // 96, 776, 286.
    panel->setSize (858, 560);
    EXPECT_EQ (panel->getFilterGraph().getBounds(), juce::Rectangle<int> (40, 96, 776, 286));
    EXPECT_FALSE (isBlank (paintImage (858, 560, [this] (juce::Graphics& g) { panel->paintEntireComponent (g, true); })));
}

// Bands count from zero, so index 2 is band three. Its knobs are visible from the start, yet no
// number button is lit, because the message loop has not run since construction.
TEST_F (EQPanel, NewPanelShowsBandThreeAndDrawsEveryBand)
{
    EXPECT_EQ (panel->getShownBand(), 2);
    EXPECT_EQ (panel->getFilterGraph().getSelectedBand(), 2);

    for (int band = 0; band < 5; ++band)
    {
        EXPECT_EQ (panel->getFrequencyKnob (band).isVisible(), band == 2);
        EXPECT_EQ (panel->getQKnob (band).isVisible(), band == 2);
        EXPECT_EQ (panel->getGainKnob (band).isVisible(), band == 2);
        EXPECT_FALSE (panel->getBandButton (band).nameButton->getToggleState());
        EXPECT_EQ (panel->getBandButton (band).getFilterType(), eq.type[(size_t) band]->getIndex());
        EXPECT_NEAR (panel->getFilterGraph().getBandFrequency (band), eq.frequency[(size_t) band]->get(),
                     eq.frequency[(size_t) band]->get() * 0.02);
    }
}

// The recorder holds normalised values. Frequency is logarithmic from 20 Hz to 20 kHz, so 1 kHz
// gives ln(50) / ln(1000) = 0.5663. Gain is linear over 24 dB, so +3 dB gives 15 / 24 = 0.625. Q
// runs from 0.1 to 20 with a skew that puts 0.707 at the middle, which is why Q 1 lands only
// slightly above 0.5.
TEST_F (EQPanel, BandWritesUseTheParametersNormalisation)
{
    struct Row
    {
        const char* what;
        std::function<void()> write;
        float expected;
    };

    const Row rows[] {
        { "1 kHz", [this] { UI_EQ::writeFrequency (*eq.frequency[0], 1000.0); }, 0.5663233f },
        { "20 kHz", [this] { UI_EQ::writeFrequency (*eq.frequency[0], 20000.0); }, 1.0f },
        { "+6 dB", [this] { UI_EQ::writeFloat (*eq.gain[0], 6.0f); }, 0.75f },
        { "+3 dB", [this] { UI_EQ::writeFloat (*eq.gain[0], 3.0f); }, 0.625f },
        { "-12 dB", [this] { UI_EQ::writeFloat (*eq.gain[0], -12.0f); }, 0.0f },
        { "Q 0.707", [this] { UI_EQ::writeFloat (*eq.q[0], 0.707f); }, 0.5f },
        { "Q 1", [this] { UI_EQ::writeFloat (*eq.q[0], 1.0f); }, 0.5406839f },
        { "Q 20", [this] { UI_EQ::writeFloat (*eq.q[0], 20.0f); }, 1.0f },
        { "Q 0.1", [this] { UI_EQ::writeFloat (*eq.q[0], 0.1f); }, 0.0f },
    };

    for (const auto& row : rows)
    {
        // A new recorder for each row lets the row demand exactly one write, without counting
        // those of the rows before it.
        ParameterWriteRecorder recorder (processor);
        row.write();
        ASSERT_EQ (recorder.writes.size(), 1u) << row.what;
        EXPECT_NEAR (recorder.writes[0].second, row.expected, 1.0e-6f) << row.what;
    }
}

// Selection must not send a handle's position back to the parameters. The positions only
// approximate the values, so such a write would change the bits even though the user moved
// nothing.
TEST_F (EQPanel, SelectingABandWritesNothing)
{
    setUnusualBands();
    const auto before = bandBits (eq);
    ParameterWriteRecorder recorder (processor);

    for (int band = 0; band < 5; ++band)
    {
        // A click on the handle, on the number button and on the switch (which stays on).
        dot (band).mouseDown (makeMouseEvent (dot (band), dotCentre (band)));
        EXPECT_EQ (panel->getShownBand(), band);

        auto& button = panel->getBandButton (band);
        button.buttonClicked (button.nameButton.get());
        // The toggle is set silently and the handler is then called by hand, so the click is
        // handled once and leaves the band on.
        button.onButton->setToggleState (true, juce::dontSendNotification);
        button.buttonClicked (button.onButton.get());
        runMessageLoop (20);
        EXPECT_TRUE (button.nameButton->getToggleState());

        panel->timerCallback();
    }

    EXPECT_EQ (bandBits (eq), before);
    for (const auto& [id, value] : recorder.writes)
        EXPECT_TRUE (id.contains ("_ON_")) << id; // only the switch clicks themselves
}

TEST_F (EQPanel, ATypeChoiceWritesOnlyTheType)
{
    setUnusualBands();
    const auto before = bandBits (eq);

    // Every band, first while it is on and then switched off: a chosen type
    // selects its band (number button, knobs and the graph's selection) either
    // way, though only a band that is on answers its number button's message.
    for (const auto on : { true, false })
    {
        for (int band = 0; band < 5; ++band)
        {
            // Start from a different band each time, so that the selection checks below cannot
            // pass by accident: band 0 starts from 2 and band 3 from 0.
            const auto previous = (band + 2) % 5;
            panel->bandSelected (previous);
            runMessageLoop (20);
            ASSERT_EQ (panel->getShownBand(), previous);

            eq.on[(size_t) band]->setValue (on ? 1.0f : 0.0f);
            panel->timerCallback();

            ParameterWriteRecorder recorder (processor);
            // The choice is swapped in the second pass: with the bands on, band 3 gets Low Cut and
            // the others Notch; with them off, band 3 gets Notch and the others Low Cut. Each band
            // thus receives a type other than the one the first pass left it with.
            const auto lowCut = (band == 3) == on; // Low Cut here, Notch elsewhere
            // Menu IDs start at 1 because 0 means dismissed. ID 2 is type index 1, written as 1 /
            // 6 over the seven choices, and ID 7 is index 6, written as 1.
            panel->bandTypeChosen (band, lowCut ? 2 : 7);
            runMessageLoop (20);

            const auto context = juce::String (on ? "on" : "off") + ", band " + juce::String (band);
            ASSERT_EQ (recorder.writes.size(), 1u) << context;
            EXPECT_EQ (recorder.writes[0].first, "ATT_EQ_TYPE_" + juce::String (band)) << context;
            EXPECT_FLOAT_EQ (recorder.writes[0].second, lowCut ? 1.0f / 6.0f : 1.0f) << context;
            EXPECT_EQ (panel->getBandButton (band).getFilterType(), lowCut ? 1 : 6) << context;
            EXPECT_EQ (panel->getShownBand(), band) << context;
            EXPECT_EQ (panel->getFilterGraph().getSelectedBand(), band) << context;
            EXPECT_EQ (panel->getFilterGraph().getControl (band).isVisible(), on) << context;

            for (int i = 0; i < 5; ++i)
            {
                EXPECT_EQ (panel->getBandButton (i).nameButton->getToggleState(), i == band) << context << ", " << i;
                EXPECT_EQ (panel->getFrequencyKnob (i).isVisible(), i == band) << context << ", " << i;
                EXPECT_EQ (panel->getQKnob (i).isVisible(), i == band) << context << ", " << i;
                EXPECT_EQ (panel->getGainKnob (i).isVisible(), i == band) << context << ", " << i;
            }
        }

        EXPECT_EQ (bandBits (eq), before);

        if (on)
        {
            // The notch is drawn at once: its centre falls to the floor.
            EXPECT_FLOAT_EQ (panel->getFilterGraph().getResponseDb ((float) eq.frequency[0]->get()), -100.0f);
        }
    }

    for (size_t b = 0; b < 5; ++b)
        eq.on[b]->setValue (1.0f);
    panel->timerCallback();

    // Dismissing changes nothing but the hover state.
    ParameterWriteRecorder recorder (processor);
    panel->getBandButton (1).nameButton->setState (juce::Button::buttonOver);
    panel->bandTypeChosen (1, 0);
    EXPECT_TRUE (recorder.writes.empty());
    EXPECT_TRUE (panel->getBandButton (1).nameButton->getState() == juce::Button::buttonNormal);
}

TEST_F (EQPanel, DragWritesOnlyThatBandsFrequencyAndGain)
{
    setUnusualBands();
    const auto before = bandBits (eq);
    ParameterWriteRecorder recorder (processor);

    const auto start = dotCentre (1);
    dot (1).mouseDown (makeMouseEvent (dot (1), start));
    // Screen y grows downwards, so -20 raises the gain while +30 raises the frequency.
    dot (1).mouseDrag (makeDragEvent (dot (1), start, start + juce::Point<float> (30.0f, -20.0f)));

    EXPECT_EQ (recorder.ids(), juce::StringArray ({ "ATT_EQ_FREQUENCY_1", "ATT_EQ_G_1" }));
    EXPECT_NEAR (eq.frequency[1]->get(), panel->getFilterGraph().getBandFrequency (1), 0.01);
    EXPECT_NEAR (eq.gain[1]->get(), panel->getFilterGraph().getBandGain (1), 1.0e-4);

    // Q of the band and all of the other bands untouched.
    auto after = bandBits (eq);
    for (size_t i = 0; i < before.size(); ++i)
    {
        // Band 1 owns entries 4 to 7. Entries 4 to 6 hold its frequency and gain and may change;
        // entry 7 is its Q and must stay, like everything outside that range.
        if (i < 4 * 1 || i >= 4 * 2 || i == 4 * 1 + 3)
        {
            EXPECT_EQ (after[i], before[i]) << i;
        }
    }
}

TEST_F (EQPanel, WheelWritesOnlyThatBandsQ)
{
    setUnusualBands();
    const auto before = bandBits (eq);
    ParameterWriteRecorder recorder (processor);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    // Read Q before the wheel moves, since the expected result is relative to it. A full step adds
    // a quarter of the plain range, 0.25 * 19.9 = 4.975, so the step is linear in Q itself and not
    // in the skewed normalised value.
    const auto q = panel->getFilterGraph().getControl (3).q;
    dot (3).mouseWheelMove (makeMouseEvent (dot (3), dotCentre (3)), wheel);

    EXPECT_EQ (recorder.ids(), juce::StringArray ({ "ATT_EQ_Q_3" }));
    EXPECT_NEAR (eq.q[3]->get(), q + 0.25f * 19.9f, 1.0e-3f);
    EXPECT_EQ (panel->getShownBand(), 3);

    auto after = bandBits (eq);
    for (size_t i = 0; i < before.size(); ++i)
    {
        if (i != 4 * 3 + 3)
        {
            EXPECT_EQ (after[i], before[i]) << i;
        }
    }
}

TEST_F (EQPanel, DoubleClickWritesThatBandsDefaultsOnly)
{
    setUnusualBands();
    ParameterWriteRecorder recorder (processor);

    // The last argument is the click count; 2 makes this press a double click. The defaults are
    // written on the press itself, without a release.
    dot (1).mouseDown (makeMouseEvent (dot (1), dotCentre (1), juce::ModifierKeys::leftButtonModifier, 2));

    EXPECT_EQ (recorder.ids(), juce::StringArray ({ "ATT_EQ_FREQUENCY_1", "ATT_EQ_G_1", "ATT_EQ_Q_1" }));
    for (auto* p : { (CustomAudioParameterGeneral*) eq.frequency[1], (CustomAudioParameterGeneral*) eq.gain[1],
                     (CustomAudioParameterGeneral*) eq.q[1] })
        EXPECT_EQ (p->getValue(), p->getDefaultValue()) << p->getParameterID();

    // Within one poll the handle shows 167 Hz, 0 dB.
    panel->timerCallback();
    EXPECT_NEAR (panel->getFilterGraph().getBandFrequency (1), 167.0f, 167.0f * 0.02f);
    EXPECT_NEAR (panel->getFilterGraph().getBandGain (1), 0.0f, 0.2f);
}

// The reset takes its values from the parameters, so the result must be exact at sizes where the
// scaled layout does not fall on whole pixels, such as 500 by 326. The order is fixed too:
// frequency, gain and Q band by band, then all types, then all switches, 25 writes in total. The
// mix is left alone and keeps its 0.3.
TEST_F (EQPanel, ResetWritesTheParametersOwnDefaultsAtAnySize)
{
    for (const int width : { 429, 500, 858 })
    {
        panel->setSize (width, width * 280 / 429);
        setUnusualBands();
        for (auto* type : eq.type)
            type->setValue (1.0f);
        eq.on[4]->setValue (0.0f);
        eq.mix->setValue (0.3f);
        panel->timerCallback();

        ParameterWriteRecorder recorder (processor);
        panel->resetToDefaults();

        juce::StringArray expected;
        for (int band = 0; band < 5; ++band)
            expected.addArray ({ "ATT_EQ_FREQUENCY_" + juce::String (band), "ATT_EQ_G_" + juce::String (band),
                                 "ATT_EQ_Q_" + juce::String (band) });
        for (int band = 0; band < 5; ++band)
            expected.add ("ATT_EQ_TYPE_" + juce::String (band));
        for (int band = 0; band < 5; ++band)
            expected.add ("ATT_EQ_ON_" + juce::String (band));
        EXPECT_EQ (recorder.ids(), expected) << width;

        for (const auto& [id, value] : recorder.writes)
            EXPECT_EQ (value, processor.findParameter (id)->getDefaultValue()) << id << " at " << width;

        EXPECT_FLOAT_EQ (eq.mix->getValue(), 0.3f);
        EXPECT_EQ (panel->getShownBand(), 2);
        // The number button of the default band lights up through a queued message, so wait for it
        // instead of reading it at once.
        EXPECT_TRUE (runMessageLoopUntil ([this] { return panel->getBandButton (2).nameButton->getToggleState(); }));

        // The next poll finds nothing to write, and the handles sit at the defaults.
        recorder.writes.clear();
        panel->timerCallback();
        EXPECT_TRUE (recorder.writes.empty());
        EXPECT_NEAR (panel->getFilterGraph().getBandFrequency (3), 2520.0f, 2520.0f * 0.02f);
    }
}

TEST_F (EQPanel, BandTypeMenuListsTheSevenTypesWithTheCurrentOneDisabled)
{
    // Must exist before the menu is requested, so that the request ends up here and no real popup
    // opens.
    FakeMenu menu;
    const auto current = eq.type[4]->getIndex(); // High Shelf
    ASSERT_EQ (current, 4);

    panel->bandMenuRequested (4, makeMouseEvent (dot (4), dotCentre (4)));
    ASSERT_NE (menu.shown, nullptr);

    int id = 0;
    for (juce::PopupMenu::MenuItemIterator it (*menu.shown); it.next();)
    {
        const auto& item = it.getItem();
        // The running count doubles as the expected ID, so gaps, reordering or extra entries all
        // fail. The choice list starts at 0, hence id - 1; the current type, index 4, is the
        // disabled item with ID 5.
        ++id;
        EXPECT_EQ (item.itemID, id);
        EXPECT_EQ (item.text, EQParameters::getTypeChoices()[id - 1]);
        EXPECT_EQ (item.isEnabled, id - 1 != current) << id;
        EXPECT_FALSE (item.isTicked);
        ASSERT_NE (item.image, nullptr);
        const auto bounds = item.image->getDrawableBounds();
        EXPECT_LE (bounds.getWidth(), 16.0f);
        EXPECT_LE (bounds.getHeight(), 12.0f);
    }
    EXPECT_EQ (id, 7);

    ParameterWriteRecorder recorder (processor);
    menu.answer (7);
    ASSERT_EQ (recorder.writes.size(), 1u);
    EXPECT_EQ (recorder.writes[0].second, 1.0f);
    EXPECT_EQ (eq.type[4]->getIndex(), 6);
}

TEST_F (EQPanel, MenuAnswerAfterThePanelIsGoneIsIgnored)
{
    FakeMenu menu;
    panel->bandMenuRequested (0, makeMouseEvent (dot (0), dotCentre (0)));
    ASSERT_TRUE (menu.answer != nullptr);

    // The answer function outlives the panel it was created by, as happens when an editor closes
    // with its menu open. Calling it must neither touch the dead panel nor write; on a live panel,
    // 2 would choose Low Cut.
    panel.reset();
    ParameterWriteRecorder recorder (processor);
    menu.answer (2);
    EXPECT_TRUE (recorder.writes.empty());
}

TEST_F (EQPanel, MenuItemsAreDrawnWithTheirOwnLook)
{
    auto& look = panel->getMenuLookAndFeel();
    int width = 0, height = 0;
    look.getIdealPopupMenuItemSize ("Notch", false, 0, width, height);
    EXPECT_EQ (height, 27);
    EXPECT_EQ (width, (int) std::ceil (look.getPopupMenuFont().getStringWidthFloat ("Notch")) + 150);

    // The flags describe an active, highlighted item that is neither a separator nor ticked and
    // has no submenu. The highlight is inset: at a width of 200 it covers x = 4 and x = 195, while
    // the four columns at the left edge stay fully transparent.
    const auto image = paintImage (200, 27, [&look] (juce::Graphics& g)
                                   { look.drawPopupMenuItem (g, { 0, 0, 200, 27 }, false, true, true, false, false,
                                                             "Bell", {}, nullptr, nullptr); });
    EXPECT_TRUE (pixelIs (image, 4, 2, juce::Colour (0xff91c9f7)));
    EXPECT_TRUE (pixelIs (image, 195, 25, juce::Colour (0xff91c9f7)));
    EXPECT_EQ (maxAlphaIn (image, { 0, 0, 4, 27 }), 0);
}

// Values set directly on the parameters stand in for host automation. A single poll has to update
// the button's type, the response curve and the visibility of the handles.
TEST_F (EQPanel, HostChangesReachTheGraphInOnePoll)
{
    eq.type[2]->setValue (1.0f); // Notch
    panel->timerCallback();
    EXPECT_EQ (panel->getBandButton (2).getFilterType(), 6);
    EXPECT_FLOAT_EQ (panel->getFilterGraph().getResponseDb ((float) eq.frequency[2]->get()), -100.0f);

    // A band switched off from outside hides its handle, and shows it again.
    eq.on[3]->setValue (0.0f);
    panel->timerCallback();
    EXPECT_FALSE (panel->getFilterGraph().getControl (3).isVisible());
    eq.on[3]->setValue (1.0f);
    panel->timerCallback();
    EXPECT_TRUE (panel->getFilterGraph().getControl (3).isVisible());

    // A band that is off is flat whatever its type and gain.
    eq.on[2]->setValue (0.0f);
    eq.type[1]->setValue (0.0f);
    eq.gain[1]->setValue (1.0f);
    eq.on[1]->setValue (0.0f);
    for (auto* on : eq.on)
        on->setValue (0.0f);
    panel->timerCallback();
    for (float f = 20.0f; f < 20000.0f; f *= 1.5f)
        EXPECT_NEAR (panel->getFilterGraph().getResponseDb (f), 0.0f, 1.0e-3f) << f;
}

// No host has prepared the processor, so its rate is 0, which cannot be used to compute a filter
// response. The graph falls back to 44100 for every band. NaN fails any greater-than comparison,
// so the last loop catches it as well as a curve at the floor.
TEST_F (EQPanel, DrawsAt44100BeforeTheHostGivesARate)
{
    ASSERT_EQ (processor.getSampleRate(), 0.0);
    eq.gain[2]->setValue (0.75f); // +6 dB bell at 639 Hz
    eq.type[2]->setValue (0.0f);
    panel->timerCallback();

    auto& graph = panel->getFilterGraph();
    for (int band = 0; band < 5; ++band)
        EXPECT_EQ (graph.getResponse (band).sampleRate, 44100.0);

    EXPECT_NEAR (graph.getResponseDb (639.0f), 6.0f, 0.05f);
    for (float f = 20.0f; f <= 20000.0f; f *= 1.3f)
        EXPECT_GT (graph.getResponseDb (f), -30.0f) << f; // no band draws a floor or NaN
}

//==============================================================================
namespace
{
    // The type is the zero-based choice index. Frequency and gain are plain Hz and dB, converted
    // when the test writes them. Cut, band-pass and notch style cases carry a gain of 0.
    struct AgreementCase
    {
        int type;
        double frequency;
        float q, gainDb;
    };

    class EQPictureAndSound : public ::testing::TestWithParam<AgreementCase>
    {
    };
} // namespace

TEST_P (EQPictureAndSound, GraphShowsWhatTheEngineDoes)
{
    const auto c = GetParam();
    const double rate = 48000.0;

    KalvoraAudioProcessor processor;
    // prepareToPlay alone does not change what getSampleRate returns. Without this call the rate
    // would stay 0 and the graph would draw at its 44100 fallback while the engine runs at 48000.
    processor.setRateAndBufferSizeDetails (rate, 512); // as a host does before preparing
    processor.prepareToPlay (rate, 512);
    auto& eq = processor.getChainParameters (ChainHalf::sustain).eq;

    // Band 0 at the setting, every other band off.
    UI_EQ::writeFrequency (*eq.frequency[0], c.frequency);
    UI_EQ::writeFloat (*eq.q[0], c.q);
    UI_EQ::writeFloat (*eq.gain[0], c.gainDb);
    eq.type[0]->setValue (eq.type[0]->convertTo0to1 (c.type));
    for (size_t b = 1; b < 5; ++b)
        eq.on[b]->setValue (0.0f);

    // The flag false gives the sustain half, matching the parameters set above. The poll below is
    // what loads them into the graph.
    UI_EQ panel (processor, false);
    panel.setSize (429, 280);
    panel.timerCallback();

    // The engine as the processor's update pass sets it.
    DSP_EQ engine;
    eq.update (engine);
    engine.prepare (rate, 1);
    juce::AudioBuffer<float> one (2, 1);

    // The probe has 30 frequencies between 20 Hz and 20 kHz and hands over one sample at a time,
    // so the engine runs in blocks of one. Both channels get the same input and the left one is
    // read back. The measured values are complex; their magnitude in dB is compared with the curve
    // to within 0.1 dB.
    static const MultiSine signal (rate, 20.0, 20000.0, 30);
    const auto measured = signal.measure ([&] (float x)
    {
        one.setSample (0, 0, x);
        one.setSample (1, 0, x);
        engine.process (one, 1);
        return one.getSample (0, 0);
    });

    const auto& frequencies = signal.getFrequencies();
    ASSERT_EQ (frequencies.size(), 30u);
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const auto soundDb = 20.0 * std::log10 (std::abs (measured[i]));
        const auto pictureDb = panel.getFilterGraph().getResponseDb ((float) frequencies[i]);
        EXPECT_NEAR (pictureDb, soundDb, 0.1) << frequencies[i] << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (
    SevenTypesThreeSettings, EQPictureAndSound,
    ::testing::Values (AgreementCase { 0, 100.0, 0.707f, 6.0f }, AgreementCase { 0, 1000.0, 2.0f, -9.0f },
                       AgreementCase { 0, 8000.0, 5.0f, 12.0f }, AgreementCase { 1, 60.0, 0.707f, 0.0f },
                       AgreementCase { 1, 500.0, 2.0f, 0.0f }, AgreementCase { 1, 3000.0, 0.5f, 0.0f },
                       AgreementCase { 2, 100.0, 0.707f, 9.0f }, AgreementCase { 2, 700.0, 1.5f, -6.0f },
                       AgreementCase { 2, 3000.0, 0.5f, 12.0f }, AgreementCase { 3, 12000.0, 0.707f, 0.0f },
                       AgreementCase { 3, 2000.0, 3.0f, 0.0f }, AgreementCase { 3, 400.0, 0.6f, 0.0f },
                       AgreementCase { 4, 8000.0, 0.707f, 6.0f }, AgreementCase { 4, 1500.0, 1.2f, -12.0f },
                       AgreementCase { 4, 300.0, 0.5f, 3.0f }, AgreementCase { 5, 1000.0, 0.707f, 0.0f },
                       AgreementCase { 5, 150.0, 4.0f, 0.0f }, AgreementCase { 5, 6000.0, 1.0f, 0.0f },
                       AgreementCase { 6, 1000.0, 0.707f, 0.0f }, AgreementCase { 6, 120.0, 3.0f, 0.0f },
                       AgreementCase { 6, 9000.0, 1.5f, 0.0f } ),
    [] (const auto& info)
    {
        // GoogleTest needs unique names made of letters, digits and underscores, so the frequency
        // is cut to a whole number, as in Type0At100Hz. Names stay unique only while no type uses
        // the same whole frequency twice.
        const auto& c = info.param;
        return "Type" + std::to_string (c.type) + "At" + std::to_string ((int) c.frequency) + "Hz";
    });
