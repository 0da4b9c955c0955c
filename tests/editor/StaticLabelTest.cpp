/*
 * Checks that the caption lives in a child label that fills the component, with a font height of
 * 11/15 of the component's height.
 */
#include "editor/StaticLabel.h"

#include <gtest/gtest.h>

TEST (StaticLabel, CaptionIsElevenFifteenthsOfTheHeight)
{
    // Height 20 gives 14.67, so a font height rounded to whole pixels would fail.
    for (const auto& [height, fontHeight] : { std::pair { 15, 11.0f }, std::pair { 30, 22.0f }, std::pair { 20, 20.0f / 15.0f * 11.0f } })
    {
        StaticLabel label ("Waveform");
        label.setBounds (0, 0, 90, height);

        auto& inner = *dynamic_cast<juce::Label*> (label.getChildComponent (0));
        EXPECT_EQ (inner.getText(), "Waveform");
        // The outer text stays empty because the child alone holds the caption.
        EXPECT_EQ (label.getText(), "");
        EXPECT_EQ (inner.getBounds(), label.getLocalBounds());
        EXPECT_FLOAT_EQ (inner.getFont().getHeight(), fontHeight);
        EXPECT_FLOAT_EQ (inner.getFont().getExtraKerningFactor(), 0.015f);
        EXPECT_EQ (inner.findColour (juce::Label::textColourId), juce::Colour (0xe6bababc));
        EXPECT_EQ (inner.getJustificationType(), juce::Justification::centred);
    }
}
