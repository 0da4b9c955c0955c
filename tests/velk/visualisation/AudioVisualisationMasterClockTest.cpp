/*
 * Calls the clock's update and timer callbacks directly, so the frame counts need neither a
 * message loop nor real time to pass. One test counts which displays a tick reaches; the other
 * follows the display's own timer as it joins, is resized and leaves. Displays are declared before
 * the clock, so at scope end the clock goes first and its displays are still alive to take their
 * timers back.
 */
#include "velk/visualisation/AudioVisualisationMasterClock.h"

#include <gtest/gtest.h>

#include <memory>

using juce::velk::AudioVisualisationComponent;
using juce::velk::AudioVisualisationMasterClock;

namespace
{
    /** A display that counts its frames, prepared and rendering. */
    class CountingDisplay : public AudioVisualisationComponent
    {
    public:
        explicit CountingDisplay (bool visible) : AudioVisualisationComponent (1)
        {
            prepare (48000.0, 256, true);
            setSize (50, 50);
            prepareFrameFifos();
            startRendering();
            setVisible (visible);
        }

        // Rendering ends while the derived part still exists; in the base destructor a call to
        // updateFrame would no longer reach this override.
        ~CountingDisplay() override { stopRendering(); }

        int frames = 0;

    protected:
        void updateFrame() override
        {
            AudioVisualisationComponent::updateFrame();
            ++frames;
        }
    };
} // namespace

TEST (AudioVisualisationMasterClock, OneTickFramesEveryVisibleDisplay)
{
    CountingDisplay shown (true), hidden (false), unprepared (true);
    unprepared.releaseFrameFifos();
    auto doomed = std::make_unique<CountingDisplay> (true);

    AudioVisualisationMasterClock clock;
    // Five adds with shown given twice, then a null: only the four distinct displays may count.
    for (auto* display : { &shown, &hidden, &unprepared, doomed.get(), &shown })
        clock.addComponent (display);
    clock.addComponent (nullptr);
    EXPECT_EQ (clock.getNumComponents(), 4);

    doomed.reset(); // skipped from now on
    clock.handleAsyncUpdate();
    clock.handleAsyncUpdate();

    // Two updates, two frames; a duplicate entry for shown would have made it four.
    EXPECT_EQ (shown.frames, 2);
    EXPECT_EQ (hidden.frames, 0);
    EXPECT_EQ (unprepared.frames, 0);

    // The timer thread only posts the update.
    clock.hiResTimerCallback();
    EXPECT_TRUE (clock.isUpdatePending());
    EXPECT_EQ (shown.frames, 2);
    clock.cancelPendingUpdate();
}

TEST (AudioVisualisationMasterClock, RegisteredDisplaysRunNoTimerOfTheirOwn)
{
    CountingDisplay display (true);
    ASSERT_TRUE (display.isTimerRunning());

    {
        AudioVisualisationMasterClock clock;
        clock.addComponent (&display);
        EXPECT_FALSE (display.isTimerRunning());

        // Re-laying out restarts rendering, still without a timer.
        display.setSize (80, 40);
        EXPECT_TRUE (display.isRenderingActive());
        EXPECT_FALSE (display.isTimerRunning());

        clock.removeComponent (&display);
        EXPECT_TRUE (display.isTimerRunning());
        EXPECT_EQ (display.getTimerInterval(), 17);

        // Registered again so that the end of the scope, not removeComponent, is what returns the
        // timer.
        clock.addComponent (&display);
        EXPECT_FALSE (display.isTimerRunning());
    }

    // The clock's end hands the display its own timer back.
    EXPECT_FALSE (display.isDrivenExternally());
    EXPECT_TRUE (display.isTimerRunning());

    // A display that is not rendering gets no timer back.
    display.stopRendering();
    AudioVisualisationMasterClock clock;
    clock.addComponent (&display);
    clock.removeAllComponents();
    EXPECT_EQ (clock.getNumComponents(), 0);
    EXPECT_FALSE (display.isTimerRunning());
}
