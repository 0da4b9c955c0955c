#include "PitchShiftEngine.h"

#include <rubberband/RubberBandStretcher.h>

#include <array>
#include <cmath>

namespace
{
    using Stretcher = RubberBand::RubberBandStretcher;

    // The finer engine: the default one transposes by the wrong amount in
    // real time with this library (a quarter semitone sharp at -5 semitones).
    constexpr int stretcherOptions = Stretcher::OptionProcessRealTime | Stretcher::OptionThreadingNever
                                   | Stretcher::OptionPitchHighConsistency | Stretcher::OptionChannelsTogether
                                   | Stretcher::OptionEngineFiner;

    /** Where an event of the input sits in the stretcher's output stream,
        relative to where it sits in the input, at each whole semitone from -13 to
        +13, in units of the stretcher's start delay at a pitch scale of 1. Measured
        on the installed library with chunks of 64 samples, as the energy centroid
        of 5 ms tone bursts at 1, 2 and 4 kHz, averaged. The engine's windows grow
        with the sample rate in steps, and the figures with them: one row per step,
        measured at 22.05, 48, 96 and 192 kHz. */
    constexpr std::array<std::array<float, 27>, 4> stretcherDelayTables { {
        { 1.1508f, 1.0233f, 0.9068f, 0.8050f, 0.7056f, 0.5997f, 0.5066f, 0.4278f, 0.3408f,
          0.2679f, 0.1917f, 0.1565f, 0.0605f, 0.0000f, -0.0588f, -0.1131f, -0.1645f, -0.2152f,
          -0.2673f, -0.3140f, -0.3618f, -0.4115f, -0.4620f, -0.4956f, -0.5250f, -0.5724f, -0.6123f },
        { 1.1894f, 1.0758f, 0.9574f, 0.8438f, 0.7444f, 0.6419f, 0.5305f, 0.4556f, 0.3725f,
          0.2891f, 0.2127f, 0.1234f, 0.0679f, 0.0000f, -0.0637f, -0.1256f, -0.1811f, -0.2387f,
          -0.2918f, -0.3400f, -0.3851f, -0.4292f, -0.4699f, -0.5054f, -0.5392f, -0.5713f, -0.6017f },
        { 1.4817f, 1.3309f, 1.1820f, 1.0063f, 0.8591f, 0.7201f, 0.5858f, 0.4682f, 0.3650f,
          0.2777f, 0.2024f, 0.1311f, 0.0660f, 0.0000f, -0.0572f, -0.1114f, -0.1598f, -0.2097f,
          -0.2553f, -0.2974f, -0.3374f, -0.3780f, -0.4170f, -0.4537f, -0.4919f, -0.5260f, -0.5670f },
        { 1.4873f, 1.3215f, 1.1700f, 0.9968f, 0.8716f, 0.7169f, 0.5937f, 0.4768f, 0.3650f,
          0.2761f, 0.1987f, 0.1298f, 0.0655f, 0.0000f, -0.0571f, -0.1104f, -0.1604f, -0.2103f,
          -0.2551f, -0.2974f, -0.3370f, -0.3746f, -0.4108f, -0.4437f, -0.4752f, -0.5021f, -0.5330f },
    } };

    /** How far, in start delays, the stretcher's output runs behind its input at
        the end of a chunk at worst, at any pitch but exactly 1: the stream delay
        above is counted from there. */
    constexpr float nominalOutputLag = 2.0195f;

    /** The constant latency in quarter start delays. At its slowest (-13 semitones)
        an event leaves the stretcher about 3.5 start delays after it came in; the
        rest is the reserve that absorbs its uneven delivery. */
    constexpr int latencyInQuarterStartDelays = 15;

    /** The table row for a stretcher whose start delay is the given length. */
    const std::array<float, 27>& getDelayTable (int startDelay) noexcept
    {
        if (startDelay <= 1024)
            return stretcherDelayTables[0];

        if (startDelay <= 2048)
            return stretcherDelayTables[1];

        return startDelay <= 4096 ? stretcherDelayTables[2] : stretcherDelayTables[3];
    }
} // namespace

//==============================================================================
PitchShiftEngine::PitchShiftEngine() = default;
PitchShiftEngine::~PitchShiftEngine() = default;

void PitchShiftEngine::prepare (double newSampleRate)
{
    if (! std::isfinite (newSampleRate) || newSampleRate <= 0.0)
        return;

    if (newSampleRate != sampleRate || numChannels != 2)
    {
        const auto roundedRate = (size_t) juce::jmax (1, juce::roundToInt (newSampleRate));
        auto fresh = std::make_unique<Stretcher> (roundedRate, 2, stretcherOptions, 1.0, 1.0);
        fresh->setMaxProcessSize (chunkSize);

        // The start delay at a pitch scale of 1 is the stretcher's unit of length:
        // half its analysis window, which grows with the sample rate.
        startDelay = juce::jmax (chunkSize, (int) fresh->getStartDelay());

        delayTable = &getDelayTable (startDelay);
        latency = startDelay * latencyInQuarterStartDelays / 4;
        nominalLag = juce::roundToInt ((float) startDelay * nominalOutputLag);
        lagWindowLength = 2 * startDelay;
        lagTolerance = juce::jmax (1, startDelay / 64);
        fadeLength = juce::jmax (1, startDelay / 2);

        const auto historySize = juce::nextPowerOfTwo (latency + 2 * chunkSize);
        const auto stretchedSize = juce::nextPowerOfTwo (latency + 4 * startDelay);
        history.setSize (2, historySize);
        stretched.setSize (2, stretchedSize);
        historyMask = historySize - 1;
        stretchedMask = stretchedSize - 1;

        fadeCurve.allocate ((size_t) fadeLength + 1, true);

        for (int i = 0; i <= fadeLength; ++i)
            fadeCurve[i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) i / (float) fadeLength);

        warmUp (*fresh);
        fresh->setPitchScale ((double) pitchScale);

        stretcher = std::move (fresh);
        sampleRate = newSampleRate;
        numChannels = 2;
    }

    reset();
}

void PitchShiftEngine::warmUp (RubberBand::RubberBandStretcher& fresh) const
{
    // The stretcher's resampler grows its buffers the first time it meets a
    // ratio that needs more room. Taking it through both ends of the range here,
    // on silence, leaves nothing for it to allocate on the audio thread later.
    const float silence[chunkSize] {};
    const float* input[2] { silence, silence };
    float left[chunkSize], right[chunkSize];
    float* output[2] { left, right };

    for (const auto shift : { maximumShift, -maximumShift })
    {
        fresh.setPitchScale ((double) std::pow (2.0f, shift / 12.0f));

        for (int done = 0; done < 3 * startDelay; done += chunkSize)
        {
            fresh.process (input, (size_t) chunkSize, false);

            for (auto ready = fresh.available(); ready > 0; ready = fresh.available())
                fresh.retrieve (output, (size_t) juce::jmin (ready, chunkSize));
        }
    }

    fresh.reset();
}

void PitchShiftEngine::reset()
{
    if (stretcher != nullptr)
        stretcher->reset();

    history.clear();
    stretched.clear();
    inputCount = 0;
    streamCount = 0;
    outputLag = nominalLag;
    restartLagWindow();
    currentTap = previousTap = getTargetTap();
    fadePosition = 0;
}

void PitchShiftEngine::setSemitones (float newSemitones)
{
    if (std::isnan (newSemitones))
        return;

    const auto clamped = juce::jlimit (-maximumShift, maximumShift, newSemitones);

    if (clamped == semitones)
        return;

    semitones = clamped;
    pitchScale = std::pow (2.0f, semitones / 12.0f);

    if (stretcher != nullptr)
        stretcher->setPitchScale ((double) pitchScale);

    // The stretcher's delivery takes a while to settle at a new pitch.
    restartLagWindow();
}

//==============================================================================
void PitchShiftEngine::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    if (stretcher == nullptr || channels < 1)
        return;

    // The stretcher is fed whole chunks that start at multiples of chunkSize of
    // the input, and a chunk is fed once its last sample has been rendered, so
    // the output does not depend on how the host cuts the signal. Output is read
    // far enough behind that the samples still waiting never matter.
    for (int done = 0; done < numSamples;)
    {
        const auto untilChunkEnd = chunkSize - (int) (inputCount % chunkSize);
        const auto k = juce::jmin (untilChunkEnd, numSamples - done);

        for (int ch = 0; ch < 2; ++ch)
        {
            auto* ring = history.getWritePointer (ch);

            if (ch < channels)
            {
                const auto* in = buffer.getReadPointer (ch, done);

                for (int i = 0; i < k; ++i)
                    ring[(inputCount + i) & historyMask] = in[i];
            }
            else
            {
                for (int i = 0; i < k; ++i)
                    ring[(inputCount + i) & historyMask] = 0.0f;
            }
        }

        renderOutput (buffer, done, k, channels);
        inputCount += k;
        done += k;

        if (k == untilChunkEnd)
            feedStretcher (inputCount - chunkSize);
    }
}

void PitchShiftEngine::feedStretcher (juce::int64 chunkStart)
{
    // The history ring holds a whole number of chunks, so a chunk is contiguous.
    const auto position = (int) (chunkStart & historyMask);
    const float* input[2] { history.getReadPointer (0, position), history.getReadPointer (1, position) };
    stretcher->process (input, (size_t) chunkSize, false);
    retrieveAvailable();

    const auto chunkEnd = chunkStart + chunkSize;
    followOutputLag (chunkEnd);
    keepStretchedReadable (chunkEnd);

    // A new read position fades in; a change that arrives during a fade waits
    // for it to end, at most one chunk later than it would have.
    if (fadePosition == 0)
    {
        const auto target = getTargetTap();

        if (target != currentTap)
        {
            previousTap = currentTap;
            currentTap = target;
            fadePosition = 1;
        }
    }
}

void PitchShiftEngine::renderOutput (juce::AudioBuffer<float>& buffer, int start, int k, int channels) noexcept
{
    auto* left = buffer.getWritePointer (0, start);
    auto* right = channels > 1 ? buffer.getWritePointer (1, start) : nullptr;

    for (int i = 0; i < k; ++i)
    {
        const auto time = inputCount + i;
        auto l = readTap (currentTap, 0, time);
        auto r = readTap (currentTap, 1, time);

        if (fadePosition > 0)
        {
            const auto g = fadeCurve[fadePosition];
            l = g * l + (1.0f - g) * readTap (previousTap, 0, time);
            r = g * r + (1.0f - g) * readTap (previousTap, 1, time);

            if (++fadePosition > fadeLength)
                fadePosition = 0;
        }

        left[i] = l;

        if (right != nullptr)
            right[i] = r;
    }
}

void PitchShiftEngine::retrieveAvailable()
{
    // Everything goes straight into the ring, so the stretcher never holds a
    // backlog and its delivery, however uneven, only moves the ring's fill.
    for (;;)
    {
        const auto ready = stretcher->available();

        if (ready <= 0)
            break;

        const auto position = (int) (streamCount & stretchedMask);
        const auto count = juce::jmin (ready, stretched.getNumSamples() - position);
        float* output[2] { stretched.getWritePointer (0, position), stretched.getWritePointer (1, position) };
        const auto retrieved = stretcher->retrieve (output, (size_t) count);

        if (retrieved == 0)
            break;

        streamCount += (juce::int64) retrieved;
    }
}

void PitchShiftEngine::restartLagWindow() noexcept
{
    windowLag = 0;
    windowSamples = 0;
    lagWindowsToSkip = 1;
}

void PitchShiftEngine::followOutputLag (juce::int64 chunkEnd) noexcept
{
    // Pitch jumps make the stretcher give out slightly more or fewer samples than
    // it took in; what it falls behind, its output stream is ahead in content by
    // as much. So the worst lag of each stretch of two start delays, once the
    // stretcher has settled, moves the read position with it. At a pitch scale of
    // exactly 1 its delivery follows another pattern and nothing is read from it.
    if (streamCount == 0 || pitchScale == 1.0f)
        return;

    windowLag = juce::jmax (windowLag, chunkEnd - streamCount);
    windowSamples += chunkSize;

    if (windowSamples < lagWindowLength)
        return;

    if (lagWindowsToSkip > 0)
        --lagWindowsToSkip;
    else if (std::abs (windowLag - outputLag) > (juce::int64) lagTolerance)
        outputLag = windowLag;

    windowLag = 0;
    windowSamples = 0;
}

void PitchShiftEngine::keepStretchedReadable (juce::int64 chunkEnd) noexcept
{
    // The latency leaves a reserve of half a start delay or more at every pitch.
    // Should the stretcher still fall so far behind that the read position would
    // pass what it has delivered, read further back rather than play a gap;
    // should it run so far ahead that the ring would overwrite what is still to
    // be read, read closer.
    const auto target = getTargetTap();

    if (target.passThrough)
        return;

    // Until the next chunk is fed, output is read up to the end of that chunk.
    const auto margin = (juce::int64) (startDelay / 4);
    const auto newest = chunkEnd + chunkSize - 1 - target.offset;
    const auto oldest = chunkEnd - chunkSize - target.offset;
    const auto capacity = (juce::int64) stretched.getNumSamples();

    if (newest >= 0 && newest >= streamCount)
        outputLag += newest - streamCount + 1 + margin;
    else if (oldest < streamCount - capacity + fadeLength)
        outputLag -= streamCount - capacity + fadeLength - oldest + margin;
}

PitchShiftEngine::Tap PitchShiftEngine::getTargetTap() const noexcept
{
    if (pitchScale == 1.0f || delayTable == nullptr)
        return {};

    const auto streamDelay = juce::roundToInt ((float) startDelay * getStreamDelay (semitones));
    return { false, (juce::int64) (latency - streamDelay - nominalLag) + outputLag };
}

float PitchShiftEngine::readTap (const Tap& tap, int channel, juce::int64 time) const noexcept
{
    if (tap.passThrough)
    {
        const auto index = time - latency;
        return index < 0 ? 0.0f : history.getReadPointer (channel)[index & historyMask];
    }

    const auto index = time - tap.offset;

    if (index < 0 || index >= streamCount || index < streamCount - stretched.getNumSamples())
        return 0.0f;

    return stretched.getReadPointer (channel)[index & stretchedMask];
}

float PitchShiftEngine::getStreamDelay (float shift) const noexcept
{
    const auto& table = *delayTable;
    const auto x = juce::jlimit (0.0f, 26.0f, shift + maximumShift);
    const auto i = juce::jmin (25, (int) x);
    const auto fraction = x - (float) i;
    return table[(size_t) i] + fraction * (table[(size_t) i + 1] - table[(size_t) i]);
}
