/*
 * Lays out one control with a name label and a value label, and turns text typed into the value
 * label into a parameter value. The layout setters store a setting and call resized, which cuts
 * label strips from the edges, gives the control its area and then places the labels. updateText
 * carries the parameter's text to the value label; editorHidden goes the other way and then sends
 * a change message. Without a parameter these methods return early.
 */
#include "SuperAudioComponent.h"

namespace juce::velk
{
namespace
{
    bool isVerticalStyle (int style) noexcept
    {
        // Relies on the order of LabelStyle: the six styles from nameAbove to nameBelowValueAbove
        // stack the labels vertically. noLabels and the two over-control styles fall outside and
        // are measured by width.
        return style >= SuperAudioComponent::nameAbove && style <= SuperAudioComponent::nameBelowValueAbove;
    }

    template <typename... Styles>
    bool isOneOf (int style, Styles... styles) noexcept
    {
        return ((style == styles) || ...);
    }

    bool isLinearVerticalSlider (const Component* c) noexcept
    {
        auto* slider = dynamic_cast<const Slider*> (c);
        return slider != nullptr && slider->getSliderStyle() == Slider::LinearVertical;
    }
} // namespace

SuperAudioComponent::SuperAudioComponent() = default;

SuperAudioComponent::SuperAudioComponent (Component* controlToLabel, CustomAudioParameterGeneral* parameterToShow)
    : valueLabel (std::make_unique<Label>()),
      nameLabel (std::make_unique<Label>()),
      control (controlToLabel),
      parameter (parameterToShow)
{
    nameLabel->setJustificationType (Justification::centred);
    addAndMakeVisible (*nameLabel);

    valueLabel->setJustificationType (Justification::centred);
    addAndMakeVisible (*valueLabel);
    valueLabel->addListener (this);

    if (control != nullptr)
        addAndMakeVisible (control);

    configureLabels();
}

SuperAudioComponent::~SuperAudioComponent()
{
    valueLabel.reset();
    nameLabel.reset();
}

//==============================================================================
void SuperAudioComponent::configureLabels()
{
    if (nameLabel == nullptr)
        return;

    const auto name = parameter != nullptr ? parameter->getName (1000) : String();
    const bool nameOver = style == nameOverControl;
    const bool valueOver = style == valueOverControl;

    // A label lying over the control lets clicks through, so the control below stays usable.
    nameLabel->setInterceptsMouseClicks (! nameOver, ! nameOver);
    nameLabel->setText (nameOver ? name : name.removeCharacters ("\r\n"), dontSendNotification);

    valueLabel->setInterceptsMouseClicks (! valueOver, ! valueOver);
    // One click opens the editor, and the last argument keeps the typed text when the focus
    // leaves.
    valueLabel->setEditable (! valueOver, false, false);

    if (nameOver)
        nameLabel->toFront (false);

    if (valueOver)
        valueLabel->toFront (false);
}

// The closing layout runs even when the text is held or being edited, so a label on the thumb
// keeps up with it.
void SuperAudioComponent::updateText()
{
    if (parameter == nullptr || valueLabel == nullptr)
        return;

    if (! valueLabel->isBeingEdited())
    {
        auto text = parameter->getDisplayText (showUnit);

        if (style != valueOverControl)
            text = text.removeCharacters ("\r\n");

        if (! holdValueText)
            valueLabel->setText (text, dontSendNotification);
    }

    // A label riding on the thumb follows it.
    if (dynamic_cast<ScrollBar*> (control) != nullptr || isLinearVerticalSlider (control))
        resized();
}

//==============================================================================
void SuperAudioComponent::setStyle (LabelStyle newStyle)
{
    style = newStyle;
    configureLabels();
    resized();
}

void SuperAudioComponent::setLabelFont (const Font& newFont)
{
    labelFont = newFont;
    resized();
}

void SuperAudioComponent::setLabelSize (int newSize)
{
    labelSize = newSize;
    resized();
}

void SuperAudioComponent::setLabelGap (int newGap)
{
    labelGap = newGap;
    resized();
}

void SuperAudioComponent::setReserveLabelSpace (bool shouldReserve)
{
    reserveLabelSpace = shouldReserve;
    resized();
}

void SuperAudioComponent::setShowUnit (bool shouldShowUnit)
{
    showUnit = shouldShowUnit;
    updateText();
}

void SuperAudioComponent::setMaxControlSize (int maxWidth, int maxHeight)
{
    maxControlWidth = maxWidth;
    maxControlHeight = maxHeight;
    resized();
}

void SuperAudioComponent::setValueLabelOffset (float proportionOfHeight)
{
    valueLabelOffset = proportionOfHeight;
    resized();
}

//==============================================================================
Font SuperAudioComponent::fontForHeight (float height) const
{
    // The lower limit keeps the height above zero when a strip or the control has shrunk to
    // nothing.
    return labelFont.withHeight (jlimit (0.1f, 10000.0f, height));
}

Rectangle<int> SuperAudioComponent::getThumbBand (Rectangle<int> controlBounds, bool forValueLabel) const
{
    if (auto* scrollBar = dynamic_cast<ScrollBar*> (control))
    {
        const int thumb = scrollBar->getLookAndFeel().getMinimumScrollbarThumbSize (*scrollBar);
        // A range start of 0.5 in a control 200 high with a thumb of 20 gives (200 - 20) * 0.5 =
        // 90, so the band covers 90 to 110. The start is used as a proportion, which needs range
        // limits of 0 to 1.
        const int y = roundToInt ((double) (controlBounds.getHeight() - thumb) * scrollBar->getCurrentRangeStart());
        return { controlBounds.getX(), controlBounds.getY() + y, controlBounds.getWidth(), thumb };
    }

    if (forValueLabel && isLinearVerticalSlider (control))
    {
        auto* slider = static_cast<Slider*> (control);
        const int radius = slider->getLookAndFeel().getSliderThumbRadius (*slider);
        const auto proportion = slider->valueToProportionOfLength (slider->getValue());
        // The proportion grows upwards and y downwards, hence 1 - proportion: 200 high, radius 10
        // and proportion 0.75 give 180 * 0.25 = 45.
        const int y = roundToInt ((double) (controlBounds.getHeight() - 2 * radius) * (1.0 - proportion));
        return { controlBounds.getX(), controlBounds.getY() + y, controlBounds.getWidth(), 2 * radius };
    }

    return controlBounds;
}

void SuperAudioComponent::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    if (parameter == nullptr || nameLabel == nullptr || width < 1 || height < 1)
        return;

    const int f = isVerticalStyle (style) ? height : width;
    // Automatic sizes follow the axis along which the labels are stacked: a vertical style 200
    // high gets strips of 30 and a gap of 8. Zero is a real size here; a negative value asks for
    // the automatic one.
    const int size = labelSize >= 0 ? labelSize : roundToInt (0.15 * f);
    const int gap = labelGap >= 0 ? labelGap : roundToInt (0.04 * f);

    // The strips: the name's first, the value's inside what is left.
    auto free = getLocalBounds();
    Rectangle<int> nameStrip, valueStrip;

    if (isOneOf (style, nameAbove, nameAboveValueBelow))
        nameStrip = free.removeFromTop (size);
    else if (isOneOf (style, nameBelow, nameBelowValueAbove))
        nameStrip = free.removeFromBottom (size);
    else if (isOneOf (style, nameLeft, nameLeftValueRight))
        nameStrip = free.removeFromLeft (size);
    else if (isOneOf (style, nameRight, nameRightValueLeft))
        nameStrip = free.removeFromRight (size);

    if (isOneOf (style, valueAbove, nameBelowValueAbove))
        valueStrip = free.removeFromTop (size);
    else if (isOneOf (style, valueBelow, nameAboveValueBelow))
        valueStrip = free.removeFromBottom (size);
    else if (isOneOf (style, valueLeft, nameRightValueLeft))
        valueStrip = free.removeFromLeft (size);
    else if (isOneOf (style, valueRight, nameLeftValueRight))
        valueStrip = free.removeFromRight (size);

    // Fonts shrink only when a strip is too thin for them.
    const auto fontHeight = labelFont.getHeight();

    // A font may be up to 1.2 times its strip's height. A 16 high font in a strip of 10 exceeds 12
    // and is cut to 12, and the other label takes the same font so that the two match.
    if (nameStrip.getHeight() > 0 && fontHeight > 1.2f * (float) nameStrip.getHeight())
    {
        nameLabel->setFont (fontForHeight (1.2f * (float) nameStrip.getHeight()));
        valueLabel->setFont (nameLabel->getFont());
    }
    else if (valueStrip.getHeight() > 0 && fontHeight > 1.2f * (float) valueStrip.getHeight())
    {
        valueLabel->setFont (fontForHeight (1.2f * (float) valueStrip.getHeight()));
        nameLabel->setFont (valueLabel->getFont());
    }

    // The control's area.
    const int d = size + gap;
    auto area = getLocalBounds();

    if (reserveLabelSpace)
    {
        if (isOneOf (style, nameAbove, valueAbove, nameAboveValueBelow, nameBelowValueAbove))
            area.removeFromTop (d);
        if (isOneOf (style, nameBelow, valueBelow, nameAboveValueBelow, nameBelowValueAbove))
            area.removeFromBottom (d);
        if (isOneOf (style, nameLeft, valueLeft, nameLeftValueRight, nameRightValueLeft))
            area.removeFromLeft (d);
        if (isOneOf (style, nameRight, valueRight, nameLeftValueRight, nameRightValueLeft))
            area.removeFromRight (d);
    }
    else if (isVerticalStyle (style))
    {
        area.removeFromTop (d);
        area.removeFromBottom (d);
    }
    else
    {
        area.removeFromLeft (d);
        area.removeFromRight (d);
    }

    // The limit caps the area and the control is centred in it: 162 wide with a limit of 100
    // starts 31 in.
    const int controlWidth = maxControlWidth >= 0 ? jmin (area.getWidth(), maxControlWidth) : area.getWidth();
    const int controlHeight = maxControlHeight >= 0 ? jmin (area.getHeight(), maxControlHeight) : area.getHeight();
    const Rectangle<int> controlBounds (area.getX() + (area.getWidth() - controlWidth) / 2,
                                        area.getY() + (area.getHeight() - controlHeight) / 2, controlWidth,
                                        controlHeight);

    if (control != nullptr)
        control->setBounds (controlBounds);

    // Text over the control takes at most a quarter of its height: a control 40 high gives 10 when
    // the label font is larger.
    const auto overControlFont = fontForHeight (jmin (0.25f * (float) controlHeight, fontHeight));

    if (style == nameOverControl)
    {
        nameLabel->setBounds (getThumbBand (controlBounds, false));
        nameLabel->setFont (overControlFont);
    }
    else
    {
        // A style that cut no strip for this label gives it an empty rectangle, which hides it;
        // noLabels hides both labels this way.
        nameLabel->setBounds (nameStrip);
    }

    if (style == valueOverControl)
    {
        valueLabel->setBounds (getThumbBand (controlBounds, true));
        valueLabel->setFont (overControlFont);
    }
    else
    {
        valueLabel->setBounds (valueStrip);
    }

    // Added after the bounds are set afresh, so that repeated layouts do not add up. A height of
    // 200 and an offset of 0.1 move the label 20 down.
    valueLabel->setTopLeftPosition (valueLabel->getPosition().translated (0, roundToInt (height * valueLabelOffset)));
}

//==============================================================================
void SuperAudioComponent::editorShown (Label* label, TextEditor& editor)
{
    if (parameter == nullptr || label != valueLabel.get())
        return;

    editor.setInputRestrictions (50, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.- ");
    editor.setFont (fontForHeight (jmin (1.2f * (float) valueLabel->getHeight(), labelFont.getHeight())));
    // A TextEditor's font applies to text inserted after it is set, so the text is put in again
    // here.
    editor.setText (valueLabel->getText(), true);
}

void SuperAudioComponent::editorHidden (Label* label, TextEditor& editor)
{
    if (parameter == nullptr || label != valueLabel.get())
        return;

    // The text is read from the editor that is closing, and the parameter takes its value before
    // the listeners are told.
    const auto value = parameter->getValueForText (editor.getText());
    parameter->setValue (value);
    parameter->sendValueChangedMessageToListeners (value);
    sendChangeMessage();
}
} // namespace juce::velk
