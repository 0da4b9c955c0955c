#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <memory>

namespace juce::velk
{

/**
    Context help for the controls of an editor. It listens to the mouse moves
    over a set of registered components; when the mouse rests on one, that
    component's help text (helpTexts[help id]) becomes current. In bubble mode
    the text is also shown in a speech bubble pointing at the component. Change
    listeners hear whenever the help shown changes and read getCurrentHelpText().

    Timing: the show timer (id 1) fires 250 ms after the mouse settles (10 ms in
    bubble mode, or while a bubble is up); leaving every registered component
    clears the help after 10 ms. The visibility watch (id 2) hides the help while
    the component or its parent is hidden.

    The bubble is shown inside the top-level component of the control it points
    at, so it works with and without a desktop window. A help id with no text
    (past the end of the texts, or empty) shows no help. Registered components
    are not owned; one that is deleted while registered is skipped.

    Message thread, except getCurrentHelpText(), which any thread may call.
*/
class InteractiveHelpComponent : public juce::Component,
                                 public juce::MultiTimer,
                                 public juce::ChangeBroadcaster
{
public:
    static constexpr int showTimerId = 1;
    static constexpr int visibilityTimerId = 2;
    /** Delays of the show timer in ms. */
    static constexpr int bubbleDelayMs = 10;
    static constexpr int textDelayMs = 250;

    /** Help enabled, bubble mode off, no texts and no registered components. */
    InteractiveHelpComponent();
    /** Stops both timers, takes the bubble away and stops listening to the
        registered components (except those registered to be left alone). */
    ~InteractiveHelpComponent() override;

    //==============================================================================
    /** The text of each help id, index = id. */
    void setHelpTexts (const juce::StringArray& texts);
    const juce::StringArray& getHelpTexts() const noexcept { return helpTexts; }

    /** Registers a component with its help id and starts listening to its mouse
        moves and those of its children. With leaveListenerOnDestruction set, the
        destructor does not remove the listener (for components that the owner
        tears down itself). nullptr is ignored. */
    void addHelpComponent (juce::Component* component, int helpId, bool leaveListenerOnDestruction = false);

    /** Shows help in a bubble (true) or only makes it current (false). */
    void setBubbleMode (bool shouldUseBubble) noexcept { bubbleMode = shouldUseBubble; }
    bool isBubbleMode() const noexcept { return bubbleMode; }

    /** While disabled, mouse moves select no help. */
    void setHelpEnabled (bool shouldBeEnabled) noexcept { helpEnabled = shouldBeEnabled; }
    bool isHelpEnabled() const noexcept { return helpEnabled; }

    void setBubbleFont (const juce::Font& font) { bubbleFont = font; }

    /** Starts or stops the visibility watch, every periodMs milliseconds. */
    void startVisibilityWatch (int periodMs);
    void stopVisibilityWatch();

    //==============================================================================
    /** The text of the help shown, empty when none. Any thread. */
    juce::String getCurrentHelpText() const;
    /** The help id the show timer will show, -1 for none. */
    int getPendingHelpId() const noexcept { return pendingHelpId.load(); }
    /** The help id last announced to the change listeners, -1 for none. */
    int getShownHelpId() const noexcept { return shownHelpId; }
    /** The speech bubble (for looks and tests). */
    juce::BubbleMessageComponent& getBubble() noexcept { return *bubble; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}
    void resized() override {}
    void timerCallback (int timerId) override;

private:
    juce::String helpTextFor (int helpId) const;
    int helpIdAt (int index) const noexcept;
    /** Forgets the pending help and schedules the show timer after delayMs. */
    void clearPendingHelp (int delayMs);
    void setCurrentHelpText (const juce::String& text);
    void hideBubble();
    void showBubble (int helpId, const juce::String& text);

    std::unique_ptr<juce::BubbleMessageComponent> bubble;
    juce::StringArray helpTexts;
    juce::String currentHelpText;
    juce::Array<juce::Component::SafePointer<juce::Component>> helpComponents;
    juce::Array<int> helpIds;
    juce::Array<int> skipListenerRemoval;
    std::atomic<int> pendingHelpId { -1 };
    int shownHelpId = -1;
    bool bubbleMode = false;
    bool helpEnabled = true;
    juce::Font bubbleFont { 14.0f };

    /** Makes the text swap whole for readers on other threads. */
    juce::SpinLock textLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InteractiveHelpComponent)
};

} // namespace juce::velk
