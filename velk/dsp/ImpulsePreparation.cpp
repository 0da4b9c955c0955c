#include "velk/dsp/ImpulsePreparation.h"

#include "velk/dsp/VorbisDecoder.h"
#include "velk/files/BoundedFileReader.h"
#include "velk/files/LoadStop.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace juce::velk
{
namespace
{
    bool isUsableRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0; }

    /** Runs body (begin, end) over [0, count) in pieces of pieceSize, looking
        at the stop before each piece. False when it was stopped; the pieces
        after the stop are not run. */
    template <typename Body>
    bool forEachPiece (int count, Body&& body, int pieceSize = ImpulsePreparation::samplesPerLook)
    {
        for (int64 start = 0; start < count; start += pieceSize)
        {
            if (LoadStop::isRequested())
                return false;

            body ((int) start, (int) std::min ((int64) count, start + pieceSize));
        }

        return true;
    }

    /** Hands the resampler an impulse it does not own, then silence: what a
        non-looping memory source gives, without a copy of the impulse. */
    class ImpulseSource final : public AudioSource
    {
    public:
        explicit ImpulseSource (const AudioBuffer<float>& impulseToRead) : impulse (impulseToRead) {}

        void prepareToPlay (int, double) override {}
        void releaseResources() override {}

        void getNextAudioBlock (const AudioSourceChannelInfo& info) override
        {
            auto& destination = *info.buffer;
            const int available = jlimit (0, info.numSamples, impulse.getNumSamples() - position);

            for (int channel = 0; channel < destination.getNumChannels(); ++channel)
            {
                if (channel < impulse.getNumChannels() && available > 0)
                    destination.copyFrom (channel, info.startSample, impulse, channel, position, available);
                else
                    destination.clear (channel, info.startSample, available);

                destination.clear (channel, info.startSample + available, info.numSamples - available);
            }

            position += available;
        }

    private:
        const AudioBuffer<float>& impulse;
        int position = 0;
    };

    using ImpulseDescription = AudioFileValidator::Description;

    const char* const stoppedRefusal = LoadStop::stoppedMessage;
    const char* const truncatedRefusal = "The file ends before its samples do.";
    const char* const undecodableRefusal = "The file could not be decoded.";
    const char* const memoryRefusal = "There is not enough memory to load the file.";

    ImpulsePreparation::ReadResult refusedRead (const String& reason)
    {
        ImpulsePreparation::ReadResult result;
        result.refusal = reason;
        return result;
    }

    //==============================================================================
    // One channel of interleaved frames to floats, scaled by 2^-(bits - 1) like
    // the framework's converters: full-scale negative is exactly -1.
    /** Frames to one or two channels in one pass over the bytes; second may be
        null. Each channel's sample lies at its offset in the frame. */
    struct ImpulseFramesTarget
    {
        float* first;
        float* second;
        int firstOffset;
        int secondOffset;
    };

    template <typename Decode>
    void convertImpulseChannel (const uint8* source, int stride, ImpulseFramesTarget target, int numFrames, Decode decode) noexcept
    {
        const auto* first = source + target.firstOffset;

        if (target.second == nullptr)
        {
            for (int i = 0; i < numFrames; ++i, first += stride)
                target.first[i] = decode (first);
            return;
        }

        const auto* second = source + target.secondOffset;

        for (int i = 0; i < numFrames; ++i, first += stride, second += stride)
        {
            target.first[i] = decode (first);
            target.second[i] = decode (second);
        }
    }

    int32 readImpulseInt32 (const uint8* p, bool bigEndian) noexcept
    {
        return (int32) (bigEndian ? ByteOrder::bigEndianInt (p) : ByteOrder::littleEndianInt (p));
    }

    void convertImpulseSamples (const ImpulseDescription& d, const uint8* source, int stride, ImpulseFramesTarget destination,
                                int numFrames) noexcept
    {
        const bool big = d.bigEndian;

        if (d.encoding == AudioFileValidator::Encoding::floatingPoint)
        {
            if (d.bitsPerSample == 32)
                convertImpulseChannel (source, stride, destination, numFrames, [big] (const uint8* p)
                {
                    const auto bits = (uint32) readImpulseInt32 (p, big);
                    float value;
                    std::memcpy (&value, &bits, sizeof (value));
                    return value;
                });
            else
                convertImpulseChannel (source, stride, destination, numFrames, [big] (const uint8* p)
                {
                    const auto bits = big ? ByteOrder::bigEndianInt64 (p) : ByteOrder::littleEndianInt64 (p);
                    double value;
                    std::memcpy (&value, &bits, sizeof (value));
                    return (float) value;
                });

            return;
        }

        switch (d.bitsPerSample)
        {
            case 8:
                // WAV stores 8-bit samples unsigned, AIFF signed.
                if (d.container == AudioFileValidator::Container::wav)
                    convertImpulseChannel (source, stride, destination, numFrames,
                                           [] (const uint8* p) { return (float) ((int) p[0] - 128) * (1.0f / 128.0f); });
                else
                    convertImpulseChannel (source, stride, destination, numFrames,
                                           [] (const uint8* p) { return (float) (int8) p[0] * (1.0f / 128.0f); });
                break;

            case 16:
                convertImpulseChannel (source, stride, destination, numFrames, [big] (const uint8* p)
                {
                    const auto value = (int16) (big ? ByteOrder::bigEndianShort (p) : ByteOrder::littleEndianShort (p));
                    return (float) value * (1.0f / 32768.0f);
                });
                break;

            case 24:
                convertImpulseChannel (source, stride, destination, numFrames, [big] (const uint8* p)
                {
                    const auto value = big ? ByteOrder::bigEndian24Bit (p) : ByteOrder::littleEndian24Bit (p); // sign kept
                    return (float) value * (1.0f / 8388608.0f);
                });
                break;

            default:
                convertImpulseChannel (source, stride, destination, numFrames, [big] (const uint8* p)
                {
                    return (float) ((double) readImpulseInt32 (p, big) * (1.0 / 2147483648.0));
                });
                break;
        }
    }

    /** WAV and AIFF: frames read from dataOffset in pieces and converted here. */
    ImpulsePreparation::ReadResult readPlainImpulse (InputStream& stream, const ImpulseDescription& d, int numFrames,
                                                     int numChannels)
    {
        if (! stream.setPosition (d.dataOffset))
            return refusedRead (truncatedRefusal);

        AudioBuffer<float> samples (numChannels, numFrames);
        samples.clear();

        const auto bytesPerSample = d.bitsPerSample / 8;
        HeapBlock<uint8> piece ((size_t) ImpulsePreparation::framesPerPiece * (size_t) d.bytesPerFrame);

        for (int done = 0; done < numFrames;)
        {
            if (LoadStop::isRequested())
                return refusedRead (stoppedRefusal);

            const auto frames = std::min (ImpulsePreparation::framesPerPiece, numFrames - done);
            const auto bytes = frames * d.bytesPerFrame;

            if (stream.read (piece.get(), bytes) != bytes)
                return refusedRead (truncatedRefusal);

            const ImpulseFramesTarget target { samples.getWritePointer (0, done),
                                               numChannels > 1 ? samples.getWritePointer (1, done) : nullptr,
                                               d.leftChannel * bytesPerSample, d.rightChannel * bytesPerSample };
            convertImpulseSamples (d, piece.get(), d.bytesPerFrame, target, frames);

            done += frames;
        }

        ImpulsePreparation::ReadResult result;
        result.samples = std::move (samples);
        result.sampleRate = d.sampleRate;
        return result;
    }

    //==============================================================================
    // FLAC through libFLAC's stream decoder, fed from "fLaC" on (any ID3v2 tag
    // before it already skipped), frame by frame in order, never seeking.
    //
    // libFLAC reads only through readFlacImpulseBytes, which is the one place
    // its bytes come from: it reads no further than the end the validator saw
    // (held to AudioFileValidator::maximumFlacBytes), and it looks at the load's
    // stop before every read. A decoder that lost sync searches whatever
    // follows for a frame inside one call, so a stop looked at only between
    // frames could wait for the whole file.
    //
    // Decoded frames go into blocks of flacBlockFrames frames, whatever the
    // frames' own sizes: FLAC frames may be far smaller than the header's
    // minimum block size says (libFLAC decodes them), and a buffer per frame
    // cost hundreds of bytes per sample. Memory follows the audio the file
    // really holds, never what its header claims, and is at most the limits.
    constexpr int flacBlockFrames = 65536;

    struct FlacImpulseSink
    {
        InputStream* stream = nullptr;
        /** The stream position no read goes past. */
        int64 end = 0;
        const ImpulseDescription* description = nullptr;
        int numChannels = 1;
        /** Frames kept; decoding stops once the stream has given stopAfter
            (frames after wanted are only counted). */
        int64 wanted = 0, stopAfter = 0;
        std::vector<AudioBuffer<float>> blocks;
        int filledInLastBlock = 0;
        int64 decoded = 0;
        bool mismatch = false, stopped = false, outOfMemory = false;
    };

    FLAC__StreamDecoderReadStatus readFlacImpulseBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                        void* client)
    {
        auto& sink = *static_cast<FlacImpulseSink*> (client);
        const auto wanted = *bytes;
        *bytes = 0;

        if (LoadStop::isRequested())
        {
            sink.stopped = true;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }

        const auto room = sink.end - sink.stream->getPosition();

        if (wanted == 0 || room <= 0)
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;

        const auto piece = (int) std::min<int64> ({ (int64) wanted, room, (int64) (1 << 20) });
        const auto got = sink.stream->read (buffer, piece);

        // A stream that stops reading when asked to stop gives 0 bytes then,
        // which must not read as the end of the file.
        if (got < piece && LoadStop::isRequested())
        {
            sink.stopped = true;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }

        if (got <= 0)
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;

        *bytes = (size_t) got;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    /** Appends keep frames of the chosen channels to the sink's blocks. */
    void keepFlacFrames (FlacImpulseSink& sink, const FLAC__int32* const buffer[], int keep)
    {
        const auto& d = *sink.description;
        // Power-of-two scaling, as for PCM: full-scale negative is exactly -1.
        const auto scale = std::ldexp (1.0f, 1 - d.bitsPerSample);
        const int channels[2] = { d.leftChannel, d.rightChannel };

        for (int done = 0; done < keep;)
        {
            if (sink.blocks.empty() || sink.filledInLastBlock == flacBlockFrames)
            {
                sink.blocks.emplace_back (sink.numChannels, flacBlockFrames);
                sink.filledInLastBlock = 0;
            }

            auto& block = sink.blocks.back();
            const auto count = std::min (keep - done, flacBlockFrames - sink.filledInLastBlock);

            for (int c = 0; c < sink.numChannels; ++c)
            {
                const auto* source = buffer[channels[c]] + done;
                auto* destination = block.getWritePointer (c, sink.filledInLastBlock);

                for (int i = 0; i < count; ++i)
                    destination[i] = (float) source[i] * scale;
            }

            sink.filledInLastBlock += count;
            done += count;
        }
    }

    FLAC__StreamDecoderWriteStatus writeFlacImpulseFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                          const FLAC__int32* const buffer[], void* client)
    {
        auto& sink = *static_cast<FlacImpulseSink*> (client);
        const auto& d = *sink.description;
        const auto& header = frame->header;

        // Frames must agree with the header that was checked.
        if ((int) header.channels != d.numChannels || (int) header.bits_per_sample != d.bitsPerSample
            || (double) header.sample_rate != d.sampleRate)
        {
            sink.mismatch = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        const auto keep = (int) jlimit<int64> (0, (int64) header.blocksize, sink.wanted - sink.decoded);

        // Nothing may unwind through libFLAC's own frames.
        try
        {
            keepFlacFrames (sink, buffer, keep);
        }
        catch (const std::bad_alloc&)
        {
            sink.outOfMemory = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        sink.decoded += header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    void ignoreFlacImpulseError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*)
    {
        // Lost sync and damaged frames are resynchronised by the decoder itself;
        // what it cannot decode is left out.
    }

    /** A FLAC stream at d.dataOffset, read no further than end: at most
        numFrames frames of the chosen channels, as many as its frames hold (a
        stream that ends early gives what it holds). When the file states no
        length and the whole file is wanted, the frames after the limit are
        decoded only to be counted, so that a longer file is refused with its
        real length, in the words every container uses. */
    ImpulsePreparation::ReadResult readFlacImpulse (InputStream& stream, int64 end, const ImpulseDescription& d,
                                                    int numFrames, int numChannels, bool wholeFile)
    {
        if (! stream.setPosition (d.dataOffset))
            return refusedRead (truncatedRefusal);

        FlacImpulseSink sink;
        sink.stream = &stream;
        sink.end = end;
        sink.description = &d;
        sink.numChannels = numChannels;
        sink.wanted = numFrames;
        sink.stopAfter = d.lengthIsStated || ! wholeFile ? (int64) numFrames : std::numeric_limits<int64>::max();

        const std::unique_ptr<FLAC__StreamDecoder, void (*) (FLAC__StreamDecoder*)> decoder (FLAC__stream_decoder_new(),
                                                                                            FLAC__stream_decoder_delete);

        if (decoder == nullptr)
            return refusedRead (memoryRefusal);

        if (FLAC__stream_decoder_init_stream (decoder.get(), readFlacImpulseBytes, nullptr, nullptr, nullptr, nullptr,
                                              writeFlacImpulseFrame, nullptr, ignoreFlacImpulseError, &sink)
            != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return refusedRead (undecodableRefusal);

        while (sink.decoded < sink.stopAfter)
        {
            if (LoadStop::isRequested())
                return refusedRead (stoppedRefusal);

            if (! FLAC__stream_decoder_process_single (decoder.get())
                || FLAC__stream_decoder_get_state (decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM)
                break;
        }

        if (sink.stopped || LoadStop::isRequested())
            return refusedRead (stoppedRefusal);

        if (sink.outOfMemory)
            return refusedRead (memoryRefusal);

        if (sink.mismatch || sink.decoded <= 0)
            return refusedRead (undecodableRefusal);

        if (! d.lengthIsStated && wholeFile)
            if (auto reason = AudioFileValidator::checkLength (sink.decoded, d.sampleRate); reason.isNotEmpty())
                return refusedRead (reason);

        const auto length = (int) std::min (sink.decoded, sink.wanted);
        ImpulsePreparation::ReadResult result;
        result.samples.setSize (numChannels, length);

        // Each block is freed once copied.
        int position = 0;

        for (auto& block : sink.blocks)
        {
            const auto count = std::min (flacBlockFrames, length - position);

            for (int c = 0; c < numChannels; ++c)
                result.samples.copyFrom (c, position, block, c, 0, count);

            position += count;
            block = {};
        }

        result.sampleRate = d.sampleRate;
        return result;
    }

    /** Ogg Vorbis through our own decoder, into the buffer the impulse keeps:
        the same pages and headers the check read, decoded in order. */
    ImpulsePreparation::ReadResult readVorbisImpulse (InputStream& stream, int64 start, const ImpulseDescription& d,
                                                      int64 maxLength)
    {
        VorbisDecoder vorbis (stream, start, stream.getTotalLength());
        ImpulsePreparation::ReadResult result;

        if (! vorbis.readIdentification() || ! vorbis.readSetup())
            return refusedRead (vorbis.getRefusal());

        switch (vorbis.decode (result.samples, d.numFrames, maxLength))
        {
            case VorbisDecoder::Outcome::decoded:
                result.sampleRate = vorbis.getSampleRate();
                return result;
            case VorbisDecoder::Outcome::stopped:
                return refusedRead (stoppedRefusal);
            case VorbisDecoder::Outcome::refused:
            default:
                return refusedRead (vorbis.getRefusal());
        }
    }

    ImpulsePreparation::ReadResult readImpulseStream (std::unique_ptr<InputStream> stream, int64 maxLength)
    {
        if (stream == nullptr)
            return refusedRead ("The file cannot be opened.");

        try
        {
            const auto start = stream->getPosition();
            const auto validation = AudioFileValidator::validate (*stream, maxLength);

            if (! validation.accepted)
                return refusedRead (validation.reason);

            const auto& d = validation.description;
            const auto length = maxLength > 0 && d.numFrames >= maxLength ? maxLength : d.numFrames;
            const auto numChannels = jlimit (1, 2, d.numChannels);

            // The validator holds every accepted length to the limits; checked again
            // here because the buffer below is sized from it.
            if (length <= 0 || length > AudioFileValidator::getMaximumFramesAt (d.sampleRate))
                return refusedRead ("The file holds no samples.");

            if (d.container == AudioFileValidator::Container::flac)
                return readFlacImpulse (*stream, stream->getTotalLength(), d, (int) length, numChannels, maxLength <= 0);

            if (d.container == AudioFileValidator::Container::oggVorbis)
                return readVorbisImpulse (*stream, start, d, maxLength);

            return readPlainImpulse (*stream, d, (int) length, numChannels);
        }
        catch (const std::bad_alloc&)
        {
            return refusedRead (memoryRefusal);
        }
    }
} // namespace

//==============================================================================
ImpulsePreparation::ReadResult ImpulsePreparation::loadStreamToBuffer (std::unique_ptr<InputStream> stream,
                                                                       int64 maxLength)
{
    auto result = readImpulseStream (std::move (stream), maxLength);

    // A stream that reads no further once the load is stopped (LoadStop) makes
    // a file look cut short or damaged to every reader: a stop is reported as
    // a stop, whatever the reader made of it.
    if (! result.isValid() && LoadStop::isRequested())
        return refusedRead (stoppedRefusal);

    return result;
}

ImpulsePreparation::ReadResult ImpulsePreparation::loadFileToBuffer (const File& file, int64 maxLength)
{
    try
    {
        auto stream = BoundedFileReader::openRegularFile (file);

        if (stream == nullptr)
            return refusedRead ("The file cannot be opened.");

        return loadStreamToBuffer (std::move (stream), maxLength);
    }
    catch (const std::bad_alloc&)
    {
        return refusedRead (memoryRefusal);
    }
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
    bool stopped = false;

    for (int channel = 0; channel < numChannels && ! stopped; ++channel)
    {
        const auto* samples = impulse.getReadPointer (channel);

        // Scanned from the start for the first sound and from the end for the
        // last, in pieces; a channel that is silent throughout is scanned once.
        int first = 0, last = length - 1;

        for (int pieceEnd = 0; first < length && ! isSound (samples[first]);)
        {
            if (first == pieceEnd)
            {
                if ((stopped = LoadStop::isRequested()))
                    break;

                pieceEnd = (int) std::min ((int64) length, (int64) first + samplesPerLook);
            }

            ++first;
        }

        for (int pieceEnd = last; ! stopped && last >= first && ! isSound (samples[last]);)
        {
            if (last == pieceEnd)
            {
                if ((stopped = LoadStop::isRequested()))
                    break;

                pieceEnd = std::max (-1, last - samplesPerLook);
            }

            --last;
        }

        if (first == length)
            last = -1; // silent throughout: its trailing run is the whole length too

        leading = std::min (leading, first);
        trailing = std::min (trailing, length - 1 - last);
    }

    if (stopped)
        return {};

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
    const auto wantedLength = std::round (std::max (1.0, impulse.getNumSamples() / factor));

    if (! (wantedLength <= (double) std::numeric_limits<int>::max()))
        throw std::bad_alloc(); // no buffer could hold it

    const auto outputLength = (int) wantedLength;

    // Downsampling reads factor frames per frame it gives: the pieces shrink so
    // that the frames read, and the resampler's scratch, stay about one piece.
    const int pieceLength = jlimit (1, outputLength, (int) std::min ((double) resamplingPieceFrames,
                                                                     resamplingPieceFrames / factor));

    // The resampler carries its read position, sub-sample phase and filter
    // states from one pull to the next, so pulling piece after piece gives the
    // samples one pull of the whole length would. Prepared for the largest
    // piece, its scratch never has to grow.
    ImpulseSource source (impulse);
    ResamplingAudioSource resampler (&source, false, numChannels);
    resampler.setResamplingRatio (factor);
    resampler.prepareToPlay (pieceLength, sourceRate);

    // Not cleared first: every piece writes all of its frames, and the result
    // of a long impulse is large enough for a clearing pass to need a look of
    // its own.
    AudioBuffer<float> resampled (numChannels, outputLength);

    for (int done = 0; done < outputLength;)
    {
        if (LoadStop::isRequested())
            return {};

        const int count = std::min (pieceLength, outputLength - done);
        resampler.getNextAudioBlock (AudioSourceChannelInfo (&resampled, done, count));
        done += count;
    }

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

        const auto summed = forEachPiece (impulse.getNumSamples(), [&] (int begin, int end)
        {
            for (int i = begin; i < end; ++i)
                energy += (double) samples[i] * (double) samples[i];
        });

        if (! summed)
            return std::numeric_limits<double>::quiet_NaN();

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

        const auto scaled = forEachPiece (impulse.getNumSamples(), [&] (int begin, int end)
        {
            for (int i = begin; i < end; ++i)
                samples[i] = (float) ((double) samples[i] * factor);
        });

        if (! scaled)
            return;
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
    {
        if (impulse.getNumSamples() > maximumMinimumPhaseSize)
            return;

        if (LoadStop::isRequested()
            || ! makeChannelMinimumPhase (impulse.getWritePointer (channel), impulse.getNumSamples()))
            return;
    }
}

bool ImpulsePreparation::makeChannelMinimumPhase (float* samples, int n)
{
    const int size = getMinimumPhaseTransformSize (n);
    const int half = size / 2;

    if ((int) timeScratch.size() < size)
        timeScratch.resize ((size_t) size);
    if ((int) frequencyScratch.size() < size)
        frequencyScratch.resize ((size_t) size);

    // A new transform size builds the transform's tables (tens of
    // milliseconds at the largest size): looked at on either side.
    if (fft == nullptr || fft->getSize() != size)
    {
        if (LoadStop::isRequested())
            return false;

        fft = std::make_unique<FFT> (roundToInt (std::log2 ((double) size)));
    }

    auto* time = timeScratch.data();
    auto* frequency = frequencyScratch.data();

    // Each pass looks at the stop every minimumPhaseBinsPerLook entries, and
    // the stop is looked at again right before each transform.
    const auto pass = [] (int begin, int end, auto&& body)
    {
        return forEachPiece (
            end - begin,
            [&] (int from, int to)
            {
                for (int i = begin + from; i < begin + to; ++i)
                    body (i);
            },
            minimumPhaseBinsPerLook);
    };

    // The transforms run at unit peak: the log and exponential passes are
    // indifferent to a constant factor, while samples near the float range
    // would overflow the single-precision spectra to infinity and NaN. The
    // factor is put back on the way out.
    float peak = 0.0f;

    if (! pass (0, n, [&] (int i) { peak = std::max (peak, std::abs (samples[i])); }))
        return false;

    if (! (peak > 0.0f) || ! std::isfinite (peak))
        return true; // silent: its own minimum-phase counterpart

    const auto toUnitPeak = 1.0f / peak;

    if (! pass (0, size, [&] (int i) { time[i] = { i < n ? samples[i] * toUnitPeak : 0.0f, 0.0f }; })
        || LoadStop::isRequested())
        return false;

    fft->perform (time, frequency, false);

    // Log magnitude, mirrored so that its transform (the real cepstrum) is real.
    const auto logMagnitude = [&] (int k)
    {
        const auto magnitude = std::hypot (frequency[k].real(), frequency[k].imag());
        frequency[k] = { std::log (std::isnan (magnitude) ? 1.0e-12f : std::max (magnitude, 1.0e-12f)), 0.0f };
    };

    if (! pass (0, half + 1, logMagnitude)
        || ! pass (half + 1, size, [&] (int k) { frequency[k] = { frequency[size - k].real(), 0.0f }; }))
        return false;

    if (LoadStop::isRequested())
        return false;

    fft->perform (frequency, time, true);

    // Fold the cepstrum onto its causal half: the log spectrum of the
    // minimum-phase counterpart.
    const auto fold = [&] (int i)
    {
        if (i == 0 || i == half)
            time[i] = { time[i].real(), 0.0f };
        else if (i < half)
            time[i] = { 2.0f * time[i].real(), 0.0f };
        else
            time[i] = {};
    };

    if (! pass (0, size, fold) || LoadStop::isRequested())
        return false;

    fft->perform (time, frequency, false);

    const auto exponential = [&] (int k)
    {
        frequency[k] = std::exp (frequency[k].real()) * std::complex<float> (std::cos (frequency[k].imag()),
                                                                             std::sin (frequency[k].imag()));
    };

    if (! pass (0, half + 1, exponential)
        || ! pass (half + 1, size, [&] (int k) { frequency[k] = std::conj (frequency[size - k]); })
        || LoadStop::isRequested())
        return false;

    fft->perform (frequency, time, true);

    return pass (0, n, [&] (int i) { samples[i] = time[i].real() * peak; });
}
} // namespace juce::velk
