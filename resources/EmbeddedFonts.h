#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The typefaces of the fonts compiled into the plug-in, one per embedded font
    file, shared by every look-and-feel, label and editor of every processor in
    the process.

    Each typeface is made from its embedded data on first use (thread-safe) and
    kept until the library unloads; every call for one face returns the same
    typeface. Sharing draws exactly what a typeface of one's own would draw, but
    decodes each font file once instead of once per widget. Never null. Fonts made
    from these typefaces may be copied and resized freely: the height and kerning
    live in the Font, not in the typeface.
*/
class EmbeddedFonts
{
public:
    /** The embedded font files, by the resource they come from. */
    enum class Face
    {
        gothamLight,  ///< gothamlight_otf: geometric sans, light
        gothamBook,   ///< gothambook_otf: geometric sans, regular
        gothamMedium, ///< gothammedium_otf: geometric sans, medium
        gothamBold,   ///< gothambold_otf: geometric sans, bold
        proxima,      ///< proxima_ttf: humanist sans, regular
        proximaBold,  ///< proximabold_ttf: humanist sans, bold
        segoeUI       ///< segoeui_ttf: system-interface sans
    };

    /** The shared typeface of a face. Allocates on the first call for that face. */
    static juce::Typeface::Ptr getTypeface (Face face);

    /** A font on the shared typeface with the given height (pixels) and extra
        kerning factor. Allocates: message thread. */
    static juce::Font makeFont (Face face, float height, float extraKerningFactor = 0.0f);
};
