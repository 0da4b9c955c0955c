#pragma once

#include "AudioVisualisationComponent.h"

#include <vector>

namespace juce::velk
{

/**
    A scrolling waveform of four channels. Each channel is reduced to points, a
    point being the minimum and the maximum of samplesPerPoint consecutive input
    samples; a frame is the newest window of points, oldest first, and is drawn
    from the right edge (newest) to the left (oldest).

    The sample storage holds two channels per display channel: 2i the point
    minima and 2i + 1 the point maxima of display channel i. The frame lives in
    frameMinBuffer and frameMaxBuffer, one channel each per display channel.
*/
class WaveformDisplayComponent : public AudioVisualisationComponent
{
public:
    /** Four channels, a 50 ms window, 256 samples per point. Message thread. */
    WaveformDisplayComponent();
    ~WaveformDisplayComponent() override;

    /** Input samples per point, held to 1 .. 16777216 (the largest count that a
        float countdown still steps through exactly); NaN counts as the lowest.
        Any thread, lock-free. */
    void setSamplesPerPoint (float newSamplesPerPoint) noexcept;
    /** The samples per point in use. Any thread. */
    float getSamplesPerPoint() const noexcept { return samplesPerPoint.load(); }

    /** Empties the rings and restarts the point countdown. */
    void resetSampleFifos() override;

    static constexpr float minimumSamplesPerPoint = 1.0f;
    static constexpr float maximumSamplesPerPoint = 16777216.0f;

protected:
    void renderingStarted() override;
    void pushChannel (const juce::dsp::AudioBlock<const float>& block, int channel, float gain) noexcept override;
    void updateFrame() override;
    void paintFrame (juce::Graphics& g) override;
    void allocateSampleFifos() override;
    void allocateFrameFifos() override;

    /** The number of points the current frame holds. */
    int getFramePointCount() const noexcept { return frameMaxBuffer.getNumSamples(); }

    /** Keeps a drawn value within a range where path coordinates stay finite;
        NaN draws as 0. Anything clipped lies far outside the component anyway. */
    static float drawable (float v) noexcept;

    juce::AudioBuffer<float> frameMinBuffer, frameMaxBuffer;
    std::vector<float> pointMin, pointMax, pointCountdown;
    juce::Colour waveformColour { 0xffadd8e6 };
    bool filled = true;
    std::atomic<float> samplesPerPoint { 256.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplayComponent)
};

} // namespace juce::velk
