#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The about page: a layer over the whole editor that dims the window and shows
    a light panel with the logo, the version, the credits and the product title.

    The editor lays it over its whole area, keeps it on top and hidden, and fades
    it in; a click anywhere on the page fades it out and hides it. Everything is
    drawn in a 960 x 640 design frame scaled by the page's width (horizontal
    sizes) and height (vertical ones). Message thread.
*/
class AboutTab : public juce::Component
{
public:
    AboutTab();
    ~AboutTab() override;

    void paint (juce::Graphics& g) override;
    /** Fades the page out over fadeMs while it is showing, then hides it. */
    void mouseUp (const juce::MouseEvent& event) override;

    /** The light panel in page coordinates: 250 x 350 design units, centred
        horizontally and a third of the way down. */
    juce::Rectangle<float> getPanelArea() const noexcept;

    static constexpr int fadeMs = 200;
    static constexpr const char* versionText = "Version 1.0.1";
    static constexpr juce::uint32 panelColour = 0xffcdccc9;
    static constexpr juce::uint32 shadeColour = 0xb2000000;
    static constexpr juce::uint32 textColour = 0xb2000000;

private:
    juce::ComponentAnimator fadeOutAnimator;
    juce::Font regularFont, boldFont;
    juce::Path logoPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutTab)
};
