/*
 * Shows one chain half's entries in the processor's order and turns drags into a new order. The
 * entries are indexed by effect, whereas rows and workingRows are indexed by row and hold effect
 * indices, with -1 for an empty row. resized() reads the processor's order into both arrays and
 * places the entries. During a drag, change messages rearrange workingRows alone; the release
 * message writes it to the index parameters and reads the result back.
 */
#include "FXList.h"

FXList::FXList (KalvoraAudioProcessor* processorToUse, ChainHalf chainHalf, juce::Array<juce::Component*> panels,
                juce::Viewport* viewport)
    : processor (processorToUse),
      half (chainHalf)
{
    const bool isAttack = half == ChainHalf::attack;

    for (int k = 0; k < numEffectTypes; ++k)
    {
        const auto& slot = processor->getEffectSlot (half, static_cast<EffectType> (k));
        // The panel index matches EffectPanelSet::inEffectTypeOrder(), attack before sustain, so
        // panels must arrive in that order, not in construction order.
        entries[(size_t) k] =
            std::make_unique<FXButton> (processor, isAttack, EffectInfo::displayNames[(size_t) k], panels,
                                        panels[2 * k + (isAttack ? 0 : 1)], slot.active, slot.index, viewport);
        addAndMakeVisible (*entries[(size_t) k]);
        buttons.add (entries[(size_t) k].get());
    }

    for (auto* entry : buttons)
        entry->addPeerButtons (buttons);

    rows.insertMultiple (0, 0, numEffectTypes);
    workingRows.insertMultiple (0, -1, numEffectTypes);

    for (auto* entry : buttons)
        entry->addChangeListener (this);
}

FXList::~FXList()
{
    for (auto* entry : buttons)
        entry->removeChangeListener (this);

    removeAllChildren();
    buttons.clear();

    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        it->reset();
}

//==============================================================================
void FXList::resized()
{
    const int n = processor->countChainRows (half);
    const int height = juce::roundToInt ((float) n * rowUnits * getScale());

    // setSize, not setBounds: inside a viewport the list's position is the
    // scroll, which a new height must not reset.
    if (getHeight() != height)
        setSize (getWidth(), height);

    rebuildRows();
    layoutRows (rows);
}

// With effects 3 and 7 at rows 0 and 1, rows becomes 3, 7, -1 and so on. If two effects report the
// same row, the lower index wins and layoutRows() hides the other.
void FXList::rebuildRows()
{
    rows.fill (-1);

    for (int row = 0; row < numEffectTypes; ++row)
        for (int k = 0; k < numEffectTypes; ++k)
            if (processor->getChainRow (half, static_cast<EffectType> (k)) == row)
            {
                rows.set (row, k);
                break;
            }

    workingRows = rows;
}

void FXList::layoutRows (const juce::Array<int>& order)
{
    // Each top edge is rounded from the full product so that errors do not add up: at 31.4 pixels
    // a row, row 2 starts at 63, not at 2 * 31 = 62.
    const auto s = getScale();
    const int rowHeight = juce::roundToInt (rowUnits * s);
    std::array<bool, numEffectTypes> shown {};

    for (int row = 0; row < juce::jmin (order.size(), numEffectTypes); ++row)
    {
        const int k = order[row];

        if (! juce::isPositiveAndBelow (k, numEffectTypes))
            continue;

        auto& entry = *entries[(size_t) k];
        // The dragged entry stays under the pointer.
        const int y = row == draggedRow ? entry.getY() : juce::roundToInt (rowUnits * (float) row * s);
        entry.setBounds (0, y, getWidth(), rowHeight);
        shown[(size_t) k] = true;
    }

    for (size_t k = 0; k < entries.size(); ++k)
        entries[k]->setVisible (shown[k]);
}

//==============================================================================
void FXList::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    int k = 0;
    while (k < numEffectTypes && static_cast<juce::ChangeBroadcaster*> (buttons[k]) != source)
        ++k;

    if (k == numEffectTypes)
        return;

    if (! buttons[k]->isBeingDragged())
    {
        // Clearing draggedRow lets layoutRows() snap the entry to its row. The write must come
        // before rebuildRows(), which overwrites workingRows.
        draggedRow = -1;
        writeWorkingOrder();
        rebuildRows();
        layoutRows (rows);
        return;
    }

    const int n = processor->countChainRows (half);
    const auto listHeight = (float) n * rowUnits * getScale();

    if (n == 0 || listHeight <= 0.0f)
    {
        // The chain was emptied from elsewhere while the entry moved: there is
        // nothing left to order, and the release must not bring old rows back.
        rebuildRows();
        draggedRow = -1;
        layoutRows (rows);
        return;
    }

    // The row under the entry's top edge, to the nearest row.
    const int target = juce::roundToInt ((float) buttons[k]->getY() / listHeight * (float) n);

    // With draggedRow at -1 nothing is swapped and the lookup below only finds the entry's row.
    // Dragging effect 3 down through 3, 7, 0 gives 7, 3, 0 and then 7, 0, 3, but 0, 7, 3 if one
    // message skips a row.
    if (juce::isPositiveAndBelow (draggedRow, numEffectTypes) && juce::isPositiveAndBelow (target, numEffectTypes))
        workingRows.swap (draggedRow, target);

    draggedRow = workingRows.indexOf (k);
    layoutRows (workingRows);
}

void FXList::writeWorkingOrder()
{
    // The values are a permutation of the rows the chain already had, so the
    // renumbering each write runs finds no gap to close.
    for (int k = 0; k < numEffectTypes; ++k)
    {
        // Row 0 becomes 1/16 and row 15 becomes 1. An effect without a row has indexOf -1 and gets
        // 0, the value FXButton::remove() writes.
        const auto value = juce::jlimit (0.0f, 1.0f, (float) (workingRows.indexOf (k) + 1) / 16.0f);
        auto* index = processor->getEffectSlot (half, static_cast<EffectType> (k)).index;
        index->setValue (value);
        index->sendValueChangedMessageToListeners (value);
    }
}

//==============================================================================
void linkChainLists (FXList& list, juce::Array<FXButton*> otherButtons)
{
    // Links one direction only, so each list needs its own call, made once because peers are
    // appended. FXButton::findSuccessor() expects the other half's effect k at
    // peers[numEffectTypes + k].
    for (auto* entry : list.getButtons())
        entry->addPeerButtons (otherButtons);
}
