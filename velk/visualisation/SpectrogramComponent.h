#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace juce::velk
{

/**
    A time-by-frequency picture of magnitudes: one column per image pixel across
    (time, oldest at the left), one row per pixel up (frequency, low at the
    bottom), coloured by level through a gradient, with a colour bar, a title,
    axis labels and tick labels. It can report the level under the mouse.

    The picture is made by rebuildImage() from the magnitudes and kept until the
    next rebuild or size change. Levels are 2 x max (20 log10 m, -100) dB for a
    linear magnitude m (m <= 0 or NaN gives the floor, -200). Columns pick one
    time slice, or the loudest of the slices they cover with combineSlices;
    the last slice is not shown. A row whose frequency has no bin (outside 0 ..
    Nyquist, or past the magnitudes) shows the floor colour. A component smaller
    than its margins has no picture.

    Message thread only, except getHoverDecibels(), which any thread may call.
*/
class SpectrogramComponent : public juce::Component
{
public:
    /** 0 .. 20 kHz, 0 .. 1 s, -100 .. 0 dB, no captions, a dark-to-bright gradient. */
    SpectrogramComponent();
    ~SpectrogramComponent() override;

    //==============================================================================
    /** Replaces the magnitudes (one channel per time slice, one value per bin,
        linear) taken from a signal at sampleRate (Hz) with transforms of fftSize
        points, then rebuilds the picture. Allocates. */
    void setMagnitudes (const juce::AudioBuffer<float>& slices, double sampleRate, int fftSize);

    /** Captions; an empty one takes no space. */
    void setCaptions (const juce::String& title, const juce::String& xLabel, const juce::String& yLabel,
                      const juce::String& colourBarLabel);
    /** Vertical range and tick spacing in Hz; horizontal range and spacing in s;
        colour range and colour-bar spacing in dB. A tick step closer than one
        pixel draws no ticks on its axis. Take effect at the next rebuildImage. */
    void setFrequencyRange (double minHz, double maxHz, double stepHz);
    void setTimeRange (double minSeconds, double maxSeconds, double stepSeconds);
    void setDecibelRange (double minDb, double maxDb, double stepDb);
    /** The level-to-colour map: position 0 at the lowest level, 1 at the highest. */
    void setGradient (const juce::ColourGradient& newGradient);
    /** Each column shows the loudest of the slices it covers instead of one. */
    void setCombineSlices (bool shouldCombine);
    /** Report the level under the mouse through getHoverDecibels(). */
    void setHoverEnabled (bool shouldReport);

    /** The level under the mouse in dB, -300 when none can be read. Any thread. */
    double getHoverDecibels() const noexcept { return hoverDecibels.load(); }

    //==============================================================================
    /** (Re)makes the picture, (width - 60) x (height - 40) pixels, or none when
        that is empty. Allocates. */
    void rebuildImage();
    /** A copy of the picture (invalid when there is none). */
    juce::Image getImage() const;

    /** Where the parts go at the current size. */
    struct Layout
    {
        juce::Rectangle<int> title, yLabel, plot, colourBar, colourBarLabel, xLabel;
    };
    Layout getLayout() const;

    /** 2 x max (20 log10 m, -100) dB; -200 for m <= 0 or NaN. */
    static double levelOf (float magnitude) noexcept;
    /** The gradient's colour for a level, its position held to 0 .. 1. */
    juce::Colour colourOf (double level) const;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    /** Rebuilds the picture for the new size. */
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

protected:
    /** Guards spectrogramImage and magnitudes; a hover only tries it. */
    juce::CriticalSection imageLock;

private:
    void drawTicks (juce::Graphics& g, const Layout& layout) const;

    juce::AudioBuffer<float> magnitudes;
    juce::String title, xLabel, yLabel, colourBarLabel;
    double minFrequency = 0.0, maxFrequency = 20000.0, frequencyStep = 5000.0;
    double minTime = 0.0, maxTime = 1.0, timeStep = 0.2;
    double minDecibels = -100.0, maxDecibels = 0.0, decibelStep = 20.0;
    double sampleRate = 44100.0;
    bool combineSlices = false;
    bool hoverEnabled = false;
    std::atomic<double> hoverDecibels { -300.0 };
    juce::ColourGradient gradient;
    juce::Image spectrogramImage;
    int fftSize = 1024;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramComponent)
};

} // namespace juce::velk
