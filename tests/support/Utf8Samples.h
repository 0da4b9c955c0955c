#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <ostream>

/** One byte sequence, well-formed UTF-8 or not, as names and documents can
    carry it. */
struct Utf8Sample
{
    const char* label;
    const char* bytes;
    bool wellFormed;
};

inline void PrintTo (const Utf8Sample& sample, std::ostream* stream) { *stream << sample.label; }

/** The framework's own UTF-8 check (CharPointer_UTF8::isValidString) lets the
    first seven through; its decoder reads the overlong forms as the characters
    they imitate ("/" and "a"). */
inline const Utf8Sample illFormedUtf8[] = {
    { "OverlongSlash", "\xc0\xaf", false },
    { "OverlongLetter", "\xc1\xa1", false },
    { "OverlongSlashInThreeBytes", "\xe0\x80\xaf", false },
    { "OverlongInFourBytes", "\xf0\x8f\xbf\xbf", false },
    { "HighSurrogate", "\xed\xa0\x80", false },
    { "LowSurrogate", "\xed\xbf\xbf", false },
    { "SurrogatePair", "\xed\xa0\xbd\xed\xb8\x80", false },
    { "BeyondUnicode", "\xf4\x90\x80\x80", false },
    { "LeadF5", "\xf5\x80\x80\x80", false },
    { "LeadFF", "\xff", false },
    { "LoneContinuation", "\x80", false },
    { "TwoBytesCutShort", "\xc3", false },
    { "FourBytesCutShort", "\xf0\x9f\x98", false },
};

/** The well-formed sequences at the edges of the ranges the ill-formed ones
    lie beside. */
inline const Utf8Sample wellFormedUtf8[] = {
    { "FirstTwoBytes", "\xc2\x80", true },
    { "TwoBytes", "\xc3\xa9", true },
    { "FirstThreeBytes", "\xe0\xa0\x80", true },
    { "ThreeBytes", "\xe6\x97\xa5", true },
    { "LastBeforeSurrogates", "\xed\x9f\xbf", true },
    { "FirstAfterSurrogates", "\xee\x80\x80", true },
    { "NotACharacter", "\xef\xbf\xbe", true },
    { "FirstFourBytes", "\xf0\x90\x80\x80", true },
    { "FourBytes", "\xf0\x9f\x98\x80", true },
    { "LastCodePoint", "\xf4\x8f\xbf\xbf", true },
};

/** A framework string holding exactly these bytes, up to their NUL, whether
    they are well-formed or not (the framework keeps them as given). */
inline juce::String rawString (const char* bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
}

/** The number of bytes a framework string holds, up to its NUL: its own UTF-8
    byte count decodes them first. */
inline size_t rawLength (const juce::String& text) { return std::strlen (text.toRawUTF8()); }
