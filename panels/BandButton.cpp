/*
 * Builds one band's strip and turns its clicks and mouse moves into a lit number button, a shown
 * or hidden handle on the graph and a change message. Clicks arrive in buttonClicked, which lets
 * the editor base write the parameter first. Hovering and icon presses arrive in the mouse
 * handlers, because the strip listens to its own children. Selection is shared through the group
 * pointers, so setGroup must have run before a click can unlight the other bands' buttons.
 */
#include "BandButton.h"

#include "FilterGraph.h"
#include "engine/KalvoraAudioProcessor.h"

BandButton::BandButton (KalvoraAudioProcessor* processorToUse, bool isAttack, const juce::String& caption,
                        juce::velk::CustomAudioParameterBool* onParameter, int band, FilterGraph* graph)
    : SuperAudioProcessorEditor (processorToUse),
      kalvoraProcessor (processorToUse),
      filterGraph (graph),
      bandIndex (band),
      nameLookAndFeel (isAttack)
{
    nameButton = std::make_unique<juce::TextButton> (caption);
    addAndMakeVisible (*nameButton);
    nameButton->addListener (this);
    nameButton->setLookAndFeel (&nameLookAndFeel);
    nameButton->setColour (juce::TextButton::textColourOnId, juce::Colour (0xe6bababc));
    nameButton->setColour (juce::TextButton::textColourOffId, juce::Colour (0xe6bababc));
    nameButton->setClickingTogglesState (true);

    onButton = std::make_unique<juce::ToggleButton>();
    addAndMakeVisible (*onButton);
    onButton->addListener (this);
    onButton->setLookAndFeel (&kalvoraProcessor->getLookAndFeelSet().getLedLook (isAttack ? ChainHalf::attack
                                                                                          : ChainHalf::sustain));

    // The handle is shown while the band is on; the graph and band come from the
    // arguments, which are already stored.
    filterGraph->getControl (bandIndex).setVisible (onParameter->get());

    filterIcon = std::make_unique<FilterIcon> (isAttack);
    addAndMakeVisible (*filterIcon);

    addButton (onButton.get(), onParameter);
    startParameterSync();

    addMouseListener (this, true);
}

BandButton::~BandButton()
{
    stopTimer();
    // nameLookAndFeel is declared after nameButton and so is destroyed before it; the button has
    // to let go of the look here.
    nameButton->setLookAndFeel (nullptr);
    onButton->setLookAndFeel (nullptr);
    filterIcon.reset();
    group.clear();
}

void BandButton::setFilterType (int type)
{
    filterIcon->type = type;
    filterIcon->repaint();
}

void BandButton::setGroup (juce::Array<BandButton*>& buttons)
{
    group.addArray (buttons);
    // The caller's array comes back empty, so it must be filled again before it is given to the
    // next button.
    buttons.clearQuick();
    buttons.minimiseStorageOverheads();
}

void BandButton::deselectGroup()
{
    for (auto* button : group)
    {
        button->nameButton->setToggleState (false, juce::dontSendNotification);
        // Clears a leftover hover state too: an unlit button in buttonNormal gets no background.
        button->nameButton->setState (juce::Button::buttonNormal);
    }
}

void BandButton::buttonClicked (juce::Button* button)
{
    SuperAudioProcessorEditor::buttonClicked (button);

    if (button == nameButton.get())
    {
        // The click has already toggled this button, so clicking the lit one arrives here with it
        // off. Unlighting the group and then lighting this one gives the same result either way.
        deselectGroup();
        nameButton->setToggleState (true, juce::dontSendNotification);
    }
    else if (button == onButton.get())
    {
        filterGraph->getControl (bandIndex).setVisible (onButton->getToggleState());
    }
    else
    {
        return;
    }

    // Calls made before the message is delivered merge into one callback, so listeners should read
    // the current state, not count clicks.
    sendChangeMessage();
}

void BandButton::mouseEnter (const juce::MouseEvent&)
{
    // Moving between two children sends an exit and then an enter, so the state ends as
    // buttonOver.
    nameButton->setState (juce::Button::buttonOver);
}

void BandButton::mouseExit (const juce::MouseEvent&)
{
    nameButton->setState (juce::Button::buttonNormal);
}

void BandButton::mouseDown (const juce::MouseEvent& event)
{
    if (event.eventComponent != filterIcon.get())
        return;

    nameButton->setState (juce::Button::buttonOver);
    filterGraph->notifyBandMenuRequested (&filterGraph->getControl (bandIndex), true, event);
}

void BandButton::resized()
{
    const auto sb = (float) getWidth() / 28.0f;
    const auto square = juce::roundToInt (28.0f * sb);
    const auto iconHeight = juce::roundToInt (20.0f * sb);

    // For a strip 42 wide, sb is 1.5: the switch is a 42 x 42 square at the bottom and the icon
    // covers y 30 to 60.
    nameButton->setBounds (0, 0, getWidth(), getHeight());
    onButton->setBounds (0, getHeight() - square, square, square);
    filterIcon->setBounds (0, iconHeight, getWidth(), iconHeight);
}
