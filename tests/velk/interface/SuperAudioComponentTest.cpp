/*
 * Tests a component that wraps a control together with a name label and a value label for a
 * parameter. Styles decide where the label strips go and how much room the control gets, and the
 * expected rectangles are worked out from the component's size. Other tests follow the text from
 * the parameter to the value label through updateText, and back from the label's text editor to
 * the parameter, which ends in an asynchronous change message.
 */
#include "support/MessageLoop.h"
#include "velk/interface/SuperAudioComponent.h"
#include "velk/processing/CustomAudioParameterFloat.h"

#include <gtest/gtest.h>

using namespace juce::velk;
using Style = SuperAudioComponent::LabelStyle;
using juce::Rectangle;

namespace
{
    class SuperAudioComponentTest : public ::testing::Test
    {
    protected:
        // The line break in the name lets a test tell one-line labels from those that keep it.
        // Parameter and slider are declared before the component that points to them, so they
        // outlive it.
        CustomAudioParameterFloat gain { "GAIN", "Gain\r\nstage", -24.0f, 24.0f, 0.0f, -6.0f, {}, "dB" };
        juce::Slider slider;
        SuperAudioComponent labelled { &slider, &gain };
    };

    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };
} // namespace

TEST_F (SuperAudioComponentTest, WithoutControlAndParameterItShowsAndDoesNothing)
{
    SuperAudioComponent empty;
    empty.setBounds (0, 0, 100, 200);
    empty.setStyle (SuperAudioComponent::nameAboveValueBelow);
    empty.updateText();

    EXPECT_EQ (empty.getNumChildComponents(), 0);
    EXPECT_EQ (empty.getNameLabel(), nullptr);
    EXPECT_EQ (empty.getValueLabel(), nullptr);
}

TEST_F (SuperAudioComponentTest, LabelsShowTheNameAndTheValueTextOnOneLine)
{
    EXPECT_EQ (labelled.getNameLabel()->getText(), "Gainstage");
    // The value label stays empty until updateText is called for the first time.
    EXPECT_EQ (labelled.getValueLabel()->getText(), juce::String());
    EXPECT_EQ (slider.getParentComponent(), &labelled);

    labelled.updateText();
    EXPECT_EQ (labelled.getValueLabel()->getText(), gain.getDisplayText (true));
    EXPECT_TRUE (labelled.getValueLabel()->getText().endsWith (" dB"));

    labelled.setHoldValueText (true);
    gain.setValue (1.0f);
    labelled.updateText();
    // The parameter has moved on while the label holds its old text, so the two must now differ.
    EXPECT_NE (labelled.getValueLabel()->getText(), gain.getDisplayText (true));

    labelled.setStyle (SuperAudioComponent::nameOverControl);
    EXPECT_EQ (labelled.getNameLabel()->getText(), "Gain\r\nstage");
    // Both flags start as true, so a false afterwards must have come from the label.
    bool clicks = true, childClicks = true;
    labelled.getNameLabel()->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
}

TEST_F (SuperAudioComponentTest, StripsAndControlFollowTheStyle)
{
    // An empty rectangle stands for a label the style does not show. The control gets what is left
    // of 200 pixels: 200 - 38 = 162 beside one strip and gap, 200 - 2 x 38 = 124 between two.
    struct Row
    {
        Style style;
        int width, height;
        Rectangle<int> name, value, control;
    };

    // Automatic sizes: strips of 15 % and gaps of 4 % of 200 pixels, so 30 and 8.
    const Row rows[] = {
        { Style::nameAbove, 100, 200, { 0, 0, 100, 30 }, {}, { 0, 38, 100, 162 } },
        { Style::nameBelow, 100, 200, { 0, 170, 100, 30 }, {}, { 0, 0, 100, 162 } },
        { Style::valueAbove, 100, 200, {}, { 0, 0, 100, 30 }, { 0, 38, 100, 162 } },
        { Style::valueBelow, 100, 200, {}, { 0, 170, 100, 30 }, { 0, 0, 100, 162 } },
        { Style::nameAboveValueBelow, 100, 200, { 0, 0, 100, 30 }, { 0, 170, 100, 30 }, { 0, 38, 100, 124 } },
        { Style::nameBelowValueAbove, 100, 200, { 0, 170, 100, 30 }, { 0, 0, 100, 30 }, { 0, 38, 100, 124 } },
        { Style::nameLeft, 200, 100, { 0, 0, 30, 100 }, {}, { 38, 0, 162, 100 } },
        { Style::nameRight, 200, 100, { 170, 0, 30, 100 }, {}, { 0, 0, 162, 100 } },
        { Style::valueLeft, 200, 100, {}, { 0, 0, 30, 100 }, { 38, 0, 162, 100 } },
        { Style::valueRight, 200, 100, {}, { 170, 0, 30, 100 }, { 0, 0, 162, 100 } },
        { Style::nameLeftValueRight, 200, 100, { 0, 0, 30, 100 }, { 170, 0, 30, 100 }, { 38, 0, 124, 100 } },
        { Style::nameRightValueLeft, 200, 100, { 170, 0, 30, 100 }, { 0, 0, 30, 100 }, { 38, 0, 124, 100 } },
        { Style::noLabels, 200, 100, {}, {}, { 0, 0, 200, 100 } },
    };

    // All rows run on the same component, so a label area left over from the row before would fail
    // the next one.
    for (const auto& row : rows)
    {
        labelled.setStyle (row.style);
        labelled.setBounds (0, 0, row.width, row.height);
        SCOPED_TRACE ((int) row.style);

        EXPECT_EQ (labelled.getNameLabel()->getBounds(), row.name);
        EXPECT_EQ (labelled.getValueLabel()->getBounds(), row.value);
        EXPECT_EQ (slider.getBounds(), row.control);
    }
}

TEST_F (SuperAudioComponentTest, ControlSpaceLimitsAndOffsets)
{
    labelled.setBounds (0, 0, 100, 200);
    labelled.setStyle (Style::nameAbove);

    // Without reserved space a vertical style loses the strip and gap at both ends.
    labelled.setReserveLabelSpace (false);
    // The name is only at the top, but 38 pixels go at the bottom too, which leaves 200 - 76 = 124
    // and keeps the control in the middle.
    EXPECT_EQ (slider.getBounds(), Rectangle<int> (0, 38, 100, 124));
    labelled.setReserveLabelSpace (true);

    labelled.setMaxControlSize (50, 60);
    // The limited control is centred in the area (0, 38, 100, 162) left by the strip: x = (100 -
    // 50) / 2 = 25 and y = 38 + (162 - 60) / 2 = 89.
    EXPECT_EQ (slider.getBounds(), Rectangle<int> (25, 89, 50, 60));
    // A limit of -1 lifts it, so the checks below see the full control area again.
    labelled.setMaxControlSize (-1, -1);

    labelled.setLabelSize (20);
    labelled.setLabelGap (0);
    EXPECT_EQ (labelled.getNameLabel()->getBounds(), Rectangle<int> (0, 0, 100, 20));
    EXPECT_EQ (slider.getBounds(), Rectangle<int> (0, 20, 100, 180));

    labelled.setStyle (Style::valueBelow);
    labelled.setValueLabelOffset (0.1f);
    // The offset is a fraction of the component's height: 0.1 x 200 = 20 moves the strip from 180
    // to 200, and it is not held inside the component.
    EXPECT_EQ (labelled.getValueLabel()->getBounds(), Rectangle<int> (0, 200, 100, 20));
}

TEST_F (SuperAudioComponentTest, ThinStripsShrinkBothFontsWideOnesKeepThem)
{
    labelled.setBounds (0, 0, 100, 200);
    labelled.setStyle (Style::nameAboveValueBelow);
    const auto ownHeight = labelled.getNameLabel()->getFont().getHeight();

    labelled.setLabelSize (14); // 1.2 x 14 is not below the 16-pixel font
    EXPECT_FLOAT_EQ (labelled.getNameLabel()->getFont().getHeight(), ownHeight);

    // Now 1.2 x 10 = 12 is below the font's own height, so both labels drop to 12, not just one of
    // them.
    labelled.setLabelSize (10);
    EXPECT_FLOAT_EQ (labelled.getNameLabel()->getFont().getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (labelled.getValueLabel()->getFont().getHeight(), 12.0f);
}

TEST_F (SuperAudioComponentTest, LabelsOverTheControlCoverItOrFollowTheThumb)
{
    labelled.setBounds (0, 0, 100, 200);
    labelled.setStyle (Style::nameOverControl);
    EXPECT_EQ (labelled.getNameLabel()->getBounds(), slider.getBounds());
    EXPECT_FLOAT_EQ (labelled.getNameLabel()->getFont().getHeight(), 16.0f); // min (0.25 x 200, 16)

    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setRange (0.0, 1.0);
    labelled.setStyle (Style::valueOverControl);
    // The radius is asked from the slider's look, so the expected strip of twice that height fits
    // whatever thumb the look draws.
    const int radius = slider.getLookAndFeel().getSliderThumbRadius (slider);

    slider.setValue (1.0);
    labelled.updateText();
    // At the highest value the thumb is at the top of a vertical slider, so the strip starts at 0;
    // at the lowest it ends at 200. The label's place is read after updateText in both cases.
    EXPECT_EQ (labelled.getValueLabel()->getBounds(), Rectangle<int> (0, 0, 100, 2 * radius));

    slider.setValue (0.0);
    labelled.updateText();
    EXPECT_EQ (labelled.getValueLabel()->getBounds(), Rectangle<int> (0, 200 - 2 * radius, 100, 2 * radius));
    // A value over the control is not editable by click, unlike the valueBelow strip used in the
    // next test.
    EXPECT_FALSE (labelled.getValueLabel()->isEditableOnSingleClick());
}

TEST_F (SuperAudioComponentTest, TypedValuesWithUnitsReachTheParameterWithOneChangeMessage)
{
    ChangeCounter counter;
    labelled.addChangeListener (&counter);
    labelled.setStyle (Style::valueBelow);
    labelled.setBounds (0, 0, 100, 200);

    auto* valueLabel = labelled.getValueLabel();
    ASSERT_TRUE (valueLabel->isEditableOnSingleClick());
    valueLabel->showEditor();
    auto* editor = valueLabel->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    editor->setText ({}, false);
    // Inserted text passes through the editor's input filter, which setText does not use. The 9 +
    // 60 = 69 characters are cut to 50, and the number with its unit stays at the front.
    editor->insertTextAtCaret ("-7.5 dB!?" + juce::String::repeatedString ("x", 60));
    EXPECT_EQ (editor->getText().length(), 50);
    EXPECT_TRUE (editor->getText().startsWith ("-7.5 dB"));

    editor->setText ("-7.5 dB", false);
    // Passing false keeps the typed text rather than discarding it, and this commit is what sets
    // the parameter.
    valueLabel->hideEditor (false);
    EXPECT_FLOAT_EQ (gain.get(), -7.5f);

    runMessageLoopUntil ([&] { return counter.count > 0; });
    // The first loop ends with the first message; this further run gives a second one time to
    // arrive, so that a count of 1 means exactly one.
    runMessageLoop (20);
    EXPECT_EQ (counter.count, 1);
    // The counter is local and is destroyed before the fixture's component, so it must be
    // unregistered here.
    labelled.removeChangeListener (&counter);
}
