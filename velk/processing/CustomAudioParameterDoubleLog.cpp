/*
 * Places a plain value by its position between the logarithms of the two limits, so equal steps of
 * the control multiply the value by equal factors. setValue stores the plain double and then runs
 * the callback. Text takes the same route: getText converts and formats, and getValueForText
 * parses a number with its prefix and converts it back.
 */
#include "CustomAudioParameterDoubleLog.h"
#include "ValueText.h"

namespace juce::velk
{
CustomAudioParameterDoubleLog::CustomAudioParameterDoubleLog (const String& parameterID, const String& name,
                                                              double minimumValue, double maximumValue,
                                                              double hostDefaultValue, double initialValue,
                                                              Callback callback, const String& label)
    : CustomAudioParameterGeneral (parameterID, name, label, std::move (callback)),
      value (initialValue),
      hostDefault (hostDefaultValue),
      minimum (minimumValue),
      maximum (maximumValue)
{
    normalisedInitialValue = (float) convertTo0to1 (initialValue);
}

double CustomAudioParameterDoubleLog::convertTo0to1 (double v) const noexcept
{
    const auto low = std::log10 (minimum), high = std::log10 (maximum);
    // Clamping first keeps zero and negative input away from the logarithm. With limits 20 and
    // 20000, 200 gives (2.301 - 1.301) / 3 = 0.333.
    return (std::log10 (clamp (v)) - low) / (high - low);
}

double CustomAudioParameterDoubleLog::convertFrom0to1 (double x) const noexcept
{
    const auto low = std::log10 (minimum), high = std::log10 (maximum);
    // An x outside 0 to 1, or rounding in pow, could land past a limit, hence the clamp.
    return clamp (std::pow (10.0, low + x * (high - low)));
}

void CustomAudioParameterDoubleLog::setValue (float x)
{
    if (! isUsable (x))
        return;

    value.exchange (convertFrom0to1 (x));
    notifyChanged();
}

String CustomAudioParameterDoubleLog::getText (float x, int maximumLength) const
{
    if (isZeroTextEnabled() && x == 0.0f)
        return getZeroText();

    const auto v = convertFrom0to1 (x);
    auto text = usesSIPrefixText() ? formatValueWithPrefix (v, decimals) : String (v, decimals);
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

float CustomAudioParameterDoubleLog::getValueForText (const String& text) const
{
    if (isZeroText (text))
        return 0.0f;

    const auto number = text.getDoubleValue();
    auto v = number;

    if (usesSIPrefixText())
    {
        // The unit is cut out so that the prefix is left alone: "2.5 kHz" with the label "Hz" has
        // the letters "kHz" and hands "2.5k" to the parser.
        const auto letters = text.removeCharacters ("-0123456789. \r\n");
        // A label may begin with a line break, which has to go before the two are compared.
        const auto unit = getLabel().removeCharacters ("-0123456789. \r\n");

        if (unit.isEmpty())
            v = parseValueWithPrefix (String (number) + letters);
        else if (letters.contains (unit))
            v = parseValueWithPrefix (String (number) + letters.replaceFirstOccurrenceOf (unit, {}));
        else
            v = parseValueWithPrefix (text.removeCharacters (" "));
    }

    if (! isUsable (v))
        return getValue();

    return (float) convertTo0to1 (v);
}
} // namespace juce::velk
