/*
 * Turns mouse positions over a column of items into a selection and reports it to listeners later.
 * A press is mapped to an index, setSelectedIndex stores it and triggers an asynchronous update,
 * and handleAsyncUpdate then calls the listeners. Selections made before that update arrives are
 * merged into one call, so a listener reads the latest index from the switch.
 */
#include "SwitchNComponent.h"
#include "CustomLookAndFeelGeneral.h"

namespace juce::velk
{
SwitchNComponent::SwitchNComponent (const StringArray& names) : itemNames (names)
{
}

SwitchNComponent::~SwitchNComponent()
{
    // Keeps a queued notification from reaching a switch that is being destroyed.
    cancelPendingUpdate();
}

void SwitchNComponent::setItemNames (const StringArray& newItemNames)
{
    itemNames = newItemNames;
    repaint();
}

void SwitchNComponent::setActive (bool shouldBeActive)
{
    active = shouldBeActive;
    repaint();
}

void SwitchNComponent::setSelectedIndex (int index, NotificationType notification)
{
    if (! active)
        return;

    selectedIndex = index;

    if (notification != dontSendNotification)
        triggerAsyncUpdate();

    repaint();
}

String SwitchNComponent::getItemName (int index) const
{
    return isPositiveAndBelow (index, itemNames.size()) ? itemNames[index] : String();
}

//==============================================================================
int SwitchNComponent::getBandAt (float y) const noexcept
{
    if (! canBeClicked())
        return -1;

    const int numItems = itemNames.size();
    const auto span = (float) (getHeight() - 1);

    if (gapsBetweenItems && numItems > 1)
    {
        // Three items give five bands: 0, 2 and 4 are items, 1 and 3 gaps. At a height of 101, y =
        // 50 gives 5 * 50 / 100 = 2, the second item; y = 100 gives 5, which the limit brings back
        // to 4.
        const int numBands = 2 * numItems - 1;
        return jlimit (0, numBands - 1, (int) std::floor ((float) numBands * y / span));
    }

    return jlimit (0, numItems - 1, (int) std::floor ((float) numItems * y / span));
}

int SwitchNComponent::getChoiceAt (float y) const noexcept
{
    const int band = getBandAt (y);

    if (band < 0 || ! (gapsBetweenItems && itemNames.size() > 1))
        return band;

    return (band % 2 == 0) ? band / 2 : -1;
}

void SwitchNComponent::setHighlightedIndex (int index)
{
    // The exchange returns the old value, so a mouse moving within one item causes no repaint.
    if (highlightedIndex.exchange (index) != index)
        repaint();
}

//==============================================================================
void SwitchNComponent::paint (Graphics& g)
{
    if (! canBeClicked())
        return;

    if (auto* look = dynamic_cast<CustomLookAndFeelGeneral*> (&getLookAndFeel()))
        look->drawSwitchNComponent (g, *this);
}

void SwitchNComponent::mouseMove (const MouseEvent& e)
{
    if (! active || ! canBeClicked())
        return;

    // The highlight reacts in a strip as wide as one item is high: 90 pixels with three items give
    // 30.
    const int columnWidth = getHeight() / itemNames.size();
    const int choice = getChoiceAt ((float) e.y);

    if (e.x < 0 || e.x > columnWidth || choice < 0)
        setHighlightedIndex (-1);
    else
        setHighlightedIndex (choice);
}

void SwitchNComponent::mouseExit (const MouseEvent&)
{
    if (active)
        setHighlightedIndex (-1);
}

void SwitchNComponent::mouseDown (const MouseEvent& e)
{
    if (! active || ! canBeClicked())
        return;

    const int numItems = itemNames.size();
    const int current = selectedIndex.load();
    // Wraps from the last item to the first. Adding numItems keeps the result in range for a
    // negative index too, which setSelectedIndex accepts: with three items, -5 gives (-1 + 3) % 3
    // = 2.
    const int next = ((current + 1) % numItems + numItems) % numItems;
    int choice = -1;

    if (gapsBetweenItems && numItems > 1)
    {
        const int band = getBandAt ((float) e.y);
        choice = (band % 2 == 0) ? band / 2 : next;
    }
    else if (cycleOnClick)
    {
        setSelectedIndex (next, sendNotificationAsync);
        return;
    }
    else
    {
        choice = getChoiceAt ((float) e.y);
    }

    if (choice != current)
        setSelectedIndex (choice, sendNotificationAsync);
}

void SwitchNComponent::handleAsyncUpdate()
{
    // Last registered first; a listener may remove listeners or delete the switch.
    const SafePointer<SwitchNComponent> safeThis (this);
    const auto toCall = listeners;

    for (int i = toCall.size(); --i >= 0;)
    {
        if (safeThis == nullptr)
            return;

        // The copy may still hold a listener that an earlier callback removed; the check against
        // the current list skips it.
        if (listeners.contains (toCall.getUnchecked (i)))
            toCall.getUnchecked (i)->switchNChanged (this);
    }
}
} // namespace juce::velk
