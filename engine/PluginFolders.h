#pragma once

#include <juce_core/juce_core.h>

/** The plug-in's folder under the user application-data folder,
    "Ostrelmarque/Kalvora"; it need not exist. Creates nothing. Any thread. */
juce::File getPluginDataFolder();

/** getPluginDataFolder's child "Impulses", holding "Factory" and "User". Creates
    nothing. Any thread. */
juce::File getImpulsesFolder();

/** True when getImpulsesFolder names an existing folder. Any thread (reads the
    file system). */
bool impulsesFolderExists();
