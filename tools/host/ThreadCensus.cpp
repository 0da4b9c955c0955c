/*
 * Counts the process's threads by name from Linux's per-thread entries and formats the counts as
 * text.
 */
#include "ThreadCensus.h"

std::map<juce::String, int> ThreadCensus::take()
{
    std::map<juce::String, int> census;

    // A thread may end between the listing and the read; its name then comes back empty and is
    // skipped.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (const auto name = task.getChildFile ("comm").loadFileAsString().trim(); name.isNotEmpty())
            ++census[name];

    return census;
}

juce::String ThreadCensus::describe (const std::map<juce::String, int>& census)
{
    juce::StringArray parts;

    for (const auto& [name, count] : census)
        parts.add (name + " x" + juce::String (count));

    return parts.joinIntoString (", ");
}
