#pragma once

#include "AudioVisualisationComponent.h"
#include "velk/dsp/EnvelopeFollower.h"

#include <utility>
#include <vector>

namespace juce::velk
{

/**
    A goniometer for stereo signals with a balance meter and a correlation meter.

    The left/right sample pairs are drawn in polar form on a persistent image
    that fades a little every frame: a mono signal (L = R) is a vertical line
    through the centre, L = -R a horizontal one, left-only leans to the lower
    left and right-only to the lower right. Under the trace a horizontal meter
    shows the balance (+1 left .. -1 right), beside it a vertical meter shows
    the correlation (+1 at the top .. -1 at the bottom), both through
    attack/release ballistics at the frame rate.

    The scope is fed with whole stereo blocks through pushStereoBuffer();
    pushBuffer(), which hands on single channels, feeds it nothing. With a
    decimation factor of 2 or more the input is low-pass filtered and every
    n-th pair is kept, the count running on across blocks.

    Threads: pushStereoBuffer runs on the audio thread and never waits or
    allocates; everything else belongs to the message thread, except prepare,
    which the host's thread may call.
*/
class StereoScopeComponent : public AudioVisualisationComponent
{
public:
    /** At most this many pairs make one frame; older waiting pairs are dropped. */
    static constexpr int maxPairsPerFrame = 1024;

    /** A scope whose input ring holds inputRingSize pairs and whose point ring
        holds pointRingSize points (each at least 2). Allocates. Message thread. */
    explicit StereoScopeComponent (int inputRingSize = 16384, int pointRingSize = 8192);
    ~StereoScopeComponent() override;

    //==============================================================================
    /** Appends a block of exactly two channels (left, right), times gain, to the
        input ring; other blocks are ignored. Non-finite samples count as 0 and
        magnitudes are held to 1e6. Skips the block while the message thread
        re-prepares. Audio thread: never waits, never allocates. */
    void pushStereoBuffer (const juce::dsp::AudioBlock<const float>& block, float gain) noexcept;

    /** Keep every n-th pair (below 2: every pair) behind a low-pass at 0.499 x
        the new rate. Message thread; waits for a push in progress. */
    void setDecimationFactor (int newFactor);
    int getDecimationFactor() const noexcept { return decimationFactor.load(); }

    /** Opacity, 0 .. 1, of the background laid over the trace every frame. */
    void setFadeAmount (float newFadeAmount) noexcept { fadeAmount = newFadeAmount; }
    float getFadeAmount() const noexcept { return fadeAmount; }

    /** Background (fade and everything outside the trace square), trace, guides
        and frames, meter markers. The next resize starts a new image. */
    void setColours (juce::Colour background, juce::Colour trace, juce::Colour guide, juce::Colour marker);

    /** Meter values after ballistics, -1 .. 1. Any thread. */
    float getBalance() const noexcept { return balance.load(); }
    float getCorrelation() const noexcept { return correlation.load(); }

    //==============================================================================
    /** The base's preparation, then the decimation buffer (2 x blockSize) and the
        filters. Allocates. */
    void prepare (double newSampleRate, int newBlockSize, bool clear) override;
    /** Empties the input and point rings and restarts filters and decimation. */
    void resetSampleFifos() override;
    /** Empties the frame rings and the points and sets both meters to 0. */
    void resetFrameFifos() override;
    /** The base's behaviour, then a new trace image when the size changed. */
    void resized() override;

protected:
    /** Takes only a two-channel block; the channel index is not used. */
    void pushChannel (const juce::dsp::AudioBlock<const float>& block, int channel, float gain) noexcept override;
    void updateFrame() override;
    void paintFrame (juce::Graphics& g) override;
    void allocateFrameFifos() override;
    void startRenderTimer() override;

    /** Sets both anti-alias filters for the current rate and factor. Call only
        while the push lock is held. */
    void setUpFilters();
    /** Writes count pairs (left, right), times gain, into the input ring, as many as fit. */
    void writePairs (const float* left, const float* right, int count, float gain) noexcept;

    juce::AudioBuffer<float> frameWindowBuffer;
    juce::AudioBuffer<float> scopeWorkBuffer;
    EnvelopeFollower balanceFollower, correlationFollower;
    float fadeAmount = 0.2f;
    juce::Image traceImage;
    juce::Colour backgroundColour { 0xff101418 }, traceColour { 0xff7fdfff }, guideColour { 0xff5a6470 },
        markerColour { 0xffffffff };

    juce::AbstractFifo inputFifo, pointFifo;
    juce::AudioBuffer<float> inputStorage, pointStorage;
    juce::AudioBuffer<float> polarBuffer, drawBuffer;
    juce::AudioBuffer<float> decimationBuffer;
    juce::IIRFilter leftFilter, rightFilter;
    int decimationPhase = 0;
    std::atomic<int> decimationFactor { 1 };
    std::atomic<float> balance { 0.0f }, correlation { 0.0f };

    /** (angle, radius) pairs of the current frame, sorted by angle. */
    std::vector<std::pair<float, float>> sortedPoints;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoScopeComponent)
};

} // namespace juce::velk
