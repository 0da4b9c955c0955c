#pragma once

#include <juce_core/juce_core.h>

#include <map>

/**
    The threads of this process by name, as Linux lists them under
    /proc/self/task (each thread's "comm": the first 15 bytes of the name the
    framework or the library gave it). Lets the host tool say which framework
    threads a plug-in left running, for instance whether it started the
    framework's shared Timer thread ("JUCE Timer"), which the framework stops
    with a time-out, and kills by force when it is late, at shutdown.
*/
class ThreadCensus
{
public:
    /** Every thread of the process now, counted by name. */
    static std::map<juce::String, int> take();

    /** One line: "name xN, name xN ..." in name order. */
    static juce::String describe (const std::map<juce::String, int>& census);
};
