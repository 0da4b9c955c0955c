#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

namespace RubberBand
{
    class RubberBandStretcher;
}

/**
    Transposes a stereo signal by up to 13 semitones either way with Rubber Band's
    real-time stretcher (its finer engine with the short window, no threads of its
    own, pitch changes without discontinuities, channels processed together), at a
    fixed latency.

    The stretcher is fed in chunks of 64 samples and everything it has ready is
    kept in a ring. How far it delays an event depends on the pitch (from about
    1.4 to 3.0 of its start delays over the range), and pitch jumps leave its
    output slightly ahead or behind; so the ring is read at a distance that follows
    both, and an event of the input leaves the engine getLatencyInSamples() later
    whatever the shift. Changes of that distance, and the switches to and from the
    exact pass-through used at a pitch scale of exactly 1, cross-fade over half a
    start delay, so pitch changes never cut or click.

    At a pitch scale of exactly 1 the output is the input delayed by
    getLatencyInSamples(), sample for sample, and the stretcher idles. When the
    pitch moves away from 1 the stretcher restarts on the input it missed last,
    and the output cross-fades to it once its output is whole (about two start
    delays later). The output does not depend on how the caller splits the signal
    into blocks.

    Once the input has been silent (below -120 dBFS) for the latency plus eight
    start delays (about 0.3 s), the stretcher sleeps as well and the output is the
    plain delay of that silence. All it holds then is silence, so the first chunk
    with sound simply goes on feeding it, as if the silence had been shorter: the
    sound leaves shifted and at the latency like any other.

    A staggered engine feeds its stretcher two chunks later than a plain one: the
    attack and the sustain instance of the effect are one of each, so that with
    small host blocks they do not both do a hop's work in the same block.

    The library's own messages are discarded: nothing is printed, at any rate.

    Threads: prepare() on the host's control thread (it builds the stretcher and
    allocates); everything else on the audio thread, lock- and allocation-free.
*/
class PitchShiftEngine
{
public:
    /** staggered: feed the stretcher two chunks behind a plain engine. */
    explicit PitchShiftEngine (bool staggered = false);
    ~PitchShiftEngine();

    /** Largest transposition either way, in semitones (12 semitones plus 100 cents). */
    static constexpr float maximumShift = 13.0f;
    /** The stretcher is fed at most this many samples per call. */
    static constexpr int chunkSize = 64;

    /** Builds the stretcher and sizes every buffer for a sample rate, then resets.
        A rate other than the current stretcher's (or the first call) builds a new
        stretcher at the current pitch; the same rate keeps it. A rate that is not a
        positive finite number is ignored. Control thread; allocates. */
    void prepare (double sampleRate);

    /** Clears the stretcher, the rings and the pass-through history. Output is
        silent until the stretcher has produced its first samples. Audio thread. */
    void reset();

    /** Sets the transposition in semitones (fractions allowed), clamped to
        [-maximumShift, maximumShift]; a NaN keeps the previous value. Safe before
        prepare(): the value is kept and the stretcher is built with it. Audio
        thread, no allocation. */
    void setSemitones (float semitones);

    /** Transposes the first numSamples samples of the buffer in place. A buffer
        with one channel is processed as the left channel of a pair whose right
        channel is silent. Does nothing before prepare(). Audio thread, no
        allocation. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    /** The option flags every stretcher of this engine is built with (a
        RubberBandStretcher::Options value), for comparing it with the bare
        library. */
    static int getStretcherOptions() noexcept;

    /** The constant delay from input to output, in samples: 3.2 start delays of
        the stretcher (4096 at 44.1 and 48 kHz, 8192 at 88.2 and 96 kHz, 16384 at
        176.4 kHz and above, 2048 at 22.05 and 32 kHz); 0 before prepare(). Any
        thread. */
    float getLatencyInSamples() const noexcept { return (float) latency; }

    /** The latency an engine prepared at sampleRate has (see getLatencyInSamples),
        worked out without preparing one, for a host that asks before the first
        prepare; 0 for a rate that is not positive. Builds a stretcher to ask it
        its start delay: allocates, never on the audio thread. */
    static int getLatencyForSampleRate (double sampleRate);

    /** The clamped transposition last set, in semitones. */
    float getSemitones() const noexcept { return semitones; }

    /** 2^(semitones / 12) in single precision: exactly 1 at 0 semitones. */
    float getPitchScale() const noexcept { return pitchScale; }

    /** The stretcher in use, or null before prepare(). Lets callers see whether a
        prepare() kept or replaced it; never use it to process. */
    const RubberBand::RubberBandStretcher* getStretcher() const noexcept { return stretcher.get(); }

    /** The input time (samples fed since the last reset) at the end of the last
        chunk after which the stretcher delivered output, i.e. did a hop's work;
        -1 when it has not since the last reset. Lets callers see when the
        stretcher works and when it idles. */
    juce::int64 getLastDeliveryTime() const noexcept { return lastDeliveryTime; }

    /** How many samples the feeding of this engine's stretcher is offset by: 0
        or two chunks, alternating between engines as they are constructed. */
    int getFeedPhase() const noexcept { return feedPhase; }

private:
    //==============================================================================
    /** Where the output is read: the pass-through history, or the stretcher's ring
        at a fixed distance behind the input. */
    struct Tap
    {
        bool passThrough = true;
        juce::int64 offset = 0;

        bool operator== (const Tap& other) const noexcept
        {
            return passThrough == other.passThrough && (passThrough || offset == other.offset);
        }

        bool operator!= (const Tap& other) const noexcept { return ! operator== (other); }
    };

    void warmUp (RubberBand::RubberBandStretcher& fresh) const;
    void feedStretcher (juce::int64 chunkStart);
    void feedChunk (juce::int64 chunkStart) noexcept;
    void resumeStretcher (juce::int64 chunkStart) noexcept;
    void skipSilence (juce::int64 chunkStart) noexcept;
    void renderOutput (juce::AudioBuffer<float>& buffer, int start, int numSamples, int channels) noexcept;
    bool retrieveAvailable() noexcept;
    void restartLagWindow() noexcept;
    void followOutputLag (juce::int64 chunkEnd) noexcept;
    void keepStretchedReadable (juce::int64 chunkEnd) noexcept;
    Tap getTargetTap() const noexcept;
    bool isSilent (juce::int64 chunkStart) const noexcept;
    bool isAsleep() const noexcept { return sleepLength > 0 && quietSamples >= sleepLength; }
    float readTap (const Tap& tap, int channel, juce::int64 time) const noexcept;
    /** Where the stretcher puts an event in its output relative to the input, in
        start delays, at a shift in semitones. */
    float getStreamDelay (float semitones) const noexcept;

    //==============================================================================
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    juce::AudioBuffer<float> history;     // input ring for the exact pass-through path
    juce::AudioBuffer<float> stretched;   // everything the stretcher produced, as a ring
    juce::HeapBlock<float> fadeCurve;     // raised cosine, 0 .. 1 over fadeLength + 1 points

    const std::array<float, 27>* delayTable = nullptr; // stream delay per semitone, for this stretcher

    const int feedPhase;                  // samples the stretcher's stream starts ahead of its restart

    double sampleRate = -1.0;
    int numChannels = 0;
    int startDelay = 0;                   // the stretcher's start delay at a pitch scale of 1
    int latency = 0;
    int sleepLength = 0;                  // silent input after which the stretcher sleeps
    int nominalLag = 0;                   // how far the stretcher's output runs behind, when settled
    int lagWindowLength = 1, lagTolerance = 1;
    int fadeLength = 1;
    int historyMask = 0, stretchedMask = 0;

    float semitones = 0.0f;
    float pitchScale = 1.0f;

    juce::int64 inputCount = 0;           // samples fed so far: the time of the next input sample
    juce::int64 streamCount = 0;          // stream time of the next sample the stretcher delivers
    juce::int64 streamStart = 0;          // stream time of its first sample since its last restart
    juce::int64 usableFrom = 0;           // first stream time whose content is whole after a restart
    juce::int64 lastDeliveryTime = -1;
    bool stretcherIdle = true;
    juce::int64 quietSamples = 0;         // silent input up to the last chunk fed
    juce::int64 fedUntil = 0;             // input time up to which the stretcher has been fed
    bool holdsOnlySilence = false;        // idle, and nothing but silence left inside it
    juce::int64 outputLag = 0;            // the lag the read position follows
    juce::int64 windowLag = 0;            // worst lag of the window being measured
    int windowSamples = 0, lagWindowsToSkip = 0;

    Tap currentTap, previousTap;
    int fadePosition = 0;                 // 0: no cross-fade running

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchShiftEngine)
};
