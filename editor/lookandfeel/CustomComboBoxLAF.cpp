/*
 * Draws the frame and arrow of a combo box and sets up its text label, with nearly every measure
 * taken from the box's height. The two font methods resize the one shared labelFont before using
 * it, so neither depends on which box was handled last.
 */
#include "CustomComboBoxLAF.h"

#include "resources/EmbeddedFonts.h"

CustomComboBoxLAF::CustomComboBoxLAF()
    : labelFont (EmbeddedFonts::makeFont (EmbeddedFonts::Face::gothamMedium, 11.0f, 0.015f))
{
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffb2b2b4));
}

void CustomComboBoxLAF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    using juce::roundToInt;
    const auto d = (float) height / 27.0f;
    const auto e = 1.25f * d;
    const juce::Rectangle<float> frame { e / 2.0f, e / 2.0f, (float) width - e, (float) height - e };

    g.setColour (juce::Colour (0xff333335));
    // Two outlines on the same frame with different corner radii: the sides coincide and the
    // corners come out thicker.
    g.drawRoundedRectangle (frame, 4.0f * d, e);
    g.drawRoundedRectangle (frame, 3.0f * d, e);

    // Whole-pixel corners keep the flat edge sharp. A 100 x 27 box has d = 1, so the arrow spans x
    // 83 to 91 and y 11 to 17 with its apex at x 87; an odd arrowW puts the apex half a pixel left
    // of the middle.
    const auto left = roundToInt ((float) width - 17.0f * d), top = roundToInt (11.0f * d);
    const auto arrowW = roundToInt (8.0f * d), arrowH = roundToInt (6.0f * d);
    const auto apexX = (float) (left + arrowW / 2);
    const auto l = (float) left, r = (float) (left + arrowW), t = (float) top, b = (float) (top + arrowH);

    juce::Path arrow;
    if (box.isPopupActive())
        arrow.addTriangle (l, b, r, b, apexX, t);
    else
        arrow.addTriangle (l, t, r, t, apexX, b);

    g.setColour (juce::Colour (0xff535356));
    g.fillPath (arrow);
}

juce::Font CustomComboBoxLAF::getComboBoxFont (juce::ComboBox& box)
{
    // Set on each call, since a box of another height may have changed it.
    labelFont.setHeight (11.0f * (float) box.getHeight() / 27.0f);
    return labelFont;
}

void CustomComboBoxLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    using juce::roundToInt;
    const auto d = (float) box.getHeight() / 27.0f;
    labelFont.setHeight (11.0f * d);
    label.setBounds (roundToInt (5.0f * d), 1, roundToInt (0.66f * (float) box.getWidth()),
                     roundToInt ((float) box.getHeight() - 2.0f));

    if (label.getJustificationType() != juce::Justification::left)
        label.setJustificationType (juce::Justification::left);

    label.setFont (labelFont);
}
