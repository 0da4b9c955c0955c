#pragma once

#include "velk/dsp/AudioFileValidator.h"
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

    Every step works in pieces and asks LoadStop::isRequested() between them, so
    none runs much longer than LoadStop::checkIntervalMilliseconds without
    looking, even on the longest impulses. A step that is told to stop gives up
    without looking again: reading refuses with LoadStop::stoppedMessage, the
    other steps return early with a result (or a buffer changed in place) that
    is incomplete and must not be used. They do not say so themselves: a caller
    that runs steps asks LoadStop::isRequested() after each one and drops what
    it got when the answer is yes.
*/
class ImpulsePreparation
{
public:
    /** Samples read from a file with their rate. Empty (no channels, no samples,
        rate 0) when the file was refused, and then refusal says why in words for
        the user. */
    struct ReadResult
    {
        AudioBuffer<float> samples;
        double sampleRate = 0.0;
        /** Empty when the file was accepted. */
        String refusal;

        bool isValid() const noexcept { return samples.getNumChannels() > 0 && samples.getNumSamples() > 0 && sampleRate > 0.0; }
    };

    /** The longest impulse a file may give, in seconds at its own rate (and never
        more than AudioFileValidator::maximumFrames). Longer files are refused
        before anything is decoded. */
    static constexpr double maximumSeconds = AudioFileValidator::maximumSeconds;
    /** Frames decoded per read: the loader checks between pieces whether its
        thread should stop. */
    static constexpr int framesPerPiece = 16384;
    /** Magnitudes below this (-80 dB) count as silence when trimming. */
    static constexpr float trimThreshold = 1.0e-4f;
    /** Largest transform of the minimum-phase step; longer channels skip it. */
    static constexpr int maximumMinimumPhaseSize = 2097152;
    /** Samples a plain pass over a buffer (trimming, energy, scaling) handles
        between two looks at the stop: a few milliseconds of work at most. */
    static constexpr int samplesPerLook = 1 << 20;
    /** Bins of a minimum-phase pass (logarithms, exponentials, sines and
        cosines: tens of nanoseconds each) handled between two looks. */
    static constexpr int minimumPhaseBinsPerLook = 1 << 18;
    /** Output frames resampled between two looks at the stop (fewer when
        downsampling, so that the frames read per piece stay near this too). */
    static constexpr int resamplingPieceFrames = 1 << 16;

    //==============================================================================
    /** Reads a WAV, AIFF, FLAC or Ogg Vorbis stream: its first one or two
        channels, maxLength samples when that is positive and the file is at least
        that long, else the whole file.

        The stream is first checked by AudioFileValidator, and anything it refuses
        is refused here with its reason. WAV and AIFF samples are then converted
        here from the validated description, by their container width; FLAC is
        decoded by libFLAC from its "fLaC" on, in order, every byte it reads
        coming through one bounded read that looks at the stop first (a FLAC
        that states no length is decoded to its end and refused with its length
        when that passes the limits; one that ends before its stated length
        gives the frames it holds); Ogg Vorbis goes through VorbisDecoder,
        which reads the same pages the check read. Files of three or more
        channels give their front left and front right (the channels the
        description names, or Vorbis order). Reads go in pieces of
        framesPerPiece (FLAC: in reads of at most 1 MiB); when the calling
        thread is asked to stop (LoadStop) the load gives up with
        "Loading was stopped.", also when a read the stop cut short made the
        file look damaged or short to its reader. Memory stays within a small multiple of the
        decoded impulse, whatever a header claims or however small a FLAC's
        frames are. Refused (empty result, refusal set): what the
        validator refuses, a stream that ends early or fails to decode, a stop
        request, an allocation failure. Takes ownership of the stream; never
        throws. */
    static ReadResult loadStreamToBuffer (std::unique_ptr<InputStream> stream, int64 maxLength);

    /** As loadStreamToBuffer, for a file: only a regular file is opened (a FIFO,
        a device or a folder, or a link to one, is refused without blocking). */
    static ReadResult loadFileToBuffer (const File& file, int64 maxLength);

    /** A copy of every channel with non-finite samples replaced by 0, or a
        one-sample unit impulse when the buffer has no channels or samples. */
    static AudioBuffer<float> copyImpulseResponse (const AudioBuffer<float>& impulse);

    /** Cuts the leading and trailing samples below trimThreshold (NaN counts as
        below), keeping the channels aligned: the shortest leading and trailing
        runs over all channels decide. An impulse entirely below the threshold
        becomes one silent sample per channel. Looks at the stop every
        samplesPerLook samples scanned; stopped, it returns an empty buffer. */
    static AudioBuffer<float> trimImpulseResponse (const AudioBuffer<float>& impulse);

    /** Resamples from sourceRate to targetRate with the framework's resampler; the
        result has round (max (1, length x targetRate / sourceRate)) samples. Equal
        rates, or a rate that is not a positive finite number, give a plain copy.

        The result is made in pieces of resamplingPieceFrames output frames (fewer
        when downsampling), with a look at the stop before each; the samples are
        the same, to the bit, as one pull of the whole length through the same
        resampler. Memory: the result and a scratch of about one piece per
        channel; the impulse is read where it lies, not copied. Stopped, it
        returns an empty buffer (no channels), which must not be used. Throws
        std::bad_alloc when the result cannot be held. */
    static AudioBuffer<float> resampleImpulseResponse (const AudioBuffer<float>& impulse, double sourceRate,
                                                       double targetRate);

    /** Scales every channel by 0.125 / sqrt (E), E being the largest channel
        energy (sum of squares); leaves impulses with E below 1e-8 as they are.
        E is found and the factor applied in double precision, so any impulse
        of finite samples, however loud, comes out at the same level. Does not
        allocate. Looks at the stop every samplesPerLook samples; stopped, the
        impulse may be partly scaled and must not be used. */
    static void normaliseImpulseResponse (AudioBuffer<float>& impulse) noexcept;

    /** The largest channel energy (sum of squares), summed in double precision;
        NaN or infinity when a channel holds a non-finite sample. Looks at the
        stop every samplesPerLook samples; stopped, it returns NaN. */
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
        instance's transform and scratch when the size allows. Looks at the stop
        before each channel, before building a transform of a new size, before
        each of the four transforms and every minimumPhaseBinsPerLook bins of
        the passes between them; stopped, the impulse may be partly transformed
        and must not be used. */
    void makeMinimumPhase (AudioBuffer<float>& impulse);

private:
    /** False when it was stopped. */
    bool makeChannelMinimumPhase (float* samples, int numSamples);

    std::vector<std::complex<float>> timeScratch, frequencyScratch;
    std::unique_ptr<FFT> fft;
};
} // namespace juce::velk
