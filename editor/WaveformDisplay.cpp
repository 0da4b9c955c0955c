/*
 * Paints one frame of onset markers and two level curves from the maxima in frameMaxBuffer. One
 * pass from the right edge to the left draws the markers at once and collects both curves as
 * paths. The curves are stroked after the pass, so they lie over all the markers.
 */
#include "WaveformDisplay.h"

WaveformDisplay::WaveformDisplay()
{
    waveformColour = juce::Colour (attackColour);
}

WaveformDisplay::~WaveformDisplay()
{
    // Rendering must end before this class is gone, as paintFrame is an override that belongs to
    // it.
    stopRendering();
}

void WaveformDisplay::paintFrame (juce::Graphics& g)
{
    const auto points = getFramePointCount();

    // Channel 3 is read below, which needs four channels, and one point alone would make the
    // division by points - 1 a division by zero.
    if (points < 2 || frameMaxBuffer.getNumChannels() < 4)
        return;

    const auto width = renderWidth.load();
    const auto scale = (float) width / designWidth;
    // The baseline sits 10 design units above the bottom edge: 20 pixels at a width of 768.
    const auto baseline = (float) (getHeight() - nearest (10.0 * (double) scale));
    const auto right = (float) (width - 1);

    const auto* onsets = frameMaxBuffer.getReadPointer (0);
    const auto* attack = frameMaxBuffer.getReadPointer (2);
    const auto* sustain = frameMaxBuffer.getReadPointer (3);

    juce::Path attackPath, sustainPath;
    g.setColour (juce::Colour (onsetColour));

    for (int i = points - 1; i >= 0; --i)
    {
        // The points spread over the full width: with 101 points and a width of 201, point 50 lies
        // at x = 100.
        const auto x = right * (float) i / (float) (points - 1);
        const auto onset = drawable (onsets[i]);

        if (onset > 0.0f)
            g.fillRect (juce::Rectangle<float> ((float) nearest (x), baseline - baseline * onset, 1.0f,
                                                baseline * onset));

        const juce::Point<float> attackPoint (x, baseline - baseline * drawable (attack[i]));
        const juce::Point<float> sustainPoint (x, baseline - baseline * drawable (sustain[i]));

        if (i == points - 1)
        {
            attackPath.startNewSubPath (attackPoint);
            sustainPath.startNewSubPath (sustainPoint);
        }
        else
        {
            attackPath.lineTo (attackPoint);
            sustainPath.lineTo (sustainPoint);
        }
    }

    const juce::PathStrokeType stroke (2.0f * scale, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (juce::Colour (attackColour));
    g.strokePath (attackPath, stroke);
    g.setColour (juce::Colour (sustainColour));
    g.strokePath (sustainPath, stroke);
}
