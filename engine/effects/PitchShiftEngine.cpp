#include "PitchShiftEngine.h"

#include <rubberband/RubberBandStretcher.h>

#include <array>
#include <atomic>
#include <cmath>

namespace
{
    using Stretcher = RubberBand::RubberBandStretcher;

    // The finer engine: the default one transposes by the wrong amount in
    // real time with this library (5 to 90 cents off depending on the shift).
    // Its short window halves both the delay and the work of the standard one
    // with the pitch still exact; high-consistency pitch, because high quality
    // clicks each time the pitch crosses unity.
    constexpr int stretcherOptions = Stretcher::OptionProcessRealTime | Stretcher::OptionThreadingNever
                                   | Stretcher::OptionPitchHighConsistency | Stretcher::OptionChannelsTogether
                                   | Stretcher::OptionEngineFiner | Stretcher::OptionWindowShort;

    /** Swallows the library's messages: it writes to the error stream by default,
        which is neither wanted in a host's console nor safe on the audio thread. */
    struct SilentLogger : Stretcher::Logger
    {
        void log (const char*) override {}
        void log (const char*, double) override {}
        void log (const char*, double, double) override {}
    };

    /** Where an event of the input sits in the stretcher's output stream,
        relative to where it sits in the input, at each whole semitone from -13 to
        +13, in units of the stretcher's start delay at a pitch scale of 1. Measured
        on the installed library with chunks of 64 samples: first as the energy
        centroid of 5 ms tone bursts at 1, 2 and 4 kHz through the bare stretcher,
        then corrected by the mean delay of 2 kHz bursts through this engine over
        ten seconds (its read-out follows the stretcher's delivery, which differs a
        little per shift, and where a burst falls on the stretcher's hops moves it
        by up to a millisecond either way). The library's windows grow with the
        sample rate in steps, and the figures with them; 44.1 kHz shares the
        48 kHz windows in samples, but its bursts fall on other bins. One row per
        rate measured: 22.05, 44.1, 48, 96 and 192 kHz. */
    constexpr std::array<std::array<float, 27>, 5> stretcherDelayTables { {
        { 1.0539f, 0.9860f, 0.8536f, 0.7392f, 0.6574f, 0.5575f, 0.4957f, 0.4267f, 0.3686f, 0.2984f, 0.2124f, 0.1706f,
          0.1137f, 0.0000f, 0.0047f, -0.0594f, -0.0966f, -0.1918f, -0.2315f, -0.2898f, -0.3771f, -0.3971f, -0.4735f,
          -0.5079f, -0.5504f, -0.6237f, -0.6057f },
        { 1.0246f, 0.9215f, 0.8449f, 0.7447f, 0.6509f, 0.5485f, 0.4867f, 0.4001f, 0.3168f, 0.2618f, 0.1997f, 0.1285f,
          0.0745f, 0.0000f, -0.0436f, -0.1152f, -0.1659f, -0.2318f, -0.3058f, -0.3533f, -0.4052f, -0.4456f, -0.4929f,
          -0.5242f, -0.5596f, -0.6385f, -0.6172f },
        { 1.0113f, 0.9347f, 0.8312f, 0.7398f, 0.6473f, 0.5423f, 0.4941f, 0.4047f, 0.3119f, 0.2641f, 0.1958f, 0.1309f,
          0.0771f, 0.0000f, -0.0439f, -0.1158f, -0.1678f, -0.2326f, -0.3097f, -0.3517f, -0.4060f, -0.4432f, -0.5018f,
          -0.5305f, -0.5601f, -0.6367f, -0.5926f },
        { 1.0192f, 0.8929f, 0.9696f, 0.8700f, 0.7819f, 0.6952f, 0.5829f, 0.5028f, 0.4048f, 0.3156f, 0.2171f, 0.1298f,
          0.0634f, 0.0000f, -0.0656f, -0.1248f, -0.1740f, -0.2260f, -0.2731f, -0.3054f, -0.3447f, -0.3834f, -0.4378f,
          -0.4703f, -0.5046f, -0.5129f, -0.5847f },
        { 0.9891f, 0.8674f, 0.9734f, 0.8649f, 0.7693f, 0.6766f, 0.5761f, 0.4909f, 0.3972f, 0.3092f, 0.2139f, 0.1264f,
          0.0505f, 0.0000f, -0.0791f, -0.1383f, -0.1832f, -0.2318f, -0.2781f, -0.3126f, -0.3478f, -0.3851f, -0.4232f,
          -0.4443f, -0.4694f, -0.4947f, -0.5305f },
    } };

    /** How far, in start delays, the stretcher's output runs behind its input at
        the end of a chunk at worst, once it has settled: the stream delay above is
        counted from there. */
    constexpr float nominalOutputLag = 2.03f;

    /** The constant latency in fifths of a start delay. At its slowest (-13
        semitones) an event leaves the stretcher about 3.01 start delays after it
        came in (3,852 samples at 48 kHz); the rest is the reserve that absorbs its
        uneven delivery. */
    constexpr int latencyInFifthStartDelays = 16;

    /** The feeding phase of the second of two engines, in chunks: the stretcher's
        hops take 4.5 to 10 chunks, so two chunks apart never meet. */
    constexpr int staggerChunks = 2;

    /** Input quieter than this (-120 dBFS) counts as silence for sleeping. */
    constexpr float inputSilenceLevel = 1.0e-6f;

    /** How long the input must have been silent before the stretcher sleeps, in
        start delays on top of the latency: by then everything it made of the last
        sound has been read out, with a wide margin. */
    constexpr int sleepAfterStartDelays = 8;

    /** The table row for a stretcher whose start delay is the given length, at a
        sample rate. */
    const std::array<float, 27>& getDelayTable (int startDelay, double sampleRate) noexcept
    {
        if (startDelay <= 640)
            return stretcherDelayTables[0];

        if (startDelay <= 1280)
            return sampleRate < 46000.0 ? stretcherDelayTables[1] : stretcherDelayTables[2];

        return startDelay <= 2560 ? stretcherDelayTables[3] : stretcherDelayTables[4];
    }
} // namespace

//==============================================================================
PitchShiftEngine::PitchShiftEngine (bool staggered)
    : feedPhase (staggered ? staggerChunks * chunkSize : 0)
{
}

PitchShiftEngine::~PitchShiftEngine() = default;

int PitchShiftEngine::getLatencyForSampleRate (double rate)
{
    if (! std::isfinite (rate) || rate <= 0.0)
        return 0;

    const Stretcher probe ((size_t) juce::jmax (1, juce::roundToInt (rate)), 2, std::make_shared<SilentLogger>(),
                           stretcherOptions, 1.0, 1.0);
    return juce::jmax (chunkSize, (int) probe.getStartDelay()) * latencyInFifthStartDelays / 5;
}

int PitchShiftEngine::getStretcherOptions() noexcept
{
    return stretcherOptions;
}

void PitchShiftEngine::prepare (double newSampleRate)
{
    if (! std::isfinite (newSampleRate) || newSampleRate <= 0.0)
        return;

    if (newSampleRate != sampleRate || numChannels != 2)
    {
        const auto roundedRate = (size_t) juce::jmax (1, juce::roundToInt (newSampleRate));
        auto fresh = std::make_unique<Stretcher> (roundedRate, 2, std::make_shared<SilentLogger>(), stretcherOptions, 1.0, 1.0);
        fresh->setDebugLevel (0);
        fresh->setMaxProcessSize (chunkSize);

        // The start delay at a pitch scale of 1 is the stretcher's unit of length:
        // half its analysis window, which grows with the sample rate.
        startDelay = juce::jmax (chunkSize, (int) fresh->getStartDelay());

        delayTable = &getDelayTable (startDelay, newSampleRate);
        latency = startDelay * latencyInFifthStartDelays / 5;
        sleepLength = latency + sleepAfterStartDelays * startDelay;
        nominalLag = juce::roundToInt ((float) startDelay * nominalOutputLag);
        lagWindowLength = 2 * startDelay;
        lagTolerance = juce::jmax (1, startDelay / 64);
        fadeLength = juce::jmax (1, startDelay / 2);

        const auto historySize = juce::nextPowerOfTwo (latency + feedPhase + 2 * chunkSize);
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
    history.clear();
    stretched.clear();
    inputCount = 0;
    streamCount = streamStart = usableFrom = 0;
    stretcherIdle = true;
    quietSamples = 0;
    fedUntil = 0;
    holdsOnlySilence = false;
    lastDeliveryTime = -1;
    outputLag = nominalLag;
    restartLagWindow();
    fadePosition = 0;

    // A shifted start plays the stretcher from its first output on, as it
    // fades in from silence; nothing audible has to be faded out.
    if (stretcher != nullptr && pitchScale != 1.0f)
    {
        resumeStretcher (0);
        usableFrom = streamStart;
    }

    currentTap = previousTap = getTargetTap();
}

void PitchShiftEngine::resumeStretcher (juce::int64 chunkStart) noexcept
{
    // A fresh start of the stretcher: its stream starts feedPhase samples before
    // the chunk about to be fed, with what the input held there, so that its hops
    // fall in other chunks than those of an engine with another phase.
    stretcher->reset();
    stretcherIdle = false;
    holdsOnlySilence = false;
    streamStart = streamCount = chunkStart - feedPhase;

    for (auto start = streamStart; start < chunkStart; start += chunkSize)
        feedChunk (start);

    // Its first output fades in from the silence it assumes before its start;
    // the shifted signal is used once a whole window of real input is in it.
    usableFrom = chunkStart + 2 * startDelay;
    outputLag = nominalLag;
    restartLagWindow();
}

void PitchShiftEngine::skipSilence (juce::int64 chunkStart) noexcept
{
    // The stretcher slept through silence with nothing but silence inside it:
    // what it would have made of the silence it missed is silence, so that goes
    // into its stream, and it carries on from there.
    const auto skipped = chunkStart - fedUntil;
    const auto toClear = (int) juce::jmin (skipped, (juce::int64) stretched.getNumSamples());

    for (int i = 0; i < toClear; ++i)
    {
        const auto position = (int) ((streamCount + i) & stretchedMask);
        stretched.setSample (0, position, 0.0f);
        stretched.setSample (1, position, 0.0f);
    }

    streamCount += skipped;
    fedUntil = chunkStart;
    stretcherIdle = false;
    holdsOnlySilence = false;
}

void PitchShiftEngine::feedChunk (juce::int64 chunkStart) noexcept
{
    fedUntil = chunkStart + chunkSize;

    // The history ring holds a whole number of chunks, so a chunk is contiguous.
    const auto position = (int) (chunkStart & historyMask);
    const float* input[2] { history.getReadPointer (0, position), history.getReadPointer (1, position) };
    stretcher->process (input, (size_t) chunkSize, false);

    if (retrieveAvailable())
        lastDeliveryTime = chunkStart + chunkSize;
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

bool PitchShiftEngine::isSilent (juce::int64 chunkStart) const noexcept
{
    const auto position = (int) (chunkStart & historyMask);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* samples = history.getReadPointer (ch, position);

        for (int i = 0; i < chunkSize; ++i)
            if (! (std::abs (samples[i]) < inputSilenceLevel))
                return false;
    }

    return true;
}

void PitchShiftEngine::feedStretcher (juce::int64 chunkStart)
{
    // At a pitch scale of exactly 1 the output is the plain delay and the
    // stretcher idles, once nothing is read from it any more; moving away from 1
    // restarts it. It also sleeps through long silences, where the plain delay
    // of the silence is what it would have made of it; the first sound after
    // one wakes it where it left off, in time for that sound to leave shifted.
    quietSamples = isSilent (chunkStart) ? quietSamples + chunkSize : 0;
    const auto resting = pitchScale == 1.0f || isAsleep();

    if (stretcherIdle)
    {
        if (resting)
            return;

        if (holdsOnlySilence)
            skipSilence (chunkStart);
        else
            resumeStretcher (chunkStart);
    }
    else if (resting && currentTap.passThrough && fadePosition == 0)
    {
        stretcherIdle = true;
        holdsOnlySilence = isAsleep();
        return;
    }

    feedChunk (chunkStart);

    const auto chunkEnd = chunkStart + chunkSize;
    followOutputLag (chunkEnd);
    keepStretchedReadable (chunkEnd);

    // A new read position fades in; a change that arrives during a fade waits
    // for it to end, at most one chunk later than it would have.
    if (fadePosition == 0)
    {
        auto target = getTargetTap();

        // Until the restarted stretcher's output is usable at the read position,
        // the plain delay goes on.
        if (! target.passThrough && chunkEnd - target.offset < usableFrom)
            target = {};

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

bool PitchShiftEngine::retrieveAvailable() noexcept
{
    const auto before = streamCount;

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

    return streamCount != before;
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
    if (streamCount == streamStart || pitchScale == 1.0f)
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

    if (newest >= streamStart && newest >= streamCount)
        outputLag += newest - streamCount + 1 + margin;
    else if (oldest < streamCount - capacity + fadeLength)
        outputLag -= streamCount - capacity + fadeLength - oldest + margin;
}

PitchShiftEngine::Tap PitchShiftEngine::getTargetTap() const noexcept
{
    if (pitchScale == 1.0f || delayTable == nullptr || isAsleep())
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

    if (index < streamStart || index >= streamCount || index < streamCount - stretched.getNumSamples())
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
