/*
 * Keeps a plug-in editor's controls and its processor's parameters in step, and runs the preset
 * menu. The add methods record control, parameter ID and value component index in parallel lists;
 * after them startParameterSync sets the controls and starts a timer that refreshes those that
 * differ. User changes travel the other way, from the listener callbacks to the parameters. Saving
 * and deleting presets goes through asynchronous boxes, so their callbacks check that the editor
 * still exists. Two parallel arrays link menu item IDs to preset paths.
 */
#include "SuperAudioProcessorEditor.h"
#include "DialogFunctions.h"
#include "velk/files/FolderListing.h"
#include "velk/files/SafeRelativePath.h"
#include "velk/processing/CustomAudioParameterBool.h"
#include "velk/processing/CustomAudioParameterChoice.h"
#include "velk/processing/CustomAudioParameterDoubleLog.h"
#include "velk/processing/CustomAudioParameterFloat.h"
#include "velk/processing/CustomAudioParameterInt.h"

#include <optional>

namespace juce::velk
{
namespace
{
    constexpr int maxPresetSubFolders = 100;
    // rebuildPresetMenu gives a folder a block of 1000 item IDs, so the file numbers within it
    // have to stay between 0 and 999; a higher limit would run into the next folder's block.
    constexpr int maxPresetFilesPerFolder = 1000;

    /** A folder is read no further than this many entries, whatever they are:
        enough for a full folder of presets and sub-folders beside thousands of
        other files, and a bounded time on the message thread for any folder. */
    constexpr int maxPresetEntriesRead = 4 * (maxPresetFilesPerFolder + maxPresetSubFolders);

    /** Orders names as a Windows file system lists them (ignoring case), so that
        the menu's order does not depend on the platform's listing. */
    void sortAsListed (Array<File>& files)
    {
        std::sort (files.begin(), files.end(), [] (const File& a, const File& b)
        {
            const auto byName = a.getFileName().compareIgnoreCase (b.getFileName());
            // Two names such as "Bass" and "bass" tie without regard to case. The second
            // comparison settles their order, which std::sort would otherwise leave open.
            return byName != 0 ? byName < 0 : a.getFileName() < b.getFileName();
        });
    }

    /** Whether a listed entry's name is one a state can name again (FILEPRESET
        holds it): names that cannot be stored are not offered. */
    bool hasStorableName (const File& file)
    {
        return SafeRelativePath::isPlainName (file.getFileName());
    }

    /** The first sub-folders of a folder in listing order, hidden ones included,
        not recursive, then sorted. */
    Array<File> listSubFolders (const File& folder)
    {
        auto folders = FolderListing::readFirst (folder, File::findDirectories, maxPresetSubFolders, hasStorableName,
                                                 maxPresetEntriesRead);
        sortAsListed (folders);
        return folders;
    }

    /** The names of the first preset files lying directly in a folder, in
        listing order, then sorted by character code. */
    StringArray listPresetFileNames (const File& folder, const String& extension)
    {
        // The extension is taken with its dot: ".ext" gives the pattern "*.ext". Case counts in
        // the match only where the platform's file names are case-sensitive.
        const auto pattern = "*" + extension;
        const auto isPreset = [&pattern] (const File& file)
        {
            return hasStorableName (file)
                   && file.getFileName().matchesWildcard (pattern, ! File::areFileNamesCaseSensitive());
        };

        StringArray names;

        for (const auto& file : FolderListing::readFirst (folder, File::findFiles, maxPresetFilesPerFolder, isPreset,
                                                          maxPresetEntriesRead))
            names.add (file.getFileName());

        // Case counts in this sort, so "Zoo" comes before "air", unlike in the folder list.
        names.sort (false);
        return names;
    }

    bool existsAsFile (const File& file)
    {
        // An empty path is ruled out first, so a File that names nothing counts as absent.
        return file.getFullPathName().isNotEmpty() && file.existsAsFile();
    }

    PopupMenu::Item presetItem (const String& text, int itemId, bool enabled, bool ticked)
    {
        PopupMenu::Item item (text);
        item.itemID = itemId;
        item.isEnabled = enabled;
        item.isTicked = ticked;
        return item;
    }
} // namespace

//==============================================================================
SuperAudioProcessorEditor::SuperAudioProcessorEditor (SuperAudioProcessor* processorToEdit)
    : AudioProcessorEditor (processorToEdit),
      valueBubble (std::make_unique<BubbleMessageComponent> (500)),
      processor (processorToEdit)
{
    // The bubble is a window of its own; it goes onto the desktop the first time
    // it shows, so that the many editors that never show it open no window.
}

SuperAudioProcessorEditor::~SuperAudioProcessorEditor()
{
    // The timer and the processor's notifications are cut off first, because both lead into code
    // that uses the value components cleared below.
    stopTimer();
    processor->removeChangeListener (this);

    // Listeners are dropped while the components still exist, so that none hears from a component
    // that is about to go.
    for (auto* component : valueComponents)
        component->removeAllChangeListeners();

    valueComponents.clear();

    if (valueBubble->isOnDesktop())
        valueBubble->removeFromDesktop();

    valueBubble.reset();
}

//==============================================================================
template <typename ControlType>
void SuperAudioProcessorEditor::bind (ControlAttachmentList<ControlType>& list, ControlType* control,
                                      CustomAudioParameterGeneral* parameter)
{
    // The three lists are parallel: one index stands for a control, its parameter ID and its value
    // component. The ID is kept rather than the pointer, and the parameter is looked up again at
    // each use, so a lookup that fails later just skips the control.
    list.controls.add (control);
    list.parameterIDs.add (parameter->getParameterID());
    // Takes the index of a value component that does not exist yet: with 5 in the list the entry
    // is 5. The caller must therefore add exactly one component after this call, or the recorded
    // indices point to the wrong ones.
    list.valueComponentIndices.add (valueComponents.size());
}

void SuperAudioProcessorEditor::addSlider (Slider* slider, CustomAudioParameterGeneral* parameter)
{
    if (slider == nullptr || parameter == nullptr)
        return;

    bind (sliderAttachments, slider, parameter);

    const auto stepsInterval = [parameter]
    {
        // Places the values at equal distances in 0 to 1: 5 steps give 1 / 4 = 0.25. One step or
        // fewer gives 1.0, which avoids a division by zero.
        const int numSteps = parameter->getNumSteps();
        return numSteps > 1 ? 1.0 / (double) (numSteps - 1) : 1.0;
    };

    // The slider works in the range 0 to 1 for the parameter types handled here. An interval of
    // 0.0 means continuous movement; stepped parameters get their step as the interval. A
    // parameter of another type leaves the slider's own range in place.
    if (dynamic_cast<CustomAudioParameterFloat*> (parameter) != nullptr
        || dynamic_cast<CustomAudioParameterDoubleLog*> (parameter) != nullptr)
        slider->setRange (0.0, 1.0, 0.0);
    else if (dynamic_cast<CustomAudioParameterInt*> (parameter) != nullptr
             || dynamic_cast<CustomAudioParameterChoice*> (parameter) != nullptr)
        slider->setRange (0.0, 1.0, stepsInterval());
    else if (dynamic_cast<CustomAudioParameterBool*> (parameter) != nullptr)
        slider->setRange (0.0, 1.0, 1.0);

    // A double-click, or a click with Alt held, brings back the default value.
    slider->setDoubleClickReturnValue (true, (double) parameter->getDefaultValue(), ModifierKeys::altModifier);
    slider->addListener (this);
    // Made without a parameter, so its updateText returns at once; it fills the place that bind
    // has just recorded.
    valueComponents.add (new SuperAudioComponent());
    addAndMakeVisible (slider);
}

void SuperAudioProcessorEditor::addButton (Button* button, CustomAudioParameterGeneral* parameter)
{
    if (button == nullptr || parameter == nullptr)
        return;

    bind (buttonAttachments, button, parameter);
    // The button flips its own state on a click, and buttonClicked then reads the new state.
    button->setClickingTogglesState (true);
    button->addListener (this);
    valueComponents.add (new SuperAudioComponent());
    addAndMakeVisible (button);
}

void SuperAudioProcessorEditor::addComboBox (ComboBox* comboBox, CustomAudioParameterGeneral* parameter)
{
    if (comboBox == nullptr || parameter == nullptr)
        return;

    bind (comboBoxAttachments, comboBox, parameter);

    if (auto* choice = dynamic_cast<CustomAudioParameterChoice*> (parameter))
    {
        const auto& choices = choice->getChoices();

        // Item IDs start at 1, since a ComboBox uses 0 for no selection. Choice index 2 therefore
        // has ID 3, and the code that reads or sets the box converts by 1.
        for (int i = 0; i < choices.size(); ++i)
            comboBox->addItem (choices[i], i + 1);
    }

    comboBox->addListener (this);
    valueComponents.add (new SuperAudioComponent());
    addAndMakeVisible (comboBox);
}

void SuperAudioProcessorEditor::addScrollBar (ScrollBar* scrollBar, CustomAudioParameterGeneral* parameter)
{
    if (scrollBar == nullptr || parameter == nullptr)
        return;

    bind (scrollBarAttachments, scrollBar, parameter);
    // The range start runs against the value: a start of 0 stands for the value 1.0, and a value
    // of 0.75 for a start of 0.25.
    scrollBar->setRangeLimits (0.0, 1.0, dontSendNotification);
    scrollBar->addListener (this);
    valueComponents.add (new SuperAudioComponent());
    addAndMakeVisible (scrollBar);
}

void SuperAudioProcessorEditor::addSwitch (SwitchNComponent* switchComponent, CustomAudioParameterGeneral* parameter)
{
    if (switchComponent == nullptr || parameter == nullptr)
        return;

    bind (switchAttachments, switchComponent, parameter);

    // Names the switch already has are kept; the parameter's choices fill an empty one.
    if (auto* choice = dynamic_cast<CustomAudioParameterChoice*> (parameter); choice != nullptr
                                                                              && switchComponent->getNumItems() == 0)
        switchComponent->setItemNames (choice->getChoices());

    switchComponent->addListener (this);
    valueComponents.add (new SuperAudioComponent());
    addAndMakeVisible (switchComponent);
}

void SuperAudioProcessorEditor::addTextEditor (TextEditor* textEditor, CustomAudioParameterGeneral* parameter)
{
    if (textEditor == nullptr || parameter == nullptr)
        return;

    bind (textEditorAttachments, textEditor, parameter);
    textEditor->addListener (this);
    valueComponents.add (new SuperAudioComponent());
    addAndMakeVisible (textEditor);
}

void SuperAudioProcessorEditor::addLabel (Label* label, CustomAudioParameterGeneral* parameter)
{
    if (label == nullptr || parameter == nullptr)
        return;

    bind (labelAttachments, label, parameter);
    label->addListener (this);
    valueComponents.add (new SuperAudioComponent());
    addAndMakeVisible (label);
}

// Call this after the controls are bound. They take their parameters' values first; then the timer
// starts, one poll runs at once, and the processor's change messages are subscribed to last, until
// the destructor removes the listener.
void SuperAudioProcessorEditor::startParameterSync()
{
    {
        // Nothing the user did can be on its way yet: a notification queued while
        // the subclass set its controls up is its own, and every control starts
        // from its parameter.
        const ScopedValueSetter<bool> everyControl (settingEveryControl, true);
        updateControls ({});
    }

    startTimer (pollIntervalMs);
    timerCallback();
    processor->addChangeListener (this);
}

//==============================================================================
void SuperAudioProcessorEditor::updateValueComponent (int valueComponentIndex)
{
    if (auto* component = valueComponents[valueComponentIndex])
        component->updateText();
}

// Says whether the control holds a change that its listener has not heard of yet. updateControls
// and timerCallback ask this, so that a poll does not put the old parameter value over a fresh
// choice.
bool SuperAudioProcessorEditor::isChangeOnItsWay (const SwitchNComponent& control) noexcept
{
    return control.isChangePending();
}

bool SuperAudioProcessorEditor::isChangeOnItsWay (const ScrollBar& control) noexcept
{
    return control.isUpdatePending();
}

bool SuperAudioProcessorEditor::isChangeOnItsWay (const ComboBox& control) noexcept
{
    // A choice from the box's menu reaches comboBoxChanged through the box's own
    // asynchronous updater, which the framework keeps as a private base; the
    // explicit conversion only asks it whether that call is still queued.
    return ((const AsyncUpdater&) control).isUpdatePending();
}

void SuperAudioProcessorEditor::updateControls (const String& parameterID)
{
    // An empty ID stands for all parameters. The loops below run to their end rather than stop at
    // a match, since one ID can be bound to several controls, and they set values without
    // notification so that a refresh is not written back as a user's change.
    const bool all = parameterID.isEmpty();

    for (int i = 0; i < sliderAttachments.controls.size(); ++i)
        if (all || sliderAttachments.parameterIDs[i] == parameterID)
            if (auto* parameter = processor->findParameter (sliderAttachments.parameterIDs[i]))
            {
                sliderAttachments.controls[i]->setValue ((double) parameter->getValue(), dontSendNotification);
                updateValueComponent (sliderAttachments.valueComponentIndices[i]);
            }

    for (int i = 0; i < buttonAttachments.controls.size(); ++i)
        if (all || buttonAttachments.parameterIDs[i] == parameterID)
        {
            // A choice parameter shows as on for index 1 and as off for any other index. A lookup
            // that fails leaves the button alone, since both casts then give null.
            auto* parameter = processor->findParameter (buttonAttachments.parameterIDs[i]);

            if (auto* boolParameter = dynamic_cast<CustomAudioParameterBool*> (parameter))
                buttonAttachments.controls[i]->setToggleState (boolParameter->get(), dontSendNotification);
            else if (auto* choice = dynamic_cast<CustomAudioParameterChoice*> (parameter))
                buttonAttachments.controls[i]->setToggleState (choice->getIndex() == 1, dontSendNotification);
        }

    // comboBoxChanged reads the box's selection when it is delivered. Setting the selection while
    // that call is queued would replace the user's choice, and the call would then write the old
    // index back. settingEveryControl lifts this check for the first synchronisation.
    for (int i = 0; i < comboBoxAttachments.controls.size(); ++i)
        if ((all || comboBoxAttachments.parameterIDs[i] == parameterID)
            && (settingEveryControl || ! isChangeOnItsWay (*comboBoxAttachments.controls[i])))
            if (auto* choice = dynamic_cast<CustomAudioParameterChoice*> (
                    processor->findParameter (comboBoxAttachments.parameterIDs[i])))
                comboBoxAttachments.controls[i]->setSelectedId (choice->getIndex() + 1, dontSendNotification);

    for (int i = 0; i < scrollBarAttachments.controls.size(); ++i)
        if ((all || scrollBarAttachments.parameterIDs[i] == parameterID)
            && (settingEveryControl || ! isChangeOnItsWay (*scrollBarAttachments.controls[i])))
            if (auto* parameter = processor->findParameter (scrollBarAttachments.parameterIDs[i]))
            {
                // Turned round for the bar: a value of 0.8 gives a start of 0.2.
                scrollBarAttachments.controls[i]->setCurrentRangeStart (1.0 - (double) parameter->getNormalisedValue(),
                                                                        dontSendNotification);
                updateValueComponent (scrollBarAttachments.valueComponentIndices[i]);
            }

    for (int i = 0; i < switchAttachments.controls.size(); ++i)
        if ((all || switchAttachments.parameterIDs[i] == parameterID)
            && (settingEveryControl || ! isChangeOnItsWay (*switchAttachments.controls[i])))
            if (auto* choice = dynamic_cast<CustomAudioParameterChoice*> (
                    processor->findParameter (switchAttachments.parameterIDs[i])))
                switchAttachments.controls[i]->setSelectedIndex (choice->getIndex(), dontSendNotification);

    for (int i = 0; i < textEditorAttachments.controls.size(); ++i)
        if (all || textEditorAttachments.parameterIDs[i] == parameterID)
            if (auto* parameter = processor->findParameter (textEditorAttachments.parameterIDs[i]))
            {
                // The false argument keeps the editor from reporting this as a change of its text.
                textEditorAttachments.controls[i]->setText (parameter->getCurrentValueAsText(), false);
                updateValueComponent (textEditorAttachments.valueComponentIndices[i]);
            }

    for (int i = 0; i < labelAttachments.controls.size(); ++i)
        if (all || labelAttachments.parameterIDs[i] == parameterID)
            if (auto* parameter = processor->findParameter (labelAttachments.parameterIDs[i]))
            {
                labelAttachments.controls[i]->setText (parameter->getCurrentValueAsText(), dontSendNotification);
                updateValueComponent (labelAttachments.valueComponentIndices[i]);
            }
}

// Compares controls with parameters on each tick, so a parameter changed elsewhere shows up
// without a listener of its own. A control that agrees with its parameter is not touched. A
// slider's double is narrowed to float before the comparison, the precision in which
// sliderValueChanged hands it to the parameter.
void SuperAudioProcessorEditor::timerCallback()
{
    if (presetBoxInUse)
        updatePresetDisplay();

    // Each difference refreshes every control bound to that ID through the virtual.
    for (int i = 0; i < sliderAttachments.controls.size(); ++i)
        if (auto* parameter = processor->findParameter (sliderAttachments.parameterIDs[i]))
            if ((float) sliderAttachments.controls[i]->getValue() != parameter->getNormalisedValue())
                updateControls (sliderAttachments.parameterIDs[i]);

    for (int i = 0; i < buttonAttachments.controls.size(); ++i)
    {
        auto* parameter = processor->findParameter (buttonAttachments.parameterIDs[i]);
        const bool isOn = buttonAttachments.controls[i]->getToggleState();
        // Stays false without a parameter. For a choice parameter index 1 means on and 0 means
        // off; with index 2 or higher neither test holds, so this poll leaves the button as it is.
        bool differs = false;

        if (auto* boolParameter = dynamic_cast<CustomAudioParameterBool*> (parameter))
            differs = boolParameter->get() != isOn;
        else if (auto* choice = dynamic_cast<CustomAudioParameterChoice*> (parameter))
            differs = (choice->getIndex() == 1 && ! isOn) || (choice->getIndex() == 0 && isOn);

        if (differs)
            updateControls (buttonAttachments.parameterIDs[i]);
    }

    // A control whose change is still on its way differs from its parameter
    // only for that moment; its notification brings them together.
    for (int i = 0; i < comboBoxAttachments.controls.size(); ++i)
        if (auto* choice = dynamic_cast<CustomAudioParameterChoice*> (
                processor->findParameter (comboBoxAttachments.parameterIDs[i])))
            if (choice->getIndex() + 1 != comboBoxAttachments.controls[i]->getSelectedId()
                && ! isChangeOnItsWay (*comboBoxAttachments.controls[i]))
                updateControls (comboBoxAttachments.parameterIDs[i]);

    // The start is turned back into a value before the comparison: 1.0 - 0.2 = 0.8.
    for (int i = 0; i < scrollBarAttachments.controls.size(); ++i)
        if (auto* parameter = processor->findParameter (scrollBarAttachments.parameterIDs[i]))
            if (parameter->getNormalisedValue()
                    != (float) (1.0 - scrollBarAttachments.controls[i]->getCurrentRangeStart())
                && ! isChangeOnItsWay (*scrollBarAttachments.controls[i]))
                updateControls (scrollBarAttachments.parameterIDs[i]);

    for (int i = 0; i < switchAttachments.controls.size(); ++i)
        if (auto* choice = dynamic_cast<CustomAudioParameterChoice*> (
                processor->findParameter (switchAttachments.parameterIDs[i])))
            if (choice->getIndex() != switchAttachments.controls[i]->getSelectedIndex()
                && ! isChangeOnItsWay (*switchAttachments.controls[i]))
                updateControls (switchAttachments.parameterIDs[i]);

    // A text editor the user is typing into is left alone.
    for (int i = 0; i < textEditorAttachments.controls.size(); ++i)
        if (auto* parameter = processor->findParameter (textEditorAttachments.parameterIDs[i]))
            if (auto* editor = textEditorAttachments.controls[i];
                editor->getText() != parameter->getCurrentValueAsText() && ! editor->hasKeyboardFocus (true))
                updateControls (textEditorAttachments.parameterIDs[i]);

    for (int i = 0; i < labelAttachments.controls.size(); ++i)
        if (auto* parameter = processor->findParameter (labelAttachments.parameterIDs[i]))
            if (labelAttachments.controls[i]->getText() != parameter->getCurrentValueAsText())
                updateControls (labelAttachments.parameterIDs[i]);
}

//==============================================================================
void SuperAudioProcessorEditor::writeWithGesture (const String& parameterID, float value)
{
    // Two lookups are made: this one for the parameter that takes the value, and one with the
    // extra flag for the parameter that carries the gesture. Without the first nothing happens;
    // without the second the value is written with no gesture around it.
    auto* target = processor->findParameter (parameterID);

    if (target == nullptr)
        return;

    auto* gestureTarget = processor->findParameter (parameterID, true);

    if (gestureTarget != nullptr)
        gestureTarget->beginChangeGesture();

    // The value is stored before the listeners are told, so one that reads the parameter finds the
    // new value. Both calls lie between begin and end, which lets a host treat them as one edit.
    target->setValue (value);
    target->sendValueChangedMessageToListeners (value);

    if (gestureTarget != nullptr)
        gestureTarget->endChangeGesture();
}

void SuperAudioProcessorEditor::writeChoiceIndex (const String& parameterID, int index)
{
    auto* choice = dynamic_cast<CustomAudioParameterChoice*> (processor->findParameter (parameterID));

    if (choice == nullptr)
        return;

    const int numChoices = choice->getNumChoices();
    // Spreads the indices evenly over 0 to 1: index 3 of 5 choices gives 3 / 4 = 0.75. Index -1,
    // from a box with nothing selected, is limited to 0, and a single choice gives 0 without a
    // division by zero.
    const auto value = numChoices > 1 ? jlimit (0.0f, 1.0f, (float) index / (float) (numChoices - 1)) : 0.0f;
    auto* gestureTarget = dynamic_cast<CustomAudioParameterChoice*> (processor->findParameter (parameterID, true));

    if (gestureTarget != nullptr)
        gestureTarget->beginChangeGesture();

    choice->setValue (value);
    choice->sendValueChangedMessageToListeners (value);

    if (gestureTarget != nullptr)
        gestureTarget->endChangeGesture();
}

void SuperAudioProcessorEditor::showValueBubble (Component& control, const String& text)
{
    if (! valueBubbleEnabled || ! control.isVisible())
        return;

    if (! valueBubble->isOnDesktop())
    {
        // A temporary window, as tooltips and menus are: the X11 window manager
        // leaves it unframed, so the fade-out's stand-in window can be stacked
        // against it (a framed bubble makes that restacking an X error, which
        // ends the host process).
        valueBubble->addToDesktop (ComponentPeer::windowIsTemporary);
        valueBubble->setAlwaysOnTop (true);
    }

    AttributedString attributedText;
    attributedText.append (text, bubbleFont, getLookAndFeel().findColour (TextButton::textColourOffId));
    valueBubble->setAllowedPlacement (bubblePlacement);
    // Shown for 1000 ms or until a click. The last argument stops the bubble from deleting itself:
    // valueBubble owns it, and the next change shows it again.
    valueBubble->showAt (&control, attributedText, 1000, true, false);
}

void SuperAudioProcessorEditor::sliderValueChanged (Slider* slider)
{
    // A slider that is not in the list gives -1 and is ignored; the other callbacks for bound
    // controls make the same test.
    const int i = sliderAttachments.indexOf (slider);
    auto* target = i >= 0 ? processor->findParameter (sliderAttachments.parameterIDs[i]) : nullptr;

    if (target == nullptr)
        return;

    const auto value = (float) slider->getValue();
    // No gesture is opened here: sliderDragStarted and sliderDragEnded put theirs around a whole
    // drag, which may hold many of these calls.
    target->setValue (value);
    target->sendValueChangedMessageToListeners (value);

    // Read from the parameter after the write, so the bubble shows the value as the parameter took
    // it.
    showValueBubble (*slider, target->getDisplayText (true));
    updateValueComponent (sliderAttachments.valueComponentIndices[i]);
}

void SuperAudioProcessorEditor::sliderDragStarted (Slider* slider)
{
    if (const int i = sliderAttachments.indexOf (slider); i >= 0)
        if (auto* gestureTarget = processor->findParameter (sliderAttachments.parameterIDs[i], true))
            gestureTarget->beginChangeGesture();
}

void SuperAudioProcessorEditor::sliderDragEnded (Slider* slider)
{
    if (const int i = sliderAttachments.indexOf (slider); i >= 0)
        if (auto* gestureTarget = processor->findParameter (sliderAttachments.parameterIDs[i], true))
            gestureTarget->endChangeGesture();
}

void SuperAudioProcessorEditor::buttonClicked (Button* button)
{
    // The two save buttons are recognised by address before the bound buttons are searched, so a
    // click on them does not go on to a parameter.
    if (button == saveButton && saveButton != nullptr)
    {
        savePreset();
        return;
    }

    if (button == saveAsButton && saveAsButton != nullptr)
    {
        savePresetAs();
        return;
    }

    if (const int i = buttonAttachments.indexOf (button); i >= 0)
        writeWithGesture (buttonAttachments.parameterIDs[i], button->getToggleState() ? 1.0f : 0.0f);
}

void SuperAudioProcessorEditor::comboBoxChanged (ComboBox* comboBox)
{
    if (comboBox == presetBox && presetBox != nullptr)
    {
        handlePresetBoxChange();
        return;
    }

    // ID 3 stands for choice index 2. With nothing selected the ID is 0 and the index -1, which
    // writeChoiceIndex limits to the first choice.
    if (const int i = comboBoxAttachments.indexOf (comboBox); i >= 0)
        writeChoiceIndex (comboBoxAttachments.parameterIDs[i], comboBox->getSelectedId() - 1);
}

void SuperAudioProcessorEditor::scrollBarMoved (ScrollBar* scrollBar, double newRangeStart)
{
    const int i = scrollBarAttachments.indexOf (scrollBar);
    auto* target = i >= 0 ? processor->findParameter (scrollBarAttachments.parameterIDs[i]) : nullptr;

    if (target == nullptr)
        return;

    // A start of 0.25 means the value 0.75. Each movement is written as a gesture of its own,
    // unlike a slider's drag.
    const auto value = (float) (1.0 - newRangeStart);
    writeWithGesture (scrollBarAttachments.parameterIDs[i], value);

    showValueBubble (*scrollBar, target->getText (value, 1000) + " " + target->getLabel());
    updateValueComponent (scrollBarAttachments.valueComponentIndices[i]);
}

void SuperAudioProcessorEditor::switchNChanged (SwitchNComponent* switchComponent)
{
    if (const int i = switchAttachments.indexOf (switchComponent); i >= 0)
    {
        writeChoiceIndex (switchAttachments.parameterIDs[i], switchComponent->getSelectedIndex());
        updateValueComponent (switchAttachments.valueComponentIndices[i]);
    }
}

void SuperAudioProcessorEditor::textEditorReturnKeyPressed (TextEditor& textEditor)
{
    const int i = textEditorAttachments.indexOf (&textEditor);
    auto* target = i >= 0 ? processor->findParameter (textEditorAttachments.parameterIDs[i]) : nullptr;

    if (target == nullptr)
        return;

    writeWithGesture (textEditorAttachments.parameterIDs[i], target->getValueForText (textEditor.getText()));
    updateValueComponent (textEditorAttachments.valueComponentIndices[i]);
}

void SuperAudioProcessorEditor::textEditorFocusLost (TextEditor& textEditor)
{
    // Leaving the field commits the text just as Return does.
    textEditorReturnKeyPressed (textEditor);
}

void SuperAudioProcessorEditor::textEditorEscapeKeyPressed (TextEditor& textEditor)
{
    const int i = textEditorAttachments.indexOf (&textEditor);

    if (auto* target = i >= 0 ? processor->findParameter (textEditorAttachments.parameterIDs[i]) : nullptr)
    {
        // The parameter's text has to be back before the focus goes: giving up the focus leads to
        // textEditorFocusLost, which writes whatever the editor holds.
        textEditor.setText (target->getCurrentValueAsText(), false);
        updateValueComponent (textEditorAttachments.valueComponentIndices[i]);
    }

    Component::unfocusAllComponents();
}

// Typing alone changes no parameter; the text is taken on Return or when the focus leaves.
void SuperAudioProcessorEditor::textEditorTextChanged (TextEditor&)
{
}

void SuperAudioProcessorEditor::labelTextChanged (Label* label)
{
    const int i = labelAttachments.indexOf (label);
    auto* target = i >= 0 ? processor->findParameter (labelAttachments.parameterIDs[i]) : nullptr;

    if (target == nullptr)
        return;

    writeWithGesture (labelAttachments.parameterIDs[i], target->getValueForText (label->getText()));
    updateValueComponent (labelAttachments.valueComponentIndices[i]);
}

void SuperAudioProcessorEditor::editorShown (Label* label, TextEditor& textEditor)
{
    const int i = labelAttachments.indexOf (label);

    // The characters of the parameter's label are allowed beside the digits, so that a value can
    // be typed with its unit: "dB" adds d and B.
    if (auto* target = i >= 0 ? processor->findParameter (labelAttachments.parameterIDs[i]) : nullptr)
        textEditor.setInputRestrictions (100, "0123456789.- " + target->getLabel());
}

void SuperAudioProcessorEditor::editorHidden (Label* label, TextEditor& textEditor)
{
    const int i = labelAttachments.indexOf (label);
    auto* target = i >= 0 ? processor->findParameter (labelAttachments.parameterIDs[i]) : nullptr;

    if (target == nullptr)
        return;

    // The text comes from the closing editor and not from the label, whose own text
    // labelTextChanged deals with.
    writeWithGesture (labelAttachments.parameterIDs[i], target->getValueForText (textEditor.getText()));
    updateValueComponent (labelAttachments.valueComponentIndices[i]);
}

void SuperAudioProcessorEditor::changeListenerCallback (ChangeBroadcaster* source)
{
    // Both sides are pointers to the ChangeBroadcaster base, since the address of that base can
    // differ from the processor's own.
    if (source == static_cast<ChangeBroadcaster*> (processor))
    {
        if (presetBoxInUse)
        {
            // The selection goes first: updatePresetDisplay reads the selected ID to decide
            // whether a "*" may be shown.
            selectCurrentPresetItem();
            updatePresetDisplay();
        }

        updateControls ({});
        processorChanged();
        resized();
    }

    // The value components of sliders and scroll bars refresh on their own message, which
    // SuperAudioComponent sends after a typed value.
    for (auto index : sliderAttachments.valueComponentIndices)
        if (valueComponents[index] == source)
            valueComponents[index]->updateText();

    for (auto index : scrollBarAttachments.valueComponentIndices)
        if (valueComponents[index] == source)
            valueComponents[index]->updateText();
}

int SuperAudioProcessorEditor::getControlParameterIndex (Component& control)
{
    const auto indexOfParameter = [this] (const String& parameterID)
    {
        auto* target = processor->findParameter (parameterID);
        return target != nullptr ? processor->getParameters().indexOf (target) : -1;
    };

    // Tells two cases apart: nullopt for a control that is not in the list, and -1 for a bound
    // control whose parameter is not found or not among the processor's parameters.
    const auto search = [&] (auto& list, auto* typed)
    {
        const int i = typed != nullptr ? list.indexOf (typed) : -1;
        return i >= 0 ? std::optional<int> (indexOfParameter (list.parameterIDs[i])) : std::nullopt;
    };

    // A cast that fails gives a null pointer and so no result, which leaves the lists of a
    // matching type to answer. The first list that holds the control decides, even when its answer
    // is -1.
    for (auto result : { search (buttonAttachments, dynamic_cast<Button*> (&control)),
                         search (comboBoxAttachments, dynamic_cast<ComboBox*> (&control)),
                         search (switchAttachments, dynamic_cast<SwitchNComponent*> (&control)),
                         search (sliderAttachments, dynamic_cast<Slider*> (&control)),
                         search (scrollBarAttachments, dynamic_cast<ScrollBar*> (&control)),
                         search (textEditorAttachments, dynamic_cast<TextEditor*> (&control)),
                         search (labelAttachments, dynamic_cast<Label*> (&control)) })
        if (result.has_value())
            return *result;

    return -1;
}

//==============================================================================
void SuperAudioProcessorEditor::setPresetMenuItemNames (const String& saveText, const String& saveAsText,
                                                        const String& deleteText)
{
    // The texts take effect when the menu is next built; an empty one leaves the built-in English
    // wording.
    saveItemText = saveText;
    saveAsItemText = saveAsText;
    deleteItemText = deleteText;
}

void SuperAudioProcessorEditor::setPresetComboBox (ComboBox* comboBox)
{
    // The box takes over from separate save buttons, so their pointers are cleared. The flags have
    // to be set before refreshPresetBox, which builds the menu and the display from them. A null
    // box is accepted, and the menu methods then return early.
    presetBoxInUse = true;
    saveButton = nullptr;
    saveAsButton = nullptr;
    presetBox = comboBox;
    showSaveItems = true;
    showPresetNameInBox = true;
    saveAsInPresetsFolder = true;
    showDeleteItem = false;

    if (presetBox != nullptr)
        presetBox->addListener (this);

    refreshPresetBox();
}

void SuperAudioProcessorEditor::refreshPresetBox()
{
    // The order matters: the rebuild fills the ID and path arrays and empties the box, the
    // selection looks the current path up in them, and the display then adds or removes the "*".
    rebuildPresetMenu();
    selectCurrentPresetItem();
    updatePresetDisplay();
}

void SuperAudioProcessorEditor::rebuildPresetMenu()
{
    if (presetBox == nullptr)
        return;

    const auto userFolder = processor->getPresetsFolder (true);
    const auto factoryFolder = processor->getPresetsFolder (false);
    // Two different folders get a sub-menu each. When both paths are the same, a single pass puts
    // the presets straight into the root menu, so nothing is listed twice.
    const bool foldersDiffer = userFolder.getFullPathName() != factoryFolder.getFullPathName();
    const auto extension = processor->getPresetExtension();

    presetItemIds.clearQuick();
    presetItemFiles.clearQuick();

    const auto current = processor->getCurrentPresetFile();
    const auto currentPath = current.getFullPathName();
    const bool currentExists = existsAsFile (current);

    PopupMenu root;
    // The default item carries the tick when there is no current preset file on disk, which
    // includes one deleted since it was loaded.
    root.addItem (presetItem (processor->getDefaultPresetName(), defaultPresetItemId, true, ! currentExists));

    if (showSaveItems)
    {
        root.addSeparator();
        // Saving needs an existing file, and one inside a separate factory folder may not be
        // overwritten. If both folders are the same the second condition is dropped, or no preset
        // in the shared folder could be saved.
        const bool canSave = currentExists && ! (foldersDiffer && SafeRelativePath::isInside (current, factoryFolder));

        root.addItem (presetItem (saveItemText.isNotEmpty() ? saveItemText : "Save preset", saveItemId, canSave, false));
        root.addItem (presetItem (saveAsItemText.isNotEmpty() ? saveAsItemText : "Save preset as...", saveAsItemId,
                                  true, false));

        if (showDeleteItem)
            root.addItem (presetItem (deleteItemText.isNotEmpty() ? deleteItemText : "Delete preset...", deleteItemId,
                                      canSave, false));

        if (foldersDiffer)
            root.addSeparator();
    }

    // Sub-folder items come after all direct files in previous/next order.
    Array<int> subFolderIds;
    StringArray subFolderFiles;
    // Runs on across both passes and counts just the folders that hold presets, so an empty folder
    // uses up no block of IDs.
    int subFolderIndex = 0;

    for (int pass = 0; pass < (foldersDiffer ? 2 : 1); ++pass)
    {
        const auto& folder = pass == 0 ? factoryFolder : userFolder;
        PopupMenu passMenu;
        auto& target = foldersDiffer ? passMenu : root;
        bool firstSubFolder = true;

        for (const auto& subFolder : listSubFolders (folder))
        {
            const auto names = listPresetFileNames (subFolder, extension);

            if (names.isEmpty())
                continue;

            if (firstSubFolder && ! foldersDiffer)
                root.addSeparator();

            firstSubFolder = false;
            PopupMenu subMenu;

            for (int i = 0; i < names.size(); ++i)
            {
                // Joined as text: a listed name is never parsed as a path.
                const auto file = SafeRelativePath::child (subFolder, names[i]);
                // In pass 0, the second filled sub-folder (index 1) and its fourth file (i = 3)
                // give 2000 + 1000 + 3 = 3003; the user pass adds 100000. Neighbouring files have
                // neighbouring IDs, which selectPreviousPreset and selectNextPreset rely on.
                const int itemId = pass * 100000 + 2000 + subFolderIndex * 1000 + i;

                subFolderIds.add (itemId);
                subFolderFiles.add (file.getFullPathName());
                subMenu.addItem (presetItem (file.getFileNameWithoutExtension(), itemId, true,
                                             file.getFullPathName() == currentPath));
            }

            target.addSubMenu (subFolder.getFileNameWithoutExtension(), subMenu);
            ++subFolderIndex;
        }

        const auto names = listPresetFileNames (folder, extension);

        if (! names.isEmpty())
            target.addSeparator();

        for (int i = 0; i < names.size(); ++i)
        {
            const auto file = SafeRelativePath::child (folder, names[i]);
            // Direct files start at 1000: the third is 1002 in the first pass and 101002 in the
            // second.
            const int itemId = pass * 100000 + 1000 + i;

            presetItemIds.add (itemId);
            presetItemFiles.add (file.getFullPathName());
            target.addItem (presetItem (file.getFileNameWithoutExtension(), itemId, true,
                                        file.getFullPathName() == currentPath));
        }

        if (foldersDiffer)
            root.addSubMenu (pass == 0 ? "Factory" : "User", passMenu);
    }

    // Both arrays are extended in the same order, since one index has to give an item's ID and its
    // path.
    presetItemIds.addArray (subFolderIds);
    presetItemFiles.addArray (subFolderFiles);

    // Emptied without notification, or the clearing could come back as a choice of ID 0, for which
    // handlePresetBoxChange loads the default preset. The box has no selection afterwards until a
    // caller selects an item again.
    presetBox->clear (dontSendNotification);
    *presetBox->getRootMenu() = std::move (root);
}

void SuperAudioProcessorEditor::selectCurrentPresetItem()
{
    if (presetBox == nullptr)
        return;

    const int i = presetItemFiles.indexOf (processor->getCurrentPresetFile().getFullPathName());
    // A current file that is not in the menu falls back to the default item. No notification is
    // sent, because it would load the preset again.
    presetBox->setSelectedId (i >= 0 ? presetItemIds[i] : (int) defaultPresetItemId, dontSendNotification);
}

bool SuperAudioProcessorEditor::isPresetShownAsModified() const
{
    // The grace period after a load swallows the echo of the load itself.
    return processor->isPresetModified() && ! processor->isPresetLoadGraceRunning();
}

void SuperAudioProcessorEditor::updatePresetDisplay()
{
    const bool modified = isPresetShownAsModified();
    const auto current = processor->getCurrentPresetFile();

    if (showPresetNameInBox && presetBox != nullptr)
    {
        // The default, save, save-as and delete items never carry a "*".
        const int selectedId = presetBox->getSelectedId();

        // File items start at 1000, so IDs 1 to 8 are left to the fixed items. ID 0 has to pass: a
        // ComboBox reports 0 once its text was replaced by a name with "*", and that mark must
        // still be removable.
        if (selectedId != 0 && selectedId <= 8)
            return;

        // The timer calls this method on each tick while presets are in use, so the text is
        // touched just when the mark has to appear or vanish.
        const bool showsMark = presetBox->getText().endsWith ("*");

        if (modified && ! showsMark)
        {
            presetBox->setText (current.getFileNameWithoutExtension() + "*", dontSendNotification);
        }
        else if (! modified && showsMark)
        {
            // Back to the item itself, so that a name shared by two folders
            // selects the right one.
            const int i = presetItemFiles.indexOf (current.getFullPathName());

            if (i >= 0)
                presetBox->setSelectedId (presetItemIds[i], dontSendNotification);
            else
                presetBox->setText (current.getFileNameWithoutExtension(), dontSendNotification);
        }
    }
    else if (saveButton != nullptr)
    {
        // The button gains its mark only with an existing file to save to, but loses it without
        // that condition.
        const bool showsMark = saveButton->getButtonText().endsWith ("*");

        if (modified && existsAsFile (current) && ! showsMark)
            saveButton->setButtonText ("Save*");
        else if (! modified && showsMark)
            saveButton->setButtonText ("Save");
    }
}

void SuperAudioProcessorEditor::presetLoadTail()
{
    // The controls are synchronised first, so a modified flag raised on the way is cleared by
    // setPresetModified (false) below. The display comes last, when the flag is already down.
    timerCallback();
    rebuildPresetMenu();
    selectCurrentPresetItem();
    processor->setPresetModified (false);
    updatePresetDisplay();
}

void SuperAudioProcessorEditor::handlePresetBoxChange()
{
    // The box serves as a command menu too. Save and save-as are not lasting selections, so the
    // current preset is selected again after them; otherwise the box would go on showing the
    // command's name.
    const int itemId = presetBox->getSelectedId();

    switch (itemId)
    {
        case defaultPresetItemId:
            processor->loadDefaultPreset();
            presetLoadTail();
            return;

        case saveItemId:
            savePreset();
            selectCurrentPresetItem();
            updatePresetDisplay();
            return;

        case saveAsItemId:
            savePresetAs();
            selectCurrentPresetItem();
            updatePresetDisplay();
            return;

        case deleteItemId:
            // Returns while the question is still open. The refresh below takes the delete item
            // off display at once, and deletePreset refreshes again after a Yes.
            deletePreset();
            refreshPresetBox();
            return;

        default:
            break;
    }

    // The position found here also gives the item's path in presetItemFiles.
    const int i = presetItemIds.indexOf (itemId);

    if (i < 0)
    {
        // Item 0 and unknown IDs stand for the default preset.
        processor->loadDefaultPreset();
        presetLoadTail();
        return;
    }

    // The item's path was joined as text from its folder and its listed name.
    const auto file = SafeRelativePath::fromAbsolutePath (presetItemFiles[i]);

    if (existsAsFile (file))
    {
        processor->loadPresetFile (file);
        presetLoadTail();
        return;
    }

    // The file went away after the menu was built. Loading the default preset
    // instead would also reset the parameters that presets leave alone, so load
    // nothing, say so, and show the folders as they are now.
    DialogFunctions::showAsyncBox (MessageBoxIconType::NoIcon, "ERROR",
                                   "The preset \"" + file.getFileNameWithoutExtension()
                                       + "\" can't be found. It may have been moved or deleted.");
    refreshPresetBox();
}

void SuperAudioProcessorEditor::savePreset()
{
    // The default preset has no file to write over, so saving it turns into saving under a new
    // name.
    if (presetBox != nullptr && presetBox->getSelectedId() == defaultPresetItemId)
    {
        savePresetAs();
        return;
    }

    // Without an existing preset file there is nothing to save over (the save
    // item is disabled then); any other refusal is a write that failed.
    const auto current = processor->getCurrentPresetFile();

    if (! processor->savePresetFile (current) && existsAsFile (current)
        && current.hasFileExtension (processor->getPresetExtension()))
        reportSaveFailure (current);

    updatePresetDisplay();
}

void SuperAudioProcessorEditor::savePresetAs()
{
    const auto userFolder = processor->getPresetsFolder (true);
    const auto extension = processor->getPresetExtension();
    const auto current = processor->getCurrentPresetFile();

    // The proposal is settled now: the menu puts its own selection back while the
    // boxes are open, and the default item must still count as chosen.
    File proposed;

    if (presetBox != nullptr && presetBox->getSelectedId() == defaultPresetItemId)
    {
        // With the default preset selected the proposal is just the folder, without a file name.
        proposed = userFolder;
    }
    else if (existsAsFile (current))
    {
        // A name the presets folder cannot hold as it is (a leading "~", say)
        // is not proposed there.
        const auto name = current.getFileNameWithoutExtension() + extension;
        proposed = saveAsInPresetsFolder ? SafeRelativePath::child (userFolder, name)
                                         : SafeRelativePath::child (current.getParentDirectory(), name);
    }

    // Reached without a proposal, or with the empty File of a name that could not be joined: the
    // default preset's name in the user folder is offered instead.
    if (proposed == File())
        proposed = SafeRelativePath::child (userFolder, processor->getDefaultPresetName() + extension);

    // With the folder in place the file box opens directly; otherwise the question below comes
    // first and its callback opens the box.
    if (userFolder.isDirectory())
    {
        chooseFileForSaveAs (proposed);
        return;
    }

    DialogFunctions::showAsyncChoiceBox (
        MessageBoxIconType::WarningIcon, "Settings folder",
        "The presets folder for this plug-in doesn't exist. Its path should be " + userFolder.getFullPathName()
            + ".\r\n\r\nWould you like to create automatically a folder there to save your presets ?",
        { "Yes", "No", "Cancel" },
        [safeThis = SafePointer<SuperAudioProcessorEditor> (this), userFolder, proposed] (int answer)
        {
            // Closed in the meantime: the user is no longer saving anything.
            if (safeThis == nullptr)
                return;

            // The answer is the button's position: 0 creates the folder and goes on, 1 goes on
            // without creating it, and any other answer gives up the save.
            if (answer == 0)
            {
                if (! userFolder.createDirectory())
                {
                    DialogFunctions::copyTextToClipboard (userFolder.getFullPathName());
                    DialogFunctions::showAsyncBox (MessageBoxIconType::WarningIcon, "Settings folder",
                                                   "The creation of the folder has failed, you might need to "
                                                   "create it manually. The requested full path has been "
                                                   "copied in the clipboard.");
                    return;
                }
            }
            else if (answer != 1)
            {
                return;
            }

            safeThis->chooseFileForSaveAs (proposed);
        });
}

void SuperAudioProcessorEditor::chooseFileForSaveAs (const File& proposed)
{
    DialogFunctions::chooseFileToSaveAsync ("Save as...", proposed, "*" + processor->getPresetExtension(),
                                            [safeThis = SafePointer<SuperAudioProcessorEditor> (this)] (const File& chosen)
    {
        // An empty path means that no file was chosen, and the save ends here.
        if (safeThis != nullptr && chosen.getFullPathName().isNotEmpty())
            safeThis->confirmSaveAsTarget (chosen);
    });
}

void SuperAudioProcessorEditor::confirmSaveAsTarget (const File& chosen)
{
    const auto userFolder = processor->getPresetsFolder (true);

    // A target inside either presets folder is written straight away; any other one goes through
    // the notice below first.
    if (SafeRelativePath::isInside (chosen, userFolder) || SafeRelativePath::isInside (chosen, processor->getPresetsFolder (false)))
    {
        writePresetAs (chosen);
        return;
    }

    // The file is written once the user has read the warning.
    DialogFunctions::showAsyncChoiceBox (MessageBoxIconType::InfoIcon, "Preset file handling",
                                         "The preset file you want to create is not located in the presets folder "
                                         "(located at "
                                             + userFolder.getFullPathName()
                                             + "), it will not be handled properly by the application.",
                                         { "OK" },
                                         [safeThis = SafePointer<SuperAudioProcessorEditor> (this), chosen] (int)
    {
        // The answer is not looked at: the box has a single button, and the file is written
        // whatever number comes back.
        if (safeThis != nullptr)
            safeThis->writePresetAs (chosen);
    });
}

// With the extension ".ext", "Lead.ext" is kept as it is, "Lead" becomes "Lead.ext" and "Lead.v2"
// becomes "Lead.v2.ext".
void SuperAudioProcessorEditor::writePresetAs (File chosen)
{
    // The chosen name keeps whatever it has and gains the preset extension.
    const auto extension = processor->getPresetExtension();

    // Joined as text: a chosen name beginning with "~" stays beside the chosen file.
    const auto target = chosen.getFileExtension() == extension
                            ? chosen
                            : SafeRelativePath::child (chosen.getParentDirectory(), chosen.getFileName() + extension);

    // An empty target, where no name could be joined, is not handed to savePresetFile. The message
    // names the chosen file, because the target may be empty.
    if (target == File() || ! processor->savePresetFile (target))
        reportSaveFailure (chosen);

    // Runs after a failure too, so the menu shows what the folders hold now.
    refreshPresetBox();
}

void SuperAudioProcessorEditor::reportSaveFailure (const File& file)
{
    DialogFunctions::showAsyncBox (MessageBoxIconType::NoIcon, "ERROR",
                                   "The preset could not be saved to " + file.getFullPathName() + ".");
}

void SuperAudioProcessorEditor::deletePreset()
{
    // The file the user is asked about is the one deleted, whatever happens to the
    // current preset while the box is open.
    const auto current = processor->getCurrentPresetFile();

    DialogFunctions::showAsyncChoiceBox (MessageBoxIconType::WarningIcon, "Presets",
                                         "Are you sure you want to delete this preset ?", { "Yes", "Cancel" },
                                         [safeThis = SafePointer<SuperAudioProcessorEditor> (this), current] (int answer)
    {
        // The box outlives the call that opened it, so the editor may be gone when the answer
        // comes. Answer 0 is Yes; anything else leaves the file alone.
        if (safeThis == nullptr || answer != 0)
            return;

        // Checked again, as the file may have disappeared while the box was open.
        if (existsAsFile (current))
            current.deleteFile();

        safeThis->refreshPresetBox();
    });
}

void SuperAudioProcessorEditor::selectPreviousPreset()
{
    if (presetBox == nullptr || ! presetBoxInUse)
        return;

    const int i = presetItemFiles.indexOf (processor->getCurrentPresetFile().getFullPathName());
    // 0 is no menu item: handlePresetBoxChange does not find it in the list and loads the default
    // preset.
    int target = 0;

    if (i < 0)
    {
        // Without a listed current preset the step wraps round to the last entry, which is a
        // sub-folder file if there are any.
        target = presetItemIds.isEmpty() ? 0 : presetItemIds.getLast();
    }
    else
    {
        const int current = presetItemIds[i];

        // Take direct files 1000 to 1002 and a sub-folder file 2000. From 1002 the step goes to
        // 1001 by number; 1000 has no 999 and goes to the default item; 2000 finds no 1999 and
        // takes the entry before it in the array, 1002.
        if (presetItemIds.contains (current - 1))
            target = current - 1;
        else if (current >= 1000 && current < 2000)
            target = defaultPresetItemId;
        else
            target = i > 0 ? presetItemIds[i - 1] : 0;
    }

    // The asynchronous notification brings the choice to handlePresetBoxChange through
    // comboBoxChanged, the same way as a click in the menu.
    presetBox->setSelectedId (target, sendNotificationAsync);
}

void SuperAudioProcessorEditor::selectNextPreset()
{
    if (presetBox == nullptr || ! presetBoxInUse)
        return;

    const int i = presetItemFiles.indexOf (processor->getCurrentPresetFile().getFullPathName());
    int target = 0;

    if (i < 0)
    {
        // Without a listed current preset the step goes to the first direct file of the first
        // pass, or else to the first sub-folder's first file. If neither ID exists the selection
        // stays as it is.
        if (presetItemIds.contains (1000))
            target = 1000;
        else if (presetItemIds.contains (2000))
            target = 2000;
        else
            return;
    }
    else
    {
        const int current = presetItemIds[i];
        // Integer division cuts the ID down to its block, and adding 1000 gives the start of the
        // next one: 1004 leads to 2000 and 3003 to 4000.
        const int nextBlock = (current / 1000) * 1000 + 1000;

        // The next number in the same block is tried first, then the start of the following block;
        // when neither is in the list the step returns to the default item.
        if (presetItemIds.contains (current + 1))
            target = current + 1;
        else if (presetItemIds.contains (nextBlock))
            target = nextBlock;
        else
            target = defaultPresetItemId;
    }

    presetBox->setSelectedId (target, sendNotificationAsync);
}
} // namespace juce::velk
