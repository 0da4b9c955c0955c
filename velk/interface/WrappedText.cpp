/*
 * Wraps text into lines inside a rectangle and draws the result. Each paragraph is first laid out
 * as one long row, then cut into glyph ranges that fit the width, and appendLine moves each range
 * to its place. The line index runs on across paragraphs, so it alone decides how far down a line
 * goes. Vertical justification comes last, because it needs the position of the final glyph.
 */
#include "WrappedText.h"

namespace juce::velk
{
namespace
{
    /** Splits at CR LF, CR or LF; an empty paragraph still takes a line. */
    StringArray splitIntoParagraphs (const String& text)
    {
        StringArray paragraphs;
        String current;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c == '\r' || c == '\n')
            {
                // Takes CR LF as one break; otherwise the LF would add an empty paragraph.
                if (c == '\r' && *p == '\n')
                    ++p;

                paragraphs.add (current);
                current.clear();
            }
            else
            {
                current += String::charToString (c);
            }
        }

        // The rest after the last break counts even when empty, so a text ending in a line break
        // has one more, blank paragraph.
        paragraphs.add (current);
        return paragraphs;
    }

    /** Moves glyphs [start, end) of one laid-out paragraph into the result as
        line number lineIndex, placed by the justification's horizontal part. */
    void appendLine (GlyphArrangement& result, GlyphArrangement& paragraph, int start, int end, int lineIndex,
                     const Font& font, Rectangle<float> area, Justification justification)
    {
        // Trailing whitespace is left out of the width, so right-aligned and centred lines are
        // placed by their last visible glyph.
        int lastVisible = end - 1;

        while (lastVisible > start && paragraph.getGlyph (lastVisible).isWhitespace())
            --lastVisible;

        const auto left = paragraph.getGlyph (start).getLeft();
        const auto lineWidth = paragraph.getGlyph (lastVisible).getRight() - left;
        const auto spare = area.getWidth() - lineWidth;

        float offset = 0.0f;
        float spreadPerSpace = 0.0f;

        if (justification.testFlags (Justification::horizontallyJustified))
        {
            int interiorSpaces = 0;

            for (int i = start; i < lastVisible; ++i)
                if (paragraph.getGlyph (i).isWhitespace())
                    ++interiorSpaces;

            // A spare width of 30 over three spaces gives 10 each: the second word moves by 10,
            // the third by 20 and the fourth by 30, which ends at the right edge.
            if (interiorSpaces > 0 && spare > 0.0f)
                spreadPerSpace = spare / (float) interiorSpaces;
        }
        else if (justification.testFlags (Justification::horizontallyCentred))
        {
            offset = spare * 0.5f;
        }
        else if (justification.testFlags (Justification::right))
        {
            offset = spare;
        }

        const auto baseline = area.getY() + font.getAscent() + (float) lineIndex * font.getHeight();
        float spread = 0.0f;

        for (int i = start; i < end; ++i)
        {
            auto glyph = paragraph.getGlyph (i);
            // Subtracting left undoes the range's position in the long row, so each line starts at
            // the area's left edge before the offset is added.
            glyph.moveBy (area.getX() - left + offset + spread, baseline - glyph.getBaselineY());
            result.addGlyph (glyph);

            // The spread grows after the space has been placed, so it moves only the glyphs behind
            // it.
            if (spreadPerSpace > 0.0f && i < lastVisible && glyph.isWhitespace())
                spread += spreadPerSpace;
        }
    }
} // namespace

GlyphArrangement createWrappedTextLayout (const Font& font, const String& text, Rectangle<float> area,
                                          Justification justification)
{
    GlyphArrangement result;

    if (text.isEmpty() || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return result;

    // Absorbs float rounding, so that a word exactly as wide as the area stays on its line.
    constexpr float tolerance = 0.0001f;
    int lineIndex = 0;

    for (const auto& paragraphText : splitIntoParagraphs (text))
    {
        GlyphArrangement paragraph;
        paragraph.addLineOfText (font, paragraphText, 0.0f, 0.0f);
        const int numGlyphs = paragraph.getNumGlyphs();

        if (numGlyphs == 0)
        {
            ++lineIndex;
            continue;
        }

        for (int start = 0; start < numGlyphs; ++lineIndex)
        {
            const auto left = paragraph.getGlyph (start).getLeft();
            int end = start;
            int lastSpace = -1;

            for (; end < numGlyphs; ++end)
            {
                const auto& glyph = paragraph.getGlyph (end);

                // Spaces never overflow: trailing spaces take no room on a line.
                if (glyph.isWhitespace())
                {
                    lastSpace = end;
                    continue;
                }

                // The first glyph is accepted even when wider than the area, so each line takes at
                // least one glyph and the outer loop ends.
                if (end > start && glyph.getRight() - left > area.getWidth() + tolerance)
                    break;
            }

            // An overflow inside a word goes back to just behind the last space: for "ab cd" with
            // d overflowing, end drops from 4 to 3 and the next line starts at c. Without a space
            // the word is cut where it overflows.
            if (end < numGlyphs && lastSpace >= start)
                end = lastSpace + 1;

            appendLine (result, paragraph, start, end, lineIndex, font, area, justification);
            start = end;
        }
    }

    // Goes by the glyph's top, so a line that only partly passes the bottom edge is kept.
    for (int i = result.getNumGlyphs(); --i >= 0;)
        if (result.getGlyph (i).getTop() > area.getBottom())
            result.removeRangeOfGlyphs (i, 1);

    if (const int numGlyphs = result.getNumGlyphs(); numGlyphs > 0 && ! justification.testFlags (Justification::top))
    {
        // With the area ending at 100 and the text at 60, bottom justification moves it down by 40
        // and centring by 20. Text reaching past the area gives a negative space and moves up.
        const auto space = area.getBottom() - result.getGlyph (numGlyphs - 1).getBottom();
        const auto shift = justification.testFlags (Justification::bottom) ? space : space * 0.5f;
        result.moveRangeOfGlyphs (0, -1, 0.0f, shift);
    }

    return result;
}

void drawWrappedText (Graphics& g, const String& text, Rectangle<float> area, Justification justification)
{
    // Skips the costly layout when nothing of the area would be redrawn.
    if (text.isEmpty() || area.isEmpty() || ! g.getClipBounds().toFloat().intersects (area))
        return;

    createWrappedTextLayout (g.getCurrentFont(), text, area, justification).draw (g);
}
} // namespace juce::velk
