#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::velk
{
/**
    Lays a text out word-wrapped inside an area, in the given font.

    Lines end at CR, LF or CR LF; a line that would grow wider than the area breaks
    after its last space, or before the glyph that overflows when it has none.
    Lines follow each other at the font height, each placed by the horizontal part
    of the justification (justified lines are spread to the full width; trailing
    spaces never count). Glyphs whose top lies below the area's bottom are
    dropped, and the block is then placed vertically: against the bottom for
    bottom justification, unchanged for top justification, otherwise centred in
    the space left below it.

    Returns an empty arrangement for an empty text or an empty area. Allocates:
    message thread only.
*/
GlyphArrangement createWrappedTextLayout (const Font& font, const String& text, Rectangle<float> area,
                                          Justification justification);

/** Draws a text word-wrapped into an area, in the context's current font and
    colour (see createWrappedTextLayout). Draws nothing when the text is empty,
    the area is empty or lies outside the clip region. Message thread. */
void drawWrappedText (Graphics& g, const String& text, Rectangle<float> area, Justification justification);
} // namespace juce::velk
