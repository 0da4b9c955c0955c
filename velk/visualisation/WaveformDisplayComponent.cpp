/*
 * Reduces four channels of audio to minimum/maximum points and draws them as a scrolling waveform.
 * pushChannel folds samples into a running low and high and writes a finished pair into the
 * channel's ring; updateFrame copies the readable window into the two frame buffers; paintFrame
 * turns those into paths. One ring position per display channel addresses two storage channels, so
 * minima and maxima stay in step. Rings have to be allocated before the frame buffers, which take
 * their length from the ring window.
 */
#include "WaveformDisplayComponent.h"

#include <cmath>

namespace juce::velk
{

namespace
{
    constexpr int displayChannels = 4;
    // The empty-point values are inverted, minimum high and maximum low, so the first sample of
    // ordinary size replaces both.
    constexpr float noMinimum = 1.0e9f;
    constexpr float noMaximum = -1.0e9f;
    constexpr float drawableLimit = 64.0f;
} // namespace

WaveformDisplayComponent::WaveformDisplayComponent()
    : AudioVisualisationComponent (displayChannels)
{
    // Two storage channels per ring: minima and maxima.
    sampleFifoBuffer.setSize (2 * numChannels, sampleFifoBuffer.getNumSamples());
    // setSize leaves new samples uninitialised by default.
    sampleFifoBuffer.clear();

    auto s = getSettings();
    s.sampleFifoLengthInMs = true;
    s.sampleFifoLength = 50.0;
    setSettings (s);

    // pushChannel indexes these vectors without checks, so they need one entry per channel before
    // any audio is pushed.
    pointMin.assign ((size_t) numChannels, noMinimum);
    pointMax.assign ((size_t) numChannels, noMaximum);
    pointCountdown.assign ((size_t) numChannels, 0.0f);
}

WaveformDisplayComponent::~WaveformDisplayComponent()
{
    // Stop the timer thread before this object's part of the vtable goes away.
    stopRendering();
}

void WaveformDisplayComponent::setSamplesPerPoint (float newSamplesPerPoint) noexcept
{
    // The lower bound matters to pushChannel: a step of 0 would keep its while loop running
    // forever, and a NaN countdown would fail every comparison, so no more points would come until
    // a reset.
    const auto value = std::isnan (newSamplesPerPoint)
                           ? minimumSamplesPerPoint
                           : juce::jlimit (minimumSamplesPerPoint, maximumSamplesPerPoint, newSamplesPerPoint);
    samplesPerPoint.store (value);
}

float WaveformDisplayComponent::drawable (float v) noexcept
{
    return std::isnan (v) ? 0.0f : juce::jlimit (-drawableLimit, drawableLimit, v);
}

//==============================================================================
void WaveformDisplayComponent::resetSampleFifos()
{
    AudioVisualisationComponent::resetSampleFifos();

    std::fill (pointMin.begin(), pointMin.end(), noMinimum);
    std::fill (pointMax.begin(), pointMax.end(), noMaximum);
    // A countdown of zero makes the first sample after a reset complete a point by itself;
    // full-length points follow.
    std::fill (pointCountdown.begin(), pointCountdown.end(), 0.0f);
}

void WaveformDisplayComponent::renderingStarted()
{
    // Zeroes the contents but keeps the size, so a flat line is drawn until updateFrame delivers
    // points.
    frameMinBuffer.clear();
    frameMaxBuffer.clear();
}

void WaveformDisplayComponent::allocateSampleFifos()
{
    // pushChannel writes up to storage channel 2 * numChannels - 1, which is 7 for four channels.
    allocateSampleRings (2 * numChannels);
}

void WaveformDisplayComponent::allocateFrameFifos()
{
    // A frame is one window of points: the window of the rings as they are sized.
    const auto points = sampleFifos.getFirst()->windowSize;

    // Old contents are not kept on a resize, so the frame is meaningful only after the next
    // updateFrame.
    if (frameMinBuffer.getNumChannels() != numChannels || frameMinBuffer.getNumSamples() != points)
        frameMinBuffer.setSize (numChannels, points, false, false, true);

    if (frameMaxBuffer.getNumChannels() != numChannels || frameMaxBuffer.getNumSamples() != points)
        frameMaxBuffer.setSize (numChannels, points, false, false, true);
}

//==============================================================================
void WaveformDisplayComponent::pushChannel (const juce::dsp::AudioBlock<const float>& block, int channel,
                                            float gain) noexcept
{
    // Reads channel 0 of the block whatever the display channel is. A point may span several
    // blocks, so low, high and countdown are loaded here and stored back at the end.
    auto& fifo = *sampleFifos.getUnchecked (channel);
    const auto span = fifo.prepareToWrite (std::numeric_limits<int>::max());
    const auto room = span.total();

    auto* minima = sampleFifoBuffer.getWritePointer (2 * channel);
    auto* maxima = sampleFifoBuffer.getWritePointer (2 * channel + 1);

    // Loaded once, so a change made meanwhile takes effect from the next block.
    const auto step = samplesPerPoint.load();
    const auto* input = block.getChannelPointer (0);
    const auto numSamples = (int) block.getNumSamples();

    auto low = pointMin[(size_t) channel];
    auto high = pointMax[(size_t) channel];
    auto countdown = pointCountdown[(size_t) channel];
    auto position = span.start;
    auto written = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        auto v = gain * input[i];

        // Infinity times a gain of 0 also ends up here.
        if (std::isnan (v))
            v = 0.0f;

        low = juce::jmin (low, v);
        high = juce::jmax (high, v);

        // A fractional step carries its remainder over. With step 1.5 from a reset, points
        // complete at samples 0, 2, 3, 5 and 6, which averages 1.5 samples per point.
        while (countdown <= 0.0f)
        {
            // Points beyond what the ring accepts now are dropped, never written
            // over the window a reader may be copying.
            if (written < room)
            {
                minima[position] = low;
                maxima[position] = high;
                ++written;
                // With span.start 6 and span.first 2, points go to 6, 7, then 0, 1 and onwards.
                position = written == span.first ? 0 : position + 1;
            }

            // Runs for dropped points too, so a full ring does not disturb the point timing.
            countdown += step;
            low = noMinimum;
            high = noMaximum;
        }

        countdown -= 1.0f;
    }

    pointMin[(size_t) channel] = low;
    pointMax[(size_t) channel] = high;
    pointCountdown[(size_t) channel] = countdown;

    if (written > 0)
        fifo.finishedWrite (written);
}

void WaveformDisplayComponent::updateFrame()
{
    AudioVisualisationComponent::updateFrame();

    const auto points = frameMaxBuffer.getNumSamples();

    for (int i = 0; i < numChannels && i < frameMaxBuffer.getNumChannels(); ++i)
    {
        auto& fifo = *sampleFifos.getUnchecked (i);
        const auto span = fifo.prepareToRead();
        // Both lengths are limited to the frame size, so a longer span cannot overrun it. For 8
        // points and a span of 5 + 3, five come from span.start and three from the ring's
        // beginning.
        const auto first = juce::jmin (span.first, points);
        const auto second = juce::jmin (span.second, points - first);

        const auto* minima = sampleFifoBuffer.getReadPointer (2 * i);
        const auto* maxima = sampleFifoBuffer.getReadPointer (2 * i + 1);
        auto* frameMin = frameMinBuffer.getWritePointer (i);
        auto* frameMax = frameMaxBuffer.getWritePointer (i);

        juce::FloatVectorOperations::copy (frameMin, minima + span.start, first);
        juce::FloatVectorOperations::copy (frameMax, maxima + span.start, first);
        juce::FloatVectorOperations::copy (frameMin + first, minima, second);
        juce::FloatVectorOperations::copy (frameMax + first, maxima, second);

        // Ends the read only after both parts have been copied.
        fifo.finishedRead();
    }
}

//==============================================================================
void WaveformDisplayComponent::paintFrame (juce::Graphics& g)
{
    const auto points = getFramePointCount();

    // Fewer than two points give no line and no x scale.
    if (points < 2 || frameMaxBuffer.getNumChannels() < numChannels)
        return;

    const auto width = renderWidth.load();
    const auto right = (float) (width - 1);
    auto remaining = getHeight();
    auto top = 0;

    for (int i = 0; i < numChannels; ++i)
    {
        // Integer division can leave rows unused at the bottom: height 202 gives four bands of 50.
        // Limiting to what remains keeps bands inside the component if renderHeight differs from
        // its current height.
        const auto band = juce::jmin (remaining, renderHeight.load() / numChannels);
        const auto bandTop = top;
        top += band;
        remaining -= band;

        const auto half = (float) (band / 2);
        const auto centre = (float) bandTop + half;
        const auto* minima = frameMinBuffer.getReadPointer (i);
        const auto* maxima = frameMaxBuffer.getReadPointer (i);

        juce::Path upper, lower;

        if (filled)
        {
            // The two baselines are one pixel apart, as are the two curves, so silence still fills
            // a strip one pixel high.
            upper.startNewSubPath (right, centre + 1.0f);
            lower.startNewSubPath (right, centre);
        }

        for (int k = points - 1; k >= 0; --k)
        {
            // With width 101 and 5 points, x runs 100, 75, 50, 25, 0.
            const auto x = right * (float) k / (float) (points - 1);
            const auto yUpper = centre - half * drawable (maxima[k]);
            const auto yLower = centre - half * drawable (minima[k]) + 1.0f;

            if (filled)
            {
                upper.lineTo (x, yUpper);
                lower.lineTo (x, yLower);

                // The exact comparison works because k = 0 gives exactly zero; the outline then
                // drops to its baseline before being closed.
                if (x == 0.0f)
                {
                    upper.lineTo (0.0f, centre + 1.0f);
                    lower.lineTo (0.0f, centre);
                }
            }
            else if (k == points - 1)
            {
                upper.startNewSubPath (x, yUpper);
                lower.startNewSubPath (x, yLower);
            }
            else
            {
                upper.lineTo (x, yUpper);
                lower.lineTo (x, yLower);
            }
        }

        g.setColour (waveformColour);

        if (filled)
        {
            upper.closeSubPath();
            lower.closeSubPath();
            g.fillPath (upper);
            g.fillPath (lower);
        }
        else
        {
            const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
            g.strokePath (upper, stroke);
            g.strokePath (lower, stroke);
        }
    }
}

} // namespace juce::velk
