/*
 * Checks how an editor ties its controls to parameters in both directions. A control writes its
 * parameter, with host parameters wrapped in begin and end gestures, while a timer poll or a
 * change message brings the controls back in line with the parameters. HostRecorder logs what the
 * host would see, so tests can also show that following a parameter sends nothing back. Some tests
 * use the ready-made DemoEditor, others a plain editor with controls bound one by one. Many call
 * timerCallback directly to decide when a poll happens, especially while a control's own
 * notification is still on its way.
 */
#include "support/DemoEditor.h"
#include "support/FakeDialogs.h"
#include "support/HostRecorder.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace juce::velk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
    // The editor is declared after the processor it refers to, so it is built later and destroyed
    // earlier. Every test starts with a fresh set.
    class SuperAudioProcessorEditorTest : public ::testing::Test
    {
    protected:
        FakeDialogs dialogs;
        DemoProcessor processor;
        std::unique_ptr<DemoEditor> editor = std::make_unique<DemoEditor> (processor);
    };
} // namespace

TEST_F (SuperAudioProcessorEditorTest, SlidersWorkInNormalisedStepsOfTheirParameterKind)
{
    struct Row
    {
        CustomAudioParameterGeneral* parameter;
        // The normalised distance between neighbouring values, 1 / (number of values - 1). Steps 0
        // to 4 have five values and give 0.25; -1 to 15 have seventeen and give 1/16. Zero means
        // no steps.
        double interval;
    };

    const Row rows[] = {
        { processor.gain, 0.0 },         // Float: continuous
        { processor.frequency, 0.0 },    // DoubleLog: continuous
        { processor.steps, 0.25 },       // Int 0..4: five values
        { processor.index, 1.0 / 16.0 }, // Int -1..15: seventeen values
        { processor.shape, 0.5 },        // Choice of three
        { processor.enabled, 1.0 },      // Bool
    };

    // Declared before the editor so that they outlive it: it keeps pointers to the sliders it was
    // given and does not own them.
    juce::Slider sliders[std::size (rows)];
    SuperAudioProcessorEditor plain (&processor);

    for (size_t i = 0; i < std::size (rows); ++i)
    {
        plain.addSlider (&sliders[i], rows[i].parameter);
        SCOPED_TRACE (rows[i].parameter->getParameterID());

        EXPECT_EQ (sliders[i].getMinimum(), 0.0);
        EXPECT_EQ (sliders[i].getMaximum(), 1.0);
        EXPECT_DOUBLE_EQ (sliders[i].getInterval(), rows[i].interval);
        EXPECT_TRUE (sliders[i].isDoubleClickReturnEnabled());
        // The double-click target is the default the host sees, in normalised form like the rest
        // of the slider's range.
        EXPECT_EQ (sliders[i].getDoubleClickReturnValue(), (double) rows[i].parameter->getDefaultValue());
        EXPECT_EQ (sliders[i].getParentComponent(), &plain);
        EXPECT_TRUE (sliders[i].isVisible());
    }
}

TEST_F (SuperAudioProcessorEditorTest, DoubleClickAndAltClickReturnToTheHostDefault)
{
    // Worked out as (6 + 24) / 48 = 0.625, while 0 dB would be 0.5. The next assertion makes sure
    // the double click has something to change.
    const auto hostDefault = processor.gain->getDefaultValue(); // 6 dB of -24..24
    ASSERT_FLOAT_EQ (hostDefault, 0.625f);
    ASSERT_NE (processor.gain->getValue(), hostDefault); // starts at 0 dB

    HostRecorder host (processor);
    auto& slider = editor->gainSlider;

    slider.mouseDoubleClick (makeMouseEvent (slider, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FLOAT_EQ (processor.gain->getValue(), hostDefault);
    // One gesture with a single value in it. A second value or an unclosed gesture would fail
    // here.
    EXPECT_THAT (host.events, ElementsAre ("begin GAIN", "value GAIN 0.6250", "end GAIN"));

    // Moves gain away from the default again, or the alt click would pass without doing anything.
    slider.setValue (0.1, juce::sendNotificationSync);
    ASSERT_FLOAT_EQ (processor.gain->getValue(), 0.1f);

    const auto altClick = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    slider.mouseDown (makeMouseEvent (slider, { 5.0f, 5.0f }, altClick));
    slider.mouseUp (makeMouseEvent (slider, { 5.0f, 5.0f }, altClick));
    EXPECT_FLOAT_EQ (processor.gain->getValue(), hostDefault);
}

TEST_F (SuperAudioProcessorEditorTest, ComboBoxOfThreeChoicesWritesZeroHalfAndOneInsideGestures)
{
    HostRecorder host (processor);
    auto& box = editor->shapeBox;

    ASSERT_EQ (box.getNumItems(), 3);
    // Item ids are the choice index plus one, because a JUCE combo box keeps id 0 for "nothing
    // selected". The third choice, index 2, has id 3.
    EXPECT_EQ (box.getItemText (1), "Triangle");
    EXPECT_EQ (box.getItemId (2), 3);

    // The value is (id - 1) / 2, so ids 3, 2 and 1 give 1.0, 0.5 and 0.0. Each entry differs from
    // the one before, since the box sends no notification when its selection stays the same.
    const std::pair<int, float> choices[] = { { 3, 1.0f }, { 2, 0.5f }, { 1, 0.0f } };

    for (const auto& [itemId, expected] : choices)
    {
        box.setSelectedId (itemId, juce::sendNotificationSync);
        EXPECT_EQ (processor.shape->getValue(), expected) << itemId;
    }

    EXPECT_THAT (host.events, ElementsAre ("begin SHAPE", "value SHAPE 1.0000", "end SHAPE", //
                                           "begin SHAPE", "value SHAPE 0.5000", "end SHAPE", //
                                           "begin SHAPE", "value SHAPE 0.0000", "end SHAPE"));
}

TEST_F (SuperAudioProcessorEditorTest, HostAutomationMovesBoundControlsWithinOnePollAndSendsNothingBack)
{
    // Created before the values change, so it would catch a control that passes a followed value
    // back to the host. Such an echo would compete with the automation.
    HostRecorder host (processor);

    // A host writes values straight into the parameters.
    processor.gain->setValue (0.25f);
    processor.steps->setValue (0.75f);
    processor.enabled->setValue (1.0f);
    processor.shape->setValue (1.0f);
    processor.index->setValue (0.5f);

    // The control has not moved yet, so the match after the poll is the poll's own work.
    EXPECT_NE (editor->gainSlider.getValue(), 0.25);

    editor->timerCallback();

    EXPECT_DOUBLE_EQ (editor->gainSlider.getValue(), 0.25);
    // Slider and knob are bound to the same parameter and both have to follow.
    EXPECT_DOUBLE_EQ (editor->gainKnob.getValue(), 0.25);
    EXPECT_DOUBLE_EQ (editor->stepsSlider.getValue(), 0.75);
    EXPECT_TRUE (editor->enabledButton.getToggleState());
    EXPECT_EQ (editor->shapeBox.getSelectedId(), 3);
    EXPECT_DOUBLE_EQ (editor->indexSlider.getValue(), 0.5);

    // The poll itself runs on the editor's timer, too.
    processor.gain->setValue (0.75f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor->gainSlider.getValue() == 0.75; }));

    EXPECT_THAT (host.events, IsEmpty());
    EXPECT_FLOAT_EQ (processor.gain->getValue(), 0.75f);
}

TEST_F (SuperAudioProcessorEditorTest, HostParametersAreWrittenInsideGesturesInternalOnesWithout)
{
    HostRecorder host (processor);

    auto& gain = editor->gainSlider;
    // The drag callbacks are called by hand because setValue alone moves the slider without a
    // mouse drag. They supply the begin and end around the value.
    editor->sliderDragStarted (&gain);
    gain.setValue (0.8, juce::sendNotificationSync);
    editor->sliderDragEnded (&gain);

    // A button has no drag, so its click has to open and close the gesture by itself.
    editor->enabledButton.setToggleState (true, juce::sendNotificationSync);

    auto& index = editor->indexSlider;
    editor->sliderDragStarted (&index);
    index.setValue (0.5, juce::sendNotificationSync);
    editor->sliderDragEnded (&index);

    // The index slider went through the same three calls, but its parameter is internal: it takes
    // the value and the host hears nothing.
    EXPECT_THAT (host.events, ElementsAre ("begin GAIN", "value GAIN 0.8000", "end GAIN", //
                                           "begin ENABLED", "value ENABLED 1.0000", "end ENABLED"));
    EXPECT_TRUE (processor.enabled->get());
    EXPECT_EQ (processor.index->get(), 7); // (7 + 1) / 16 = 0.5
}

TEST_F (SuperAudioProcessorEditorTest, ControlParameterIndexIsTheHostIndexOfBoundControlsOnly)
{
    juce::Slider unbound;

    // Two controls on one parameter report the same index. A control without a host parameter
    // gives -1, whether it is bound to an internal one or to none.
    EXPECT_EQ (editor->getControlParameterIndex (editor->gainSlider), 0);
    EXPECT_EQ (editor->getControlParameterIndex (editor->gainKnob), 0);
    EXPECT_EQ (editor->getControlParameterIndex (editor->frequencySlider), 4);
    EXPECT_EQ (editor->getControlParameterIndex (editor->enabledButton), 2);
    EXPECT_EQ (editor->getControlParameterIndex (editor->shapeBox), 3);
    EXPECT_EQ (editor->getControlParameterIndex (editor->indexSlider), -1); // internal
    EXPECT_EQ (editor->getControlParameterIndex (editor->presetBox), -1);
    EXPECT_EQ (editor->getControlParameterIndex (unbound), -1);
    EXPECT_EQ (editor->getControlParameterIndex (*editor), -1);
}

TEST_F (SuperAudioProcessorEditorTest, ControlsOnOneIdFollowEachOtherInOneEditorAndAcrossEditors)
{
    // Both editors share one processor and know nothing of each other; a change passes from one to
    // the other only through the parameter and the second one's poll.
    DemoEditor second (processor);

    editor->gainKnob.setValue (0.3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.gain->getValue(), 0.3f);

    editor->timerCallback();
    second.timerCallback();
    // Compared with the knob and not with 0.3, because the value passes through a float parameter
    // and loses digits on the way.
    EXPECT_DOUBLE_EQ (editor->gainSlider.getValue(), editor->gainKnob.getValue());
    EXPECT_DOUBLE_EQ (second.gainSlider.getValue(), editor->gainKnob.getValue());

    second.shapeBox.setSelectedId (2, juce::sendNotificationSync);
    editor->timerCallback();
    EXPECT_EQ (editor->shapeBox.getSelectedId(), 2);
}

TEST_F (SuperAudioProcessorEditorTest, AProcessorChangeMessageRefreshesEveryControl)
{
    // Written while the parameters still have their starting values, so loading it must switch the
    // button off and return the box to its first item.
    const auto warm = processor.writePreset ("Warm.kvp");
    processor.gain->setValue (0.9f);
    processor.enabled->setValue (1.0f);
    processor.shape->setValue (0.5f);
    // Brings the controls to the changed values at once. Without it the button would already be
    // off and the wait below would prove nothing.
    editor->updateControls ({});
    ASSERT_TRUE (editor->enabledButton.getToggleState());

    processor.loadPresetFile (warm); // broadcasts a change message
    EXPECT_TRUE (editor->enabledButton.getToggleState()); // not yet: the message is asynchronous

    runMessageLoopUntil ([&] { return ! editor->enabledButton.getToggleState(); });
    EXPECT_DOUBLE_EQ (editor->gainSlider.getValue(), (double) processor.gain->getValue());
    EXPECT_FALSE (editor->enabledButton.getToggleState());
    EXPECT_EQ (editor->shapeBox.getSelectedId(), 1);
}

TEST_F (SuperAudioProcessorEditorTest, ScrollBarsAndSwitchesWriteAndFollowTheirParameters)
{
    juce::ScrollBar scrollBar (true);
    SwitchNComponent shapeSwitch;
    SuperAudioProcessorEditor plain (&processor);
    HostRecorder host (processor);

    // A range that fills the whole bar could not move. A length of 0.1 leaves its start free to go
    // from 0 to 0.9, which covers the positions used here.
    scrollBar.setCurrentRange (0.0, 0.1);
    plain.addScrollBar (&scrollBar, processor.gain);
    plain.addSwitch (&shapeSwitch, processor.shape);
    plain.startParameterSync();
    plain.stopTimer(); // the test runs the poll itself, at the worst moments

    // The bar's range start runs opposite to the value.
    EXPECT_DOUBLE_EQ (scrollBar.getCurrentRangeStart(), 1.0 - processor.gain->getValue());
    scrollBar.setCurrentRangeStart (0.25, juce::sendNotificationSync);
    // The start of 0.25 is turned round into 1 - 0.25 = 0.75 for the parameter. The poll below
    // applies the same rule the other way: 0.4 puts the start at 0.6.
    EXPECT_FLOAT_EQ (processor.gain->getValue(), 0.75f);

    processor.gain->setValue (0.4f);
    plain.timerCallback();
    EXPECT_NEAR (scrollBar.getCurrentRangeStart(), 0.6, 1.0e-6);

    // The switch takes the choices and writes the clicked one.
    ASSERT_EQ (shapeSwitch.getNumItems(), 3);
    // Three items over a height of 90 get 30 each, so a click at y = 89 falls in the third, index
    // 2.
    shapeSwitch.setBounds (0, 0, 30, 90);
    shapeSwitch.mouseDown (makeMouseEvent (shapeSwitch, { 5.0f, 89.0f }));

    // The click's notification is asynchronous: a poll that runs before it
    // arrives leaves the click alone, and the notification writes it.
    plain.timerCallback();
    EXPECT_EQ (shapeSwitch.getSelectedIndex(), 2);
    runMessageLoopUntil ([&] { return ! shapeSwitch.isChangePending(); });
    EXPECT_EQ (processor.shape->getIndex(), 2);

    processor.shape->setValue (0.5f);
    plain.timerCallback();
    EXPECT_EQ (shapeSwitch.getSelectedIndex(), 1);

    // The two values that came from the parameters, 0.4 for gain and 0.5 for shape, leave no
    // events. Only the user's own changes are reported.
    EXPECT_THAT (host.events, ElementsAre ("begin GAIN", "value GAIN 0.7500", "end GAIN", //
                                           "begin SHAPE", "value SHAPE 1.0000", "end SHAPE"));
}

// A choice from a combo box's menu and a drag of a scroll bar reach their
// parameters asynchronously too: neither the poll nor a full refresh that runs
// in between may put the control back and so have the late notification write
// the old value.
TEST_F (SuperAudioProcessorEditorTest, ComboBoxesAndScrollBarsKeepAChangeStillOnItsWay)
{
    // As above, the controls are declared before the editor so that they are still there when it
    // is destroyed.
    juce::ComboBox box;
    juce::ScrollBar scrollBar (true);
    SuperAudioProcessorEditor plain (&processor);

    scrollBar.setCurrentRange (0.0, 0.1);
    plain.addComboBox (&box, processor.shape);
    plain.addScrollBar (&scrollBar, processor.gain);
    plain.startParameterSync();
    plain.stopTimer();

    box.setSelectedId (3, juce::sendNotificationAsync);                 // as the menu does
    scrollBar.setCurrentRangeStart (0.25, juce::sendNotificationAsync); // as a drag does
    // Both run while the parameters hold their old values. Copying those into the controls now
    // would lose the user's choice, as the late notification reads the control when it arrives.
    plain.timerCallback();
    plain.updateControls ({});

    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_DOUBLE_EQ (scrollBar.getCurrentRangeStart(), 0.25);
    // Waits for both deliveries, since they are separate messages. The third choice is index 2,
    // and a start of 0.25 means a gain of 0.75.
    runMessageLoopUntil ([&] { return processor.shape->getIndex() == 2 && processor.gain->getValue() == 0.75f; });
    EXPECT_EQ (processor.shape->getIndex(), 2);
    EXPECT_FLOAT_EQ (processor.gain->getValue(), 0.75f);

    // Once delivered, the controls follow their parameters again.
    processor.shape->setValue (0.0f);
    processor.gain->setValue (0.4f);
    plain.timerCallback();
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_NEAR (scrollBar.getCurrentRangeStart(), 0.6, 1.0e-6);
}

TEST_F (SuperAudioProcessorEditorTest, TextEditorsWriteOnReturnAndEscapeRestoresTheParameterText)
{
    juce::TextEditor text;
    SuperAudioProcessorEditor plain (&processor);
    plain.addTextEditor (&text, processor.frequency);
    // Fills the text from the parameter and starts the poll. No message loop runs in this test, so
    // the typed text is not replaced until timerCallback is called below.
    plain.startParameterSync();

    EXPECT_EQ (text.getText(), processor.frequency->getCurrentValueAsText());

    // The text is set without a change message, as if typed but not yet confirmed; the parameter
    // takes it only when return is handled.
    text.setText ("2000", false);
    plain.textEditorReturnKeyPressed (text);
    EXPECT_NEAR (processor.frequency->get(), 2000.0, 0.01);

    text.setText ("nonsense typed halfway", false);
    plain.textEditorEscapeKeyPressed (text);
    EXPECT_EQ (text.getText(), processor.frequency->getCurrentValueAsText());
    // Escape throws the typed text away without parsing it, so the value entered before is still
    // there.
    EXPECT_NEAR (processor.frequency->get(), 2000.0, 0.01);

    // Without the focus the poll puts the parameter's text back.
    text.setText ("123", false);
    plain.timerCallback();
    EXPECT_EQ (text.getText(), processor.frequency->getCurrentValueAsText());
}

TEST_F (SuperAudioProcessorEditorTest, LabelEditorsTakeOnlyNumbersAndTheUnit)
{
    juce::Label label;
    label.setEditable (true);
    SuperAudioProcessorEditor plain (&processor);
    plain.addLabel (&label, processor.gain);
    plain.startParameterSync();
    plain.setSize (200, 100);
    label.setBounds (0, 0, 200, 30);

    HostRecorder host (processor);
    label.showEditor();
    // The label owns this editor and deletes it in hideEditor, so the pointer must not be used
    // after that call.
    auto* typing = label.getCurrentTextEditor();
    ASSERT_NE (typing, nullptr);

    typing->setText ({}, false);
    // Text inserted at the caret passes through the input filter, whereas setText bypasses it. The
    // letters of "xyz" are dropped and the spaces on both sides stay, which leaves two in a row.
    typing->insertTextAtCaret ("-6.5 xyz dB");
    EXPECT_EQ (typing->getText(), "-6.5  dB");

    typing->setText ({}, false);
    // The filter also limits the length: of 150 digits only the first 100 are accepted.
    typing->insertTextAtCaret (juce::String::repeatedString ("1", 150));
    EXPECT_EQ (typing->getText().length(), 100);

    typing->setText ("-12 dB", false);
    // The argument false keeps what was typed, so closing the editor commits "-12 dB" to the
    // parameter, unit included.
    label.hideEditor (false);
    EXPECT_NEAR (processor.gain->get(), -12.0f, 1.0e-4f);
    // At least a begin, a value and an end are needed. Only the outer two are pinned, so the write
    // has to lie inside a gesture.
    ASSERT_GE (host.events.size(), 3u);
    EXPECT_EQ (host.events.front(), "begin GAIN");
    EXPECT_EQ (host.events.back(), "end GAIN");
}
