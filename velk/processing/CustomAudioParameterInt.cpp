/*
 * Holds a whole-number parameter that a host sees as 0..1. Host writes reach setValue, which
 * converts and notifies; storeAndNotify takes a plain integer and notifies only on a change. Both
 * write one atomic value, which getText falls back on for unusable input.
 */
#include "CustomAudioParameterInt.h"

namespace juce::velk
{
CustomAudioParameterInt::CustomAudioParameterInt (const String& parameterID, const String& name, int minimumValue,
                                                  int maximumValue, int hostDefaultValue, int initialValue,
                                                  Callback callback, const String& label)
    : CustomAudioParameterGeneral (parameterID, name, label, std::move (callback)),
      minimum (minimumValue),
      maximum (maximumValue),
      value (initialValue),
      hostDefault (hostDefaultValue)
{
    normalisedInitialValue = convertTo0to1 (initialValue);
}

void CustomAudioParameterInt::setValue (float x)
{
    if (! isUsable (x))
        return;

    // With a range of -1..15, x = 0.5 gives -1 + 0.5 * 16 = 7.
    value.exchange (convertFrom0to1 (x));
    notifyChanged();
}

void CustomAudioParameterInt::storeAndNotify (int v)
{
    v = clamp (v);

    // Compared after clamping: with 15 stored as maximum, 20 counts as no change.
    if (v == value.load())
        return;

    value.exchange (v);
    notifyChanged();
}

String CustomAudioParameterInt::getText (float x, int) const
{
    if (isZeroTextEnabled() && x == 0.0f)
        return getZeroText();

    return String (isUsable (x) ? convertFrom0to1 (x) : value.load());
}

float CustomAudioParameterInt::getValueForText (const String& text) const
{
    if (isZeroText (text))
        return 0.0f;

    return convertTo0to1 (text.getIntValue());
}
} // namespace juce::velk
