/*
 * Checks the outlines made for filter types 0 to 6 and the icon that paints them. A table gives
 * the size of each outline, its number of strokes and whether it closes, and opposite types are
 * compared by flipping one onto the other. The icon takes its type from a field, so the tests set
 * bounds and type first and then paint straight into an image. A type outside the range must give
 * an empty path and a blank icon.
 */
#include "panels/FilterIcon.h"
#include "panels/FilterTypePaths.h"
#include "support/Painting.h"

#include <gtest/gtest.h>

TEST (FilterTypePathsTest, EachTypeHasItsShapesProportions)
{
    struct Row
    {
        int type;
        float width, height;
        int subPaths;
        bool closed;
    };

    // Lens, rising knee, left shelf, falling knee, right shelf, arch, dip in two strokes.
    const Row rows[] { { 0, 15.2f, 8.0f, 1, true },  { 1, 12.0f, 8.0f, 1, false }, { 2, 10.0f, 8.0f, 1, false },
                       { 3, 12.0f, 8.0f, 1, false }, { 4, 10.0f, 8.0f, 1, false }, { 5, 23.0f, 18.0f, 1, false },
                       { 6, 15.0f, 8.0f, 2, false } };

    for (const auto& row : rows)
    {
        const auto path = FilterTypePaths::create (row.type);
        const auto bounds = path.getBounds();
        EXPECT_NEAR (bounds.getWidth(), row.width, 1.0e-4f) << row.type;
        EXPECT_NEAR (bounds.getHeight(), row.height, 1.0e-4f) << row.type;
        EXPECT_TRUE (path.isUsingNonZeroWinding());

        int subPaths = 0;
        bool closed = false;
        for (juce::Path::Iterator it (path); it.next();)
        {
            subPaths += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
            closed = closed || it.elementType == juce::Path::Iterator::closePath;
        }
        EXPECT_EQ (subPaths, row.subPaths) << row.type;
        EXPECT_EQ (closed, row.closed) << row.type;
        EXPECT_GT (FilterTypePaths::getDataSize (row.type), 0u);
    }

    // Mirror images: the cut knees and the shelves.
    for (auto [a, b] : { std::pair { 1, 3 }, std::pair { 2, 4 } })
    {
        const auto width = FilterTypePaths::create (a).getBounds().getWidth();
        auto mirrored = FilterTypePaths::create (a);
        // Scaling by -1 moves the shape to negative x, and the shift by its width brings it back
        // to start at 0: for width 12, x = 2 becomes -2 and then 10.
        mirrored.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (width, 0.0f));
        EXPECT_TRUE (mirrored.getBounds() == FilterTypePaths::create (b).getBounds());
        // Equal bounds do not prove equal shapes, so a point 2 units along each line is compared
        // too, which also needs both lines to start at mirrored ends.
        EXPECT_NEAR (mirrored.getPointAlongPath (2.0f).getDistanceFrom (FilterTypePaths::create (b).getPointAlongPath (2.0f)),
                     0.0f, 1.0e-3f);
    }

    EXPECT_TRUE (FilterTypePaths::create (-1).isEmpty());
    EXPECT_TRUE (FilterTypePaths::create (7).isEmpty());
}

TEST (FilterIconTest, DrawsTheTypeFittedInsideTheMarginInTheHalfsGrey)
{
    FilterIcon attack (true), sustain (false);

    for (auto* icon : { &attack, &sustain })
    {
        icon->setBounds (0, 0, 28, 20);
        icon->type = 1;
        const auto image = paintImage (28, 20, [icon] (juce::Graphics& g) { icon->paint (g); });

        // The 12 x 8 knee keeps its size in the 16 x 8 box at (6, 6): x 8 .. 20.
        EXPECT_EQ (maxAlphaIn (image, { 0, 0, 28, 4 }), 0);
        // The shape spans y 6 to 14 and x 8 to 20, so the empty strips stay 2 pixels clear of it
        // to leave room for the stroke's thickness.
        EXPECT_EQ (maxAlphaIn (image, { 0, 16, 28, 4 }), 0);
        EXPECT_EQ (maxAlphaIn (image, { 0, 0, 6, 20 }), 0);
        EXPECT_EQ (maxAlphaIn (image, { 22, 0, 6, 20 }), 0);
        EXPECT_TRUE (pixelIs (image, 17, 6, juce::Colour (icon->isAttack ? 0xff777272 : 0xff727377), 40));
    }
}

TEST (FilterIconTest, UnknownTypeDrawsNothing)
{
    FilterIcon icon (true);
    icon.setBounds (0, 0, 28, 20);

    for (auto type : { -1, 7, 100 })
    {
        // The same icon is painted again after each change of type, so nothing may depend on a
        // type set earlier.
        icon.type = type;
        EXPECT_TRUE (isBlank (paintImage (28, 20, [&icon] (juce::Graphics& g) { icon.paint (g); })));
    }
}
