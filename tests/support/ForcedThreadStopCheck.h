#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <iostream>

/**
    The logger every test program installs: it passes each message on to
    stderr, as the framework does without a logger, and fails the running test
    when the framework reports that it killed a thread by force.

    juce::Thread::stopThread kills a thread that outlives its time-out (on
    Linux a pthread cancellation, acted on at the thread's next cancellation
    point, or never). The killed thread may still be running against objects its
    owner then frees, so a later test can crash far from the cause. Failing the
    test that stopped the thread names the cause where it happened.

    ADD_FAILURE may be called from any thread: a forced stop during a test is
    recorded against that test, whichever thread stopped the thread. One that
    happens outside every test (while the framework shuts down, say) is counted
    so that main can fail the program.
*/
class ForcedThreadStopCheck : public juce::Logger
{
public:
    /** What juce::Thread::stopThread logs before it kills a thread. */
    static constexpr const char* frameworkMessage = "killing thread by force";

    /** The words of the failure recorded against the running test. */
    static constexpr const char* failureText = "A thread outlived its stop time-out and was killed by force";

    ForcedThreadStopCheck() { juce::Logger::setCurrentLogger (this); }

    ~ForcedThreadStopCheck() override
    {
        if (juce::Logger::getCurrentLogger() == this)
            juce::Logger::setCurrentLogger (nullptr);
    }

    /** The check main installed, or nullptr when another logger is current. */
    static ForcedThreadStopCheck* getInstalled() noexcept
    {
        return dynamic_cast<ForcedThreadStopCheck*> (juce::Logger::getCurrentLogger());
    }

    /** Forced stops seen since the program started, in tests or not. */
    int getNumForcedStops() const noexcept { return forcedStops.load(); }

    /** Forced stops seen while no test was running. */
    int getNumForcedStopsOutsideTests() const noexcept { return forcedStopsOutsideTests.load(); }

    void logMessage (const juce::String& message) override
    {
        std::cerr << message << std::endl;

        if (! message.contains (frameworkMessage))
            return;

        ++forcedStops;

        if (::testing::UnitTest::GetInstance()->current_test_info() == nullptr)
        {
            ++forcedStopsOutsideTests;
            std::cerr << failureText << ", outside every test." << std::endl;
            return;
        }

        ADD_FAILURE() << failureText << " (the framework logged \"" << message
                      << "\"): it may go on running against objects freed after the stop.";
    }

private:
    std::atomic<int> forcedStops { 0 }, forcedStopsOutsideTests { 0 };

    JUCE_DECLARE_NON_COPYABLE (ForcedThreadStopCheck)
};
