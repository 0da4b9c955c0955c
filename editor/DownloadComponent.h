#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/**
    The update pop-up's progress bar: a thin rounded outline and a fill that
    grows with the downloaded fraction. When the download's total length is
    unknown the bar is indeterminate: a short block sweeps to and fro instead.

    Scales with its width (design width 174). The fraction may be set from any
    thread; painting and the timer (which repaints, 40 ms while a download runs)
    belong to the message thread.
*/
class DownloadComponent : public juce::Component, public juce::Timer
{
public:
    DownloadComponent();
    ~DownloadComponent() override;

    /** Sets the downloaded fraction, clamped to 0..1; a negative value (or NaN)
        makes the bar indeterminate. Does not repaint: the timer does. */
    void setFraction (double newFraction) noexcept;
    /** The fraction, 0..1, or -1 while indeterminate. */
    double getFraction() const noexcept { return fraction.load(); }
    bool isIndeterminate() const noexcept { return getFraction() < 0.0; }

    void paint (juce::Graphics& g) override;
    /** Moves the indeterminate block on and repaints. */
    void timerCallback() override;

    /** Width of the indeterminate block as a share of the bar's inside. */
    static constexpr float sweepWidth = 0.25f;

private:
    std::atomic<double> fraction { 0.0 };
    int sweepStep = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadComponent)
};
