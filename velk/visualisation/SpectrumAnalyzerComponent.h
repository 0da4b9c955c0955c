#pragma once

#include "AudioVisualisationComponent.h"
#include "velk/dsp/EnvelopeFollower.h"
#include "velk/dsp/FFT.h"

#include <memory>
#include <vector>

namespace juce::velk
{

/**
    The base of spectrum displays. Once per frame it turns each channel's sample
    window into a magnitude spectrum in dB (Hann window, power-of-two transform
    at least as long as the window, bins floored at -160 dB) and keeps the eight
    newest spectra in its frame rings. Each paint maps the newest spectrum onto
    logarithmically spaced display points from minFrequency to maxFrequency,
    through per-point ballistics running at the frame rate, and hands the
    drawing to paintSpectrum(), which a subclass supplies; drawSpectrumBars()
    and drawSpectrumLine() are ready-made drawings it may call.

    A point whose band spans at most one bin is interpolated between bins; a
    wider band shows its loudest bin. Points with no bin beneath them (above
    Nyquist, or any point when the frequency range is unusable: a limit of 0 or
    less, or not finite) read -300 dB before ballistics.

    A subclass chooses the channel count and calls setDisplayPoints() before the
    display renders. Threads as for AudioVisualisationComponent: the transform
    runs on the message thread while a frame is built, the points while painting.
*/
class SpectrumAnalyzerComponent : public AudioVisualisationComponent
{
public:
    /** Level range and colours of the ready-made drawings. Copied whole. */
    struct AnalyzerSettings
    {
        float minDecibels = -100.0f;                  ///< level at the bottom of the component
        float maxDecibels = 0.0f;                     ///< level at the top
        juce::Colour lineColour { 0xffe0e0e0 };       ///< outline; alpha 0 draws none
        juce::Colour fillColour { 0x6080c0ff };       ///< fill; alpha 0 draws none
    };

    ~SpectrumAnalyzerComponent() override;

    /** Copies of the settings, taken under their lock. Any thread but the audio thread. */
    AnalyzerSettings getAnalyzerSettings() const;
    void setAnalyzerSettings (const AnalyzerSettings& newSettings);

    /** Every frame ring emptied, every stored level -300 dB. */
    void resetFrameFifos() override;

    /** The transform length in use (0 until the frame rings are first prepared). */
    int getFftSize() const noexcept { return fftSize; }

protected:
    /** A display of numChannels spectra and no display points yet. */
    explicit SpectrumAnalyzerComponent (int numChannels);

    /** Sizes the points, their levels and their followers for numPoints points
        (at least 1) from minHz to maxHz. Allocates. Message thread, while not
        rendering. */
    void setDisplayPoints (int numPoints, float minHz, float maxHz);

    /** Draws the display from pointPositions and pointLevels. Message thread,
        under the timer lock. */
    virtual void paintSpectrum (juce::Graphics& g) = 0;

    /** One bar per point of channel 0, in one path. */
    void drawSpectrumBars (juce::Graphics& g);
    /** One line through the points of channel 0. */
    void drawSpectrumLine (juce::Graphics& g);

    /** Maps the newest spectrum of every channel onto the display points. */
    void updateDisplayPoints();

    void renderingStarted() override;
    void updateFrame() override;
    void paintFrame (juce::Graphics& g) override;
    void allocateFrameFifos() override;
    void startRenderTimer() override;

    //==============================================================================
    int numDisplayBands = 0;
    int numDisplayPoints = 0;
    std::vector<float> pointPositions;
    std::vector<std::vector<float>> pointLevels;
    AnalyzerSettings analyzerSettings;
    float minFrequency = 20.0f, maxFrequency = 20000.0f;
    std::unique_ptr<FFT> fft;
    std::vector<float> window;
    int fftSize = 0;
    juce::AudioBuffer<float> fftBuffer;
    juce::AudioBuffer<float> spectrumBuffer;
    juce::AudioBuffer<float> slopeBuffer;
    std::vector<EnvelopeFollower> bandFollowers;
    juce::CriticalSection analyzerLock;

private:
    /** The y of a level in a component of height h, or NaN for an unusable range. */
    static float levelToY (float level, const AnalyzerSettings& s, float h) noexcept;
    void fillAndStroke (juce::Graphics& g, const juce::Path& path, const AnalyzerSettings& s);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzerComponent)
};

} // namespace juce::velk
