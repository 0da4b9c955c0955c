#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The line drawing of an EQ band's filter type (FilterTypePaths), fitted into
    the component with a margin and stroked in the chain half's grey. A type
    outside 0..6 draws nothing.

    Scales from its width (design width 28). Message thread.
*/
class FilterIcon : public juce::Component
{
public:
    explicit FilterIcon (bool isAttack);
    ~FilterIcon() override;

    void paint (juce::Graphics& g) override;

    /** The filter type drawn, 0..6; starts at 0. */
    int type = 0;
    const bool isAttack;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterIcon)
};
