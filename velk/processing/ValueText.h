#pragma once

#include <juce_core/juce_core.h>

namespace juce::velk
{
/** Writes a value with an SI prefix: 2520 with 2 decimals gives "2.52k", 42 gives
    "42.00", 0.0005 gives "500.00u". With decimals <= 0 the scaled value is rounded
    to a whole number. Magnitudes below 1e-15 (zero included) get no prefix.
    Allocates: message thread only. */
String formatValueWithPrefix (double value, int decimals);

/** Reads a number written with an SI prefix ("1.5k", "2 meg", "2.5e-3"). Letters
    that match no prefix read with the factor 1; a text without digits reads 0.
    Allocates: message thread only. */
double parseValueWithPrefix (const String& text);
} // namespace juce::velk
