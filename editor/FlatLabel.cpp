/*
 * Shows a knob's caption and its parameter's value in two inner labels stacked on the same bounds,
 * and cross-fades between them. The constructor works out the parameter's kind once and keeps its
 * range; later typed text is parsed by that kind. Knob events arrive through the mouse handlers,
 * which show the value and read its text again from the parameter. A double-click on either inner
 * label opens an editor on the value label, and closing it leads through editorHidden and
 * applyTypedText to writeNormalised, where the parameter is written.
 */
#include "FlatLabel.h"

#include "resources/EmbeddedFonts.h"
#include "velk/processing/CustomAudioParameterDoubleLog.h"
#include "velk/processing/CustomAudioParameterFloat.h"
#include "velk/processing/CustomAudioParameterInt.h"

#include <cmath>
#include <utility>

namespace
{
    const juce::Colour textColour { 0xe6bababc };
} // namespace

//==============================================================================
/** The value label, which is the one edited. It remembers whether its editor
    was closed with Escape (or a loss of focus that discards), so that a cancelled
    entry writes nothing. */
class FlatLabel::ValueLabel : public juce::Label
{
public:
    /** True when the last editor was cancelled; clears the mark. */
    bool takeCancelled() noexcept { return std::exchange (cancelled, false); }

protected:
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override
    {
        // Must be set before the base call, which closes the editor and so runs editorHidden at
        // once; set afterwards, the mark would come too late and the old text would be parsed and
        // written.
        cancelled = true;
        juce::Label::textEditorEscapeKeyPressed (editor);
    }

private:
    bool cancelled = false;
};

//==============================================================================
FlatLabel::FlatLabel (KalvoraAudioProcessor* owner, juce::velk::CustomAudioParameterGeneral* knobParameter,
                      const juce::String& captionText, juce::Slider* knobToFollow, bool isCompact)
    : processor (owner),
      font (EmbeddedFonts::makeFont (EmbeddedFonts::Face::gothamMedium, 11.0f, 0.015f)),
      caption (captionText),
      parameter (knobParameter),
      compact (isCompact)
{
    jassert (parameter != nullptr && knobToFollow != nullptr);

    // At most one kind is recognised. The upper end is raised to the lower one where the two are
    // swapped, so the clamping in applyTypedText gets its limits in order.
    if (auto* f = dynamic_cast<juce::velk::CustomAudioParameterFloat*> (parameter))
    {
        isFloat = true;
        floatRange = f->getRange();
    }
    else if (auto* d = dynamic_cast<juce::velk::CustomAudioParameterDoubleLog*> (parameter))
    {
        isDoubleLog = true;
        // Only the two ends of this range are used: applyTypedText takes the logarithms itself and
        // does not call the range's own conversion.
        logRange = { d->getMinimum(), juce::jmax (d->getMinimum(), d->getMaximum()), 0.0, 1.0 };
    }
    else if (auto* i = dynamic_cast<juce::velk::CustomAudioParameterInt*> (parameter))
    {
        isInt = true;
        intRange = { (float) i->getMinimum(), (float) juce::jmax (i->getMinimum(), i->getMaximum()), 0.0f, 1.0f };
    }

    captionLabel = std::make_unique<juce::Label>();
    addAndMakeVisible (*captionLabel);
    captionLabel->setText (caption, juce::dontSendNotification);
    captionLabel->setFont (font);
    captionLabel->setColour (juce::Label::textColourId, textColour);
    captionLabel->setJustificationType (juce::Justification::centred);

    valueLabel = std::make_unique<ValueLabel>();
    addAndMakeVisible (*valueLabel);
    valueLabel->setFont (font);
    valueLabel->setColour (juce::Label::textColourId, textColour);
    valueLabel->setJustificationType (juce::Justification::centred);
    refreshValueText();
    // Transparent from the start, so that only the caption shows until the knob is first hovered.
    valueLabel->setAlpha (0.0f);
    valueLabel->addListener (this);
    valueLabel->setColour (juce::Label::textWhenEditingColourId, textColour);
    valueLabel->setColour (juce::TextEditor::highlightColourId, textColour.withAlpha ((juce::uint8) 0x40));
    valueLabel->setColour (juce::TextEditor::highlightedTextColourId, textColour);
    valueLabel->setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0x00ffffff));

    // Double-clicks on the inner labels reach this label's own handlers.
    addMouseListener (this, true);
    knob = knobToFollow;
}

FlatLabel::~FlatLabel()
{
    removeMouseListener (this);
    valueLabel->removeListener (this);
    knob = nullptr;
    parameter = nullptr;
    // Stops running fades where they are, before the labels they act on are destroyed.
    animator.cancelAllAnimations (false);
}

//==============================================================================
void FlatLabel::fadeIn (juce::Component& component, int milliseconds)
{
    animator.fadeIn (&component, milliseconds);
}

void FlatLabel::fadeOut (juce::Component& component, int milliseconds)
{
    animator.fadeOut (&component, milliseconds);
}

// Compares identities only. The open text editor is a child of the value label and does not count,
// so a double-click inside it does not open the editor again.
bool FlatLabel::isOwnPart (const juce::Component* component) const noexcept
{
    return component == captionLabel.get() || component == valueLabel.get();
}

void FlatLabel::mouseEnter (const juce::MouseEvent& event)
{
    // This label also listens to its own children, so their hovers arrive here too; only the
    // knob's may bring up the value.
    if (event.eventComponent != knob)
        return;

    fadeIn (*valueLabel, fadeMs);
    fadeOut (*captionLabel, fadeMs);
    refreshValueText();
}

void FlatLabel::mouseExit (const juce::MouseEvent& event)
{
    if (event.eventComponent == knob)
        fadeToCaption();
}

void FlatLabel::mouseDrag (const juce::MouseEvent&)
{
    refreshValueText();
}

void FlatLabel::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails&)
{
    // JUCE calls a component's own wheel handler before its mouse listeners, so the knob has
    // already dealt with the turn when the text is read.
    if (event.eventComponent == knob)
        mouseDrag (event);
}

void FlatLabel::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (event.eventComponent == knob)
    {
        refreshValueText();
    }
    else if (isOwnPart (event.eventComponent))
    {
        // The editor is a child of the value label and shares its transparency, so the label has
        // to be brought to full opacity without a visible fade. The caption is hidden so that it
        // does not show through behind the typed text.
        fadeIn (*valueLabel, 0);
        captionLabel->setVisible (false);
        valueLabel->showEditor();
    }
}

void FlatLabel::fadeToCaption()
{
    fadeOut (*valueLabel, fadeMs);
    fadeIn (*captionLabel, fadeMs);
}

void FlatLabel::resized()
{
    valueLabel->setBounds (getLocalBounds());
    captionLabel->setBounds (getLocalBounds());

    const auto h = (float) getHeight();
    // The font follows the label's height: a compact label 30 pixels high gets 30 / 15 * 11 = 22,
    // a normal one 40 high gets 40 / 20 * 14 = 28. This replaces the height given in the
    // constructor.
    font.setHeight (compact ? h / 15.0f * 11.0f : h / 20.0f * 14.0f);
    valueLabel->setFont (font);
    captionLabel->setFont (font);
}

//==============================================================================
void FlatLabel::refreshValueText()
{
    auto text = parameter->getText (parameter->getValue(), 10);

    if (! text.contains ("OFF"))
        text << " " << parameter->getLabel().substring (0, 3);

    valueLabel->setText (text, juce::dontSendNotification);
}

void FlatLabel::prepareEditorText()
{
    auto* editor = valueLabel->getCurrentTextEditor();

    if (editor == nullptr)
        return;

    // removeCharacters takes out every character of the unit wherever it occurs, not the unit as a
    // word: with the unit "Hz", "2.52k Hz" becomes "2.52k". A unit therefore must not contain
    // digits, a point or a "k".
    auto text = parameter->getDisplayText (true)
                    .removeCharacters (parameter->getLabel())
                    .removeCharacters (" ");

    // A prefixed value ("2.52k") opens with its thousands written out ("2520").
    if (text.containsChar ('k'))
        text = juce::String (text.removeCharacters ("k").getDoubleValue() * 1000.0);

    editor->setText (text, true);
    editor->setCaretPosition (text.length());
    editor->setHighlightedRegion ({ 0, juce::jmin (10, text.length()) });
}

void FlatLabel::editorShown (juce::Label*, juce::TextEditor& editor)
{
    // Called only to clear the mark, so that an earlier cancel cannot discard what is typed now.
    valueLabel->takeCancelled();
    prepareEditorText();

    editor.setColour (juce::TextEditor::highlightColourId, textColour.withAlpha ((juce::uint8) 0x40));
    editor.setColour (juce::TextEditor::highlightedTextColourId, textColour);
    editor.setJustification (juce::Justification::centred);
    editor.setIndents (0, 0);
}

void FlatLabel::editorHidden (juce::Label*, juce::TextEditor&)
{
    // Escape leaves the text shown before editing, which may be rounded: writing
    // it back would change the value and mark the preset modified.
    if (! valueLabel->takeCancelled())
        applyTypedText (valueLabel->getText());

    // Needed after a cancelled or empty entry as well, since the double-click hid the caption.
    fadeToCaption();
}

void FlatLabel::applyTypedText (const juce::String& typed)
{
    if (isFloat || isDoubleLog)
    {
        // Drops units and blanks and accepts a decimal comma: "2,52 kHz" becomes "2.52k", and then
        // 2520. The "k" is case-sensitive, and a "k" with no number before it writes nothing.
        auto text = typed.retainCharacters ("-0123456789.,k").replaceCharacter (',', '.');

        if (text.containsChar ('k'))
        {
            text = text.removeCharacters ("k");

            if (text.isEmpty())
                return;

            text = isFloat ? juce::String (text.getFloatValue() * 1000.0f)
                           : juce::String (text.getDoubleValue() * 1000.0);
        }

        if (text.isEmpty())
            return;

        if (isFloat)
        {
            const auto v = juce::jlimit (floatRange.start, floatRange.end, text.getFloatValue());
            writeNormalised (floatRange.convertTo0to1 (v));
        }
        else
        {
            const auto v = juce::jlimit (logRange.start, logRange.end, text.getDoubleValue());
            // The position is linear in the logarithm: in a range of 20 to 20000, 2000 gives
            // (3.301 - 1.301) / (4.301 - 1.301), about 0.667.
            const auto low = std::log10 (logRange.start), high = std::log10 (logRange.end);
            writeNormalised ((float) ((std::log10 (v) - low) / (high - low)));
        }
    }
    else if (isInt)
    {
        const auto text = typed.retainCharacters ("-0123456789.,").replaceCharacter (',', '.');

        if (text.isEmpty())
            return;

        // Rounded before clamping: in a range of 0 to 10, "7,6" becomes 8 and is written as 0.8.
        // No "k" is understood here, so "2k" counts as 2.
        const auto v = juce::jlimit (intRange.start, intRange.end, std::round (text.getFloatValue()));
        writeNormalised ((v - intRange.start) / (intRange.end - intRange.start));
    }
}

void FlatLabel::writeNormalised (float normalisedValue)
{
    // A range with no extent (or no positive start, for a logarithmic one) gives
    // no usable position: write nothing rather than a NaN.
    if (! std::isfinite (normalisedValue))
        return;

    // Clamping comes after the finite test because jlimit would let a NaN through.
    const auto n = juce::jlimit (0.0f, 1.0f, normalisedValue);
    parameter->setValue (n);
    parameter->sendValueChangedMessageToListeners (n);
}
