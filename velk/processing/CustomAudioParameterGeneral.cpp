/*
 * Supplies the label, zero text and editor display on top of the conversions that the derived
 * kinds provide. getDisplayText lets getText format the current normalised value, then reshapes
 * that string and adds the label. The zero text sits behind an atomic pointer that is not null
 * before destruction, so readers need neither a lock nor a null check.
 */
#include "CustomAudioParameterGeneral.h"

namespace juce::velk
{
namespace
{
    // Moves the prefix down to the unit's line: "2.52k" becomes "2.52", a line break and "kHz".
    // The label must begin with its own line break, because its first character is dropped.
    String twoLineForm (const String& text, const String& label)
    {
        // Lower-casing lets one alphabet strip capital prefixes as well; the second half reads the
        // original text, so the prefix keeps its case.
        return text.toLowerCase().removeCharacters ("abcdefghijklmnopqrstuvwxyz ") + " \n"
             + text.removeCharacters ("-0123456789. ") + label.substring (1);
    }
} // namespace

CustomAudioParameterGeneral::CustomAudioParameterGeneral (const String& parameterID, const String& name,
                                                          const String& label, Callback callback)
    : AudioProcessorParameterWithID (ParameterID { parameterID, 1 }, name,
                                     AudioProcessorParameterWithIDAttributes().withLabel (label)),
      onChange (std::move (callback)),
      zeroText (new String ("OFF"))
{
}

CustomAudioParameterGeneral::~CustomAudioParameterGeneral()
{
    delete zeroText.exchange (nullptr);
}

String CustomAudioParameterGeneral::getName (int maximumStringLength) const
{
    return name.substring (0, maximumStringLength);
}

String CustomAudioParameterGeneral::getLabel() const
{
    return label;
}

void CustomAudioParameterGeneral::setZeroText (bool enable, const String& text)
{
    // The old text is swapped out, not freed, while another thread may still be
    // reading it: the system sets zero texts only during construction, so the
    // one leftover string per call is released with the parameter below.
    auto* previous = zeroText.exchange (new String (text));
    retiredZeroTexts.add (previous);
    // Set after the text, so a reader that sees the flag turn on finds the new text in place.
    zeroTextEnabled = enable;
}

String CustomAudioParameterGeneral::getZeroText() const
{
    return *zeroText.load();
}

bool CustomAudioParameterGeneral::isZeroText (const String& text) const
{
    return zeroTextEnabled && text.trim() == getZeroText();
}

String CustomAudioParameterGeneral::getDisplayText (bool full) const
{
    // Returns before a label is added, so the editor shows "OFF" and not "OFF Hz".
    if (zeroTextEnabled && getNormalisedValue() == 0.0f)
        return getZeroText();

    auto t = getText (getValue(), 1000);
    const auto labelText = getLabel();

    if (full)
    {
        if (siPrefixText)
        {
            if (labelText.isEmpty())             return t;
            if (labelText.startsWithChar ('\n')) return twoLineForm (t, labelText);
            if (t.containsChar ('k'))            return t.upToFirstOccurrenceOf ("k", false, false) + " k" + labelText;
            return t + " " + labelText;
        }

        return labelText.isEmpty() ? t : t + " " + labelText;
    }

    if (siPrefixText)
    {
        const auto dot = t.indexOfChar ('.');

        if (dot >= 0)
        {
            auto head = t.substring (0, dot);

            // A single leading digit keeps two decimals: "2.52k" stays as it is, while "12.52k"
            // becomes "12k". In "2.5k" the cut takes in the k, which is removed here because the
            // next step appends it again.
            if (head.length() == 1)
                head = t.substring (0, dot + 3).toLowerCase().removeCharacters (" abcdefghijklmnopqrstuvwxyz");

            t = head + t.removeCharacters ("0123456789.-");
        }

        if (labelText.isEmpty())             return t;
        if (labelText.startsWithChar ('\n')) return twoLineForm (t, labelText);
        return t + " " + labelText;
    }

    t = t.upToFirstOccurrenceOf (".", false, false);

    // Cutting "-0.4" at the point leaves "-0", which is shown as "0".
    if (t.startsWith ("-0"))
        t = t.substring (1);

    return labelText.isEmpty() ? t : t + " " + labelText;
}
} // namespace juce::velk
