/*
 * Drives a FlatLabel with hand-made mouse events and checks its font size, its value text, the
 * hover switch between caption and value, and typed entry. A test builds real parameters and gives
 * one to LabelUnderKnob, which owns the knob and the label and opens or closes the value editor as
 * a user would. Typed text then travels from the editor through the label to the parameter, and
 * Writes counts what arrives at the parameter's callback and its listeners. The handlers are
 * called directly, so the results are read at once without running a message loop.
 */
#include "editor/FlatLabel.h"
#include "support/MouseEvents.h"
#include "velk/processing/CustomAudioParameterBool.h"
#include "velk/processing/CustomAudioParameterChoice.h"
#include "velk/processing/CustomAudioParameterDoubleLog.h"
#include "velk/processing/CustomAudioParameterFloat.h"
#include "velk/processing/CustomAudioParameterInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace juce::velk;

namespace
{
    /** Counts the change callbacks (each marks the preset modified) and the
        host notifications of one parameter. */
    struct Writes : juce::AudioProcessorParameter::Listener
    {
        int callbacks = 0, notifications = 0;
        // The lambda keeps this object's address, so a Writes must outlive the parameter it is
        // handed to; the tests declare it first for that reason. Assigning {} to a Writes clears
        // both counters in place and leaves the callback valid.
        CustomAudioParameterGeneral::Callback callback() { return [this] { ++callbacks; }; }
        void parameterValueChanged (int, float) override { ++notifications; }
        void parameterGestureChanged (int, bool) override {}
    };

    /** A knob's label laid out as the panels place it. */
    struct LabelUnderKnob
    {
        explicit LabelUnderKnob (CustomAudioParameterGeneral& parameter, bool compact = true,
                                 juce::Rectangle<int> bounds = { 0, 0, 60, 15 })
            : label (nullptr, &parameter, "Depth", &knob, compact)
        {
            label.setBounds (bounds);
        }

        // These two accessors rest on the label's child order: index 0 is the caption and index 1
        // the value text. A child inserted before them would make the tests look at the wrong
        // label.
        juce::Label& caption() { return *dynamic_cast<juce::Label*> (label.getChildComponent (0)); }
        juce::Label& value() { return *dynamic_cast<juce::Label*> (label.getChildComponent (1)); }

        /** Opens the value editor the way the user does: a double-click on the caption. */
        juce::TextEditor* openEditor()
        {
            label.mouseDoubleClick (makeMouseEvent (caption(), { 5.0f, 5.0f }, {}, 2));
            return value().getCurrentTextEditor();
        }

        /** Types text into the open editor and closes it with Return (or Escape).
            Closing goes through the label's handling of a click elsewhere while
            it is editing, which takes the same path as the key. */
        void type (const juce::String& text, bool escape = false)
        {
            auto* editor = openEditor();
            // A failed ASSERT returns from this helper only, which is why it must return void; the
            // calling test carries on with its next line.
            ASSERT_NE (editor, nullptr);
            editor->setText (text, false);
            // The third argument is JUCE's flag for discarding changes on loss of focus. With true
            // the next call drops the text as Escape does, with false it commits the text as
            // Return does, so the flag has to be set first.
            value().setEditable (false, false, escape);
            // The call goes through Component, where the method is public, and still reaches
            // Label's override because it is virtual.
            static_cast<juce::Component&> (value()).inputAttemptWhenModal();
            ASSERT_EQ (value().getCurrentTextEditor(), nullptr);
        }

        // Declared before the label because the label's constructor takes its address; destruction
        // runs in reverse, so the label never outlives its knob.
        juce::Slider knob;
        FlatLabel label;
    };
} // namespace

TEST (FlatLabel, FontHeightFollowsTheLabelsHeight)
{
    CustomAudioParameterFloat p ("DEPTH", "Depth", 0.0f, 100.0f, 50.0f, 50.0f, {}, "%");

    struct Case
    {
        bool compact;
        int height;
        float fontHeight;
    };

    // Compact labels use 11/15 of their height, so 30 gives 30 / 15 * 11 = 22. The others use
    // 14/20, so 37 gives 25.9, which shows that the font height is not rounded to a whole number.
    for (const auto c : { Case { true, 15, 11.0f }, Case { true, 30, 22.0f }, Case { false, 20, 14.0f },
                          Case { false, 37, 37.0f / 20.0f * 14.0f } })
    {
        LabelUnderKnob l (p, c.compact, { 0, 0, 155, c.height });
        EXPECT_FLOAT_EQ (l.caption().getFont().getHeight(), c.fontHeight);
        EXPECT_FLOAT_EQ (l.value().getFont().getHeight(), c.fontHeight);
        EXPECT_EQ (l.value().getBounds(), l.label.getLocalBounds());
    }
}

TEST (FlatLabel, ValueTextIsTenCharactersAndAShortUnit)
{
    CustomAudioParameterFloat time ("TIME", "Time", 0.0f, 5000.0f, 100.0f, 123.46f, {}, "ms");
    CustomAudioParameterFloat huge ("HUGE", "Huge", 0.0f, 1.0e9f, 0.0f, 123456784.0f, {}, "ms");
    CustomAudioParameterFloat off ("DRY", "Dry", 0.0f, 10.0f, 0.0f, 0.0f, {}, "dB");
    off.setZeroText (true, "OFF");
    CustomAudioParameterInt pitch ("PITCH", "Pitch", -12, 12, 0, 7, {}, "semi");
    CustomAudioParameterDoubleLog frequency ("FREQ", "Frequency", 20.0, 20000.0, 1000.0, 1000.0, {}, "Hz");
    frequency.setSIPrefixText (true);
    // setValue takes the normalised 0 to 1 value, so the plain 2520 Hz is converted through the
    // parameter's own logarithmic mapping first.
    frequency.setValue ((float) frequency.convertTo0to1 (2520.0));

    struct Case
    {
        CustomAudioParameterGeneral* parameter;
        const char* expected;
    };

    // The number is cut to ten characters: "123456784.0" has eleven and loses its last digit but
    // keeps the point. The unit is cut to three, so "semi" reads "sem". A zero text replaces
    // number and unit together, and the SI prefix stays on the number, giving "2.52k Hz".
    for (const auto c : { Case { &time, "123.5 ms" }, Case { &huge, "123456784. ms" }, Case { &off, "OFF" },
                          Case { &pitch, "7 sem" }, Case { &frequency, "2.52k Hz" } })
    {
        LabelUnderKnob l (*c.parameter);
        EXPECT_EQ (l.value().getText(), c.expected);
    }
}

TEST (FlatLabel, HoverCrossFadesToTheValueAndBack)
{
    CustomAudioParameterFloat p ("DEPTH", "Depth", 0.0f, 100.0f, 50.0f, 40.0f, {}, "%");
    LabelUnderKnob l (p);

    EXPECT_TRUE (l.caption().isVisible());
    EXPECT_EQ (l.caption().getText(), "Depth");
    EXPECT_FLOAT_EQ (l.value().getAlpha(), 0.0f);

    // Events of other components are ignored.
    juce::Slider other;
    l.label.mouseEnter (makeMouseEvent (other, {}));
    EXPECT_TRUE (l.caption().isVisible());

    // Changed before the pointer enters, so the text checked below is right only if entering
    // refreshes it: 0.75 of the range 0 to 100 is "75.0 %".
    p.setValue (0.75f);
    l.label.mouseEnter (makeMouseEvent (l.knob, {}));
    EXPECT_TRUE (l.value().isVisible());
    EXPECT_FALSE (l.caption().isVisible());
    EXPECT_EQ (l.value().getText(), "75.0 %");

    // A drag refreshes the text even where the value label is hidden.
    l.label.mouseExit (makeMouseEvent (l.knob, {}));
    EXPECT_TRUE (l.caption().isVisible());
    EXPECT_FALSE (l.value().isVisible());
    p.setValue (0.25f);
    l.label.mouseDrag (makeMouseEvent (l.caption(), {}));
    EXPECT_EQ (l.value().getText(), "25.0 %");
}

TEST (FlatLabel, TypedEntryParsesByKindAndClampsToTheRange)
{
    Writes floatWrites, intWrites, logWrites;
    CustomAudioParameterFloat time ("TIME", "Time", 0.0f, 5000.0f, 100.0f, 100.0f, floatWrites.callback(), "ms");
    CustomAudioParameterInt steps ("STEPS", "Steps", -10, 10, 0, 0, intWrites.callback(), "");
    CustomAudioParameterDoubleLog frequency ("FREQ", "Frequency", 20.0, 20000.0, 1000.0, 1000.0, logWrites.callback(),
                                             "Hz");
    time.addListener (&floatWrites);
    steps.addListener (&intWrites);
    frequency.addListener (&logWrites);

    struct Case
    {
        CustomAudioParameterGeneral* parameter;
        const char* typed;
        bool writes;
        double expected; // the plain value afterwards
    };

    // The plain getter belongs to the concrete classes, so the pointer's identity picks the object
    // to read; a pointer that is neither time nor steps is taken as frequency.
    const auto plain = [&] (CustomAudioParameterGeneral* p) -> double
    {
        if (p == &time)
            return time.get();
        if (p == &steps)
            return steps.get();
        return frequency.get();
    };

    // In rows that write nothing the last number is a placeholder, since the test compares with
    // the value from before. Integers round halves away from zero (-2.5 gives -3) and ignore the k
    // (5k gives 5). A number beyond the range is clamped and still counts as a write, even in the
    // "9999 ms" row, where the parameter already stands at 5000.
    for (const auto c : {
             Case { &time, "1,5", true, 1.5 },        Case { &time, "2k", true, 2000.0 },
             Case { &time, "3k5", true, 5000.0 },     Case { &time, "9999 ms", true, 5000.0 },
             Case { &time, "-20", true, 0.0 },        Case { &time, " 250.25 ", true, 250.25 },
             Case { &time, "", false, 0.0 },          Case { &time, "k", false, 0.0 },
             Case { &time, "abc", false, 0.0 },       Case { &time, "OFF", false, 0.0 },
             Case { &steps, "2.6", true, 3.0 },       Case { &steps, "-2.5", true, -3.0 },
             Case { &steps, "5k", true, 5.0 },        Case { &steps, "99", true, 10.0 },
             Case { &steps, "", false, 0.0 },         Case { &steps, "OFF", false, 0.0 },
             Case { &frequency, "2.52k", true, 2520.0 }, Case { &frequency, "440 Hz", true, 440.0 },
             Case { &frequency, "-5", true, 20.0 },   Case { &frequency, "30000", true, 20000.0 },
             Case { &frequency, "k", false, 0.0 },    Case { &frequency, "hertz", false, 0.0 } })
    {
        auto& writes = c.parameter == &time ? floatWrites : c.parameter == &steps ? intWrites : logWrites;
        writes = {};
        // The parameters keep their values from row to row. After " 250.25 " the four rejected
        // entries that follow must each leave time at 250.25.
        const auto before = plain (c.parameter);

        LabelUnderKnob l (*c.parameter);
        l.type (c.typed);

        const auto after = plain (c.parameter);
        const auto expected = c.writes ? c.expected : before;
        // The tolerance grows with the value because the parameter stores a normalised float:
        // about 2 at 20000. The fixed part keeps the check usable where 0 is expected.
        EXPECT_NEAR (after, expected, 1.0e-4 * std::abs (expected) + 1.0e-4) << c.parameter->paramID << " " << c.typed;
        EXPECT_EQ (writes.callbacks, c.writes ? 1 : 0) << c.typed;
        EXPECT_EQ (writes.notifications, c.writes ? 1 : 0) << c.typed;

        // Every end of editing returns to the caption.
        EXPECT_TRUE (l.caption().isVisible());
    }

    time.removeListener (&floatWrites);
    steps.removeListener (&intWrites);
    frequency.removeListener (&logWrites);
}

TEST (FlatLabel, PrefixedValueOpensWithItsThousandsWrittenOut)
{
    CustomAudioParameterDoubleLog frequency ("FREQ", "Frequency", 20.0, 20000.0, 1000.0, 1000.0, {}, "Hz");
    frequency.setSIPrefixText (true);
    frequency.setValue ((float) frequency.convertTo0to1 (2520.0));
    ASSERT_EQ (frequency.getDisplayText (true), "2.52 kHz");

    LabelUnderKnob l (frequency);
    auto* editor = l.openEditor();
    ASSERT_NE (editor, nullptr);
    // The editor shows plain hertz because a bare "2.52" typed back would be read as 2.52 Hz and
    // clamped to 20. The four digits are selected so that typing replaces them.
    EXPECT_EQ (editor->getText(), "2520");
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 4));
    EXPECT_FALSE (l.caption().isVisible());

    // Typing the shown number back keeps the value in kHz territory.
    editor->setText (editor->getText(), false);
    l.value().setEditable (false, false, false);
    static_cast<juce::Component&> (l.value()).inputAttemptWhenModal();
    EXPECT_NEAR (frequency.get(), 2520.0, 0.01);

    CustomAudioParameterFloat depth ("DEPTH", "Depth", 0.0f, 100.0f, 50.0f, 42.0f, {}, "%");
    LabelUnderKnob plain (depth);
    EXPECT_EQ (plain.openEditor()->getText(), "42.0");
}

TEST (FlatLabel, EscapeWritesNothing)
{
    Writes writes;
    CustomAudioParameterDoubleLog frequency ("FREQ", "Frequency", 20.0, 20000.0, 1000.0, 1000.0, writes.callback(),
                                             "Hz");
    frequency.setSIPrefixText (true);
    // 2523.7 is not what the label shows: writing back the rounded "2.52k" would give 2520 and
    // fail the exact comparison below.
    frequency.setValue ((float) frequency.convertTo0to1 (2523.7));
    frequency.addListener (&writes);
    // Clears what the set-up above may have counted, so that only the editing is measured.
    writes = {};
    const auto before = frequency.get();

    // The label shows the value rounded ("2.52k Hz"); Escape must neither
    // write that back nor mark the preset modified.
    LabelUnderKnob l (frequency);
    l.label.mouseEnter (makeMouseEvent (l.knob, {}));
    l.type ("999", true);

    EXPECT_EQ (frequency.get(), before);
    EXPECT_EQ (writes.callbacks, 0);
    EXPECT_EQ (writes.notifications, 0);
    EXPECT_TRUE (l.caption().isVisible());

    // The next Return writes again.
    l.type ("999");
    EXPECT_NEAR (frequency.get(), 999.0, 0.01);
    EXPECT_EQ (writes.callbacks, 1);
    frequency.removeListener (&writes);
}

TEST (FlatLabel, SwitchAndChoiceLabelsIgnoreTypedText)
{
    Writes writes;
    CustomAudioParameterBool sync ("SYNC", "Sync", false, false, writes.callback(), "OFF", "ON");
    CustomAudioParameterChoice shape ("SHAPE", "Shape", { "Sine", "Triangle" }, 0, 0, writes.callback());

    // The list names the base pointer type because the two addresses have different types, from
    // which none could be deduced. Both parameters start at their first state, so a "1" that got
    // through would show.
    for (auto* parameter : std::initializer_list<CustomAudioParameterGeneral*> { &sync, &shape })
    {
        LabelUnderKnob l (*parameter);
        ASSERT_NE (l.openEditor(), nullptr);
        l.value().getCurrentTextEditor()->setText ("1", false);
        l.value().setEditable (false, false, false);
        static_cast<juce::Component&> (l.value()).inputAttemptWhenModal();
    }

    EXPECT_FALSE (sync.get());
    EXPECT_EQ (shape.getIndex(), 0);
    EXPECT_EQ (writes.callbacks, 0);
}
