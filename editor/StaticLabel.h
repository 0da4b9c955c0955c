#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A fixed caption for switches and boxes, in the value labels' font and
    colour: the text is always 11/15 of the label's height, like a compact value
    label. Message thread.
*/
class StaticLabel : public juce::Label
{
public:
    /** The caption is given once and never changes. */
    explicit StaticLabel (const juce::String& text);
    ~StaticLabel() override;

    void resized() override;

private:
    std::unique_ptr<juce::Label> innerLabel;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StaticLabel)
};
