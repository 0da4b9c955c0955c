#pragma once

#include "AudioVisualisationComponent.h"
#include "velk/dsp/EnvelopeFollower.h"
#include "velk/dsp/LevelFollower.h"

#include <array>

namespace juce::velk
{

/**
    A two-channel level meter. The audio thread writes the magnitudes of each
    channel into its ring and keeps a peak hold; each frame takes the window of
    every channel (its minimum, maximum and RMS); each paint moves the displayed
    levels one step through peak and RMS ballistics running at the frame rate
    and draws them with paintMeter, which subclasses replace.

    In inverted mode the meter shows minima instead of maxima: a bar that hangs
    from the top, for gains that rest at 1.

    A click resets the holds; the displayed levels then fall with the release.
*/
class StereoMeterComponent : public AudioVisualisationComponent
{
public:
    /** What the default drawing shows. Guarded by the meter lock. */
    struct MeterSettings
    {
        float minDecibels = -100.0f;     ///< dB at the bottom of a bar
        float maxDecibels = 0.0f;        ///< dB at the top; a peak at or above it starts the clip indication
        bool inverted = false;           ///< show minima instead of maxima
        bool drawPeak = true;            ///< draw the peak bar (and the value text)
        bool drawRms = true;             ///< draw the RMS bar over the peak bar (not when inverted)
        float rmsOffsetDecibels = -6.0f; ///< dB added to the RMS level before drawing
        float clipHoldSeconds = 1.0f;    ///< how long the clip colour stays after the last clipping peak
        bool drawValueText = false;      ///< reserve a strip at the top and write the held level there
    };

    /** How the default drawing looks. Guarded by the meter lock. */
    struct MeterLook
    {
        float auxRatio = 0.5f;
        float textHeightRatio = 0.1f; ///< text strip height as a share of the height
        juce::Font font { 10.0f };
        juce::Colour textColour { 0xff000000 };
        juce::Colour auxColourA { 0xff000000 };
        juce::Colour auxColourB { 0xff808080 };
        juce::Colour peakColour { 0xff78c678 };
        juce::Colour rmsColour { 0xff90ee90 };
        juce::Colour clipPeakColour { 0xffff0000 };
        juce::Colour clipRmsColour { 0xffd40000 };
        juce::Colour backgroundColour { 0x00ffffff };
    };

    /** Two channels, a 50 ms window, attack 50 ms and release 400 ms. Message thread. */
    StereoMeterComponent();
    ~StereoMeterComponent() override;

    /** Copies of the settings and the look, taken under the meter lock. Message thread. */
    MeterSettings getMeterSettings() const;
    void setMeterSettings (const MeterSettings& newSettings);
    MeterLook getMeterLook() const;

    /** A click resets the holds and the window statistics. */
    void mouseDown (const juce::MouseEvent&) override;

    /** Empties the rings: 1.0 when inverted, else 0. */
    void resetSampleFifos() override;
    /** Empties the frame rings and resets the holds and window statistics. */
    void resetFrameFifos() override;

    /** The largest magnitude a ring stores: anything above (infinity included)
        is held to it, NaN is stored as 0, so one bad block cannot leave the
        ballistics stuck on a non-finite value. */
    static constexpr float largestLevel = 1.0e6f;

protected:
    void renderingStarted() override;
    void pushChannel (const juce::dsp::AudioBlock<const float>& block, int channel, float gain) noexcept override;
    void updateFrame() override;
    /** One ballistics step, then paintMeter. */
    void paintFrame (juce::Graphics& g) override;
    /** The base's timer start, then both followers set up to run at the frame rate. */
    void startRenderTimer() override;

    /** Draws the meter from displayPeak, displayRms and displayHold. Message thread,
        under the timer lock. */
    virtual void paintMeter (juce::Graphics& g);

    /** The clock of the clip indication in ms; replaceable for tests. */
    virtual juce::int64 currentTimeMillis() const;

    /** 20 log10 (v) for v > 0, never below floorDb; floorDb for anything else. */
    static float toDecibels (float v, float floorDb) noexcept;

    void advanceBallistics();

    std::array<float, 2> displayPeak {}, displayRms {}, displayHold {};
    bool clipActive = false;
    juce::int64 clipTime = 0;

    juce::CriticalSection meterLock;
    MeterSettings meterSettings;
    MeterLook meterLook;

    std::array<std::atomic<float>, 2> minHold {}, peakHold {};
    std::array<std::atomic<float>, 2> windowMin {}, windowMax {}, windowRms {};

    EnvelopeFollower peakFollower;
    LevelFollower rmsFollower;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoMeterComponent)
};

} // namespace juce::velk
