#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::velk
{

/**
    One section of an editor: draws an optional title across its top and shows
    or hides a set of registered panels together with itself. The panels are
    other components of the editor, children or not; the section does not own
    them, and a panel deleted while registered is simply skipped.

    Message thread only.
*/
class SuperPluginLayoutComponent : public juce::Component
{
public:
    /** A section with this title (empty: none) over a strip of titleHeight pixels. */
    explicit SuperPluginLayoutComponent (const juce::String& sectionTitle = {}, int titleHeight = 24);
    ~SuperPluginLayoutComponent() override;

    /** The title drawn across the top; empty draws nothing. Repaints. */
    void setSectionTitle (const juce::String& newTitle);
    const juce::String& getSectionTitle() const noexcept { return title; }

    /** Height of the title strip in pixels (negative counts as 0). Repaints. */
    void setTitleHeight (int newHeight);
    int getTitleHeight() const noexcept { return titleHeight; }

    /** The font of the title. Repaints. */
    void setTitleFont (const juce::Font& newFont);
    const juce::Font& getTitleFont() const noexcept { return titleFont; }

    /** Registers a panel (not owned) to be shown and hidden with this section;
        a panel registered twice is kept once. nullptr is ignored. */
    void addPanel (juce::Component* panel);
    /** Forgets a panel; it keeps its current visibility. */
    void removePanel (juce::Component* panel);
    /** The registered panels that still exist, in registration order. */
    juce::Array<juce::Component*> getPanels() const;

    /** Shows or hides every registered panel, in registration order, then this section. */
    void setVisible (bool shouldBeVisible) override;

    /** Draws the title with the look-and-feel's label text colour, fitted on one
        line and centred at the top of min (height, titleHeight) pixels. */
    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    juce::String title;
    int titleHeight = 24;
    juce::Font titleFont { 16.0f, juce::Font::bold };
    juce::Array<juce::Component::SafePointer<juce::Component>> panels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuperPluginLayoutComponent)
};

} // namespace juce::velk
