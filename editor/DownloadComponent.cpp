/*
 * Paints a progress bar from an atomic fraction that another thread may store, while the timer
 * advances the sweep and repaints.
 */
#include "DownloadComponent.h"

namespace
{
    // Ticks for one sweep from one end to the other.
    constexpr int sweepTicks = 25;
}

DownloadComponent::DownloadComponent() = default;

DownloadComponent::~DownloadComponent()
{
    stopTimer();
}

void DownloadComponent::setFraction (double newFraction) noexcept
{
    // NaN fails the comparison too, so it ends up as -1.
    fraction.store (newFraction >= 0.0 ? juce::jmin (newFraction, 1.0) : -1.0);
}

void DownloadComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto u = w / 174.0f;

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawRoundedRectangle (u, u, w - 2.0f * u, h - 2.0f * u, 2.0f * u, u);

    const auto inside = w - 6.0f * u;
    // Read once, so a store from another thread cannot turn the fraction negative between the test
    // and the fill.
    const auto f = getFraction();

    if (f >= 0.0)
    {
        g.fillRect (3.0f * u, 3.0f * u, inside * (float) f, h - 6.0f * u);
        return;
    }

    // Indeterminate: a block bouncing between the two ends.
    const auto phase = sweepStep % (2 * sweepTicks);
    // Folds the step count into a triangle wave: step 20 gives 0.8 on the way out, step 30 gives
    // 0.8 on the way back.
    const auto position = (float) (phase <= sweepTicks ? phase : 2 * sweepTicks - phase) / (float) sweepTicks;
    const auto block = inside * sweepWidth;
    g.fillRect (3.0f * u + position * (inside - block), 3.0f * u, block, h - 6.0f * u);
}

void DownloadComponent::timerCallback()
{
    sweepStep = (sweepStep + 1) % (2 * sweepTicks);
    repaint();
}
