/*
 * Draws a section title and switches the visibility of a group of panels along with the section
 * itself. Panels are held as safe pointers, so one deleted elsewhere becomes a null entry instead
 * of a dangling one. addPanel and setVisible work through getPanels, which filters null entries
 * out, while removePanel also drops them from the list.
 */
#include "SuperPluginLayoutComponent.h"

namespace juce::velk
{

SuperPluginLayoutComponent::SuperPluginLayoutComponent (const juce::String& sectionTitle, int heightOfTitle)
    : title (sectionTitle), titleHeight (juce::jmax (0, heightOfTitle))
{
}

SuperPluginLayoutComponent::~SuperPluginLayoutComponent()
{
    // The panels belong to the editor: forget them, never delete them.
    panels.clear();
}

void SuperPluginLayoutComponent::setSectionTitle (const juce::String& newTitle)
{
    title = newTitle;
    repaint();
}

void SuperPluginLayoutComponent::setTitleHeight (int newHeight)
{
    titleHeight = juce::jmax (0, newHeight);
    repaint();
}

void SuperPluginLayoutComponent::setTitleFont (const juce::Font& newFont)
{
    titleFont = newFont;
    repaint();
}

void SuperPluginLayoutComponent::addPanel (juce::Component* panel)
{
    if (panel == nullptr || getPanels().contains (panel))
        return;

    panels.add (panel);
}

void SuperPluginLayoutComponent::removePanel (juce::Component* panel)
{
    // Runs backwards so that a removal does not shift the entries still to be visited.
    for (int i = panels.size(); --i >= 0;)
        if (panels.getReference (i).getComponent() == panel || panels.getReference (i) == nullptr)
            panels.remove (i);
}

juce::Array<juce::Component*> SuperPluginLayoutComponent::getPanels() const
{
    juce::Array<juce::Component*> live;

    for (const auto& panel : panels)
        if (auto* c = panel.getComponent())
            live.add (c);

    return live;
}

void SuperPluginLayoutComponent::setVisible (bool shouldBeVisible)
{
    // The loop runs over a copy, so a visibility callback may add or remove panels without
    // disturbing it.
    for (auto* panel : getPanels())
        panel->setVisible (shouldBeVisible);

    juce::Component::setVisible (shouldBeVisible);
}

void SuperPluginLayoutComponent::paint (juce::Graphics& g)
{
    if (title.isEmpty())
        return;

    // The look-and-feel's own label colour, not one set on this component.
    g.setColour (getLookAndFeel().findColour (juce::Label::textColourId));
    g.setFont (titleFont);
    // A section 20 pixels high with a 24 pixel strip fits its title into 20.
    g.drawFittedText (title, 0, 0, getWidth(), juce::jmin (getHeight(), titleHeight), juce::Justification::centredTop,
                      1);
}

} // namespace juce::velk
