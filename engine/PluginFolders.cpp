/*
 * Derives both paths afresh at each call and caches nothing, so a folder created later is noticed.
 */
#include "PluginFolders.h"

juce::File getPluginDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("./Ostrelmarque/Kalvora/");
}

juce::File getImpulsesFolder()
{
    return getPluginDataFolder().getChildFile ("./Impulses/");
}

bool impulsesFolderExists()
{
    return getImpulsesFolder().isDirectory();
}
