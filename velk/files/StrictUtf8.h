#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace juce::velk
{
/**
    The one test of UTF-8 that names and documents pass before this plug-in
    takes them: the well-formed byte sequences of the Unicode standard (its
    table of well-formed UTF-8), and nothing else.

    Why the framework's own check (CharPointer_UTF8::isValidString) is not
    enough: it lets through overlong forms (C0 AF, which its decoder reads as
    "/") and UTF-16 surrogates written as UTF-8 (ED A0 80, as file names carried
    over from other systems can hold). A framework
    string built from such bytes keeps them as they are, its decoder reads them
    as other characters than they look, and the XML writer turns a surrogate
    into a reference that no reader, ours included, accepts. So a name or a
    document is taken only when every sequence in it is:
    - 00..7F;
    - C2..DF followed by one continuation byte (80..BF);
    - E0 A0..BF, E1..EC 80..BF, ED 80..9F or EE..EF 80..BF, each followed by
      one further continuation byte (so no overlong form and no surrogate);
    - F0 90..BF, F1..F3 80..BF or F4 80..8F, each followed by two further
      continuation bytes (so no overlong form and nothing past U+10FFFF).
    C0, C1 and F5..FF never occur; a sequence cut short is refused.

    Pure functions; no allocation, no exception; any thread.
*/
class StrictUtf8
{
public:
    /** True when the numBytes bytes are well-formed UTF-8 as above. A NUL byte
        is a character like any other here: callers that stop at one pass the
        length up to it. */
    static bool isValid (const char* bytes, std::size_t numBytes) noexcept;

    /** The same test on the bytes a framework string holds, up to its
        terminating NUL. These are the bytes as they were given, valid or not:
        a string made from raw bytes does not repair them. */
    static bool isValid (const String& text) noexcept;
};
} // namespace juce::velk
