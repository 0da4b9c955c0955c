/*
 * Decodes four embedded icons through one helper. Nothing is cached, so code that draws an icon
 * often does better to keep the path it was given.
 */
#include "EmbeddedPaths.h"

#include <KalvoraBinaryData.h>

namespace
{
    // The data and the size must belong to the same resource, since the size bounds the read.
    juce::Path decode (const char* data, int size)
    {
        juce::Path path;
        path.loadPathFromData (data, (size_t) size);
        return path;
    }
} // namespace

juce::Path EmbeddedPaths::logo()       { return decode (KalvoraBinaryData::logo_path, KalvoraBinaryData::logo_pathSize); }
juce::Path EmbeddedPaths::powerIcon()  { return decode (KalvoraBinaryData::power_path, KalvoraBinaryData::power_pathSize); }
juce::Path EmbeddedPaths::menuIcon()   { return decode (KalvoraBinaryData::menu_path, KalvoraBinaryData::menu_pathSize); }
juce::Path EmbeddedPaths::updateIcon() { return decode (KalvoraBinaryData::update_path, KalvoraBinaryData::update_pathSize); }
