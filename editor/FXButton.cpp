#include "FXButton.h"

namespace
{
    constexpr float designWidth = 185.0f;
    const juce::Colour nameColour = juce::Colour (0xffbababc).withAlpha (0.9f);

    ChainHalf halfOf (bool isAttack)
    {
        return isAttack ? ChainHalf::attack : ChainHalf::sustain;
    }
    ChainHalf otherHalfOf (bool isAttack)
    {
        return isAttack ? ChainHalf::sustain : ChainHalf::attack;
    }
} // namespace

//==============================================================================
FXButton::FXButton (KalvoraAudioProcessor* processorToUse, bool isAttackHalf, const juce::String& name,
                    juce::Array<juce::Component*> panels, juce::Component* panelOfThisEntry,
                    juce::velk::CustomAudioParameterGeneral* activeParameter,
                    juce::velk::CustomAudioParameterGeneral* chainIndexParameter, juce::Viewport* viewportToScroll)
    : SuperAudioProcessorEditor (processorToUse),
      processor (processorToUse),
      ownPanel (panelOfThisEntry),
      indexParameter (chainIndexParameter),
      nameLook (halfOf (isAttackHalf)),
      ledLook (halfOf (isAttackHalf)),
      nameButton (name),
      allPanels (std::move (panels)),
      viewport (viewportToScroll),
      isAttack (isAttackHalf)
{
    addAndMakeVisible (nameButton);
    nameButton.addListener (this);
    nameButton.setLookAndFeel (&nameLook);
    nameButton.setColour (juce::TextButton::textColourOffId, nameColour);
    nameButton.setColour (juce::TextButton::textColourOnId, nameColour);
    nameButton.setClickingTogglesState (true);

    addAndMakeVisible (ledButton);
    ledButton.setLookAndFeel (&ledLook);
    addButton (&ledButton, activeParameter); // also listens to it

    addChildComponent (removeButton);
    removeButton.addListener (this);
    removeButton.setLookAndFeel (&crossLook);
    removeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    startParameterSync();

    // Presses, drags and hovers on the name, the LED and the cross all reach this
    // entry's own handlers.
    addMouseListener (this, true);
}

FXButton::~FXButton()
{
    nameButton.setLookAndFeel (nullptr);
    ledButton.setLookAndFeel (nullptr);
    removeButton.setLookAndFeel (nullptr);
    removeMouseListener (this);
    allPanels.clear();
    peers.clear();
}

void FXButton::addPeerButtons (juce::Array<FXButton*> buttons)
{
    peers.addArray (buttons);
}

//==============================================================================
void FXButton::resized()
{
    const auto s = (float) getWidth() / designWidth;
    const auto scaled = [s] (float units) { return juce::roundToInt (units * s); };

    nameButton.setBounds (getLocalBounds());
    ledButton.setBounds (0, 0, scaled (31.0f), scaled (31.0f));
    removeButton.setBounds (scaled (160.0f), scaled (7.0f), scaled (16.0f), scaled (16.0f));

    // Larger than the entry itself, so a dragged entry always stays wholly
    // inside its list.
    constrainer.setMinimumOnscreenAmounts (scaled (50.0f), scaled (200.0f), scaled (50.0f), scaled (200.0f));
}

void FXButton::mouseEnter (const juce::MouseEvent&)
{
    removeButton.setVisible (true);
}

void FXButton::mouseExit (const juce::MouseEvent&)
{
    removeButton.setVisible (false);
}

void FXButton::mouseDown (const juce::MouseEvent& e)
{
    // The grab point is where the press happened, so the entry keeps its offset
    // to the pointer however far the first drag event has already moved.
    isDragging = false;
    dragger.startDraggingComponent (this, e);
}

void FXButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! isDragging.load() && e.getDistanceFromDragStart() <= dragStartDistance)
        return;

    dragger.dragComponent (this, e, &constrainer);
    isDragging = true;
    toFront (true);

    if (viewport != nullptr)
    {
        const auto position = e.getEventRelativeTo (viewport).getPosition();
        viewport->autoScroll (position.x, position.y, 5, 1);
    }

    // Drag events keep coming while the pointer rests, so the auto-scroll goes on.
    beginDragAutoRepeat (8);
    sendChangeMessage();
}

void FXButton::mouseUp (const juce::MouseEvent&)
{
    if (isDragging.load())
    {
        isDragging = false;
        sendChangeMessage();
    }
}

//==============================================================================
void FXButton::buttonClicked (juce::Button* button)
{
    if (button == &nameButton)
    {
        select();
        SuperAudioProcessorEditor::buttonClicked (button);
        return;
    }

    // The framework's buttons click on a release over them, and a drag keeps the
    // pointer over the spot it grabbed: ignore those clicks on the LED and cross.
    if (isDragging.load() && (button == &ledButton || button == &removeButton))
    {
        button->setToggleState (! button->getToggleState(), juce::dontSendNotification);
        return;
    }

    if (button == &removeButton)
    {
        remove();
        return;
    }

    SuperAudioProcessorEditor::buttonClicked (button);
}

void FXButton::select()
{
    for (auto* peer : peers)
        if (peer != nullptr)
            peer->nameButton.setToggleState (false, juce::dontSendNotification);

    nameButton.setToggleState (true, juce::dontSendNotification);

    for (auto* panel : allPanels)
        if (panel != nullptr)
            panel->setVisible (false);

    if (ownPanel != nullptr)
        ownPanel->setVisible (true);
}

void FXButton::remove()
{
    auto* rowParameter = dynamic_cast<juce::velk::CustomAudioParameterInt*> (indexParameter);
    const int removedRow = rowParameter != nullptr ? rowParameter->get() : -1;

    if (indexParameter != nullptr)
    {
        // Renumbers both chains at once (the INDEX change callback).
        indexParameter->setValue (0.0f);
        indexParameter->sendValueChangedMessageToListeners (0.0f);
    }

    if (auto* list = getParentComponent())
        list->resized();

    if (ownPanel != nullptr)
        ownPanel->setVisible (false);

    // Removing an entry that is not selected leaves the selection and the scroll alone.
    if (! nameButton.getToggleState())
        return;

    if (auto* successor = findSuccessor (removedRow))
        successor->buttonClicked (&successor->nameButton);

    if (viewport != nullptr)
        viewport->getVerticalScrollBar().scrollToBottom (juce::sendNotificationAsync);

    SuperAudioProcessorEditor::buttonClicked (&removeButton);
}

FXButton* FXButton::findSuccessor (int removedRow) const
{
    const auto ownHalf = halfOf (isAttack);
    const auto otherHalf = otherHalfOf (isAttack);

    const auto effectAtRow = [this] (ChainHalf half, int row)
    {
        for (int k = 0; k < numEffectTypes; ++k)
            if (processor->getChainRow (half, static_cast<EffectType> (k)) == row)
                return k;

        return -1;
    };

    // The entry that moved up into the removed row.
    if (const int k = effectAtRow (ownHalf, removedRow); k >= 0 && removedRow >= 0)
        return peers[k];

    const int count = processor->countChainRows (ownHalf);

    // The removed entry was the last row: the entry now last.
    if (removedRow == count && removedRow != 0)
    {
        int last = -1, lastRow = -1;

        for (int k = 0; k < numEffectTypes; ++k)
            if (const int row = processor->getChainRow (ownHalf, static_cast<EffectType> (k)); row > lastRow)
                last = k, lastRow = row;

        return peers[last];
    }

    if (count > 0)
        return nullptr;

    // Its chain is empty now: the first entry of the other chain.
    if (const int k = effectAtRow (otherHalf, 0); k >= 0)
        return peers[numEffectTypes + k];

    return nullptr;
}
