/*
 * Meters two channels as bars for peak and RMS, or, when inverted, as a bar hanging from the top
 * that shows how far the lowest level has dropped. pushChannel() stores absolute values in the
 * sample ring and updates the holds; updateFrame() reduces the newest window to minimum, maximum
 * and RMS; paintFrame() smooths those figures and draws them. The holds and window figures are
 * atomics that link these steps, while the settings and look are copied under meterLock. The
 * ballistics count frames as time, so they must advance once per painted frame.
 */
#include "StereoMeterComponent.h"

#include <cmath>

namespace juce::velk
{

namespace
{
    constexpr int meterChannels = 2;
    // A level of 10 is +20 dB, so after a reset an ordinary block lies below it and sets the
    // minimum hold at once.
    constexpr float minimumHoldAfterReset = 10.0f;
    // Both minimum searches start far above ordinary levels, so that the first value examined
    // replaces them.
    constexpr float blockMinimumStart = 100000.0f;
    constexpr float windowMinimumStart = 1000000.0f;
    constexpr float peakReleaseRange[] { 10.0f, 500000.0f };
    constexpr float rmsAttackRange[] { 0.01f, 1000.0f };
    constexpr float barFloorDb = -200.0f;
    constexpr float heldFloorDb = -300.0f;
} // namespace

StereoMeterComponent::StereoMeterComponent()
    : AudioVisualisationComponent (meterChannels)
{
    for (int i = 0; i < meterChannels; ++i)
    {
        minHold[(size_t) i] = 0.0f;
        peakHold[(size_t) i] = 0.0f;
        windowMin[(size_t) i] = 0.0f;
        windowMax[(size_t) i] = 0.0f;
        windowRms[(size_t) i] = 0.0f;
    }

    // Starts from the current settings so that the ones not named here keep their values.
    auto s = getSettings();
    s.sampleFifoLengthInMs = true;
    s.sampleFifoLength = 50.0;
    s.attackTime = 50.0f;
    s.releaseTime = 400.0f;
    setSettings (s);
}

StereoMeterComponent::~StereoMeterComponent()
{
    // Rendering has to end while the followers and holds still exist, which is no longer so in the
    // base destructor.
    stopRendering();
}

//==============================================================================
StereoMeterComponent::MeterSettings StereoMeterComponent::getMeterSettings() const
{
    const juce::ScopedLock guard (meterLock);
    return meterSettings;
}

void StereoMeterComponent::setMeterSettings (const MeterSettings& newSettings)
{
    const juce::ScopedLock guard (meterLock);
    meterSettings = newSettings;
}

StereoMeterComponent::MeterLook StereoMeterComponent::getMeterLook() const
{
    const juce::ScopedLock guard (meterLock);
    return meterLook;
}

void StereoMeterComponent::mouseDown (const juce::MouseEvent&)
{
    // A click clears the held values along with the frame rings.
    resetFrameFifos();
}

juce::int64 StereoMeterComponent::currentTimeMillis() const
{
    return juce::Time::currentTimeMillis();
}

float StereoMeterComponent::toDecibels (float v, float floorDb) noexcept
{
    // The comparison is false for 0, negative values and NaN, so these return the floor without
    // reaching the logarithm. A value of 0.5 gives about -6.0 dB.
    return v > 0.0f ? juce::jmax (floorDb, 20.0f * std::log10 (v)) : floorDb;
}

//==============================================================================
void StereoMeterComponent::resetSampleFifos()
{
    for (auto* fifo : sampleFifos)
        fifo->reset();

    // The resting level reads as "nothing happening" in either mode: silence for a normal meter, a
    // gain of 1 (0 dB) for an inverted one. Filling an inverted meter with 0 would show a full
    // drop until real samples arrive.
    const auto rest = getMeterSettings().inverted ? 1.0f : 0.0f;

    for (int ch = 0; ch < sampleFifoBuffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (sampleFifoBuffer.getWritePointer (ch), rest,
                                           sampleFifoBuffer.getNumSamples());
}

void StereoMeterComponent::resetFrameFifos()
{
    AudioVisualisationComponent::resetFrameFifos();

    for (size_t i = 0; i < (size_t) meterChannels; ++i)
    {
        // Minima restart high and maxima restart at zero, so that the next block or frame can move
        // both.
        minHold[i] = minimumHoldAfterReset;
        windowMin[i] = minimumHoldAfterReset;
        peakHold[i] = 0.0f;
        windowMax[i] = 0.0f;
        windowRms[i] = 0.0f;
    }
}

void StereoMeterComponent::renderingStarted()
{
    // The inverted meter follows reciprocals, whose resting value is also 1.
    peakFollower.reset (getMeterSettings().inverted ? 1.0f : 0.0f);
    std::fill (rmsFollower.meanSquare.begin(), rmsFollower.meanSquare.end(), 0.0f);
    clipActive = false;
}

void StereoMeterComponent::startRenderTimer()
{
    AudioVisualisationComponent::startRenderTimer();

    const auto current = getSettings();
    // The followers step once per frame, at the rate the timer actually runs.
    const auto frameRate = (double) juce::jlimit (1, 1000, current.refreshRate);

    // The peak attack is fixed and practically immediate; the attack time from the settings
    // applies to the RMS bar alone. The release time is used by both.
    peakFollower.setAttackTime (0.001f);
    peakFollower.setReleaseTime (juce::jlimit (peakReleaseRange[0], peakReleaseRange[1], current.releaseTime));
    peakFollower.dual = false;
    peakFollower.prepare (frameRate, 1, meterChannels);

    rmsFollower.setAttackTime (juce::jlimit (rmsAttackRange[0], rmsAttackRange[1], current.attackTime));
    rmsFollower.setReleaseTime (current.releaseTime);
    rmsFollower.rms = true;
    rmsFollower.prepare (frameRate);
}

//==============================================================================
void StereoMeterComponent::pushChannel (const juce::dsp::AudioBlock<const float>& block, int channel,
                                        float gain) noexcept
{
    auto& fifo = *sampleFifos.getUnchecked (channel);
    // The ring may accept fewer samples than the block holds. Only the accepted ones are stored,
    // and only they count towards the holds.
    const auto span = fifo.prepareToWrite ((int) block.getNumSamples());

    if (span.total() <= 0)
        return;

    // Reads the block's first channel whatever the meter channel is, so the caller passes a block
    // that begins with the channel it wants metered.
    const auto* input = block.getChannelPointer (0);
    auto* ring = sampleFifoBuffer.getWritePointer (channel);
    auto smallest = blockMinimumStart;
    auto largest = 0.0f;

    const auto write = [&] (float* destination, const float* source, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto v = std::abs (gain * source[i]);

            // Written as a negation so that NaN, which fails both comparisons, enters the branch
            // too and becomes 0, while infinity is held to largestLevel. A single NaN left in the
            // ring would spoil the sum of squares and then stay in the smoothed mean square.
            if (! (v <= largestLevel))
                v = v > largestLevel ? largestLevel : 0.0f;

            destination[i] = v;
            smallest = juce::jmin (smallest, v);
            largest = juce::jmax (largest, v);
        }
    };

    write (ring + span.start, input, span.first);
    write (ring, input + span.first, span.second);
    fifo.finishedWrite (span.total());

    auto& peak = peakHold[(size_t) channel];
    auto& minimum = minHold[(size_t) channel];

    // The holds only move outwards here; resetFrameFifos() is what brings them back.
    if (largest > peak.load())
        peak = largest;

    if (smallest < minimum.load())
        minimum = smallest;
}

void StereoMeterComponent::updateFrame()
{
    AudioVisualisationComponent::updateFrame();

    for (int ch = 0; ch < meterChannels; ++ch)
    {
        auto& fifo = *sampleFifos.getUnchecked (ch);
        const auto span = fifo.prepareToRead();
        const auto* ring = sampleFifoBuffer.getReadPointer (ch);

        // For an empty window these starting values are what gets stored, with an RMS of 0 to
        // avoid dividing by zero.
        auto low = windowMinimumStart;
        auto high = 0.0f;
        double sumOfSquares = 0.0;

        const auto scan = [&] (const float* values, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                low = juce::jmin (low, values[i]);
                high = juce::jmax (high, values[i]);
                sumOfSquares += (double) values[i] * (double) values[i];
            }
        };

        scan (ring + span.start, span.first);
        scan (ring, span.second);
        fifo.finishedRead();

        const auto count = span.total();
        windowMin[(size_t) ch] = low;
        windowMax[(size_t) ch] = high;
        // Values of 0.3 and 0.4 give sqrt (0.25 / 2), about 0.354.
        windowRms[(size_t) ch] = count > 0 ? (float) std::sqrt (sumOfSquares / (double) count) : 0.0f;
    }
}

//==============================================================================
void StereoMeterComponent::advanceBallistics()
{
    const auto inverted = getMeterSettings().inverted;

    for (int ch = 0; ch < meterChannels; ++ch)
    {
        const auto i = (size_t) ch;

        if (! inverted)
        {
            displayHold[i] = peakHold[i];
            displayPeak[i] = peakFollower.processSample (ch, windowMax[i]);

            // Smoothing works on the mean square and the root is taken only for display. k is the
            // share of the old distance that remains: from s = 0 to e = 1 with k = 0.9, s becomes
            // 0.1 and the display about 0.316.
            const auto e = windowRms[i].load() * windowRms[i].load();
            auto& s = rmsFollower.meanSquare[i];
            const auto k = e > s ? rmsFollower.attackCoefficient : rmsFollower.releaseCoefficient;
            s = (s - e) * k + e;
            displayRms[i] = std::sqrt (s);
        }
        else
        {
            const auto x = windowMin[i].load();
            displayHold[i] = minHold[i];

            // The reciprocal of a value this small would be enormous and take very long to
            // release. The display goes straight to 0 and the follower is fed the resting value
            // instead.
            if (x < 1.0e-10f)
            {
                peakFollower.processSample (ch, 1.0f);
                displayPeak[i] = 0.0f;
            }
            else
            {
                // In reciprocals a drop is a rise, so the quick attack catches the dip and the
                // slow release governs the recovery. A minimum of 0.5 feeds in 2, and once that is
                // reached the display is 0.5, about -6 dB.
                displayPeak[i] = 1.0f / peakFollower.processSample (ch, 1.0f / x);
            }

            displayRms[i] = windowRms[i];
        }
    }

    peakFollower.snapToZero();

    // A decay by a constant factor does not land on zero by itself. The limit corresponds to an
    // RMS of 0.0001, or -80 dB.
    for (auto& s : rmsFollower.meanSquare)
        if (std::abs (s) <= 1.0e-8f)
            s = 0.0f;
}

void StereoMeterComponent::paintFrame (juce::Graphics& g)
{
    // Must precede the drawing, which reads the display values set here.
    advanceBallistics();
    paintMeter (g);
}

void StereoMeterComponent::paintMeter (juce::Graphics& g)
{
    const auto ms = getMeterSettings();
    const auto look = getMeterLook();
    const auto width = renderWidth.load();
    const auto height = renderHeight.load();

    const auto textStrip = ms.drawValueText ? juce::jmin (height, nearest (height * look.textHeightRatio)) : 0;
    const auto half = width / 2;

    // Both ends of a bar's scale are only divided by when a level lies strictly
    // between them, so a range of zero width draws full or empty bars.
    const auto fractionOf = [&ms] (float db) { return (db - ms.minDecibels) / (ms.maxDecibels - ms.minDecibels); };

    for (int ch = 0; ch < meterChannels; ++ch)
    {
        const auto i = (size_t) ch;
        const auto x0 = ch == 0 ? 0 : half;
        // The second half takes the odd pixel: a width of 101 gives half = 50 and w = 51. Both
        // bars use the same w and so are equally wide.
        const auto w = width - half;
        const juce::Rectangle<int> bar (x0 + 6, textStrip + 4, juce::jmax (0, juce::jmax (0, w - 4) - 8),
                                        juce::jmax (0, juce::jmax (0, height - textStrip) - 8));

        const auto fillFromLevel = [&bar, &g] (int offsetFromTop)
        {
            g.fillRect (bar.getX(), bar.getY() + offsetFromTop, bar.getWidth(),
                        juce::jmax (0, bar.getHeight() - offsetFromTop));
        };

        if (ms.drawPeak)
        {
            const auto peakDb = toDecibels (displayPeak[i], barFloorDb);
            g.setColour (look.backgroundColour);
            g.fillRect (bar);

            if (! ms.inverted)
            {
                const auto now = currentTimeMillis();

                // One flag and one time serve both channels, so a clip on either keeps the warning
                // colour on for both bars. With a hold of 2 s, a clip at 10000 ms ends at the
                // first paint from 12000 ms on that finds no new one.
                if (peakDb >= ms.maxDecibels)
                {
                    clipActive = true;
                    clipTime = now;
                }
                else if ((double) (now - clipTime) * 0.001 >= (double) ms.clipHoldSeconds)
                {
                    clipActive = false;
                }

                g.setColour (clipActive ? look.clipPeakColour : look.peakColour);

                if (peakDb >= ms.maxDecibels)
                    g.fillRect (bar);
                else if (peakDb > ms.minDecibels)
                    fillFromLevel (nearest (bar.getHeight() * (1.0 - fractionOf (peakDb))));
            }
            else
            {
                g.setColour (look.clipPeakColour);

                // The scale is read from the top: at the maximum nothing is filled, at the minimum
                // everything. From -24 to 0 dB on 200 pixels, -6 dB fills the top 50.
                if (ms.minDecibels >= peakDb)
                    g.fillRect (bar);
                else if (ms.maxDecibels > peakDb)
                    g.fillRect (bar.getX(), bar.getY(), bar.getWidth(),
                                juce::jmax (0, bar.getHeight() - nearest (bar.getHeight() * fractionOf (peakDb))));
            }

            if (ms.drawValueText)
            {
                const juce::Rectangle<int> textBox (x0 + 2, 0, juce::jmax (0, w - 4),
                                                    juce::jmax (0, nearest (height * look.textHeightRatio)));
                g.setColour (look.textColour);
                g.setFont (look.font);
                // Shows the held extreme, not the smoothed level of the bar; a hold of 0 reads
                // -300.0 dB.
                g.drawFittedText (juce::String (toDecibels (displayHold[i], heldFloorDb), 1) + " dB", textBox,
                                  juce::Justification::centred, 1, 0.0f);
            }
        }

        // Drawn after the peak bar so that it lies on top of it, and after the clip flag has been
        // updated above.
        if (ms.drawRms && ! ms.inverted)
        {
            const auto rmsDb = toDecibels (displayRms[i], barFloorDb) + ms.rmsOffsetDecibels;
            g.setColour (clipActive ? look.clipRmsColour : look.rmsColour);

            if (rmsDb >= ms.maxDecibels)
                g.fillRect (bar);
            else if (rmsDb > ms.minDecibels)
                fillFromLevel (nearest (bar.getHeight() * (1.0 - fractionOf (rmsDb))));
        }
    }
}

} // namespace juce::velk
