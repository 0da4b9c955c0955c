/*
 * Turns font data linked into the binary into typefaces, one per face, and builds fonts on them.
 * makeFont goes through getTypeface, so fonts of one face share a typeface whatever their height
 * or kerning.
 */
#include "EmbeddedFonts.h"

#include <KalvoraBinaryData.h>

namespace
{
    juce::Typeface::Ptr createTypeface (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }
} // namespace

juce::Typeface::Ptr EmbeddedFonts::getTypeface (Face face)
{
    using namespace KalvoraBinaryData;

    // One function-local static per face: created once, on first use, and
    // released when the library unloads.
    switch (face)
    {
        // The braces give each case its own t; without them the seven declarations would clash in
        // the switch's single scope.
        case Face::gothamLight:  { static const auto t = createTypeface (gothamlight_otf, gothamlight_otfSize);   return t; }
        case Face::gothamBook:   { static const auto t = createTypeface (gothambook_otf, gothambook_otfSize);     return t; }
        case Face::gothamMedium: { static const auto t = createTypeface (gothammedium_otf, gothammedium_otfSize); return t; }
        case Face::gothamBold:   { static const auto t = createTypeface (gothambold_otf, gothambold_otfSize);     return t; }
        case Face::proxima:      { static const auto t = createTypeface (proxima_ttf, proxima_ttfSize);           return t; }
        case Face::proximaBold:  { static const auto t = createTypeface (proximabold_ttf, proximabold_ttfSize);   return t; }
        case Face::segoeUI:      { static const auto t = createTypeface (segoeui_ttf, segoeui_ttfSize);           return t; }
    }

    // Reached only by a value outside the enum: debug builds stop here, others fall back to the
    // medium face. The nested call ends at once, because that face has a case above.
    jassertfalse;
    return getTypeface (Face::gothamMedium);
}

juce::Font EmbeddedFonts::makeFont (Face face, float height, float extraKerningFactor)
{
    return juce::Font (getTypeface (face)).withHeight (height).withExtraKerningFactor (extraKerningFactor);
}
