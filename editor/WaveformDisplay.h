#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** The scrolling waveform of the attack and sustain halves. The processor owns
    it, sets its scale and feeds it the classifier's display block. */
class WaveformDisplay
{
public:
    WaveformDisplay() = default;
    virtual ~WaveformDisplay() = default;

    void prepare (double, int, bool) {}
    void pushBuffer (const juce::dsp::AudioBlock<const float>&, float) noexcept {}
    void setSamplesPerPoint (float newSamplesPerPoint) noexcept { samplesPerPoint = newSamplesPerPoint; }
    float getSamplesPerPoint() const noexcept { return samplesPerPoint; }

    /** Width in pixels as last laid out; 0 before an editor lays it out. */
    std::atomic<int> renderWidth { 0 };

private:
    std::atomic<float> samplesPerPoint { 0.0f };
};
