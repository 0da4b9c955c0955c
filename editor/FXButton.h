#pragma once

#include "editor/lookandfeel/CrossButtonLAF.h"
#include "editor/lookandfeel/FXButtonLAF.h"
#include "editor/lookandfeel/LedButtonLAF.h"
#include "engine/KalvoraAudioProcessor.h"
#include "velk/interface/SuperAudioProcessorEditor.h"

#include <atomic>

/**
    One entry of a chain list: one effect in one chain half.

    A click on the name selects the effect in both lists together (exactly one
    entry of all 32 is on), hides every effect panel and shows this entry's own.
    The LED is bound to the effect's ACTIVE parameter and polled like any other
    control. The cross, shown while the pointer is over the entry, takes the
    effect out of its chain (INDEX to absent) and, when the entry was selected,
    selects a neighbour. The entry can be dragged up and down inside its list;
    it tells its list through change messages (asynchronous and merged) when it
    has moved and when it is released, and the list reorders and writes the
    chain order.

    A press becomes a drag only once the pointer has moved more than
    dragStartDistance pixels, so the jitter of a click never reorders anything.
    While a drag lasts, the LED and the cross ignore their clicks: releasing a
    drag that started on them neither switches nor removes the effect.

    Message thread only. The processor, the panels, the viewport and the peers
    are borrowed and must outlive the entry.
*/
class FXButton : public juce::velk::SuperAudioProcessorEditor, public juce::ChangeBroadcaster
{
public:
    /** Pixels the pointer must move, more than this, before a press drags. */
    static constexpr int dragStartDistance = 3;

    /** Builds the entry for one effect of one half.
        panels: all 32 effect panels (any may be null); ownPanel: the one this
        entry shows; activeParameter and indexParameter: the effect's ACTIVE
        (Bool) and INDEX (Int) parameters of this half; viewport: the viewport
        that scrolls the entry's list (may be null). */
    FXButton (KalvoraAudioProcessor* processor, bool isAttack, const juce::String& name,
              juce::Array<juce::Component*> panels, juce::Component* ownPanel,
              juce::velk::CustomAudioParameterGeneral* activeParameter,
              juce::velk::CustomAudioParameterGeneral* indexParameter, juce::Viewport* viewport);
    ~FXButton() override;

    /** Appends entries to the peers that a selection switches off, in order: the
        own list's sixteen first, then the other list's. */
    void addPeerButtons (juce::Array<FXButton*> buttons);
    const juce::Array<FXButton*>& getPeers() const noexcept { return peers; }

    //==============================================================================
    /** Selecting from outside: call buttonClicked with this button. */
    juce::TextButton& getNameButton() noexcept { return nameButton; }
    juce::ToggleButton& getLedButton() noexcept { return ledButton; }
    juce::ToggleButton& getRemoveButton() noexcept { return removeButton; }

    /** True while this entry's name button is on. */
    bool isSelected() const noexcept { return nameButton.getToggleState(); }
    /** True from the first drag event that moves the entry until the release. */
    bool isBeingDragged() const noexcept { return isDragging.load(); }

    bool isAttackEntry() const noexcept { return isAttack; }
    juce::Component* getOwnPanel() const noexcept { return ownPanel; }

    //==============================================================================
    void resized() override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The name selects, the cross removes, the LED writes ACTIVE (base). */
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override { SuperAudioProcessorEditor::timerCallback(); }

private:
    void select();
    void remove();
    /** The entry to select after this selected entry left its chain at row
        removedRow, or null when none may be selected. */
    FXButton* findSuccessor (int removedRow) const;

    //==============================================================================
    KalvoraAudioProcessor* processor;
    juce::Component* ownPanel;
    juce::velk::CustomAudioParameterGeneral* indexParameter;

    // The looks outlive the buttons that draw with them.
    FXButtonLAF nameLook;
    LedButtonLAF ledLook;
    CrossButtonLAF crossLook;

    juce::TextButton nameButton;
    juce::ToggleButton ledButton;
    juce::ToggleButton removeButton;

    juce::Array<FXButton*> peers;
    juce::Array<juce::Component*> allPanels;

    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;
    juce::Viewport* viewport;

    bool isAttack;
    std::atomic<bool> isDragging { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXButton)
};
