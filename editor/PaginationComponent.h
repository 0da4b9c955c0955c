#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    One page-indicator dot of the update pop-up: a dark disc filling its bounds,
    laid over the pop-up's lighter dot track. Shown with the page it stands for.
    Message thread.
*/
class PaginationComponent : public juce::Component
{
public:
    PaginationComponent() = default;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaginationComponent)
};
