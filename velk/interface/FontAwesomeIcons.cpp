/*
 * Wraps the embedded font bytes as one shared typeface; the static local builds it on first use
 * from the data and size getters, which must describe the same array.
 */
#include "FontAwesomeIcons.h"

#include <VelkBinaryData.h>

namespace juce::velk
{
Typeface::Ptr FontAwesomeIcons::getIconTypeface()
{
    static const Typeface::Ptr typeface = Typeface::createSystemTypefaceFor (getIconFontData(),
                                                                             getIconFontDataSize());
    return typeface;
}

const void* FontAwesomeIcons::getIconFontData() noexcept
{
    return VelkBinaryData::fontawesome_otf;
}

size_t FontAwesomeIcons::getIconFontDataSize() noexcept
{
    return (size_t) VelkBinaryData::fontawesome_otfSize;
}
} // namespace juce::velk
