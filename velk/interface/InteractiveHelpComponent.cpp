/*
 * Follows the mouse over registered components and turns it into a current help text, a bubble and
 * change messages. mouseMove and mouseExit only record a pending id and start the show timer;
 * timerCallback later looks up the text, shows or hides the bubble and announces the new id.
 * Leaving is split: clearPendingHelp empties the text and tells listeners at once, while the
 * bubble waits for the timer. The pending id is what the mouse asks for, the shown id what
 * listeners were last told.
 */
#include "InteractiveHelpComponent.h"

namespace juce::velk
{

InteractiveHelpComponent::InteractiveHelpComponent()
    : bubble (std::make_unique<juce::BubbleMessageComponent>())
{
}

InteractiveHelpComponent::~InteractiveHelpComponent()
{
    stopTimer (showTimerId);
    stopTimer (visibilityTimerId);

    hideBubble();

    if (bubble->isOnDesktop())
        bubble->removeFromDesktop();

    if (auto* parent = bubble->getParentComponent())
        parent->removeChildComponent (bubble.get());

    // An entry marked to be left alone keeps its pointer to this object, so that component must
    // receive no mouse events after this destructor.
    for (int i = 0; i < helpComponents.size(); ++i)
        if (auto* c = helpComponents.getReference (i).getComponent())
            if (skipListenerRemoval[i] == 0) // a missing entry reads 0
                c->removeMouseListener (this);
}

//==============================================================================
void InteractiveHelpComponent::setHelpTexts (const juce::StringArray& texts)
{
    helpTexts = texts;
}

void InteractiveHelpComponent::addHelpComponent (juce::Component* component, int helpId,
                                                 bool leaveListenerOnDestruction)
{
    if (component == nullptr)
        return;

    // The three arrays are parallel: one index describes one registration. Entries are never
    // removed; a deleted component leaves a null SafePointer, so the indexes stay aligned.
    helpComponents.add (component);
    helpIds.add (helpId);
    skipListenerRemoval.add (leaveListenerOnDestruction ? 1 : 0);

    // Nested, so moves over a control's own children (the text of a combo box) arrive too.
    component->addMouseListener (this, true);
}

void InteractiveHelpComponent::startVisibilityWatch (int periodMs)
{
    startTimer (visibilityTimerId, juce::jmax (1, periodMs));
}

void InteractiveHelpComponent::stopVisibilityWatch()
{
    stopTimer (visibilityTimerId);
}

juce::String InteractiveHelpComponent::getCurrentHelpText() const
{
    // Copying a String only takes another reference to its text, so the lock is held briefly and
    // the caller's copy stays valid after a later swap.
    const juce::SpinLock::ScopedLockType guard (textLock);
    return currentHelpText;
}

void InteractiveHelpComponent::setCurrentHelpText (const juce::String& text)
{
    // Only the reference changes hands under the lock; the old text is released after it.
    auto replaced = text;
    {
        const juce::SpinLock::ScopedLockType guard (textLock);
        std::swap (currentHelpText, replaced);
    }
}

juce::String InteractiveHelpComponent::helpTextFor (int helpId) const
{
    // An id without a text shows no help rather than reading past the list.
    return juce::isPositiveAndBelow (helpId, helpTexts.size()) ? helpTexts[helpId] : juce::String();
}

int InteractiveHelpComponent::helpIdAt (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, helpIds.size()) ? helpIds.getUnchecked (index) : 0;
}

//==============================================================================
void InteractiveHelpComponent::mouseMove (const juce::MouseEvent& e)
{
    const auto delay = bubbleMode ? bubbleDelayMs : textDelayMs;
    auto found = -1;

    // While help is disabled found stays -1, so the next move clears help that is still up.
    if (helpEnabled)
    {
        for (int i = 0; i < helpComponents.size() && found < 0; ++i)
        {
            auto* c = helpComponents.getReference (i).getComponent();

            if (c == nullptr)
                continue;

            // Over the text inside a registered combo box counts as over the combo box.
            const auto isComboAroundEvent = dynamic_cast<juce::ComboBox*> (c) != nullptr
                                            && e.eventComponent != nullptr
                                            && e.eventComponent->getParentComponent() == c;

            if (c == e.eventComponent || isComboAroundEvent)
                found = i;
        }
    }

    if (found < 0)
    {
        clearPendingHelp (bubbleDelayMs);
        return;
    }

    const auto helpId = helpIdAt (found);

    // Further moves over the same id do not restart the timer. The delay therefore counts from the
    // first move onto the control, and a mouse that keeps moving still gets its help.
    if (pendingHelpId.load() == helpId)
        return;

    pendingHelpId = helpId;
    // Restarting the one show timer replaces a hide that clearPendingHelp scheduled. Going quickly
    // from one control to the next thus moves the bubble instead of hiding it first.
    startTimer (showTimerId, bubble->isVisible() ? bubbleDelayMs : delay);
}

void InteractiveHelpComponent::mouseExit (const juce::MouseEvent& e)
{
    if (pendingHelpId.load() == -1)
        return;

    // Leaving a control for its own child, or for another registered control,
    // keeps the help. The test is the component's own (bounds and hit test);
    // other windows in front are not considered.
    if (e.eventComponent != nullptr)
    {
        for (const auto& registered : helpComponents)
        {
            if (auto* c = registered.getComponent())
            {
                // The event position is relative to the component that was left, so it is
                // converted to each candidate's own coordinates before the tests.
                const auto local = c->getLocalPoint (e.eventComponent, e.position).roundToInt();

                if (c->getLocalBounds().contains (local) && c->hitTest (local.x, local.y))
                    return;
            }
        }
    }

    clearPendingHelp (bubbleMode ? bubbleDelayMs : textDelayMs);
}

void InteractiveHelpComponent::clearPendingHelp (int delayMs)
{
    // Moves over unregistered areas arrive here repeatedly; without this return each one would
    // restart the timer and put off hiding the bubble.
    if (pendingHelpId.load() == -1)
        return;

    pendingHelpId = -1;
    setCurrentHelpText ({});
    startTimer (showTimerId, delayMs);

    if (shownHelpId != -1)
    {
        shownHelpId = -1;
        sendChangeMessage();
    }
}

//==============================================================================
void InteractiveHelpComponent::timerCallback (int timerId)
{
    auto p = pendingHelpId.load();

    if (timerId == showTimerId)
    {
        // A MultiTimer repeats until stopped, so this makes the show timer fire once per start.
        stopTimer (showTimerId);
        // The text is looked up when the timer fires, so texts replaced during the delay are the
        // ones shown. A negative id gives an empty string.
        const auto text = helpTextFor (p);

        if (p <= -1)
        {
            hideBubble();
            setCurrentHelpText ({});
            p = -1; // every negative id means none
        }
        else if (! bubbleMode)
        {
            setCurrentHelpText (text);
        }
        else if (text.isEmpty())
        {
            hideBubble();
            setCurrentHelpText ({});
            p = -1;
        }
        else
        {
            showBubble (p, text);
            setCurrentHelpText (text);
        }
    }
    else if (timerId == visibilityTimerId)
    {
        // Without a parent the help is not on show either.
        const auto* parent = getParentComponent();

        if (! isVisible() || parent == nullptr || ! parent->isVisible())
        {
            hideBubble();
            setCurrentHelpText ({});
            p = -1;
        }
    }

    // Announces only a change of id: once shownHelpId is -1, further watch ticks on a hidden
    // component send nothing. The message is delivered asynchronously, after the text above has
    // been set.
    if (shownHelpId != p)
    {
        shownHelpId = p;
        sendChangeMessage();
    }
}

//==============================================================================
void InteractiveHelpComponent::hideBubble()
{
    bubble->setVisible (false);
}

void InteractiveHelpComponent::showBubble (int helpId, const juce::String& text)
{
    juce::Component* target = nullptr;

    // When several components share an id, the bubble points at the first one registered that
    // still exists.
    for (int i = 0; i < helpComponents.size() && target == nullptr; ++i)
        if (helpIdAt (i) == helpId)
            target = helpComponents.getReference (i).getComponent();

    if (target == nullptr)
        return;

    // The bubble lives in the top-level component of what it points at.
    auto* home = target->getTopLevelComponent();

    // Added invisible, since showAt makes it visible once it is placed. A bubble already on the
    // desktop is left there.
    if (bubble->getParentComponent() != home && ! bubble->isOnDesktop())
        home->addChildComponent (bubble.get());

    juce::AttributedString styled;
    styled.append (text, bubbleFont, juce::Colour (0xffffffff));
    // The 0 means no time limit, so the bubble stays until hideBubble or a mouse click. The last
    // argument keeps it from deleting itself, because the unique_ptr owns it and reuses it.
    bubble->showAt (target, styled, 0, true, false);
    bubble->setAlpha (1.0f);
    // Passing false brings the bubble forward without taking keyboard focus from the control in
    // use.
    bubble->toFront (false);
}

} // namespace juce::velk
