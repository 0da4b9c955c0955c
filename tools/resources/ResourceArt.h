#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Kalvora's own artwork: the window background and the vector icons that the
    build embeds. Everything is drawn here from code, so the generated files can be
    rebuilt at any time and no binary artwork lives in the repository.

    Pure functions of nothing: the same build always produces the same pixels and
    bytes. Allocates; run it from the resource generator, never from the plug-in.
*/
class ResourceArt
{
public:
    /** Width and height of the window's design frame, in design units. */
    static constexpr int designWidth = 960, designHeight = 640;
    /** The background is drawn at this many pixels per design unit. */
    static constexpr int backgroundScale = 4;

    /** The window background, 3840 x 2560 pixels, opaque RGB: a dark ground with
        recessed wells behind the effect panel, the two chain lists, the output
        meter and the waveform display. */
    static juce::Image drawBackground();

    /** The logo: a ring holding a sharp attack spike that decays into a long
        sustain tail, in a 24 x 24 frame; filled with the non-zero rule. */
    static juce::Path makeLogo();
    /** A power symbol of two closed outlines (an open ring and a vertical bar) in
        a 16 x 17 frame. */
    static juce::Path makePowerIcon();
    /** Three closed horizontal bars in a 16.5 x 13.5 frame. */
    static juce::Path makeMenuIcon();
    /** Two curved arrows chasing each other round a circle, in a 16 x 16 frame. */
    static juce::Path makeUpdateIcon();

    /** The path in JUCE's binary path format (Path::writePathToStream). */
    static juce::MemoryBlock serialise (const juce::Path& path);
};
