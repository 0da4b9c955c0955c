#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A faint rounded scroll-bar thumb without a track, the same in every state.
    Plain pixel sizes. Message thread; no state.
*/
class ScrollLAF : public juce::LookAndFeel_V4
{
public:
    ScrollLAF() = default;
    ~ScrollLAF() override = default;

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollBar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE (ScrollLAF)
};
