#pragma once

#include "velk/dsp/FFT.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <complex>
#include <memory>
#include <vector>

namespace juce::velk
{
/**
    The steps that turn an audio file into the impulse response a convolution
    engine is built from: reading, copying, trimming, resampling, the optional
    minimum-phase transform and normalisation.

    Everything here allocates and may take long: loader or preparing threads
    only, never the audio thread. An instance holds the minimum-phase scratch
    (reused across impulses), so one instance serves one thread at a time; the
    other steps are static.
*/
class ImpulsePreparation
{
public:
    /** Samples read from a file with their rate. Empty (no channels, no samples,
        rate 0) when the file was refused. */
    struct ReadResult
    {
        AudioBuffer<float> samples;
        double sampleRate = 0.0;

        bool isValid() const noexcept { return samples.getNumChannels() > 0 && samples.getNumSamples() > 0 && sampleRate > 0.0; }
    };

    /** The longest impulse a file may give, in seconds at its own rate. Longer
        files are refused before anything is decoded. */
    static constexpr double maximumSeconds = 60.0;
    /** Magnitudes below this (-80 dB) count as silence when trimming. */
    static constexpr float trimThreshold = 1.0e-4f;
    /** Largest transform of the minimum-phase step; longer channels skip it. */
    static constexpr int maximumMinimumPhaseSize = 2097152;

    //==============================================================================
    /** Reads a stream with any of the framework's basic formats (WAV, AIFF, FLAC,
        Ogg Vorbis): its first one or two channels, maxLength samples when that is
        positive and the file is at least that long, else the whole file.
        Refused (empty result): a stream no format accepts, a rate that is not a
        positive finite number, no channels or samples, more than maximumSeconds of
        audio to read, a failed read or an allocation failure. Takes ownership of
        the stream; never throws. */
    static ReadResult loadStreamToBuffer (std::unique_ptr<InputStream> stream, int64 maxLength);

    /** A copy of every channel with non-finite samples replaced by 0, or a
        one-sample unit impulse when the buffer has no channels or samples. */
    static AudioBuffer<float> copyImpulseResponse (const AudioBuffer<float>& impulse);

    /** Cuts the leading and trailing samples below trimThreshold (NaN counts as
        below), keeping the channels aligned: the shortest leading and trailing
        runs over all channels decide. An impulse entirely below the threshold
        becomes one silent sample per channel. */
    static AudioBuffer<float> trimImpulseResponse (const AudioBuffer<float>& impulse);

    /** Resamples from sourceRate to targetRate with the framework's resampler; the
        result has round (max (1, length x targetRate / sourceRate)) samples. Equal
        rates, or a rate that is not a positive finite number, give a plain copy. */
    static AudioBuffer<float> resampleImpulseResponse (const AudioBuffer<float>& impulse, double sourceRate,
                                                       double targetRate);

    /** Scales every channel by 0.125 / sqrt (E), E being the largest channel
        energy (sum of squares); leaves impulses with E below 1e-8 as they are.
        E is found and the factor applied in double precision, so any impulse
        of finite samples, however loud, comes out at the same level. Does not
        allocate. */
    static void normaliseImpulseResponse (AudioBuffer<float>& impulse) noexcept;

    /** The largest channel energy (sum of squares), summed in double precision;
        NaN or infinity when a channel holds a non-finite sample. */
    static double getLargestChannelEnergy (const AudioBuffer<float>& impulse) noexcept;

    /** False when normalising could not give the impulse a level: every sample
        zero, or a sample that is not finite. */
    static bool canBeNormalised (const AudioBuffer<float>& impulse) noexcept;

    /** The transform size of the minimum-phase step for a channel of numSamples:
        max (32, the next power of two at or above min (80 x numSamples, 1920000)). */
    static int getMinimumPhaseTransformSize (int numSamples) noexcept;

    /** Replaces every channel by its minimum-phase counterpart (same magnitude
        response, energy as early as possible), through the real cepstrum. Channels
        longer than maximumMinimumPhaseSize are left as they are. Reuses this
        instance's transform and scratch when the size allows. */
    void makeMinimumPhase (AudioBuffer<float>& impulse);

private:
    void makeChannelMinimumPhase (float* samples, int numSamples);

    std::vector<std::complex<float>> timeScratch, frequencyScratch;
    std::unique_ptr<FFT> fft;
};
} // namespace juce::velk
