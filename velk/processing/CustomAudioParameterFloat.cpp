/*
 * Converts between plain units and normalised positions over a range that can be skewed, and
 * remembers the exact position last set. setValue stores a packed pair of both values and then the
 * plain value; getValue answers with the remembered position while the plain value matches the
 * pair, and converts otherwise. setPlainValue leaves the pair alone, because a different plain
 * value already stops it from matching.
 */
#include "CustomAudioParameterFloat.h"
#include "ValueText.h"

#include <cstring>

namespace juce::velk
{
CustomAudioParameterFloat::CustomAudioParameterFloat (const String& parameterID, const String& name,
                                                      float rangeStart, float rangeEnd, float hostDefaultValue,
                                                      float initialValue, Callback callback, const String& label)
    : CustomAudioParameterGeneral (parameterID, name, label, std::move (callback)),
      value (initialValue),
      hostDefault (hostDefaultValue),
      range (rangeStart, rangeEnd, 0.0f, 1.0f, false)
{
    normalisedInitialValue = range.convertTo0to1 (initialValue);
}

std::uint64_t CustomAudioParameterFloat::pack (float plain, float normalised) noexcept
{
    std::uint32_t plainBits, normalisedBits;
    std::memcpy (&plainBits, &plain, sizeof (plainBits));
    std::memcpy (&normalisedBits, &normalised, sizeof (normalisedBits));
    // Both halves share one atomic word, so a reader cannot see the plain value of one call with
    // the position of another.
    return ((std::uint64_t) plainBits << 32) | normalisedBits;
}

float CustomAudioParameterFloat::getValue() const
{
    const auto plain = value.load();
    const auto lastSet = lastSetValues.load();

    // Zero means that no pair is stored yet. A pair of 0.0 and 0.0 packs to zero too, but then the
    // range starts at 0 and the conversion below also gives 0.
    if (lastSet != 0 && (lastSet >> 32) == (pack (plain, 0.0f) >> 32))
    {
        const auto normalisedBits = (std::uint32_t) (lastSet & 0xffffffffu);
        float normalised;
        std::memcpy (&normalised, &normalisedBits, sizeof (normalised));
        return normalised;
    }

    return jlimit (0.0f, 1.0f, range.convertTo0to1 (plain));
}

void CustomAudioParameterFloat::setValue (float x)
{
    if (! isUsable (x))
        return;

    x = jlimit (0.0f, 1.0f, x);
    const auto plain = range.convertFrom0to1 (x);
    // The pair goes first: getValue loads the plain value before the pair, so a reader that sees
    // the new plain value finds its position already stored.
    lastSetValues.store (pack (plain, x));
    value.exchange (plain);
    notifyChanged();
}

float CustomAudioParameterFloat::getNormalisedDefaultValue() const
{
    return jlimit (0.0f, 1.0f, range.convertTo0to1 (hostDefault));
}

void CustomAudioParameterFloat::setPlainValue (float v)
{
    if (! isUsable (v))
        return;

    // Clamped before the comparison, so 12 on a range of 0 to 10 that already stands at 10 counts
    // as no change.
    v = jlimit (range.start, range.end, v);

    if (v == value.load())
        return;

    value.exchange (v);
    notifyChanged();
}

void CustomAudioParameterFloat::setSkewForCentre (float centre)
{
    // Has to be read before the skew changes, since normalisedInitialValue was worked out with the
    // old one.
    const auto initialPlain = range.convertFrom0to1 (normalisedInitialValue);
    range.symmetricSkew = false;
    // centre must lie strictly between the ends. On 0 to 100 with centre 25 the skew is log 0.5 /
    // log 0.25 = 0.5, and 0.25 to the power 0.5 is 0.5.
    range.skew = std::log (0.5f) / std::log ((centre - range.start) / (range.end - range.start));
    normalisedInitialValue = range.convertTo0to1 (initialPlain);
}

String CustomAudioParameterFloat::getText (float x, int maximumLength) const
{
    if (isZeroTextEnabled() && x == 0.0f)
        return getZeroText();

    const auto v = range.convertFrom0to1 (jlimit (0.0f, 1.0f, x));
    auto text = usesSIPrefixText() ? formatValueWithPrefix (v, decimals) : String (v, decimals);
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

float CustomAudioParameterFloat::getValueForText (const String& text) const
{
    if (isZeroText (text))
        return 0.0f;

    const auto number = text.getDoubleValue();
    auto v = number;

    if (usesSIPrefixText())
    {
        const auto letters = text.removeCharacters ("-0123456789. ");
        const auto labelText = getLabel();

        if (labelText.isEmpty())
            v = parseValueWithPrefix (String (number) + letters);
        else if (letters.contains (labelText))
            v = parseValueWithPrefix (String (number) + letters.replaceFirstOccurrenceOf (labelText, {}));
    }

    if (! isUsable (v))
        return getValue();

    return jlimit (0.0f, 1.0f, range.convertTo0to1 ((float) v));
}
} // namespace juce::velk
