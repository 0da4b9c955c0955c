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

int main (int argc, char** argv)
{
    TemporaryConfigHome configHome;
    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
