#pragma once

#include "SuperAudioComponent.h"
#include "SwitchNComponent.h"
#include "velk/processing/SuperAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace juce::velk
{
/**
    The base of every editor on a SuperAudioProcessor: the plug-in's window, its
    effect panels, chain entries and band buttons.

    It binds framework controls to parameters by parameter ID. A control never
    holds parameter state: every move of a bound control is written into its
    parameter (with a change gesture for the host when the parameter is one the
    host sees), and a 50 ms poll moves every control whose parameter changed
    elsewhere (host automation, preset loads, other editors) without notifying
    anyone. The base also carries the preset box with its menu, its "*" modified
    mark and its save, save-as and delete dialogs.

    Calling order for a subclass: this constructor; create and configure the
    controls; addSlider / addButton / addComboBox (and the other add functions)
    for each bound control; setPresetComboBox when it has a preset box;
    startParameterSync last. A subclass that overrides a listener function or the
    timer callback calls this class's version from its override.

    Message thread only. Parameters may change on any thread; their values are
    atomic, and the poll picks changes up within 50 ms. The processor must outlive
    the editor. Bound controls and the preset box are owned by the subclass and
    must not outlive the editor, which stays registered as their listener.
*/
class SuperAudioProcessorEditor : public AudioProcessorEditor,
                                  public Slider::Listener,
                                  public Button::Listener,
                                  public ComboBox::Listener,
                                  public ScrollBar::Listener,
                                  public SwitchNComponent::Listener,
                                  public TextEditor::Listener,
                                  public Label::Listener,
                                  public ChangeListener,
                                  public Timer
{
public:
    /** The poll period in milliseconds. */
    static constexpr int pollIntervalMs = 50;

    /** Menu item IDs of the preset box. Preset files follow from 1000 on: the
        files lying directly in the presets folder are 1000 + i, those of the k-th
        non-empty sub-folder 2000 + 1000 k + i. */
    enum PresetItemIds
    {
        defaultPresetItemId = 1,
        saveItemId = 2,
        saveAsItemId = 3,
        deleteItemId = 4
    };

    explicit SuperAudioProcessorEditor (SuperAudioProcessor* processor);
    ~SuperAudioProcessorEditor() override;

    //==============================================================================
    /** Binds a slider: range 0..1 with a step by the parameter's kind (continuous
        for Float and DoubleLog, one step per value for Int and Choice, 1 for
        Bool); a double-click or an Alt-click returns it to the parameter's host
        default. Adds it as a visible child. */
    void addSlider (Slider* slider, CustomAudioParameterGeneral* parameter);
    /** Binds a button (a Bool parameter or a two-choice Choice parameter); the
        button toggles on click. Adds it as a visible child. */
    void addButton (Button* button, CustomAudioParameterGeneral* parameter);
    /** Binds a combo box to a Choice parameter and appends one item per choice,
        IDs from 1. Adds it as a visible child. */
    void addComboBox (ComboBox* comboBox, CustomAudioParameterGeneral* parameter);
    /** Binds a scroll bar: total range 0..1, range start = 1 - normalised value. */
    void addScrollBar (ScrollBar* scrollBar, CustomAudioParameterGeneral* parameter);
    /** Binds an N-way switch to a Choice parameter; a switch without items gets
        the parameter's choices. */
    void addSwitch (SwitchNComponent* switchComponent, CustomAudioParameterGeneral* parameter);
    /** Binds a text editor: Return or a loss of focus writes the text, Escape
        restores the parameter's text. */
    void addTextEditor (TextEditor* textEditor, CustomAudioParameterGeneral* parameter);
    /** Binds a label: an edit writes its text; the editor accepts digits, ".- "
        and the unit's characters, at most 100. */
    void addLabel (Label* label, CustomAudioParameterGeneral* parameter);

    /** The last step of every subclass constructor: moves every control to its
        parameter, starts the poll, polls once at once and subscribes to the
        processor's change messages. */
    void startParameterSync();

    /** Sets every control bound to the ID (every bound control for an empty ID)
        from its parameter, without notification. A control whose own change is
        still on its way to its parameter (a switch, combo box or scroll bar
        whose asynchronous notification has not arrived yet) is left as the
        user set it: its notification then writes what the user chose, and the
        next poll finds it in step. */
    virtual void updateControls (const String& parameterID);
    /** Called after every refresh caused by a change message of the processor. */
    virtual void processorChanged() {}

    /** The poll: refreshes the preset box's "*" and moves every control whose
        parameter no longer matches it, except controls whose own change is still
        on its way (see updateControls). */
    void timerCallback() override;

    //==============================================================================
    /** Control callbacks: a bound control's move is written into its parameter
        (sliders without a gesture of their own: drag start and end carry it);
        Save and Save As buttons and the preset box run their preset actions;
        controls that are not bound are ignored. Message thread; they allocate
        only for value texts. */
    void sliderValueChanged (Slider* slider) override;
    void sliderDragStarted (Slider* slider) override;
    void sliderDragEnded (Slider* slider) override;
    void buttonClicked (Button* button) override;
    void comboBoxChanged (ComboBox* comboBox) override;
    void scrollBarMoved (ScrollBar* scrollBar, double newRangeStart) override;
    void switchNChanged (SwitchNComponent* switchComponent) override;
    void textEditorReturnKeyPressed (TextEditor& textEditor) override;
    void textEditorFocusLost (TextEditor& textEditor) override;
    void textEditorEscapeKeyPressed (TextEditor& textEditor) override;
    void textEditorTextChanged (TextEditor& textEditor) override;
    void labelTextChanged (Label* label) override;
    void editorShown (Label* label, TextEditor& textEditor) override;
    void editorHidden (Label* label, TextEditor& textEditor) override;
    /** A change message of the processor (a preset load, a state restore):
        reselects the preset item, refreshes every control, then calls
        processorChanged and resized. */
    void changeListenerCallback (ChangeBroadcaster* source) override;

    /** The host parameter index of a bound control, or -1 for an unbound control
        or one bound to an internal parameter. */
    int getControlParameterIndex (Component& control) override;

    //==============================================================================
    /** Texts of the menu items 2, 3 and 4; empty texts give "Save preset",
        "Save preset as..." and "Delete preset...". */
    void setPresetMenuItemNames (const String& saveText, const String& saveAsText, const String& deleteText);
    /** Attaches the preset box (owned by the caller): save items on, the preset's
        name shown in the box, no delete item; then fills and selects it. */
    void setPresetComboBox (ComboBox* comboBox);
    /** Rebuilds the box's menu and the list of preset-file items from the presets
        folders; no item is selected afterwards. */
    void rebuildPresetMenu();
    /** Selects, without notification, the current preset file's item, or item 1
        when it has none. */
    void selectCurrentPresetItem();
    /** Shows the preset's name with "*" while it is modified (never on the
        default, save, save-as or delete items, never in the 250 ms after a load). */
    void updatePresetDisplay();
    /** Selects the previous or next preset item with an asynchronous change, which
        loads it. Nothing without a preset box. */
    void selectPreviousPreset();
    void selectNextPreset();
    /** Saves over the current preset; with the default preset selected, save-as.
        A write that fails is reported in an "ERROR" box. */
    void savePreset();
    /** Asks for a file and saves the preset there; a write that fails is reported
        in an "ERROR" box. Returns at once: the boxes and the chooser answer later,
        and an editor deleted before the last answer writes nothing. */
    void savePresetAs();
    /** Asks for confirmation and deletes the file that was the current preset when
        asked, then shows the preset box as the folders now are; the parameters and
        the processor's current preset file stay. Returns at once; an editor
        deleted before the answer deletes nothing. */
    void deletePreset();

    /** The preset-file items as the last rebuild found them, in previous/next order. */
    const Array<int>& getPresetItemIds() const noexcept { return presetItemIds; }
    const StringArray& getPresetItemFiles() const noexcept { return presetItemFiles; }

    //==============================================================================
    /** Shows a bubble with the value text while a bound slider or scroll bar
        moves. Default: off. */
    void setValueBubbleEnabled (bool shouldBeEnabled) noexcept { valueBubbleEnabled = shouldBeEnabled; }
    /** The bubble's allowed placement (BubbleComponent::BubblePlacement flags). */
    void setBubblePlacement (int placement) noexcept { bubblePlacement = placement; }
    void setBubbleFont (const Font& font) { bubbleFont = font; }
    BubbleMessageComponent& getValueBubble() noexcept { return *valueBubble; }

protected:
    /** The bound controls of one kind: entry i of each array describes one control. */
    template <typename ControlType>
    struct ControlAttachmentList
    {
        Array<ControlType*> controls;
        StringArray parameterIDs;
        Array<int> valueComponentIndices;

        int indexOf (const Component* control) const noexcept
        {
            for (int i = 0; i < controls.size(); ++i)
                if (controls.getUnchecked (i) == control)
                    return i;

            return -1;
        }
    };

    std::unique_ptr<BubbleMessageComponent> valueBubble;
    ControlAttachmentList<Slider> sliderAttachments;
    ControlAttachmentList<Button> buttonAttachments;
    ControlAttachmentList<ComboBox> comboBoxAttachments;
    ControlAttachmentList<ScrollBar> scrollBarAttachments;
    ControlAttachmentList<SwitchNComponent> switchAttachments;
    ControlAttachmentList<TextEditor> textEditorAttachments;
    ControlAttachmentList<Label> labelAttachments;
    OwnedArray<SuperAudioComponent> valueComponents;
    bool valueBubbleEnabled = false;
    bool presetBoxInUse = false;
    Button* saveButton = nullptr;
    Button* saveAsButton = nullptr;
    ComboBox* presetBox = nullptr;
    bool showSaveItems = false;
    bool showPresetNameInBox = false;
    bool saveAsInPresetsFolder = true;
    bool showDeleteItem = true;
    Array<int> presetItemIds;
    StringArray presetItemFiles;
    String saveItemText, saveAsItemText, deleteItemText;
    int bubblePlacement = BubbleComponent::below;
    Font bubbleFont;
    /** The edited processor; hides the framework editor's reference of that name. */
    SuperAudioProcessor* processor;

private:
    template <typename ControlType>
    void bind (ControlAttachmentList<ControlType>& list, ControlType* control, CustomAudioParameterGeneral* parameter);

    /** Writes a value inside a change gesture on the host parameter of that ID
        (none for an internal one). */
    void writeWithGesture (const String& parameterID, float value);
    /** As writeWithGesture, for combo boxes and switches: the value is the choice
        index over the Choice parameter's range, the gesture only on a Choice. */
    void writeChoiceIndex (const String& parameterID, int index);
    void updateValueComponent (int valueComponentIndex);
    /** True while the control's notification of a change made by the user is
        still queued: until it arrives, its parameter does not know the change. */
    static bool isChangeOnItsWay (const SwitchNComponent& control) noexcept;
    static bool isChangeOnItsWay (const ScrollBar& control) noexcept;
    static bool isChangeOnItsWay (const ComboBox& control) noexcept;
    /** Set while startParameterSync moves every control to its parameter. */
    bool settingEveryControl = false;
    void showValueBubble (Component& control, const String& text);

    /** What the poll and the menu need of the current preset. */
    bool isPresetShownAsModified() const;
    void presetLoadTail();
    void handlePresetBoxChange();
    /** Tells the user that a preset file could not be written. */
    void reportSaveFailure (const File& file);
    /** Shows the preset box as the folders and the current preset now are: the
        menu rebuilt, the current item selected, the display updated. */
    void refreshPresetBox();
    /** The steps of savePresetAs after the presets folder is known to exist: the
        chooser, the warning for a file outside the presets folders, the write. */
    void chooseFileForSaveAs (const File& proposed);
    void confirmSaveAsTarget (const File& chosen);
    void writePresetAs (File chosen);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuperAudioProcessorEditor)
};
} // namespace juce::velk
