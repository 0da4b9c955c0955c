/*
 * Checks how text is broken into lines and placed in a rectangle, and that drawing it leaves ink
 * only where it should. Layout tests read the glyph arrangement itself: linesOf turns it back into
 * strings, and glyph edges and baselines give the positions. Expected values are computed from the
 * font's own measurements, so they hold whichever typeface the platform supplies. The last test
 * also draws into an image and looks for pixels with non-zero alpha.
 */
#include "velk/interface/WrappedText.h"

#include <gtest/gtest.h>

#include <set>

using namespace juce::velk;

namespace
{
    const juce::Font font (20.0f);

    /** The text of each line, split by baseline, in order. */
    std::vector<std::string> linesOf (juce::GlyphArrangement& glyphs)
    {
        std::vector<std::string> lines;
        // Lies far from any real baseline, so the first glyph opens the first line and
        // lines.back() below is never called on an empty vector.
        float baseline = -1.0e9f;

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            auto& glyph = glyphs.getGlyph (i);

            // An exact comparison is enough if the glyphs of a line share one baseline value. A
            // line without glyphs leaves no trace here, so empty lines do not appear in the
            // result.
            if (glyph.getBaselineY() != baseline)
            {
                lines.emplace_back();
                baseline = glyph.getBaselineY();
            }

            lines.back() += (char) glyph.getCharacter();
        }

        return lines;
    }

    float width (const char* text)
    {
        return font.getStringWidthFloat (text);
    }
} // namespace

TEST (WrappedText, BreaksAfterTheLastSpaceThatFitsOrBeforeTheGlyphThatOverflows)
{
    // The width holds "aaa bbb" with half a pixel to spare. The space after it may hang over the
    // edge and stays on the first line, which therefore has 8 glyphs and makes glyph 8 the first
    // "c".
    const juce::Rectangle<float> area (10.0f, 20.0f, width ("aaa bbb") + 0.5f, 500.0f);

    auto words = createWrappedTextLayout (font, "aaa bbb ccc", area, juce::Justification::topLeft);
    EXPECT_EQ (linesOf (words), (std::vector<std::string> { "aaa bbb ", "ccc" }));
    EXPECT_FLOAT_EQ (words.getGlyph (0).getBaselineY(), 20.0f + font.getAscent());
    EXPECT_FLOAT_EQ (words.getGlyph (8).getBaselineY(), 20.0f + font.getAscent() + font.getHeight());
    EXPECT_NEAR (words.getGlyph (8).getLeft(), 10.0f, 1.0e-3f);

    // The small slack keeps rounding from pushing the "d" onto the next line. With no space to
    // break at, the break comes before the "e".
    const juce::Rectangle<float> narrow (0.0f, 0.0f, width ("abcd") + 0.01f, 500.0f);
    auto letters = createWrappedTextLayout (font, "abcdefghij", narrow, juce::Justification::topLeft);
    const auto lines = linesOf (letters);
    ASSERT_GE (lines.size(), 3u);
    EXPECT_EQ (lines[0], "abcd");

    for (int i = 0; i < letters.getNumGlyphs(); ++i)
        EXPECT_LE (letters.getGlyph (i).getRight(), narrow.getRight() + 1.0e-3f) << i;

    // A glyph wider than the area still gets a line of its own.
    auto tiny = createWrappedTextLayout (font, "WW", { 0.0f, 0.0f, 2.0f, 500.0f }, juce::Justification::topLeft);
    EXPECT_EQ (linesOf (tiny), (std::vector<std::string> { "W", "W" }));
}

TEST (WrappedText, LineEndsAreCrLfCrAndLf)
{
    auto glyphs = createWrappedTextLayout (font, "a\rb\nc\r\nd\n\ne", { 0.0f, 0.0f, 300.0f, 500.0f },
                                           juce::Justification::topLeft);
    // CR LF makes one break, not two. The empty line between "d" and "e" has no glyphs, so only
    // the baselines checked below can show it.
    EXPECT_EQ (linesOf (glyphs), (std::vector<std::string> { "a", "b", "c", "d", "e" }));

    std::set<float> baselines;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        baselines.insert (glyphs.getGlyph (i).getBaselineY());

    // The set is sorted, so its last entry is the baseline of "e". With the empty line, five lines
    // stand above it: a, b, c, d and the empty one.
    EXPECT_FLOAT_EQ (*baselines.rbegin(), font.getAscent() + 5.0f * font.getHeight()); // the empty line counts
}

TEST (WrappedText, LinesArePlacedByTheHorizontalJustification)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 300.0f, 100.0f);
    const auto visibleRight = [] (juce::GlyphArrangement& g)
    {
        float right = 0.0f;
        for (int i = 0; i < g.getNumGlyphs(); ++i)
            if (! g.getGlyph (i).isWhitespace())
                right = juce::jmax (right, g.getGlyph (i).getRight());
        return right;
    };

    // Trailing spaces do not count towards the width.
    auto right = createWrappedTextLayout (font, "abc   ", area, juce::Justification::topRight);
    EXPECT_NEAR (visibleRight (right), 300.0f, 1.0e-3f);

    auto centred = createWrappedTextLayout (font, "abc", area, juce::Justification::centredTop);
    // The space left of the first glyph must equal the space right of the last one.
    EXPECT_NEAR (centred.getGlyph (0).getLeft(), 300.0f - visibleRight (centred), 1.0e-3f);

    // The text fits on a single line, and even that one is stretched to the full width.
    auto spread = createWrappedTextLayout (font, "ab cd ef", area, juce::Justification::horizontallyJustified);
    EXPECT_NEAR (spread.getGlyph (0).getLeft(), 0.0f, 1.0e-3f);
    EXPECT_NEAR (visibleRight (spread), 300.0f, 1.0e-3f);
}

TEST (WrappedText, BlocksArePlacedVerticallyAndLinesBelowTheAreaDropped)
{
    // Two and a half lines high: the tops of the first three lines lie 0, 1 and 2 line heights
    // down, inside the area, and the fourth at 3 lies outside. The third is kept although its
    // lower half sticks out.
    const juce::Rectangle<float> area (0.0f, 100.0f, 300.0f, 2.5f * font.getHeight());
    const char* text = "one\ntwo\nthree\nfour\nfive";

    // Lines whose top lies inside the area: three of five.
    auto top = createWrappedTextLayout (font, text, area, juce::Justification::topLeft);
    EXPECT_EQ (linesOf (top), (std::vector<std::string> { "one", "two", "three" }));
    EXPECT_FLOAT_EQ (top.getGlyph (0).getTop(), 100.0f);

    auto bottom = createWrappedTextLayout (font, "one\ntwo", area, juce::Justification::bottomLeft);
    EXPECT_NEAR (bottom.getGlyph (bottom.getNumGlyphs() - 1).getBottom(), area.getBottom(), 1.0e-3f);

    auto centred = createWrappedTextLayout (font, "one", area, juce::Justification::centredLeft);
    // One line leaves 1.5 line heights free, so the text starts 0.75 line heights below the top.
    const auto space = area.getBottom() - (100.0f + font.getHeight());
    EXPECT_NEAR (centred.getGlyph (0).getTop(), 100.0f + space * 0.5f, 1.0e-3f);
}

TEST (WrappedText, NothingIsDrawnForEmptyTextsAreasOrAnAreaOutsideTheClip)
{
    EXPECT_EQ (createWrappedTextLayout (font, {}, { 0.0f, 0.0f, 100.0f, 100.0f }, juce::Justification::topLeft).getNumGlyphs(), 0);
    EXPECT_EQ (createWrappedTextLayout (font, "abc", { 0.0f, 0.0f, 0.0f, 100.0f }, juce::Justification::topLeft).getNumGlyphs(), 0);

    juce::Image image (juce::Image::ARGB, 50, 50, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        // The image is 50 wide and this area starts at x = 60, so it lies wholly outside the clip;
        // the next call has an area of no height.
        drawWrappedText (g, "abc", { 60.0f, 0.0f, 100.0f, 100.0f }, juce::Justification::topLeft);
        drawWrappedText (g, "abc", { 0.0f, 0.0f, 50.0f, 0.0f }, juce::Justification::topLeft);
    }

    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);

    {
        // The counterpart to the blank check: the same text in an area inside the image must leave
        // ink, or the blank image above would prove nothing.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        drawWrappedText (g, "abc", { 0.0f, 0.0f, 50.0f, 50.0f }, juce::Justification::topLeft);
    }

    bool anyInk = false;
    for (int y = 0; y < 50 && ! anyInk; ++y)
        for (int x = 0; x < 50 && ! anyInk; ++x)
            anyInk = image.getPixelAt (x, y).getAlpha() != 0;

    EXPECT_TRUE (anyInk);
}
