#pragma once

#include <juce_core/juce_core.h>

/** What a run of a command-line program gave: everything it wrote to standard
    output and error, and its exit code (-1 when it could not be started or did
    not finish). */
struct ToolRun
{
    juce::String output;
    int exitCode = -1;
};

/** Runs the command to its end. A process can close its output a moment before
    it exits, so after reading the output this waits for the exit itself: only
    then is the exit code the program's own. */
inline ToolRun runToEnd (const juce::StringArray& command, int timeoutMs = 120000)
{
    ToolRun run;
    juce::ChildProcess process;

    if (! process.start (command))
    {
        run.output = "cannot start " + command[0];
        return run;
    }

    run.output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        run.output << "\n(" << command[0] << " did not finish)";
        return run;
    }

    run.exitCode = (int) process.getExitCode();
    return run;
}
