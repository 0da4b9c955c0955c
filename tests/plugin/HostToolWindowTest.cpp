#include "BoundedRun.h"
#include "ToolRun.h"
#include "support/SpecialFiles.h"
#include "support/TemporaryFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

// Pictures of the plug-in's window taken by the host tool on a virtual display:
// at the largest width the editor allows, and with the signal playing.

namespace
{
    /** Runs the host tool on the VST3 inside a virtual display of its own and
        loads the picture it wrote (invalid when it wrote none). */
    juce::Image screenshot (const juce::StringArray& arguments, ToolRun& run)
    {
        const auto picture = juce::File::createTempFile ("png");
        juce::StringArray command { KALVORA_RUN_WITH_DISPLAY, KALVORA_HOST_TOOL, "--plugin", KALVORA_VST3_BUNDLE,
                                    "--screenshot", picture.getFullPathName() };
        command.addArray (arguments);
        run = runToEnd (command);
        auto image = juce::ImageFileFormat::loadFrom (picture);
        picture.deleteFile();
        return image;
    }

    /** How many pixels of a rectangle differ between two pictures by more than
        a little in any channel. */
    int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                if (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                        + std::abs (p.getBlue() - q.getBlue())
                    > 24)
                    ++count;
            }
        }
        return count;
    }
} // namespace

TEST (HostToolWindow, ThePictureAtTheLargestWidthIsTaken)
{
    ToolRun run;
    const auto image = screenshot ({ "--signal", "silence", "--seconds", "0.1", "--editor-width", "1920" }, run);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_TRUE (image.isValid()) << run.output;
    EXPECT_EQ (image.getWidth(), 1920);
    EXPECT_EQ (image.getHeight(), 1280);

    // The window's own drawing reaches the far corner: the separator right of
    // the panel, in its colour.
    const auto pixel = image.getPixelAt (juce::roundToInt (695.0f * 2.0f), juce::roundToInt (400.0f * 2.0f));
    EXPECT_NEAR (pixel.getRed(), 0x21, 6);
    EXPECT_NEAR (pixel.getBlue(), 0x23, 6);
}

TEST (HostToolWindow, ThePictureShowsTheSignalPlaying)
{
    ToolRun silentRun, drumRun;
    const auto silent = screenshot ({ "--signal", "silence", "--seconds", "1", "--editor-width", "960" }, silentRun);
    const auto drums = screenshot ({ "--signal", "drums", "--seconds", "1", "--editor-width", "960" }, drumRun);
    ASSERT_EQ (silentRun.exitCode, 0) << silentRun.output;
    ASSERT_EQ (drumRun.exitCode, 0) << drumRun.output;
    ASSERT_TRUE (silent.isValid() && drums.isValid());

    // The waveform display (centred at 480, 139, 384 x 123) and the output meter
    // (481, 601, 260 x 40) are drawn from what plays while the window is open:
    // with drums they show it, with silence they stay empty.
    const juce::Rectangle<int> waveform (288, 78, 384, 123), meter (351, 581, 260, 40);
    EXPECT_GT (differingPixels (silent, drums, waveform), 500);
    EXPECT_GT (differingPixels (silent, drums, meter), 100);

    // Everything else is the same window.
    EXPECT_LT (differingPixels (silent, drums, { 0, 260, 240, 300 }), 10);
}

// A preferences file that is no regular file (a FIFO, which blocks whoever opens
// it for reading, or a link to /dev/zero, which never ends) is passed over: the
// built plug-in's window opens at its default size and the file is left alone.
TEST (HostToolWindow, OpensWhenThePreferencesFileIsAFifoOrALinkToAnEndlessDevice)
{
    const std::pair<const char*, std::function<bool (const juce::File&)>> cases[] = {
        { "FIFO", [] (const juce::File& file) { return SpecialFiles::makeFifo (file); } },
        { "link to /dev/zero", [] (const juce::File& file) { return SpecialFiles::makeLink (file, SpecialFiles::endlessDevice()); } },
    };

    for (const auto& [label, make] : cases)
    {
        SCOPED_TRACE (label);
        TemporaryFolder home;
        const auto preferences = home.get().getChildFile ("Ostrelmarque/Kalvora/Preferences/kalvora_preferences.xml");
        ASSERT_TRUE (preferences.getParentDirectory().createDirectory());
        ASSERT_TRUE (make (preferences));

        const auto picture = home.get().getChildFile ("window.png");
        juce::StringPairArray environment;
        environment.set ("XDG_CONFIG_HOME", home.get().getFullPathName());
        environment.set ("HOME", home.get().getFullPathName());

        const auto run = runBounded ({ KALVORA_RUN_WITH_DISPLAY, KALVORA_HOST_TOOL, "--plugin", KALVORA_VST3_BUNDLE,
                                       "--signal", "silence", "--seconds", "0.1", "--screenshot",
                                       picture.getFullPathName() },
                                     environment, 60000);
        ASSERT_TRUE (run.exitedCleanly()) << run.describe();

        const auto image = juce::ImageFileFormat::loadFrom (picture);
        ASSERT_TRUE (image.isValid()) << run.describe();
        EXPECT_EQ (image.getWidth(), 960);
        EXPECT_EQ (image.getHeight(), 640);
        // Left as it was: nothing was written in its place.
        EXPECT_NE (std::filesystem::symlink_status (preferences.getFullPathName().toStdString()).type(),
                   std::filesystem::file_type::regular);
    }
}
