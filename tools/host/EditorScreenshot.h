#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Opens a hosted plug-in's editor in a window of its own on the X display,
    sizes it, lets it paint and saves what the screen shows of it as a PNG file.

    A hosted editor draws into a window of the plug-in's own (embedded in the
    host's), so the picture is read back from the X server rather than painted
    by the host. Needs a display (Xvfb with a window manager does); message
    thread.
*/
class EditorScreenshot
{
public:
    /** Opens the editor, asks for this width (the height follows from the
        editor's own constraints), waits settleMs for it to paint and writes the
        PNG. Returns an error message, empty on success; size receives the
        editor's final size. */
    static juce::String capture (juce::AudioProcessor& plugin, int requestedWidth, const juce::File& pngFile,
                                 juce::Rectangle<int>& size, int settleMs = 1500);

    /** Reads a rectangle of the root window of the default X display. Returns
        an invalid image when there is no display or the area lies outside it. */
    static juce::Image grabScreenArea (juce::Rectangle<int> area);

    EditorScreenshot() = delete;
};
