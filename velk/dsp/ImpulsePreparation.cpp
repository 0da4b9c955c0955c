#include "velk/dsp/ImpulsePreparation.h"

#include <cmath>
#include <limits>
#include <new>

namespace juce::velk
{
namespace
{
    bool isUsableRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0; }
} // namespace

//==============================================================================
ImpulsePreparation::ReadResult ImpulsePreparation::loadStreamToBuffer (std::unique_ptr<InputStream> stream,
                                                                       int64 maxLength)
{
    ReadResult result;

    if (stream == nullptr)
        return result;

    try
    {
        AudioFormatManager formats;
        formats.registerBasicFormats();

        const std::unique_ptr<AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

        if (reader == nullptr || reader->numChannels == 0 || ! isUsableRate (reader->sampleRate))
            return result;

        const auto fileLength = reader->lengthInSamples;
        const auto length = maxLength > 0 && fileLength >= maxLength ? maxLength : fileLength;

        // Checked before anything is decoded: a corrupt or huge header must not
        // make the loader allocate gigabytes.
        if (length <= 0 || (double) length > maximumSeconds * reader->sampleRate
            || length > (int64) std::numeric_limits<int>::max())
            return result;

        const int numChannels = jlimit (1, 2, (int) reader->numChannels);
        AudioBuffer<float> samples (numChannels, (int) length);

        if (! reader->read (&samples, 0, (int) length, 0, true, numChannels > 1))
            return result;

        result.samples = std::move (samples);
        result.sampleRate = reader->sampleRate;
    }
    catch (const std::bad_alloc&)
    {
        result = {};
    }

    return result;
}

AudioBuffer<float> ImpulsePreparation::copyImpulseResponse (const AudioBuffer<float>& impulse)
{
    if (impulse.getNumChannels() == 0 || impulse.getNumSamples() == 0)
    {
        AudioBuffer<float> unit (1, 1);
        unit.setSample (0, 0, 1.0f);
        return unit;
    }

    AudioBuffer<float> copy (impulse.getNumChannels(), impulse.getNumSamples());

    for (int channel = 0; channel < copy.getNumChannels(); ++channel)
    {
        const auto* source = impulse.getReadPointer (channel);
        auto* destination = copy.getWritePointer (channel);

        // A NaN or infinity would poison the engine's state, and every effect after
        // it, for as long as the impulse stays loaded.
        for (int i = 0; i < copy.getNumSamples(); ++i)
            destination[i] = std::isfinite (source[i]) ? source[i] : 0.0f;
    }

    return copy;
}

AudioBuffer<float> ImpulsePreparation::trimImpulseResponse (const AudioBuffer<float>& impulse)
{
    const int numChannels = impulse.getNumChannels();
    const int length = impulse.getNumSamples();

    if (numChannels == 0 || length == 0)
        return copyImpulseResponse (impulse);

    // NaN fails the comparison and so counts as silence.
    const auto isSound = [] (float x) { return std::abs (x) >= trimThreshold; };

    int leading = length, trailing = length;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = impulse.getReadPointer (channel);

        int first = 0;
        while (first < length && ! isSound (samples[first]))
            ++first;

        int last = length - 1;
        while (last >= 0 && ! isSound (samples[last]))
            --last;

        leading = std::min (leading, first);
        trailing = std::min (trailing, length - 1 - last);
    }

    if (leading == length)
    {
        AudioBuffer<float> silent (numChannels, 1);
        silent.clear();
        return silent;
    }

    const int kept = std::max (1, length - leading - trailing);
    AudioBuffer<float> trimmed (numChannels, kept);

    for (int channel = 0; channel < numChannels; ++channel)
        trimmed.copyFrom (channel, 0, impulse, channel, leading, kept);

    return trimmed;
}

AudioBuffer<float> ImpulsePreparation::resampleImpulseResponse (const AudioBuffer<float>& impulse, double sourceRate,
                                                                double targetRate)
{
    if (sourceRate == targetRate || ! isUsableRate (sourceRate) || ! isUsableRate (targetRate)
        || impulse.getNumChannels() == 0 || impulse.getNumSamples() == 0)
        return AudioBuffer<float> (impulse);

    const auto factor = sourceRate / targetRate;
    const int numChannels = impulse.getNumChannels();
    const auto outputLength = (int) std::round (std::max (1.0, impulse.getNumSamples() / factor));

    AudioBuffer<float> source (impulse);
    MemoryAudioSource memory (source, false, false);
    ResamplingAudioSource resampler (&memory, false, numChannels);
    resampler.setResamplingRatio (factor);
    resampler.prepareToPlay (outputLength, sourceRate);

    AudioBuffer<float> resampled (numChannels, outputLength);
    resampled.clear();
    resampler.getNextAudioBlock (AudioSourceChannelInfo (&resampled, 0, outputLength));
    resampler.releaseResources();
    return resampled;
}

double ImpulsePreparation::getLargestChannelEnergy (const AudioBuffer<float>& impulse) noexcept
{
    // Summed in double precision: the square of a float near its largest value
    // overflows a float but not a double, and a long sum keeps its low bits.
    double largestEnergy = 0.0;

    for (int channel = 0; channel < impulse.getNumChannels(); ++channel)
    {
        const auto* samples = impulse.getReadPointer (channel);
        double energy = 0.0;

        for (int i = 0; i < impulse.getNumSamples(); ++i)
            energy += (double) samples[i] * (double) samples[i];

        // A NaN would lose every comparison below; it wins this one instead.
        if (! (energy <= largestEnergy))
            largestEnergy = energy;
    }

    return largestEnergy;
}

bool ImpulsePreparation::canBeNormalised (const AudioBuffer<float>& impulse) noexcept
{
    const auto energy = getLargestChannelEnergy (impulse);
    return std::isfinite (energy) && energy > 0.0;
}

void ImpulsePreparation::normaliseImpulseResponse (AudioBuffer<float>& impulse) noexcept
{
    const auto energy = getLargestChannelEnergy (impulse);

    if (! std::isfinite (energy) || energy < 1.0e-8)
        return;

    // Applied in double precision too: for a very loud impulse the factor
    // itself lies below the smallest normal float.
    const auto factor = 0.125 / std::sqrt (energy);

    for (int channel = 0; channel < impulse.getNumChannels(); ++channel)
    {
        auto* samples = impulse.getWritePointer (channel);

        for (int i = 0; i < impulse.getNumSamples(); ++i)
            samples[i] = (float) ((double) samples[i] * factor);
    }
}

//==============================================================================
int ImpulsePreparation::getMinimumPhaseTransformSize (int numSamples) noexcept
{
    const auto wanted = std::min ((int64) 80 * std::max (0, numSamples), (int64) 1920000);
    return std::max (32, nextPowerOfTwo ((int) wanted));
}

void ImpulsePreparation::makeMinimumPhase (AudioBuffer<float>& impulse)
{
    for (int channel = 0; channel < impulse.getNumChannels(); ++channel)
        if (impulse.getNumSamples() <= maximumMinimumPhaseSize)
            makeChannelMinimumPhase (impulse.getWritePointer (channel), impulse.getNumSamples());
}

void ImpulsePreparation::makeChannelMinimumPhase (float* samples, int n)
{
    const int size = getMinimumPhaseTransformSize (n);
    const int half = size / 2;

    if (fft == nullptr || fft->getSize() != size)
        fft = std::make_unique<FFT> (roundToInt (std::log2 ((double) size)));

    if ((int) timeScratch.size() < size)
        timeScratch.resize ((size_t) size);
    if ((int) frequencyScratch.size() < size)
        frequencyScratch.resize ((size_t) size);

    auto* time = timeScratch.data();
    auto* frequency = frequencyScratch.data();

    for (int i = 0; i < size; ++i)
        time[i] = { i < n ? samples[i] : 0.0f, 0.0f };

    fft->perform (time, frequency, false);

    // Log magnitude, mirrored so that its transform (the real cepstrum) is real.
    for (int k = 0; k <= half; ++k)
    {
        const auto magnitude = std::hypot (frequency[k].real(), frequency[k].imag());
        frequency[k] = { std::log (std::isnan (magnitude) ? 1.0e-12f : std::max (magnitude, 1.0e-12f)), 0.0f };
    }

    for (int k = half + 1; k < size; ++k)
        frequency[k] = { frequency[size - k].real(), 0.0f };

    fft->perform (frequency, time, true);

    // Fold the cepstrum onto its causal half: the log spectrum of the
    // minimum-phase counterpart.
    for (int i = 0; i <= half; ++i)
        time[i] = { time[i].real(), 0.0f };

    for (int i = half + 1; i < size; ++i)
        time[i] = {};

    for (int i = 1; i < half; ++i)
        time[i] = { 2.0f * time[i].real(), 0.0f };

    fft->perform (time, frequency, false);

    for (int k = 0; k <= half; ++k)
        frequency[k] = std::exp (frequency[k].real()) * std::complex<float> (std::cos (frequency[k].imag()),
                                                                             std::sin (frequency[k].imag()));

    for (int k = half + 1; k < size; ++k)
        frequency[k] = std::conj (frequency[size - k]);

    fft->perform (frequency, time, true);

    for (int i = 0; i < n; ++i)
        samples[i] = time[i].real();
}
} // namespace juce::velk
