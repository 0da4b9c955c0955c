/*
 * Paints choice lists, labels and toggle buttons for components that use this look and feel, and
 * supplies the default colours for the choice list. Each draw call reads the component's present
 * state and colours and changes nothing in it. Colours come through findColour, so one set on a
 * component itself wins over the defaults set in the constructor.
 */
#include "CustomLookAndFeel.h"
#include "SwitchNComponent.h"
#include "WrappedText.h"

namespace juce::velk
{
CustomLookAndFeel::CustomLookAndFeel()
{
    setColour (SwitchNComponent::selectionColourId, Colour (0xff42a2c8));
    setColour (SwitchNComponent::textColourId, Colours::white);
    setColour (SwitchNComponent::outlineColourId, Colours::white.withAlpha (0.6f));
}

void CustomLookAndFeel::drawSwitchNComponent (Graphics& g, SwitchNComponent& component)
{
    const int numItems = component.getNumItems();

    // No choices, or rows too thin to hold a box: nothing to draw.
    if (numItems <= 0 || component.getHeight() <= 1 || component.getHeight() < numItems)
        return;

    // Whole pixels, at least 1 thanks to the check above. The remainder stays blank at the bottom:
    // height 50 with 3 items gives rows of 16 and 2 pixels over.
    const int rowHeight = component.getHeight() / numItems;
    const auto rowSize = (float) rowHeight;
    const int selected = component.getSelectedIndex();
    const int highlighted = component.getHighlightedIndex();
    const auto selection = component.findColour (SwitchNComponent::selectionColourId);

    for (int i = 0; i < numItems; ++i)
    {
        const auto top = (float) (i * rowHeight);

        g.setColour (component.findColour (SwitchNComponent::outlineColourId));
        g.drawRect (Rectangle<float> (0.0f, top + 1.0f, rowSize, rowSize - 2.0f), 1.0f);

        // Leaves a gap inside the outline: a row of 20 has an outline 20 by 18 and a fill 16 by
        // 14.
        const Rectangle<float> fill (2.0f, top + 3.0f, rowSize - 4.0f, rowSize - 6.0f);

        // Selection is tested first, so an item both selected and highlighted gets the full fill.
        if (i == selected)
        {
            g.setColour (selection);
            g.fillRect (fill);
        }
        else if (i == highlighted)
        {
            // 13 of 255, about 5 percent opacity. The cast picks the 0 to 255 overload; a plain
            // int would be ambiguous with the float one.
            g.setColour (selection.withAlpha ((uint8) 13));
            g.fillRect (fill);
        }
    }

    g.setColour (component.findColour (SwitchNComponent::textColourId));
    g.setFont ((float) jmin (rowHeight, 14));

    // A loop of its own, so that the colour and font set once above hold for every name.
    for (int i = 0; i < numItems; ++i)
        g.drawFittedText (component.getItemName (i),
                          { rowHeight + 5, i * rowHeight, component.getWidth() - rowHeight - 5, rowHeight },
                          Justification::centredLeft, 1);
}

void CustomLookAndFeel::drawLabel (Graphics& g, Label& label)
{
    g.fillAll (label.findColour (Label::backgroundColourId));

    // During editing the text is left out, since the label's editor shows it.
    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

        g.setColour (label.findColour (Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        // Unwrapped text gets as many whole lines as fit, but at least one: a height of 40 with a
        // font of 15 gives 2.
        if (wrapLabelText)
            drawWrappedText (g, label.getText(), textArea.toFloat(), label.getJustificationType());
        else
            g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                              jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                              label.getMinimumHorizontalScale());

        g.setColour (label.findColour (Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

void CustomLookAndFeel::drawToggleButton (Graphics& g, ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                          bool shouldDrawButtonAsDown)
{
    // Height 20 gives a font of 15 and a box of 18; taller buttons keep those sizes.
    const auto fontSize = jmin (15.0f, (float) button.getHeight() * 0.75f);
    const auto tickSize = fontSize * 1.2f;
    const auto hasText = button.getButtonText().isNotEmpty();
    const auto x = hasText ? 4.0f : ((float) button.getWidth() - tickSize) * 0.5f;
    const auto y = ((float) button.getHeight() - tickSize) * 0.5f;

    drawTickBox (g, button, x, y, tickSize, tickSize, button.getToggleState(), button.isEnabled(),
                 shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (! hasText)
        return;

    g.setColour (button.findColour (ToggleButton::textColourId));
    g.setFont (fontSize);

    // Must follow setColour, which would replace the opacity.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The text starts past the box: with a box of 18 at x 4, it begins at 28, a gap of 6.
    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (roundToInt (tickSize) + 10).withTrimmedRight (2),
                      Justification::centredLeft, 10);
}

Slider::SliderLayout CustomLookAndFeel::getSliderLayout (Slider& slider)
{
    return LookAndFeel_V4::getSliderLayout (slider);
}
} // namespace juce::velk
