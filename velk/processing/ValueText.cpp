/*
 * Converts between numbers and short texts with SI prefixes. Writing walks a table of thresholds
 * to pick a prefix and scales by it; reading lower-cases the text, separates digits from letters
 * and looks the letters up in a mapping of its own. The two share no table, so a prefix added to
 * one has to be added to the other.
 */
#include "ValueText.h"

#include <cmath>

namespace juce::velk
{
namespace
{
    struct PrefixRow
    {
        double threshold;
        const char* suffix;
    };

    // Runs from largest to smallest, because the first threshold reached wins. "Meg" is spelt out
    // since the reader lower-cases its text and would take a bare "M" for milli.
    constexpr PrefixRow prefixRows[] = {
        { 1e12, "T" }, { 1e9, "G" }, { 1e6, "Meg" }, { 1e3, "k" }, { 1.0, "" },
        { 1e-3, "m" }, { 1e-6, "u" }, { 1e-9, "n" }, { 1e-12, "p" }, { 1e-15, "f" },
    };

    double factorForLetters (const String& letters)
    {
        if (letters == "k")   return 1e3;
        if (letters == "meg") return 1e6;
        if (letters == "g")   return 1e9;
        if (letters == "t")   return 1e12;
        if (letters == "m")   return 1e-3;
        if (letters == "u")   return 1e-6;
        if (letters == "n")   return 1e-9;
        if (letters == "p")   return 1e-12;
        if (letters == "f")   return 1e-15;
        return 1.0;
    }

    String numberText (double value, int decimals)
    {
        return decimals > 0 ? String (value, decimals) : String (roundToInt (value));
    }
} // namespace

String formatValueWithPrefix (double value, int decimals)
{
    const auto magnitude = std::abs (value);

    for (const auto& row : prefixRows)
        if (magnitude >= row.threshold)
            return numberText (value / row.threshold, decimals) + row.suffix;

    return numberText (value, decimals);
}

double parseValueWithPrefix (const String& text)
{
    const auto t = text.toLowerCase();

    // "meg" holds an e of its own, so it must stay out of the exponent branch. "2.5e-3" splits
    // into 2.5 and -3 and gives 0.0025.
    if (t.containsChar ('e') && ! t.contains ("meg"))
    {
        const auto k = t.indexOfChar ('e');
        const auto mantissa = t.substring (0, k).retainCharacters ("0123456789.-").getDoubleValue();
        const auto exponent = t.substring (k + 1).retainCharacters ("0123456789.-+").getDoubleValue();
        return mantissa * std::pow (10.0, exponent);
    }

    const auto number = t.retainCharacters ("0123456789.-").getDoubleValue();
    const auto letters = t.retainCharacters ("abcdefghijklmnopqrstuvwxyz");
    return number * factorForLetters (letters);
}
} // namespace juce::velk
