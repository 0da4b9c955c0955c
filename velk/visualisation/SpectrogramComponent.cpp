/*
 * Turns magnitudes per time slice and frequency bin into a coloured image, and draws it with
 * captions, ticks and a colour bar. setMagnitudes stores the data and calls rebuildImage, as
 * resized does too; paint then only stretches the finished image into the plot rectangle that
 * getLayout gives. The mouse handlers work backwards, from the colour of a pixel to a level.
 * imageLock guards the magnitudes, sample rate, FFT size and image, while the ranges, captions and
 * gradient are written without it. The range, gradient and combine setters only store, so call
 * them before setMagnitudes if the new image is to use them.
 */
#include "SpectrogramComponent.h"

#include <cmath>
#include <vector>

namespace juce::velk
{

namespace
{
    constexpr int margin = 20;
    // The two image margins set the resolution of the image, not its place on screen: paint
    // stretches it to the plot, whatever strips the captions take.
    constexpr int imageWidthMargin = 60;
    constexpr int imageHeightMargin = 40;
    constexpr int titleHeight = 60;
    constexpr int labelStrip = 40;
    constexpr int tickLabelGap = 20;
    constexpr int colourBarWidth = 30;
    constexpr float titleFontHeight = 22.0f;
    constexpr float labelFontHeight = 16.0f;
    constexpr float tickFontHeight = 12.0f;
    constexpr int tickLength = 5;
    // Equals the lowest result of the formula in levelOf, 2 * -100, so silence and very small
    // magnitudes share one level.
    constexpr double floorLevel = -200.0;
    // Stored in hoverDecibels when there is nothing to report; it lies below every value levelOf
    // returns.
    constexpr double noLevel = -300.0;
    constexpr int hoverSteps = 1000;

    int nearest (double x) noexcept
    {
        return (int) std::nearbyint (x);
    }

    /** Text turned a quarter turn to read upwards, centred in its strip. */
    void drawUpwards (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> strip)
    {
        const juce::Graphics::ScopedSaveState state (g);
        const auto centre = strip.toFloat().getCentre();
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
        // The box has the strip's width and height swapped around the same centre, so the quarter
        // turn lays it back over the strip: a 40 by 240 strip lays out its text in 240 by 40.
        g.drawFittedText (text, juce::Rectangle<int> (strip.getHeight(), strip.getWidth()).withCentre (strip.getCentre()),
                          juce::Justification::centred, 2);
    }

    /** The pixel step of a tick spacing, or 0 when its ticks would crowd closer than a pixel. */
    double pixelStep (double step, double lo, double hi, int extent) noexcept
    {
        // Dividing extent - 1 pixels puts lo on the first pixel and hi on the last: a step of 0.5
        // over 0 to 5 in 501 pixels gives 50. An empty range gives infinity or NaN and a reversed
        // one a negative result, which the next line turns into 0, meaning no ticks.
        const auto pixels = step / (hi - lo) * (double) (extent - 1);
        return std::isfinite (pixels) && pixels >= 1.0 ? pixels : 0.0;
    }
} // namespace

//==============================================================================
SpectrogramComponent::SpectrogramComponent()
    : gradient (juce::Colour (0xff000004), 0.0f, 0.0f, juce::Colour (0xfffcffa4), 0.0f, 1.0f, false)
{
    // Only the colours and their positions from 0 to 1 count here; paint gives a copy of the
    // gradient its own end points.
    gradient.addColour (0.25, juce::Colour (0xff420a68));
    gradient.addColour (0.5, juce::Colour (0xff932667));
    gradient.addColour (0.75, juce::Colour (0xffdd513a));
}

SpectrogramComponent::~SpectrogramComponent() = default;

//==============================================================================
void SpectrogramComponent::setMagnitudes (const juce::AudioBuffer<float>& slices, double newSampleRate,
                                          int newFftSize)
{
    {
        // Each channel is one time slice and each sample in it one frequency bin. The lock covers
        // the three fields together, so a rebuild can't pair new magnitudes with an old sample
        // rate or FFT size.
        const juce::ScopedLock guard (imageLock);
        magnitudes.makeCopyOf (slices);
        sampleRate = newSampleRate;
        fftSize = newFftSize;
    }
    rebuildImage();
    repaint();
}

void SpectrogramComponent::setCaptions (const juce::String& newTitle, const juce::String& newXLabel,
                                        const juce::String& newYLabel, const juce::String& newColourBarLabel)
{
    title = newTitle;
    xLabel = newXLabel;
    yLabel = newYLabel;
    colourBarLabel = newColourBarLabel;
    repaint();
}

void SpectrogramComponent::setFrequencyRange (double minHz, double maxHz, double stepHz)
{
    minFrequency = minHz;
    maxFrequency = maxHz;
    frequencyStep = stepHz;
}

void SpectrogramComponent::setTimeRange (double minSeconds, double maxSeconds, double stepSeconds)
{
    minTime = minSeconds;
    maxTime = maxSeconds;
    timeStep = stepSeconds;
}

void SpectrogramComponent::setDecibelRange (double minDb, double maxDb, double stepDb)
{
    minDecibels = minDb;
    maxDecibels = maxDb;
    decibelStep = stepDb;
}

void SpectrogramComponent::setGradient (const juce::ColourGradient& newGradient)
{
    // The colour bar follows at the next paint, but the image keeps its old colours until
    // rebuildImage runs again.
    gradient = newGradient;
}

void SpectrogramComponent::setCombineSlices (bool shouldCombine)
{
    combineSlices = shouldCombine;
}

void SpectrogramComponent::setHoverEnabled (bool shouldReport)
{
    hoverEnabled = shouldReport;

    // Clears the reading here because mouseMove and mouseExit leave it alone once hovering is off.
    if (! shouldReport)
        hoverDecibels = noLevel;
}

//==============================================================================
double SpectrogramComponent::levelOf (float magnitude) noexcept
{
    // Written as a negated comparison so that NaN takes this branch along with zero and negative
    // values.
    if (! (magnitude > 0.0f))
        return floorLevel;

    // The level is twice the usual decibel figure: a magnitude of 0.1 gives 2 * -20 = -40, and
    // anything up to 0.00001 ends at -200.
    return 2.0 * juce::jmax (20.0 * std::log10 ((double) magnitude), -100.0);
}

juce::Colour SpectrogramComponent::colourOf (double level) const
{
    const auto range = maxDecibels - minDecibels;
    // With -100 to 0 as the range, a level of -25 lands at 0.75 of the gradient. An empty range
    // can't be divided by, so it becomes a threshold: the last colour from maxDecibels upwards,
    // the first below.
    auto position = range != 0.0 ? (level - minDecibels) / range : (level >= maxDecibels ? 1.0 : 0.0);

    if (! std::isfinite (position))
        position = 0.0;

    return gradient.getColourAtPosition (juce::jlimit (0.0, 1.0, position));
}

juce::Image SpectrogramComponent::getImage() const
{
    const juce::ScopedLock guard (imageLock);
    // A deep copy, because rebuildImage writes into the existing pixels when the size is unchanged
    // and would otherwise alter the caller's image.
    return spectrogramImage.createCopy();
}

void SpectrogramComponent::rebuildImage()
{
    const juce::ScopedLock guard (imageLock);

    const auto width = getWidth() - imageWidthMargin;
    const auto rows = getHeight() - imageHeightMargin;

    if (width <= 0 || rows <= 0)
    {
        // An invalid image makes paint draw just the plot frame without ticks, and makes mouseMove
        // report noLevel.
        spectrogramImage = {};
        return;
    }

    // The new image is left uncleared, since the loops below write every pixel.
    if (spectrogramImage.getWidth() != width || spectrogramImage.getHeight() != rows)
        spectrogramImage = juce::Image (juce::Image::RGB, width, rows, false);

    const auto numSlices = magnitudes.getNumChannels();
    const auto numBins = magnitudes.getNumSamples();
    // The last slice is left out; with fewer than two slices there is nothing to spread.
    const auto span = (juce::int64) juce::jmax (0, numSlices - 2);
    // At least 1, so that an image one column wide doesn't divide by zero; 64 bits keep the
    // product of column and span from overflowing.
    const auto columnSpan = (juce::int64) juce::jmax (1, width - 1);
    const auto rowSpan = (double) juce::jmax (1, rows - 1);

    // The bin of each row, or -1 where the frequency has no bin.
    std::vector<int> rowBins ((size_t) rows, -1);

    for (int l = 0; l < rows; ++l)
    {
        const auto frequency = (maxFrequency - minFrequency) * (double) l / rowSpan + minFrequency;
        // Bin numbers run from 0 at 0 Hz to fftSize / 2 at half the sample rate: at 48000 Hz and
        // size 1024, 1500 Hz is bin 32.
        const auto bin = frequency / (sampleRate / 2.0) * (double) (fftSize / 2);

        // The half-bin limits accept just what rounds to an existing bin. With no bins at all no
        // value passes, so jlimit never sees an upper limit below its lower one; a sample rate of
        // 0 fails the finite test.
        if (std::isfinite (bin) && bin > -0.5 && bin < (double) numBins - 0.5)
            rowBins[(size_t) l] = juce::jlimit (0, numBins - 1, nearest (bin));
    }

    // Gives the slice just past column j's share, cut off at span. With span 8 and 5 columns the
    // ends are 1, 3, 5, 7 and 8, so the columns take slices 0, 1-2, 3-4, 5-6 and 7.
    const auto sliceEnd = [&] (juce::int64 j)
    {
        return juce::jmin ((juce::int64) nearest (((double) j + 0.5) * (double) span / (double) columnSpan), span);
    };

    juce::Image::BitmapData pixels (spectrogramImage, juce::Image::BitmapData::writeOnly);

    for (int j = 0; j < width; ++j)
    {
        juce::int64 first = 0, last = -1; // slices first .. last

        if (combineSlices)
        {
            // Starting where the previous column ended means no slice is skipped between columns
            // or counted twice. A share can be empty, with first above last; loudest then stays 0
            // and the column gets the floor level.
            first = j == 0 ? 0 : sliceEnd (j - 1);
            last = sliceEnd (j) - 1;
        }
        else if (numSlices > 0)
        {
            // Picks one slice per column, from slice 0 at the left to slice span at the right; the
            // limit to numSlices - 1 keeps the index in the buffer.
            first = last = juce::jmin ((juce::int64) j * span / columnSpan, (juce::int64) numSlices - 1);
        }

        for (int l = 0; l < rows; ++l)
        {
            const auto bin = rowBins[(size_t) l];
            auto loudest = 0.0f;

            if (bin >= 0)
                for (auto s = first; s <= last; ++s)
                    loudest = juce::jmax (loudest, magnitudes.getSample ((int) s, bin)); // NaN never wins

            // Row 0 holds minFrequency, while image rows count from the top, hence the flip.
            pixels.setPixelColour (j, rows - 1 - l, colourOf (levelOf (loudest)));
        }
    }
}

void SpectrogramComponent::resized()
{
    rebuildImage();
}

//==============================================================================
SpectrogramComponent::Layout SpectrogramComponent::getLayout() const
{
    Layout layout;
    // The order of the cuts decides the layout, as each strip takes from what the earlier ones
    // left. Without captions, a 400 by 300 component gets a 270 by 240 plot at (40, 20), with the
    // colour bar 20 pixels to its right.
    auto content = getLocalBounds().reduced (margin);

    if (title.isNotEmpty())
        layout.title = content.removeFromTop (juce::jmin (content.getHeight(), titleHeight));

    const auto xLabelStrip = xLabel.isNotEmpty() ? content.removeFromBottom (labelStrip) : juce::Rectangle<int>();
    content.removeFromBottom (tickLabelGap);

    if (yLabel.isNotEmpty())
        layout.yLabel = content.removeFromLeft (labelStrip);

    content.removeFromLeft (tickLabelGap);

    if (colourBarLabel.isNotEmpty())
        layout.colourBarLabel = content.removeFromRight (labelStrip);

    content.removeFromRight (tickLabelGap);
    layout.colourBar = content.removeFromRight (colourBarWidth);
    content.removeFromRight (tickLabelGap);
    layout.plot = content;

    // The strip was cut at full width, before the plot's sides were known, so it is narrowed here
    // to centre the label under the plot.
    if (! xLabelStrip.isEmpty())
        layout.xLabel = xLabelStrip.withX (layout.plot.getX()).withWidth (layout.plot.getWidth());

    return layout;
}

void SpectrogramComponent::paint (juce::Graphics& g)
{
    const auto layout = getLayout();
    g.setColour (juce::Colours::black);

    if (title.isNotEmpty())
    {
        g.setFont (juce::Font (titleFontHeight, juce::Font::bold));
        g.drawFittedText (title, layout.title, juce::Justification::centred, 1);
    }

    g.setFont (juce::Font (labelFontHeight));

    if (xLabel.isNotEmpty())
        g.drawFittedText (xLabel, layout.xLabel, juce::Justification::centred, 2);

    if (yLabel.isNotEmpty())
        drawUpwards (g, yLabel, layout.yLabel);

    if (colourBarLabel.isNotEmpty())
        drawUpwards (g, colourBarLabel, layout.colourBarLabel);

    if (! layout.colourBar.isEmpty())
    {
        // A copy, so the member keeps its own points. Running from bottom to top puts position 0,
        // the colour of minDecibels, at the foot of the bar, matching the tick labels.
        auto bar = gradient;
        bar.isRadial = false;
        bar.point1 = { 0.0f, (float) layout.colourBar.getBottom() };
        bar.point2 = { 0.0f, (float) layout.colourBar.getY() };
        g.setGradientFill (bar);
        g.fillRect (layout.colourBar);
        g.setColour (juce::Colours::black);
        g.drawRect (layout.colourBar.toFloat(), 1.0f);
    }

    // Held to the end of paint, so a rebuild on another thread can't change the image while it is
    // being drawn.
    const juce::ScopedLock guard (imageLock);

    if (spectrogramImage.isValid() && ! layout.plot.isEmpty())
    {
        g.drawImage (spectrogramImage, layout.plot.toFloat(), juce::RectanglePlacement::stretchToFit);
        g.setColour (juce::Colours::black);
        g.drawRect (layout.plot.toFloat(), 1.0f);
        drawTicks (g, layout);
    }
    else
    {
        g.setColour (juce::Colours::black);
        g.drawRect (layout.plot.toFloat(), 1.0f);
    }
}

void SpectrogramComponent::drawTicks (juce::Graphics& g, const Layout& layout) const
{
    const auto& plot = layout.plot;
    const auto& bar = layout.colourBar;
    g.setFont (juce::Font (tickFontHeight));

    // Every loop advances by at least one pixel, so each ends within its plot.
    if (const auto dx = pixelStep (timeStep, minTime, maxTime, plot.getWidth()); dx > 0.0)
    {
        for (int k = 0;; ++k)
        {
            const auto x = (double) plot.getX() + k * dx;

            if (x >= (double) plot.getRight())
                break;

            const auto px = juce::roundToInt (x);
            g.fillRect (px, plot.getBottom() - tickLength, 1, tickLength);
            g.drawText (juce::String (minTime + k * timeStep, 1), px - 15, plot.getBottom() + 5, 30, 20,
                        juce::Justification::centredTop, false);
        }
    }

    if (const auto dy = pixelStep (frequencyStep, minFrequency, maxFrequency, plot.getHeight()); dy > 0.0)
    {
        for (int k = 0;; ++k)
        {
            // Counts up from the last pixel row, which stands for minFrequency; labels are in
            // whole kilohertz, so 2000 Hz prints as 2.
            const auto y = (double) plot.getBottom() - 1.0 - k * dy;

            if (y < (double) plot.getY())
                break;

            const auto py = juce::roundToInt (y);
            g.fillRect (plot.getX(), py, tickLength, 1);
            g.drawText (juce::String (juce::roundToInt ((minFrequency + k * frequencyStep) / 1000.0)),
                        plot.getX() - 35, py - 10, 30, 20, juce::Justification::centredRight, false);
        }
    }

    // The plot's height serves for the bar too, because getLayout cuts both from the same
    // rectangle after the top and bottom strips are gone.
    if (const auto dl = pixelStep (decibelStep, minDecibels, maxDecibels, plot.getHeight()); dl > 0.0 && ! bar.isEmpty())
    {
        for (int k = 0;; ++k)
        {
            const auto y = (double) bar.getBottom() - 1.0 - k * dl;

            if (y < (double) bar.getY())
                break;

            const auto py = juce::roundToInt (y);
            g.fillRect (bar.getRight() - tickLength, py, tickLength, 1);
            g.drawText (juce::String (juce::roundToInt (minDecibels + k * decibelStep)), bar.getRight() + 5, py - 10,
                        30, 20, juce::Justification::centredLeft, false);
        }
    }
}

//==============================================================================
void SpectrogramComponent::mouseMove (const juce::MouseEvent& e)
{
    if (! hoverEnabled)
        return;

    const auto plot = getLayout().plot;
    // The event may carry another component's coordinates, so it is converted before being
    // compared with the plot.
    const auto position = e.getEventRelativeTo (this).position;

    if (! plot.toFloat().contains (position))
    {
        hoverDecibels = noLevel;
        return;
    }

    // Only tries the lock, so moving the mouse never waits for a rebuild.
    const juce::ScopedTryLock guard (imageLock);

    if (! guard.isLocked())
        return; // a rebuild is running; keep the last value

    if (! spectrogramImage.isValid())
    {
        hoverDecibels = noLevel;
        return;
    }

    // Undoes the stretch done in paint: with a plot 270 wide at x = 40 and an image 340 wide, a
    // mouse x of 175 is image column 135 * 340 / 270 = 170. The plot contains the position, so its
    // width and height aren't 0.
    const auto ix = juce::jlimit (0, spectrogramImage.getWidth() - 1,
                                  (int) ((position.x - (float) plot.getX()) * (float) spectrogramImage.getWidth()
                                         / (float) plot.getWidth()));
    const auto iy = juce::jlimit (0, spectrogramImage.getHeight() - 1,
                                  (int) ((position.y - (float) plot.getY()) * (float) spectrogramImage.getHeight()
                                         / (float) plot.getHeight()));
    const auto colour = spectrogramImage.getPixelAt (ix, iy);

    auto best = 0;
    // One more than the largest possible channel difference, so the first candidate is always
    // taken.
    auto bestDifference = 256;

    for (int i = 0; i <= hoverSteps; ++i)
    {
        // Tries 1001 evenly spaced gradient positions and keeps the one whose worst channel is
        // closest; on a tie the lower level stays.
        const auto candidate = gradient.getColourAtPosition ((double) i / hoverSteps);
        const auto difference = juce::jmax (std::abs ((int) candidate.getRed() - (int) colour.getRed()),
                                            std::abs ((int) candidate.getGreen() - (int) colour.getGreen()),
                                            std::abs ((int) candidate.getBlue() - (int) colour.getBlue()));

        if (difference < bestDifference)
        {
            best = i;
            bestDifference = difference;
        }
    }

    // The reading has steps of a thousandth of the range and can't leave it: with -100 to 0, best
    // = 750 gives -25, and levels clipped by colourOf read as an end of the range.
    hoverDecibels = minDecibels + (maxDecibels - minDecibels) * (double) best / hoverSteps;
}

void SpectrogramComponent::mouseExit (const juce::MouseEvent&)
{
    if (hoverEnabled)
        hoverDecibels = noLevel;
}

} // namespace juce::velk
