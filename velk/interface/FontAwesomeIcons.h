#pragma once

#include <juce_graphics/juce_graphics.h>

namespace juce::velk
{
/**
    Gives interface classes the icon font (Font Awesome, OpenType), so that small
    symbols are drawn as glyphs: make a Font from the typeface at the wanted
    height and draw the icon's code point (0xF00C for the check mark, 0xF00D for
    the cross, 0xF021 for the refresh arrows, 0xF0D9 and 0xF0DA for the left and
    right carets) as a one-character string.

    A mixin without data or virtual functions: derive from it, or call the getter
    directly.
*/
class FontAwesomeIcons
{
public:
    /** The shared icon typeface, made from the embedded font data on the first
        call (thread-safe) and kept until the library unloads; every call returns a
        new reference to that one typeface. Never null. Callers hold their
        reference for as long as they draw with it. */
    static Typeface::Ptr getIconTypeface();

    /** The embedded OpenType data of the icon font. */
    static const void* getIconFontData() noexcept;
    static size_t getIconFontDataSize() noexcept;
};
} // namespace juce::velk
