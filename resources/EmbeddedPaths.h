#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The vector icons compiled into the plug-in, each decoded from its embedded
    data in JUCE's binary path format. Every call decodes a fresh path that the
    caller owns and may transform as it likes. Allocates: message thread.
*/
class EmbeddedPaths
{
public:
    /** The logo, in a 24 x 24 frame. */
    static juce::Path logo();
    /** The power symbol: an open ring and a vertical bar, in a 16 x 17 frame. */
    static juce::Path powerIcon();
    /** The menu icon: three horizontal bars, in a 16.5 x 13.5 frame. */
    static juce::Path menuIcon();
    /** The update icon: two arrows round a circle, in a 16 x 16 frame. */
    static juce::Path updateIcon();
};
