/*
 * Stereo pairs travel through two rings here. The audio side optionally low-passes and thins them,
 * then writes them to the input ring. updateFrame drains that ring, derives balance and
 * correlation, and turns the pairs into scaled polar points sorted by angle. paintFrame drains the
 * resulting point ring onto an image that survives between paints, so older traces fade instead of
 * vanishing. The push lock keeps filter and ring changes away from a running push, and the timer
 * lock guards the point ring. Code that takes several locks takes settings, frame, push and then
 * timer, in that order.
 */
#include "StereoScopeComponent.h"

#include <algorithm>
#include <cmath>

namespace juce::velk
{

namespace
{
    constexpr int scopeChannels = 2;
    constexpr float largestSample = 1.0e6f;
    constexpr float attackRange[] { 0.001f, 10000.0f };
    constexpr float releaseRange[] { 10.0f, 500000.0f };
    constexpr float silentRadius = 0.001f;
    constexpr float flatRadius = 1.0e-6f;
    constexpr float largestZoom = 8.0f;
    constexpr float traceReach = 4.0f; ///< a normalised radius of 1 reaches this many half-sides out
    constexpr int margin = 10;
    constexpr int meterStrip = 30;
    constexpr int meterBarOffset = 15;
    constexpr int squareInset = 20;

    // Infinity becomes 0 just like NaN, while a finite 2e6 is held to 1e6. Bounded values keep the
    // squares in updateFrame from overflowing.
    float sanitised (float v) noexcept
    {
        return std::isfinite (v) ? juce::jlimit (-largestSample, largestSample, v) : 0.0f;
    }

    float signOf (float v) noexcept
    {
        return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
    }

    /** Where the scope's parts go in an image of this size. */
    struct ScopeLayout
    {
        // The order of the cuts matters: the bottom strip is taken first and then narrowed, so the
        // balance bar ends where the correlation strip begins. An image of 300 x 200 leaves 280 x
        // 180 after the margin, a balance bar of 250 x 15, a correlation bar of 15 x 150 and a
        // square of side 150 - 20 = 130. In a small image the square stays empty, which paintFrame
        // checks for.
        explicit ScopeLayout (juce::Rectangle<int> bounds)
        {
            auto area = bounds.reduced (margin);
            auto balanceStrip = area.removeFromBottom (meterStrip);
            const auto correlationStrip = area.removeFromRight (meterStrip);
            balanceStrip.setWidth (area.getWidth());

            balanceBar = balanceStrip.withTrimmedTop (meterBarOffset);
            correlationBar = correlationStrip.withTrimmedLeft (meterBarOffset);

            const auto side = juce::jmin (area.getWidth(), area.getHeight()) - squareInset;

            if (side > 0)
                square = juce::Rectangle<int> (side, side).withCentre (area.getCentre());
        }

        juce::Rectangle<int> square, balanceBar, correlationBar;
    };

    /** A meter marker: value +1 sits at the start of the bar, -1 at its end. */
    void drawMarker (juce::Graphics& g, juce::Rectangle<int> bar, bool horizontal, float value)
    {
        const auto length = (float) (horizontal ? bar.getWidth() : bar.getHeight());
        const auto thickness = (float) (horizontal ? bar.getHeight() : bar.getWidth()) - 4.0f;

        if (thickness <= 0.0f || length <= 0.0f)
            return;

        // The marker is 8 pixels long until the bar reaches 900, then a hundredth of the bar. In a
        // bar of 250 its centre runs from 6 at +1 through 125 at 0 to 244 at -1, which leaves a
        // gap of 2 pixels at both ends.
        const auto m = length / 100.0f < 9.0f ? 8.0f : length / 100.0f;
        const auto centre = 2.0f + m * 0.5f + (0.5f - value * 0.5f) * (length - m - 4.0f);

        if (horizontal)
            g.fillRect ((float) bar.getX() + centre - m * 0.5f, (float) bar.getY() + 2.0f, m, thickness);
        else
            g.fillRect ((float) bar.getX() + 2.0f, (float) bar.getY() + centre - m * 0.5f, thickness, m);
    }
} // namespace

//==============================================================================
StereoScopeComponent::StereoScopeComponent (int inputRingSize, int pointRingSize)
    : AudioVisualisationComponent (scopeChannels),
      inputFifo (juce::jmax (2, inputRingSize)),
      pointFifo (juce::jmax (2, pointRingSize)),
      inputStorage (scopeChannels, juce::jmax (2, inputRingSize)),
      pointStorage (scopeChannels, juce::jmax (2, pointRingSize)),
      polarBuffer (scopeChannels, maxPairsPerFrame),
      drawBuffer (scopeChannels, maxPairsPerFrame),
      decimationBuffer (scopeChannels, 1)
{
    // Each ring and its storage get the same size, because the ring's indices address the storage
    // directly. An AbstractFifo keeps one slot free, so a size below 2 could hold nothing.
    inputStorage.clear();
    pointStorage.clear();
    polarBuffer.clear();
    drawBuffer.clear();
    decimationBuffer.clear();
    // updateFrame puts at most maxPairsPerFrame entries in here, so the vector does not grow while
    // frames run.
    sortedPoints.reserve ((size_t) maxPairsPerFrame);
    // A rate of 60 serves until startRenderTimer prepares both followers again with the refresh
    // rate from the settings.
    balanceFollower.prepare (60.0, 1, 1);
    correlationFollower.prepare (60.0, 1, 1);
}

StereoScopeComponent::~StereoScopeComponent()
{
    // When the base destructor runs, this class's members and overrides are already gone, so
    // rendering has to stop here.
    stopRendering();
}

//==============================================================================
void StereoScopeComponent::setColours (juce::Colour background, juce::Colour trace, juce::Colour guide,
                                       juce::Colour marker)
{
    // No lock is taken, so this must not run alongside painting. Outside the square the new
    // background shows at the next paint; inside it blends in at the pace of the fade.
    backgroundColour = background;
    traceColour = trace;
    guideColour = guide;
    markerColour = marker;
}

void StereoScopeComponent::setDecimationFactor (int newFactor)
{
    // With the push lock held, pushStereoBuffer's try-lock fails and that block is dropped, so a
    // push sees the old factor and filters or the new ones, not a mixture.
    const juce::ScopedLock settingsGuard (settingsLock);
    const juce::ScopedLock frameGuard (frameLock);
    const RealtimeSpinLock::ScopedLock pushGuard (pushLock);

    decimationFactor = newFactor;
    // Starting the count at 0 means the first pair after the change is kept.
    decimationPhase = 0;
    setUpFilters();
}

void StereoScopeComponent::setUpFilters()
{
    const auto factor = decimationFactor.load();
    const double rate = sampleRate;

    // The negated test also catches a NaN rate. Returning early leaves the old coefficients in
    // place, which does no harm below a factor of 2 because pushChannel then bypasses the filters.
    // A factor set before the rate is known gets its filters when prepare calls this again.
    if (factor < 2 || ! (rate > 0.0))
        return;

    // Second-order Butterworth low-pass by the bilinear transform.
    const auto cutoff = 0.499 * rate / (double) factor;
    // At 48000 Hz and a factor of 4 the cutoff is 5988 Hz, just under half the new rate of 12000,
    // and k is about 2.42. The coefficients give a gain of 1 at 0 Hz, so slow signals keep their
    // level.
    const auto k = 1.0 / std::tan (juce::MathConstants<double>::pi * cutoff / rate);
    const auto root2 = std::sqrt (2.0);
    const auto g = 1.0 / (1.0 + root2 * k + k * k);
    const juce::IIRCoefficients coefficients (g, 2.0 * g, g, 1.0, 2.0 * (1.0 - k * k) * g,
                                              (1.0 - root2 * k + k * k) * g);
    leftFilter.setCoefficients (coefficients);
    rightFilter.setCoefficients (coefficients);
}

void StereoScopeComponent::prepare (double newSampleRate, int newBlockSize, bool clear)
{
    const juce::ScopedLock settingsGuard (settingsLock);
    const juce::ScopedLock frameGuard (frameLock);
    const RealtimeSpinLock::ScopedLock pushGuard (pushLock);

    AudioVisualisationComponent::prepareWhileLocked (newSampleRate, newBlockSize, false);
    // At least one sample is needed: pushChannel advances by this buffer's length, and its loop
    // would not end with a length of 0.
    decimationBuffer.setSize (scopeChannels, juce::jmax (1, newBlockSize));
    decimationBuffer.clear();
    setUpFilters();

    // Clearing comes last, so the filters restart from silence with their new coefficients already
    // set.
    if (clear)
        resetSampleFifos();
}

void StereoScopeComponent::resetSampleFifos()
{
    // Resetting a ring is not safe against a simultaneous push, so callers must keep pushes out,
    // as prepare does by holding the push lock.
    AudioVisualisationComponent::resetSampleFifos();

    inputStorage.clear();
    inputFifo.reset();
    leftFilter.reset();
    rightFilter.reset();
    decimationPhase = 0;

    // The points are read while painting, which prepare does not otherwise wait for.
    const juce::ScopedLock timerGuard (timerLock);
    pointStorage.clear();
    pointFifo.reset();
}

void StereoScopeComponent::resetFrameFifos()
{
    AudioVisualisationComponent::resetFrameFifos();

    // The followers are reset along with the published values; otherwise the next frame would
    // continue the ballistics from the old reading.
    balanceFollower.reset (0.0f);
    correlationFollower.reset (0.0f);
    balance = 0.0f;
    correlation = 0.0f;

    const juce::ScopedLock timerGuard (timerLock);
    pointStorage.clear();
    pointFifo.reset();
}

void StereoScopeComponent::allocateFrameFifos()
{
    // The window is an eighth of the sample ring, and the capacity is rounded down to eight whole
    // windows: 4100 samples give a window of 512 and a capacity of 4096. Rings shorter than 8
    // still get a window of 1.
    const auto window = juce::jmax (1, sampleFifoBuffer.getNumSamples() / 8);
    const auto capacity = 8 * window;

    frameWindowBuffer.setSize (numChannels, window);
    frameWindowBuffer.clear();

    for (int i = 0; i < numChannels; ++i)
        frameFifos.set (i, new WindowedFifo (capacity, window), true);

    if (frameFifoBuffer.getNumChannels() != numChannels || frameFifoBuffer.getNumSamples() != capacity)
        frameFifoBuffer.setSize (numChannels, capacity, false, false, true);
}

void StereoScopeComponent::startRenderTimer()
{
    AudioVisualisationComponent::startRenderTimer();

    const auto window = juce::jmax (1, sampleFifoBuffer.getNumSamples() / 8);
    scopeWorkBuffer.setSize (scopeChannels, 2 * window);
    scopeWorkBuffer.clear();

    const auto current = getSettings();
    // Both followers receive one value per frame, so their sample rate is the refresh rate. The
    // lower limit of 1 keeps a refresh rate of 0 from reaching them.
    const auto frameRate = (double) juce::jlimit (1, 1000, current.refreshRate);

    for (auto* follower : { &balanceFollower, &correlationFollower })
    {
        // Out-of-range times are pulled to the nearest limit: an attack of 0 becomes 0.001 and a
        // release of 5 becomes 10.
        follower->setAttackTime (juce::jlimit (attackRange[0], attackRange[1], current.attackTime));
        follower->setReleaseTime (juce::jlimit (releaseRange[0], releaseRange[1], current.releaseTime));
        follower->dual = false;
        follower->prepare (frameRate, 1, 1);
    }
}

void StereoScopeComponent::resized()
{
    AudioVisualisationComponent::resized();

    const auto w = getWidth();
    const auto h = getHeight();

    // An unchanged size keeps the image, and with it the fading trace.
    if (traceImage.getWidth() == w && traceImage.getHeight() == h)
        return;

    if (w <= 0 || h <= 0)
    {
        // A null image makes paintFrame return at once.
        traceImage = {};
        return;
    }

    // The image is created without clearing, so its pixels are undefined until the fill below.
    traceImage = juce::Image (juce::Image::RGB, w, h, false);
    juce::Graphics g (traceImage);
    g.fillAll (backgroundColour);
}

//==============================================================================
void StereoScopeComponent::pushStereoBuffer (const juce::dsp::AudioBlock<const float>& block, float gain) noexcept
{
    if (! sampleFifosPrepared || ! enabled || block.getNumChannels() != (size_t) scopeChannels)
        return;

    // The audio thread must not wait, so a block that meets a held lock is lost as a whole.
    const RealtimeSpinLock::ScopedTryLock guard (pushLock);

    // The prepared flag is read again because it may have changed between the first test and
    // taking the lock.
    if (! guard.isLocked() || ! sampleFifosPrepared)
        return;

    pushChannel (block, 0, gain);
}

void StereoScopeComponent::writePairs (const float* left, const float* right, int count, float gain) noexcept
{
    // When the ring is nearly full, the earliest pairs of the block go in and the rest are
    // dropped: with 100 free slots, 512 offered pairs shrink to the first 100.
    const auto accepted = juce::jmin (count, inputFifo.getFreeSpace());

    if (accepted <= 0)
        return;

    int start1, size1, start2, size2;
    inputFifo.prepareToWrite (accepted, start1, size1, start2, size2);

    const auto write = [&] (int start, int size, int offset)
    {
        auto* l = inputStorage.getWritePointer (0, start);
        auto* r = inputStorage.getWritePointer (1, start);

        for (int i = 0; i < size; ++i)
        {
            // The check follows the multiplication, so a product that overflows through the gain
            // is caught too.
            l[i] = sanitised (gain * left[offset + i]);
            r[i] = sanitised (gain * right[offset + i]);
        }
    };

    // A write that passes the end of the ring comes in two parts, and the second part continues
    // reading the source at size1. Publishing with finishedWrite comes last, so the reader cannot
    // see slots that are still being filled.
    write (start1, size1, 0);
    write (start2, size2, size1);
    inputFifo.finishedWrite (size1 + size2);
}

void StereoScopeComponent::pushChannel (const juce::dsp::AudioBlock<const float>& block, int, float gain) noexcept
{
    if (block.getNumChannels() != (size_t) scopeChannels)
        return;

    const auto* left = block.getChannelPointer (0);
    const auto* right = block.getChannelPointer (1);
    const auto numSamples = (int) block.getNumSamples();
    const auto factor = decimationFactor.load();

    if (factor < 2)
    {
        writePairs (left, right, numSamples, gain);
        return;
    }

    // A block longer than the prepared size goes through the filters in pieces.
    const auto chunk = decimationBuffer.getNumSamples();
    auto* l = decimationBuffer.getWritePointer (0);
    auto* r = decimationBuffer.getWritePointer (1);

    for (int done = 0; done < numSamples; done += chunk)
    {
        const auto n = juce::jmin (chunk, numSamples - done);

        for (int i = 0; i < n; ++i)
        {
            // Samples are cleaned before filtering because a NaN would stay in the filters'
            // feedback and spoil everything after it.
            l[i] = sanitised (left[done + i]);
            r[i] = sanitised (right[done + i]);
        }

        leftFilter.processSamples (l, n);
        rightFilter.processSamples (r, n);

        auto kept = 0;

        for (int i = 0; i < n; ++i)
        {
            if (decimationPhase == 0)
            {
                // Compacting in place works because kept never exceeds i. The phase outlives the
                // block: with a factor of 4, a block of 10 keeps pairs 0, 4 and 8 and leaves the
                // phase at 2, so the next block starts with its pair 2.
                l[kept] = l[i];
                r[kept] = r[i];
                ++kept;
            }

            decimationPhase = (decimationPhase + 1) % factor;
        }

        writePairs (l, r, kept, gain);
    }
}

//==============================================================================
void StereoScopeComponent::updateFrame()
{
    AudioVisualisationComponent::updateFrame();

    auto ready = inputFifo.getNumReady();

    if (ready > maxPairsPerFrame)
    {
        // Skipping the oldest pairs keeps the display current and the copy within polarBuffer: of
        // 3000 waiting pairs, 1976 are discarded.
        inputFifo.finishedRead (ready - maxPairsPerFrame);
        ready = maxPairsPerFrame;
    }

    int start1, size1, start2, size2;
    inputFifo.prepareToRead (ready, start1, size1, start2, size2);

    for (int ch = 0; ch < scopeChannels; ++ch)
    {
        polarBuffer.copyFrom (ch, 0, inputStorage, ch, start1, size1);
        polarBuffer.copyFrom (ch, size1, inputStorage, ch, start2, size2);
    }

    inputFifo.finishedRead (size1 + size2);
    const auto count = size1 + size2;

    // The left and right samples are overwritten in place by radius and angle, so both must be
    // read before either is written.
    auto* radius = polarBuffer.getWritePointer (0);
    auto* angle = polarBuffer.getWritePointer (1);
    auto largest = 0.0f;
    double sumBalance = 0.0, sumCorrelation = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const auto left = radius[i];
        const auto right = angle[i];
        const auto r = std::sqrt (left * left + right * right);
        // The turn by -135 degrees makes L = R = 1 come out at -90 degrees, which points straight
        // up because image y grows downwards.
        const auto theta = std::atan2 (right, left) - 0.75f * juce::MathConstants<float>::pi;

        // The sine of the doubled angle equals (L² - R²) / (L² + R²): +1 for left only, 0 for
        // equal levels and -1 for right only. Correlation compares only signs, so 75 agreeing and
        // 25 opposing pairs average 0.5 whatever their loudness.
        sumBalance += std::sin (2.0 * (double) theta);
        sumCorrelation += (double) (signOf (left) * signOf (right));
        largest = juce::jmax (largest, r);
        radius[i] = r;
        angle[i] = theta;
    }

    auto frameBalance = 0.0f, frameCorrelation = 0.0f;

    // Without the threshold a frame of zeros would read as fully left, since atan2 (0, 0) is 0,
    // the same as for a left-only pair. Empty and silent frames feed 0 to the followers, so the
    // meters drift back to the middle.
    if (count > 0 && largest >= silentRadius)
    {
        frameBalance = (float) (sumBalance / count);
        frameCorrelation = juce::jlimit (-1.0f, 1.0f, (float) (sumCorrelation / count));
    }

    balance = juce::jlimit (-1.0f, 1.0f, balanceFollower.processSample (0, frameBalance));
    correlation = juce::jlimit (-1.0f, 1.0f, correlationFollower.processSample (0, frameCorrelation));

    // The loudest point is scaled to radius 1, but quiet frames are raised at most 8 times: a peak
    // of 0.5 gets a zoom of 2, while 0.05 gets 8 and reaches only 0.4.
    const auto zoom = largest < flatRadius ? 1.0f : juce::jmin (1.0f / largest, largestZoom);
    sortedPoints.clear();

    for (int i = 0; i < count; ++i)
        sortedPoints.emplace_back (angle[i], radius[i] * zoom);

    // Pairs compare by angle first and radius second, so the trace sweeps around the centre and
    // does not follow time. The ordering relies on finite values, which the cleaned input
    // provides.
    std::sort (sortedPoints.begin(), sortedPoints.end());

    const juce::ScopedLock timerGuard (timerLock);
    // If the point ring lacks space, the points with the largest angles are left out. Storage
    // channel 0 takes the radius and channel 1 the angle, the reverse of their order in
    // sortedPoints.
    const auto accepted = juce::jmin (count, pointFifo.getFreeSpace());
    pointFifo.prepareToWrite (accepted, start1, size1, start2, size2);

    const auto write = [&] (int start, int size, int offset)
    {
        for (int i = 0; i < size; ++i)
        {
            pointStorage.setSample (0, start + i, sortedPoints[(size_t) (offset + i)].second);
            pointStorage.setSample (1, start + i, sortedPoints[(size_t) (offset + i)].first);
        }
    };

    write (start1, size1, 0);
    write (start2, size2, size1);
    pointFifo.finishedWrite (size1 + size2);
}

void StereoScopeComponent::paintFrame (juce::Graphics& g)
{
    if (! traceImage.isValid())
        return;

    const auto bounds = traceImage.getBounds();
    const ScopeLayout layout (bounds);
    const auto& square = layout.square;

    {
        juce::Graphics ig (traceImage);

        // The default fade of 0.2 gives an alpha of 51, so an old trace keeps about 80 percent per
        // paint and roughly a tenth after ten paints. At 0 nothing fades; at 1 every paint starts
        // afresh.
        const auto alpha = fadeAmount <= 0.0f ? 0 : fadeAmount >= 1.0f ? 255 : nearest (fadeAmount * 255.0f);
        ig.setColour (backgroundColour.withAlpha ((juce::uint8) alpha));
        ig.fillAll();

        if (! square.isEmpty())
        {
            const auto sq = square.toFloat();
            const float dashes[] { 5.0f, 2.0f, 5.0f };
            ig.setColour (guideColour);
            ig.drawDashedLine ({ sq.getTopLeft(), sq.getBottomRight() }, dashes, 3, 1.0f);
            ig.drawDashedLine ({ sq.getBottomLeft(), sq.getTopRight() }, dashes, 3, 1.0f);

            // Points from several frames may be waiting and are joined into one path. Reading them
            // also uses them up, so a repaint without a new frame draws no trace and only fades
            // the old one.
            auto ready = pointFifo.getNumReady();

            if (ready > maxPairsPerFrame)
            {
                pointFifo.finishedRead (ready - maxPairsPerFrame);
                ready = maxPairsPerFrame;
            }

            int start1, size1, start2, size2;
            pointFifo.prepareToRead (ready, start1, size1, start2, size2);

            for (int ch = 0; ch < scopeChannels; ++ch)
            {
                drawBuffer.copyFrom (ch, 0, pointStorage, ch, start1, size1);
                drawBuffer.copyFrom (ch, size1, pointStorage, ch, start2, size2);
            }

            pointFifo.finishedRead (size1 + size2);
            const auto count = size1 + size2;

            if (count > 0)
            {
                const auto centre = sq.getCentre();
                // For a square of side 130 the reach is 260 pixels, so a radius of 0.25 already
                // touches the edge and louder points run beyond it.
                const auto reach = traceReach * sq.getWidth() * 0.5f;
                juce::Path trace;
                trace.startNewSubPath (centre);

                for (int i = 0; i < count; ++i)
                {
                    const auto r = drawBuffer.getSample (0, i);
                    const auto theta = drawBuffer.getSample (1, i);
                    trace.lineTo (centre + juce::Point<float> (std::cos (theta), std::sin (theta)) * r * reach);
                }

                ig.setColour (traceColour);
                ig.strokePath (trace, juce::PathStrokeType (2.0f));
            }
        }

        // Everything outside the square, trace included, gives way to the background.
        ig.setColour (backgroundColour);

        if (square.isEmpty())
        {
            ig.fillAll();
        }
        else
        {
            // Four strips around the square hide the overshooting trace and wipe the previous
            // markers, since both meter bars lie outside the square. This has to come after the
            // trace and before the markers and frames.
            ig.fillRect (bounds.withBottom (square.getY()));
            ig.fillRect (bounds.withTop (square.getBottom()));
            ig.fillRect (juce::Rectangle<int>::leftTopRightBottom (0, square.getY(), square.getX(), square.getBottom()));
            ig.fillRect (juce::Rectangle<int>::leftTopRightBottom (square.getRight(), square.getY(), bounds.getRight(),
                                                                   square.getBottom()));
        }

        ig.setColour (markerColour);
        drawMarker (ig, layout.balanceBar, true, balance.load());
        drawMarker (ig, layout.correlationBar, false, correlation.load());

        ig.setColour (guideColour);
        for (const auto& frame : { square, layout.balanceBar, layout.correlationBar })
            if (! frame.isEmpty())
                ig.drawRect (frame.toFloat(), 1.0f);
    }

    g.drawImageAt (traceImage, 0, 0);
}

} // namespace juce::velk
