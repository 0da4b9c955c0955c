/*
 * Turns windows of samples into spectra and spectra into smoothed points ready to draw, in two
 * stages joined by the frame rings. updateFrame() windows and transforms the samples of each
 * channel and writes one spectrum in dB to that channel's ring; paintFrame() reads the newest
 * spectrum back, maps it onto display points, runs the ballistics and then calls the subclass's
 * drawing. The sizes must agree along the way: the transform length comes from the sample ring,
 * the frame rings from the transform length, and the scratch buffers are sized in
 * startRenderTimer(). Where they disagree, the channel or the whole pass is skipped, so the last
 * levels stay.
 */
#include "SpectrumAnalyzerComponent.h"

#include <cmath>
#include <limits>

namespace juce::velk
{

namespace
{
    // Marks "no data". It lies below the -160 dB floor of a computed bin, so in the maximum over a
    // band a real bin always wins.
    constexpr float emptyLevel = -300.0f;
    // Applied to 20 log10 of a power and halved afterwards, which makes the floor of a stored
    // level -160 dB.
    constexpr double powerFloorDb = -320.0;
    constexpr float attackRange[] { 0.001f, 10000.0f };
    constexpr float releaseRange[] { 10.0f, 500000.0f };
    // Bounds the coordinates put into a path: an empty point at -300 dB is drawn as if at -200 dB.
    constexpr float drawnLevelRange[] { -200.0f, 60.0f };

    /** Copies a ring's newest window into dest (at most windowSize values); returns the count. */
    int readWindow (AudioVisualisationComponent::WindowedFifo& fifo, const float* ring, float* dest) noexcept
    {
        // The window may wrap round the end of the ring. The first part starts at span.start, the
        // second at index 0, and they land in dest one after the other, oldest first. The caller
        // must make sure dest has room for the fifo's window.
        const auto span = fifo.prepareToRead();
        std::copy (ring + span.start, ring + span.start + span.first, dest);
        std::copy (ring, ring + span.second, dest + span.first);
        fifo.finishedRead();
        return span.total();
    }
} // namespace

//==============================================================================
SpectrumAnalyzerComponent::SpectrumAnalyzerComponent (int numChannelsToUse)
    : AudioVisualisationComponent (numChannelsToUse)
{
}

SpectrumAnalyzerComponent::~SpectrumAnalyzerComponent()
{
    // Must happen here and not be left to the base class: by the time the base destructor runs,
    // the buffers and followers used by a frame are already destroyed.
    stopRendering();
}

SpectrumAnalyzerComponent::AnalyzerSettings SpectrumAnalyzerComponent::getAnalyzerSettings() const
{
    const juce::ScopedLock guard (analyzerLock);
    return analyzerSettings;
}

void SpectrumAnalyzerComponent::setAnalyzerSettings (const AnalyzerSettings& newSettings)
{
    const juce::ScopedLock guard (analyzerLock);
    analyzerSettings = newSettings;
}

void SpectrumAnalyzerComponent::setDisplayPoints (int numPoints, float minHz, float maxHz)
{
    // Painting reads these vectors under the same lock, so their sizes cannot change halfway
    // through a frame.
    const juce::ScopedLock timerGuard (timerLock);

    numDisplayPoints = juce::jmax (1, numPoints);
    numDisplayBands = numDisplayPoints;
    minFrequency = minHz;
    maxFrequency = maxHz;
    pointPositions.assign ((size_t) numDisplayPoints, 0.0f);
    pointLevels.assign ((size_t) numChannels, std::vector<float> ((size_t) numDisplayPoints, emptyLevel));
    // Followers added here get their times, rate and channel count in startRenderTimer(), so this
    // call has to come before it.
    bandFollowers.resize ((size_t) numDisplayBands);
}

//==============================================================================
void SpectrumAnalyzerComponent::allocateFrameFifos()
{
    // The sample ring holds eight windows, so it must have its size before this runs. A ring of
    // 17640 samples gives a window of 2205 and a transform of 4096 points.
    const auto windowLength = juce::jmax (1, sampleFifoBuffer.getNumSamples() / 8);
    const auto n = juce::nextPowerOfTwo (windowLength);

    if (n != fftSize)
    {
        fftSize = n;
        // The real transform works in place and leaves pairs of real and imaginary parts, which
        // needs twice as many floats as input samples.
        fftBuffer.setSize (1, 2 * n);
        fft = std::make_unique<FFT> (nearest (std::log2 ((double) n)));

        // Hann, scaled so its values add up to n: a full-scale sine on a bin then reads 0 dB.
        window.assign ((size_t) n, 1.0f);

        if (n > 1)
        {
            double sum = 0.0;

            for (int i = 0; i < n; ++i)
            {
                window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (n - 1)));
                sum += window[(size_t) i];
            }

            if (sum > 0.0)
                for (auto& w : window)
                    w = (float) (w * n / sum);
            else
                std::fill (window.begin(), window.end(), 1.0f); // two points of Hann are both 0
        }
    }

    const auto bins = fftSize / 2 + 1;

    // Room for eight spectra, read one spectrum at a time. The array owns its fifos, so set()
    // deletes the one it replaces; no pointer to an old fifo may be kept across this call.
    for (int i = 0; i < numChannels; ++i)
        frameFifos.set (i, new WindowedFifo (8 * bins, bins), true);

    if (frameFifoBuffer.getNumChannels() != numChannels || frameFifoBuffer.getNumSamples() != 8 * bins)
        frameFifoBuffer.setSize (numChannels, 8 * bins, false, false, true);
}

void SpectrumAnalyzerComponent::resetFrameFifos()
{
    for (auto* fifo : frameFifos)
        fifo->reset();

    for (int ch = 0; ch < frameFifoBuffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (frameFifoBuffer.getWritePointer (ch), emptyLevel,
                                           frameFifoBuffer.getNumSamples());
}

void SpectrumAnalyzerComponent::startRenderTimer()
{
    // The base goes first; the buffers below then take their size from fftSize.
    // updateDisplayPoints() does nothing until both have exactly fftSize / 2 + 1 values.
    AudioVisualisationComponent::startRenderTimer();

    const auto bins = fftSize / 2 + 1;

    if (spectrumBuffer.getNumChannels() != 1 || spectrumBuffer.getNumSamples() != bins)
        spectrumBuffer.setSize (1, bins);

    if (slopeBuffer.getNumChannels() != 1 || slopeBuffer.getNumSamples() != bins)
        slopeBuffer.setSize (1, bins);

    const auto current = getSettings();
    // The ballistics advance one step per painted frame, so their sample rate is the refresh rate,
    // not that of the audio.
    const auto frameRate = (double) juce::jlimit (1, 1000, current.refreshRate);
    const auto bands = juce::jmin (numDisplayBands, (int) bandFollowers.size());

    for (int j = 0; j < bands; ++j)
    {
        auto& follower = bandFollowers[(size_t) j];
        follower.setAttackTime (juce::jlimit (attackRange[0], attackRange[1], current.attackTime));
        follower.setReleaseTime (juce::jlimit (releaseRange[0], releaseRange[1], current.releaseTime));
        follower.prepare (frameRate, 1, numChannels);
        follower.reset (emptyLevel);
    }
}

void SpectrumAnalyzerComponent::renderingStarted()
{
    const auto bands = juce::jmin (numDisplayBands, (int) bandFollowers.size());

    // Clears followers and stored levels together; otherwise a new run would start by falling from
    // the levels of the previous one.
    for (int j = 0; j < bands; ++j)
        bandFollowers[(size_t) j].reset (emptyLevel);

    for (auto& levels : pointLevels)
        std::fill (levels.begin(), levels.end(), emptyLevel);
}

//==============================================================================
void SpectrumAnalyzerComponent::updateFrame()
{
    AudioVisualisationComponent::updateFrame();

    if (fft == nullptr || fftSize < 1)
        return;

    const auto n = fftSize;
    const auto bins = n / 2 + 1;
    auto* data = fftBuffer.getWritePointer (0);
    // This is (2 / n) squared. A sine of amplitude 1 on a bin has magnitude n / 2 after the scaled
    // window, so its power becomes 1, which is 0 dB.
    const auto scale = 4.0 / ((double) n * (double) n);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // The transform follows the sample window (re-prepared with it), so the
        // window always fits; a ring that has not caught up yet is skipped.
        if (sampleFifos[ch]->windowSize > n || frameFifos[ch]->windowSize != bins)
            continue;

        // The buffer still holds the previous transform's output. Clearing it also pads a window
        // shorter than n with zeros.
        fftBuffer.clear();
        readWindow (*sampleFifos[ch], sampleFifoBuffer.getReadPointer (ch), data);

        juce::FloatVectorOperations::multiply (data, window.data(), juce::jmin ((int) window.size(), n));
        fft->performRealOnlyForwardTransform (data, false);

        auto& fifo = *frameFifos[ch];
        const auto span = fifo.prepareToWrite (bins);
        auto* ring = frameFifoBuffer.getWritePointer (ch);

        for (int b = 0; b < span.total(); ++b)
        {
            const auto re = (double) data[2 * b];
            const auto im = (double) data[2 * b + 1];
            const auto p = scale * (re * re + im * im);
            // Half of 20 log10 (power) is the level in dB. Amplitude 0.5 gives p = 0.25, about
            // -12.04, halved to -6.02 dB. The p > 0 test keeps zero and NaN out of the logarithm;
            // both store -160 dB.
            const auto level = (float) (0.5 * (p > 0.0 ? juce::jmax (20.0 * std::log10 (p), powerFloorDb) : powerFloorDb));
            // The first span.first bins go to span.start onwards and the rest wrap to the
            // beginning of the ring.
            ring[b < span.first ? span.start + b : b - span.first] = level;
        }

        fifo.finishedWrite (span.total());
    }
}

void SpectrumAnalyzerComponent::paintFrame (juce::Graphics& g)
{
    updateDisplayPoints();
    paintSpectrum (g);
}

void SpectrumAnalyzerComponent::updateDisplayPoints()
{
    const auto bins = fftSize / 2 + 1;

    if (fftSize < 1 || spectrumBuffer.getNumSamples() != bins || slopeBuffer.getNumSamples() != bins)
        return;

    const auto points = juce::jmin (numDisplayPoints, numDisplayBands, (int) bandFollowers.size(),
                                    (int) pointPositions.size());
    const auto rate = (double) sampleRate;
    const auto lowest = (double) minFrequency;
    const auto highest = (double) maxFrequency;
    const auto usableRange = lowest > 0.0 && highest > 0.0 && rate > 0.0 && std::isfinite (lowest)
                             && std::isfinite (highest) && std::isfinite (rate);

    // Ratio of neighbouring points; a single point sits at the lowest frequency.
    const auto ratio = usableRange && points > 1 ? std::pow (10.0, std::log10 (highest / lowest) / (points - 1)) : 1.0;
    // The band of a point reaches half a step to either side on the logarithmic scale, so the
    // upper edge of one band is the lower edge of the next.
    const auto lowerEdge = std::pow (ratio, -0.5);
    const auto upperEdge = std::pow (ratio, 0.5);
    const auto last = bins - 1;

    auto* r = spectrumBuffer.getWritePointer (0);
    auto* s = slopeBuffer.getWritePointer (0);

    for (int ch = 0; ch < juce::jmin (numChannels, (int) pointLevels.size()); ++ch)
    {
        if (frameFifos[ch]->windowSize != bins)
            continue;

        const auto count = readWindow (*frameFifos[ch], frameFifoBuffer.getReadPointer (ch), r);
        // A short read would otherwise leave bins of the previous channel in the shared buffer.
        std::fill (r + count, r + bins, emptyLevel);

        // The end bins lack a neighbour on one side, so their slope is taken as flat.
        s[0] = 0.0f;
        s[last] = 0.0f;

        for (int b = 1; b < last; ++b)
            s[b] = (r[b + 1] - r[b - 1]) * 0.5f;

        auto& levels = pointLevels[(size_t) ch];
        // Positions are fractional bin numbers: 20 Hz at 48 kHz with 4096 points is about 1.71.
        // Multiplying by the ratio at the end of each pass moves on to the next point.
        auto position = usableRange ? (double) fftSize * lowest / rate : 0.0;

        for (int j = 0; j < juce::jmin (points, (int) levels.size()); ++j)
        {
            auto value = emptyLevel;
            const auto lo = std::floor (position * lowerEdge);
            const auto hi = std::floor (position * upperEdge);

            // Only bands that have bins beneath them are read: nothing above
            // Nyquist, nothing below bin 0.
            if (usableRange && std::isfinite (position) && lo >= 0.0 && lo <= (double) last)
            {
                const auto width = hi - lo;

                if (width == 0.0 || width == 1.0)
                {
                    // A position exactly on the last bin has no bin to its right, so the segment
                    // before it is used with d = 1, where the cubic yields r[last].
                    const auto b = position == (double) last ? last - 1 : (int) lo;

                    if (b >= 0 && b + 1 <= last)
                    {
                        // Cubic Hermite between bins b and b + 1, with the slopes as tangents.
                        const auto d = (float) (position - b);
                        const auto delta = r[b + 1] - r[b];
                        value = (((s[b] + s[b + 1] - 2.0f * delta) * d + (3.0f * delta - 2.0f * s[b] - s[b + 1])) * d
                                 + s[b]) * d
                                + r[b];
                    }
                }
                else
                {
                    // Starting one past lo gives a bin on a shared edge to the lower band alone.
                    // With a ratio of 10 and a first position of 1.71, the first band covers bins
                    // 1 to 5 and the second bins 6 to 53.
                    const auto first = (int) lo + 1;
                    const auto end = (int) juce::jmin (hi, (double) last);

                    for (int b = first; b <= end; ++b)
                        value = b == first ? r[b] : juce::jmax (value, r[b]);
                }
            }

            auto& follower = bandFollowers[(size_t) j];
            levels[(size_t) j] = follower.processSample (ch, value);
            follower.snapToZero();

            // Positions are the same for all channels, so the first one writes them. They run
            // evenly from 0 to 1 because the frequencies are spaced logarithmically.
            if (ch == 0)
                pointPositions[(size_t) j] = points > 1 ? (float) j / (float) (points - 1) : 0.0f;

            position *= ratio;
        }
    }
}

//==============================================================================
float SpectrumAnalyzerComponent::levelToY (float level, const AnalyzerSettings& s, float h) noexcept
{
    // With -100 to 0 dB and a height of 200, a level of -25 dB lands at y = 50. Levels outside the
    // range give a y outside the component. Callers probe for NaN once before building a path.
    const auto range = s.maxDecibels - s.minDecibels;

    if (! std::isfinite (range) || range == 0.0f)
        return std::numeric_limits<float>::quiet_NaN();

    return (1.0f - (level - s.minDecibels) / range) * h;
}

void SpectrumAnalyzerComponent::fillAndStroke (juce::Graphics& g, const juce::Path& path, const AnalyzerSettings& s)
{
    if (s.fillColour.getAlpha() > 0)
    {
        g.setColour (s.fillColour);
        g.fillPath (path);
    }

    if (s.lineColour.getAlpha() > 0)
    {
        g.setColour (s.lineColour);
        g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }
}

void SpectrumAnalyzerComponent::drawSpectrumBars (juce::Graphics& g)
{
    const auto s = getAnalyzerSettings();
    const auto w = (float) renderWidth.load();
    const auto h = (float) renderHeight.load();
    const auto points = numDisplayPoints;

    if (points <= 0 || std::isnan (levelToY (0.0f, s, h)))
        return;

    const auto* levels = pointLevels.empty() ? nullptr : &pointLevels.front();
    // Bars are spaced (w + 1) / points apart with a gap of one pixel, and the last ends at w. For
    // w = 99 and 10 points they are 9 wide and start at 0, 10, ... 90.
    const auto barWidth = juce::jmax (0.0f, (w + 1.0f) / (float) points - 1.0f);
    juce::Path bars;

    for (int i = 0; i < points; ++i)
    {
        const auto level = levels != nullptr && (size_t) i < levels->size()
                               ? juce::jlimit (drawnLevelRange[0], drawnLevelRange[1], (*levels)[(size_t) i])
                               : 0.0f;
        const auto position = (size_t) i < pointPositions.size() ? pointPositions[(size_t) i] : 0.0f;
        const auto y = levelToY (level, s, h);
        const auto x = position * (w + 1.0f) * (float) (points - 1) / (float) points;
        // A level below the minimum has its y under the bottom edge; the limit makes that a bar
        // without height instead of a negative one.
        bars.addRectangle (x, y, barWidth, juce::jmax (0.0f, h - y));
    }

    fillAndStroke (g, bars, s);
}

void SpectrumAnalyzerComponent::drawSpectrumLine (juce::Graphics& g)
{
    const auto s = getAnalyzerSettings();
    const auto w = (float) renderWidth.load();
    const auto h = (float) renderHeight.load();
    const auto points = numDisplayPoints;

    if (points <= 0 || std::isnan (levelToY (0.0f, s, h)))
        return;

    const auto* levels = pointLevels.empty() ? nullptr : &pointLevels.front();
    juce::Path line;

    for (int i = 0; i < points; ++i)
    {
        const auto level = levels != nullptr && (size_t) i < levels->size()
                               ? juce::jlimit (drawnLevelRange[0], drawnLevelRange[1], (*levels)[(size_t) i])
                               : 0.0f;
        const auto position = (size_t) i < pointPositions.size() ? pointPositions[(size_t) i] : 0.0f;
        // Unlike the bars, the line uses the full width: the first point is at x = 0 and the last
        // at x = w.
        const juce::Point<float> point (position * w, levelToY (level, s, h));

        if (i == 0)
            line.startNewSubPath (point);
        else
            line.lineTo (point);
    }

    fillAndStroke (g, line, s);
}

} // namespace juce::velk
