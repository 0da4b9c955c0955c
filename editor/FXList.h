#pragma once

#include "editor/FXButton.h"

#include <array>
#include <memory>

/**
    A chain list: the sixteen entries of one chain half, one per effect, of
    which those in the chain show, one per row in chain order. The list sizes
    itself to its rows (31 design units each at a design width of 185) and
    sits in a viewport that scrolls it.

    The order lives in the processor: the list reads the half's rows to lay
    itself out. While an entry is dragged, the list reorders a working copy,
    snapping every other entry to its row; on release it writes the INDEX of
    all sixteen effects of the half, (row + 1) / 16 each (0 for an effect that
    is not in the chain), and every write renumbers both chains at once.

    AttackFXList and SustainFXList only choose the half. Message thread only;
    the processor, the panels and the viewport must outlive the list.
*/
class FXList : public juce::Component, public juce::ChangeListener
{
public:
    static constexpr float designWidth = 185.0f;
    static constexpr float rowUnits = 31.0f;

    /** panels: the editor's 32 effect panels, attack then sustain of each effect
        in effect order; viewport: the one that shows this list (may be null). */
    FXList (KalvoraAudioProcessor* processor, ChainHalf half, juce::Array<juce::Component*> panels,
            juce::Viewport* viewport);
    ~FXList() override;

    /** The sixteen entries in effect order. */
    const juce::Array<FXButton*>& getButtons() const noexcept { return buttons; }
    ChainHalf getHalf() const noexcept { return half; }

    /** Sizes the list to the rows of its chain, keeping its position (the
        viewport's scroll), and lays the entries out from the processor. */
    void resized() override;
    /** An entry moved (reorders the working copy) or was released (writes the
        order). Messages from anything but the sixteen entries are ignored. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Reads the rows from the processor; the working copy becomes equal. */
    void rebuildRows();
    /** Shows the entries of an order (effect per row, -1 for an empty row) at
        their rows, the dragged one where the pointer put it, and hides the rest. */
    void layoutRows (const juce::Array<int>& order);
    void layoutRows() { layoutRows (rows); }

    /** Effect per row, -1 for an empty row; the working copy differs only during a drag. */
    const juce::Array<int>& getRows() const noexcept { return rows; }
    const juce::Array<int>& getWorkingRows() const noexcept { return workingRows; }
    /** The working row of the dragged entry, -1 when none is dragged. */
    int getDraggedRow() const noexcept { return draggedRow; }

private:
    float getScale() const noexcept { return (float) getWidth() / designWidth; }
    void writeWorkingOrder();

    KalvoraAudioProcessor* processor;
    const ChainHalf half;
    std::array<std::unique_ptr<FXButton>, numEffectTypes> entries;
    juce::Array<FXButton*> buttons;
    juce::Array<int> rows, workingRows;
    int draggedRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXList)
};

/** Gives every entry of the list the other list's sixteen entries as further
    peers. The editor calls it for both lists once both exist, so that every
    entry ends with all 32 peers, its own list's first. */
void linkChainLists (FXList& list, juce::Array<FXButton*> otherButtons);
