#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace juce::velk
{
/**
    An N-way switch drawn as a column of boxes, one per choice, with one choice
    selected.

    A click selects a choice (or the next one, see setCycleOnClick and
    setGapsBetweenItems); listeners hear of it asynchronously, after the mouse
    event has returned. The switch paints only through a look-and-feel that
    implements CustomLookAndFeelGeneral and draws nothing otherwise.

    A switch without choices, or too small to tell its boxes apart (at most one
    pixel high), ignores the mouse and paints nothing.

    Message thread only; the selected and highlighted indices are atomic so that a
    reader on another thread sees whole values.
*/
class SwitchNComponent : public Component,
                         private AsyncUpdater
{
public:
    /** Colours the look-and-feel reads. */
    enum ColourIds
    {
        selectionColourId = 0x1007000, /**< the selected box's fill; at alpha 13 the highlighted box's */
        textColourId = 0x1007001,      /**< the choice names */
        outlineColourId = 0x1007002    /**< the box outlines */
    };

    /** Receives a switch's selections. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Called on the message thread after the user selected a choice. */
        virtual void switchNChanged (SwitchNComponent* switchComponent) = 0;
    };

    explicit SwitchNComponent (const StringArray& itemNames = {});
    ~SwitchNComponent() override;

    //==============================================================================
    /** Replaces the choices; the selection stays as it is. Allocates. */
    void setItemNames (const StringArray& newItemNames);
    /** An inactive switch ignores the mouse and setSelectedIndex. Default: active. */
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }
    /** Draws gaps between the boxes; a click on a gap selects the next choice. Default: off. */
    void setGapsBetweenItems (bool shouldHaveGaps) noexcept { gapsBetweenItems = shouldHaveGaps; }
    /** Every click selects the next choice, wherever it lands. Default: off. */
    void setCycleOnClick (bool shouldCycle) noexcept { cycleOnClick = shouldCycle; }

    //==============================================================================
    /** Selects a choice (no range check) and repaints; unless the notification is
        dontSendNotification the listeners hear of it asynchronously. Does nothing
        while the switch is inactive. */
    void setSelectedIndex (int index, NotificationType notification);
    int getSelectedIndex() const noexcept { return selectedIndex.load(); }
    /** True from a selection made with a notification until the listeners have
        been told of it: the selection is then the user's, not yet passed on. */
    bool isChangePending() const noexcept { return isUpdatePending(); }
    /** The choice under the mouse, or -1. */
    int getHighlightedIndex() const noexcept { return highlightedIndex.load(); }
    int getNumItems() const noexcept { return itemNames.size(); }
    /** The choice's name, or an empty string for an index outside 0 .. N - 1. */
    String getItemName (int index) const;

    /** Adds a listener once; it is told after listeners added before it. */
    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeAllInstancesOf (listener); }

    //==============================================================================
    /** The choice a click at height y selects: 0 .. N - 1, or -1 for a gap between
        boxes or a switch that cannot be clicked (no choices, height of 1 pixel or
        less). */
    int getChoiceAt (float y) const noexcept;

    void paint (Graphics& g) override;
    void mouseMove (const MouseEvent& e) override;
    void mouseExit (const MouseEvent& e) override;
    void mouseDown (const MouseEvent& e) override;

private:
    /** The band under height y: a choice for an even band, a gap for an odd one
        when the switch has gaps. -1 when the switch cannot be clicked. */
    int getBandAt (float y) const noexcept;
    bool canBeClicked() const noexcept { return itemNames.size() > 0 && getHeight() > 1; }
    void setHighlightedIndex (int index);
    void handleAsyncUpdate() override;

    StringArray itemNames;
    std::atomic<int> selectedIndex { 0 };
    std::atomic<int> highlightedIndex { -1 };
    bool active = true;
    bool gapsBetweenItems = false;
    bool cycleOnClick = false;
    Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchNComponent)
};
} // namespace juce::velk
