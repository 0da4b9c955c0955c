/*
 * Starts a sub-path at the first scaled point, so the line never joins what the path already held.
 */
#include "ScaledPolyline.h"

void addScaledPolyline (juce::Path& path, std::initializer_list<juce::Point<float>> designPoints, float scale)
{
    auto it = designPoints.begin();

    if (it == designPoints.end())
        return;

    path.startNewSubPath (*it * scale);

    for (++it; it != designPoints.end(); ++it)
        path.lineTo (*it * scale);
}
