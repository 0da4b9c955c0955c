#include "support/ForcedThreadStopCheck.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
    /** Points JUCE's user application-data folder at a fresh temporary folder
        for the life of the process, so no test ever reads or writes the real
        user's presets, impulses or preferences. On Linux JUCE ignores
        XDG_CONFIG_HOME and takes "~/.config", with "~" read from HOME, so both
        are set. */
    struct TemporaryConfigHome
    {
        TemporaryConfigHome()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "kalvora-test-XXXXXX").string();
            if (mkdtemp (pattern.data()) != nullptr)
            {
                folder = pattern;
                setenv ("HOME", folder.c_str(), 1);
                setenv ("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
            }
        }

        ~TemporaryConfigHome()
        {
            if (! folder.empty())
            {
                std::error_code ignored;
                std::filesystem::remove_all (folder, ignored);
            }
        }

        std::string folder;
    };
}

// The sanitizers' settings are built into the test programs rather than passed
// through ctest's environment (its test discovery keeps only the first of
// several variables), so a test run by hand checks what it checks under ctest.
// Under ctest, run-keeping-reports.sh adds only where reports and cores go.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}

// Leaks inside the system's OpenGL stack that the window tests cannot free:
// JUCE's X11 OpenGL attachment does not free the visual list XGetVisualInfo
// returns, and Mesa's drivers keep blocks for the life of the process. The
// Vorbis encoder (which only the tests use, to make streams) keeps one block of
// its six-channel set-up at 44.1 and 48 kHz that clearing its info never frees.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:XGetVisualInfo\n"
           "leak:vorbis_encode_setup_init\n"
           "leak:_dri.so\n"
           "leak:libLLVM\n"
           "leak:libGLX\n";
}

int main (int argc, char** argv)
{
    TemporaryConfigHome configHome;
    ::testing::InitGoogleTest (&argc, argv);

    // A thread the framework kills by force fails the test that stopped it
    // (support/ForcedThreadStopCheck.h); one killed while the framework shuts
    // down fails the program.
    ForcedThreadStopCheck forcedStops;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return forcedStops.getNumForcedStopsOutsideTests() > 0 ? 1 : result;
}
