/*
 * Runs the host tool as a separate process to check its screenshots of the plug-in window. One
 * test gives it a virtual display, loads the saved picture and checks its size and two known
 * pixels at two widths. The other points it at a display that is not there and expects an error
 * text, a failing exit code and no picture.
 */
#include "ToolRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
    /** Runs the host tool inside a virtual display of its own and returns its
        output; exitCode receives its exit code. */
    juce::String runToolWithDisplay (const juce::StringArray& arguments, juce::uint32& exitCode)
    {
        // The display wrapper comes first and receives the tool's path and arguments as its own.
        juce::StringArray command { KALVORA_RUN_WITH_DISPLAY, KALVORA_HOST_TOOL };
        command.addArray (arguments);

        const auto run = runToEnd (command);
        exitCode = (juce::uint32) run.exitCode;
        return run.output;
    }
} // namespace

TEST (HostToolScreenshot, SavesThePluginWindowAtTheAskedWidth)
{
    const auto picture = juce::File::createTempFile ("png");

    // Both widths write to the same file, so a picture left over from the 960 run would fail the
    // width check of the 1200 run.
    for (const auto width : { 960, 1200 })
    {
        juce::uint32 exitCode = 1;
        const auto text = runToolWithDisplay ({ "--plugin", KALVORA_VST3_BUNDLE, "--signal", "drums", "--seconds", "0.5",
                                                "--screenshot", picture.getFullPathName(), "--editor-width",
                                                juce::String (width) },
                                              exitCode);
        ASSERT_EQ (exitCode, 0u) << text;
        EXPECT_TRUE (text.contains ("screenshot: " + picture.getFullPathName())) << text;

        const auto image = juce::ImageFileFormat::loadFrom (picture);
        ASSERT_TRUE (image.isValid()) << text;
        EXPECT_EQ (image.getWidth(), width);
        EXPECT_EQ (image.getHeight(), width * 2 / 3);

        // The window's own drawing, not an empty area: the separators left and
        // right of the panel, in their colour, on the darker background.
        const auto s = width / 960.0f;
        // Positions are given for a 960 wide window and scaled: at 1200, s is 1.25, so x becomes
        // 331 and 869 and y becomes 500.
        for (const auto x : { 265, 695 })
        {
            const auto pixel = image.getPixelAt (juce::roundToInt ((float) x * s), juce::roundToInt (400.0f * s));
            EXPECT_NEAR (pixel.getRed(), 0x21, 6) << width << " " << x;
            EXPECT_NEAR (pixel.getGreen(), 0x21, 6) << width << " " << x;
            EXPECT_NEAR (pixel.getBlue(), 0x23, 6) << width << " " << x;
        }
    }

    picture.deleteFile();
}

TEST (HostToolScreenshot, WithoutADisplayItSaysSoAndFails)
{
    const auto picture = juce::File::createTempFile ("png");
    const auto run = runToEnd ({ "env", "DISPLAY=:65000", KALVORA_HOST_TOOL, "--plugin", KALVORA_VST3_BUNDLE, "--signal",
                                 "silence", "--seconds", "0.1", "--screenshot", picture.getFullPathName() });
    const auto& text = run.output;
    EXPECT_GT (run.exitCode, 0) << text;
    EXPECT_TRUE (text.contains ("no X display")) << text;
    // createTempFile only picks an unused name, so the file exists only if the tool wrote it.
    EXPECT_FALSE (picture.existsAsFile());
}
