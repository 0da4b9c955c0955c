/*
 * Keeps a switch as an atomic flag that setValue writes before it runs the callback, so the
 * callback reads the new state, while the text conversions leave the flag alone.
 */
#include "CustomAudioParameterBool.h"

namespace juce::velk
{
CustomAudioParameterBool::CustomAudioParameterBool (const String& parameterID, const String& name,
                                                    bool hostDefaultValue, bool initialValue, Callback callback,
                                                    const String& textForOff, const String& textForOn)
    : CustomAudioParameterGeneral (parameterID, name, {}, std::move (callback)),
      value (initialValue),
      hostDefault (hostDefaultValue),
      offText (textForOff),
      onText (textForOn)
{
    normalisedInitialValue = initialValue ? 1.0f : 0.0f;
}

void CustomAudioParameterBool::setValue (float x)
{
    if (! isUsable (x))
        return;

    value.exchange (x > 0.5f);
    notifyChanged();
}

String CustomAudioParameterBool::getText (float x, int) const
{
    return x > 0.5f ? onText : offText;
}

float CustomAudioParameterBool::getValueForText (const String& text) const
{
    const auto trimmed = text.trim();

    // An empty on text is skipped here, or blank input would match it and switch on.
    if (onText.isNotEmpty() && trimmed.equalsIgnoreCase (onText))
        return 1.0f;

    if (offText.isNotEmpty() && trimmed.equalsIgnoreCase (offText))
        return 0.0f;

    // Reads the leading integer: "2" gives on, while "0.7" reads as 0 and gives off, as does text
    // without a number.
    return text.getIntValue() != 0 ? 1.0f : 0.0f;
}
} // namespace juce::velk
