/*
 * Runs the same tests on every effect panel, once for the attack half and once for the sustain
 * half. A PanelCase lists the ID suffixes behind a panel's knobs, switches and choice boxes, and
 * the fixture turns a suffix into the full ID for the half under test. The tests move a control or
 * reset the panel, and a HostRecorder writes down what the host would hear, as lines of text.
 * Those lines are compared with the case's lists, so the order of the lists must match the order
 * of the panel's controls.
 */
#include "PanelCases.h"
#include "support/FakeDialogs.h"
#include "support/HostRecorder.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using juce::velk::CustomAudioParameterGeneral;

namespace
{
    /** The parameter IDs named by recorded host events ("value ID x", "begin ID"). */
    std::set<std::string> idsIn (const std::vector<std::string>& events)
    {
        // A set folds a whole gesture into one entry: "begin X", "value X 0.9000" and "end X" give
        // { X }. Anything after the ID is ignored.
        std::set<std::string> ids;

        for (const auto& event : events)
        {
            std::istringstream words (event);
            std::string kind, id;
            words >> kind >> id;
            ids.insert (id);
        }

        return ids;
    }

    // The four decimals must match the recorder's own text, since events are compared as strings:
    // 0.5 becomes "0.5000".
    std::string valueEvent (const std::string& id, float value)
    {
        return "value " + id + " " + juce::String (value, 4).toStdString();
    }

    /** A normalised value well away from the parameter's current one. */
    float farFrom (float value)
    {
        // Moves a value in 0 to 1 by at least 0.4: 0.5 goes to 0.1, and 0.49 goes to 0.9.
        return value < 0.5f ? 0.9f : 0.1f;
    }

    bool contains (const std::vector<std::string>& list, const std::string& item)
    {
        return std::find (list.begin(), list.end(), item) != list.end();
    }

    // The parameter pairs a panel case with a half, where true means attack.
    class EffectPanelTest : public ::testing::TestWithParam<std::tuple<PanelCase, bool>>
    {
    protected:
        const PanelCase& panelCase() const { return std::get<0> (GetParam()); }
        bool attack() const { return std::get<1> (GetParam()); }
        std::string idOf (const std::string& suffix) const { return panelCase().idOf (suffix, attack()); }

        // The suffix must name a parameter of the tested half, as the result is a reference.
        CustomAudioParameterGeneral& parameter (const std::string& suffix) const
        {
            auto* p = processor.findParameter (idOf (suffix));
            EXPECT_NE (p, nullptr) << idOf (suffix);
            return *p;
        }

        void SetUp() override
        {
            panel = panelCase().create (processor, attack());
            panel->setSize (429, 280);
        }

        // Drops the panel while the processor it was created with, and the dialogs it may call,
        // still exist.
        void TearDown() override { panel.reset(); }

        FakeDialogs dialogs; // a panel may report a missing folder on reset
        KalvoraAudioProcessor processor;
        std::unique_ptr<EffectPanel> panel;
    };
} // namespace

TEST_P (EffectPanelTest, EveryControlMovesItsOwnHalfsParameterAndNoOther)
{
    const auto& c = panelCase();
    // These counts must hold before the loops run, because they use the panel's index to read the
    // case's lists.
    ASSERT_EQ (panel->getNumKnobs(), (int) c.knobs.size());
    ASSERT_EQ (panel->getNumSwitches(), (int) c.switches.size());
    ASSERT_EQ (panel->getNumChoiceBoxes(), (int) c.choiceBoxes.size());

    for (int i = 0; i < panel->getNumKnobs(); ++i)
    {
        const auto id = idOf (c.knobs[(size_t) i]);
        auto& knob = panel->getKnob (i);
        // A new recorder for each knob, so its events belong to this knob alone.
        HostRecorder recorder (processor);

        // The synchronous notification reaches the parameter before the call returns, so no
        // message loop is needed.
        knob.setValue (farFrom ((float) knob.getValue()), juce::sendNotificationSync);

        EXPECT_EQ (idsIn (recorder.events), std::set<std::string> { id }) << "knob " << i;
        EXPECT_NEAR (parameter (c.knobs[(size_t) i]).getValue(), knob.getValue(), 1.0e-5) << id;
        EXPECT_EQ (panel->getKnobParameter (i).getParameterID().toStdString(), id);
    }

    for (int i = 0; i < panel->getNumSwitches(); ++i)
    {
        const auto id = idOf (c.switches[(size_t) i]);
        auto& button = panel->getSwitch (i);

        // Both values are read before the first pass, so the switch is flipped and then put back:
        // one that is off gets true, then false.
        for (const bool on : { ! button.getToggleState(), button.getToggleState() })
        {
            HostRecorder recorder (processor);
            button.setToggleState (on, juce::sendNotificationSync);

            // One complete gesture is expected, in this order and with nothing in between.
            const std::vector<std::string> expected { "begin " + id, valueEvent (id, on ? 1.0f : 0.0f), "end " + id };
            EXPECT_EQ (recorder.events, expected) << "switch " << i;
            EXPECT_EQ (parameter (c.switches[(size_t) i]).getValue() > 0.5f, on) << id;
        }
    }

    for (int i = 0; i < panel->getNumChoiceBoxes(); ++i)
    {
        const auto id = idOf (c.choiceBoxes[(size_t) i]);
        auto& box = panel->getChoiceBox (i);
        HostRecorder recorder (processor);

        // Picks an item that is not the current one, with IDs counted from 1: of three items, 2
        // leads to 3, and 3 leads to 1.
        box.setSelectedId (box.getSelectedId() == box.getNumItems() ? 1 : box.getNumItems(), juce::sendNotificationSync);

        EXPECT_EQ (idsIn (recorder.events), std::set<std::string> { id }) << "choice box " << i;
    }
}

TEST_P (EffectPanelTest, ResetWritesItsParametersInOrderWithoutAGesture)
{
    const auto& c = panelCase();

    // Start away from the defaults, with the controls following.
    for (const auto& suffix : c.knobs)
        parameter (suffix).setValue (farFrom (parameter (suffix).getDefaultValue()));
    for (const auto& suffix : c.switches)
        parameter (suffix).setValue (1.0f);
    for (const auto& suffix : c.choiceBoxes)
        parameter (suffix).setValue (1.0f);
    // Setting a parameter directly does not move its control; the panel's poll does, so it is run
    // by hand.
    panel->timerCallback();

    std::vector<std::string> expected;
    // Knobs and the listed switches go back to their defaults, everything else the reset covers
    // goes to 0. The list keeps the order of c.reset, because the events are compared in order.
    for (const auto& suffix : c.reset)
        expected.push_back (valueEvent (idOf (suffix), contains (c.knobs, suffix) || contains (c.switchesResetToDefault, suffix)
                                                           ? parameter (suffix).getDefaultValue()
                                                           : 0.0f));

    // What the reset does not cover keeps its value.
    std::vector<std::pair<std::string, float>> kept;
    for (const auto* list : { &c.knobs, &c.switches, &c.choiceBoxes })
        for (const auto& suffix : *list)
            if (! contains (c.reset, suffix))
                kept.emplace_back (suffix, parameter (suffix).getValue());

    // Made after the set-up, so that only the reset is recorded.
    HostRecorder recorder (processor);
    panel->resetToDefaults();
    // The list holds value events alone, so a begin or end from the reset would fail here.
    EXPECT_EQ (recorder.events, expected);

    for (const auto& [suffix, value] : kept)
        EXPECT_EQ (parameter (suffix).getValue(), value) << suffix;

    // The controls show the new values, and the next poll writes nothing.
    for (int i = 0; i < panel->getNumKnobs(); ++i)
        EXPECT_NEAR (panel->getKnob (i).getValue(), panel->getKnobParameter (i).getValue(), 1.0e-5) << i;
    for (int i = 0; i < panel->getNumSwitches(); ++i)
        EXPECT_EQ (panel->getSwitch (i).getToggleState(), panel->getSwitchParameter (i).getValue() > 0.5f) << i;

    // Emptied so that the second reset can be compared with the same list on its own.
    recorder.events.clear();
    panel->timerCallback();
    EXPECT_TRUE (recorder.events.empty());

    // Already at the defaults, a reset still tells the host every value.
    panel->resetToDefaults();
    EXPECT_EQ (recorder.events, expected);
}

TEST_P (EffectPanelTest, PaintsAtBothDesignScales)
{
    for (const int width : { 429, 858 })
    {
        // Multiplying first keeps the division exact: 858 * 280 / 429 = 560.
        panel->setSize (width, width * 280 / 429);
        const auto image = paintImage (panel->getWidth(), panel->getHeight(),
                                       [this] (juce::Graphics& g) { panel->paintEntireComponent (g, true); });
        EXPECT_FALSE (isBlank (image)) << width;
    }
}

INSTANTIATE_TEST_SUITE_P (Panels, EffectPanelTest, ::testing::Combine (::testing::ValuesIn (panelCases()), ::testing::Bool()),
                          [] (const auto& info)
                          {
                              // Names must be unique and made of letters, digits or underscores,
                              // so the half is appended: a case "X" gives "XAttack" and
                              // "XSustain".
                              return std::get<0> (info.param).name + (std::get<1> (info.param) ? "Attack" : "Sustain");
                          });
