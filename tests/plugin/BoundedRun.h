#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

/** What a child process run under a time limit gave: its output, how it ended
    and how much memory it took at its peak. */
struct BoundedRun
{
    juce::String output;
    bool started = false;
    bool timedOut = false;
    /** The exit code when the program returned by itself, else -1. */
    int exitCode = -1;
    /** The signal that ended it (SIGKILL after a time-out), else 0. */
    int signal = 0;
    /** The child's peak resident memory, in kilobytes (getrusage's ru_maxrss). */
    long peakKilobytes = 0;
    double seconds = 0.0;

    bool exitedCleanly() const { return started && ! timedOut && signal == 0 && exitCode == 0; }

    /** One line that says how the run ended, for a failed expectation. */
    juce::String describe() const
    {
        juce::String text;

        if (! started)
            text << "could not be started";
        else if (timedOut)
            text << "did not finish within its time limit and was killed";
        else if (signal != 0)
            text << "ended by signal " << signal << " (" << strsignal (signal) << ")";
        else
            text << "exited with code " << exitCode;

        text << " after " << juce::String (seconds, 2) << " s, peak memory " << juce::String (peakKilobytes / 1024)
             << " MB\n--- output ---\n" << output.getLastCharacters (6000);
        return text;
    }
};

/**
    Runs a program (a full path, no search) with extra environment variables,
    for at most timeoutMs: a child still running then is killed, so a hang
    fails its test quickly instead of holding up the run. The child's address
    space is limited too, so a program that reaches for gigabytes fails to get
    them rather than taking them from every other process on the machine.

    Standard output and error are read together.
*/
inline BoundedRun runBounded (const juce::StringArray& command, const juce::StringPairArray& environment,
                              int timeoutMs = 20000, rlim_t addressSpaceLimit = (rlim_t) 4 << 30)
{
    BoundedRun run;

    if (command.isEmpty())
        return run;

    // Everything the child needs is made before fork: after it, the child only
    // makes calls that are safe in a copy of a threaded process.
    std::vector<std::string> argumentStrings, environmentStrings;

    for (const auto& argument : command)
        argumentStrings.push_back (argument.toStdString());

    for (auto** variable = environ; *variable != nullptr; ++variable)
    {
        const juce::String entry (*variable);

        if (! environment.getAllKeys().contains (entry.upToFirstOccurrenceOf ("=", false, false)))
            environmentStrings.push_back (*variable);
    }

    for (const auto& key : environment.getAllKeys())
        environmentStrings.push_back ((key + "=" + environment[key]).toStdString());

    std::vector<char*> arguments, variables;

    for (auto& s : argumentStrings)
        arguments.push_back (s.data());

    for (auto& s : environmentStrings)
        variables.push_back (s.data());

    arguments.push_back (nullptr);
    variables.push_back (nullptr);

    int pipeEnds[2];

    if (pipe (pipeEnds) != 0)
        return run;

    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto pid = fork();

    if (pid < 0)
    {
        close (pipeEnds[0]);
        close (pipeEnds[1]);
        return run;
    }

    if (pid == 0)
    {
        // A child stuck in an endless loop dies with the test program, should
        // that be stopped first (by ctest's own time-out, say).
        prctl (PR_SET_PDEATHSIG, SIGKILL);
        dup2 (pipeEnds[1], STDOUT_FILENO);
        dup2 (pipeEnds[1], STDERR_FILENO);
        close (pipeEnds[0]);
        close (pipeEnds[1]);
        const rlimit limit { addressSpaceLimit, addressSpaceLimit };
        setrlimit (RLIMIT_AS, &limit);
        execve (arguments[0], arguments.data(), variables.data());
        _exit (127);
    }

    run.started = true;
    close (pipeEnds[1]);

    const auto remainingMs = [&]
    { return juce::jmax (0, timeoutMs - (int) (juce::Time::getMillisecondCounterHiRes() - startMs)); };

    // Reads until the child closes its output (normally at its exit) or the
    // time is up.
    juce::MemoryOutputStream text;

    for (;;)
    {
        pollfd readable { pipeEnds[0], POLLIN, 0 };
        const auto ready = poll (&readable, 1, juce::jmin (remainingMs(), 100));

        if (ready < 0 && errno != EINTR)
            break;

        if (ready > 0)
        {
            char bytes[4096];
            const auto n = read (pipeEnds[0], bytes, sizeof (bytes));

            if (n <= 0)
                break;

            text.write (bytes, (size_t) n);
        }

        if (remainingMs() == 0)
            break;
    }

    close (pipeEnds[0]);

    int status = 0;
    rusage usage {};

    for (;;)
    {
        const auto waited = wait4 (pid, &status, WNOHANG, &usage);

        if (waited == pid)
            break;

        if (waited < 0 && errno != EINTR)
            break;

        if (remainingMs() == 0)
        {
            run.timedOut = true;
            kill (pid, SIGKILL);
            wait4 (pid, &status, 0, &usage);
            break;
        }

        juce::Thread::sleep (5);
    }

    run.seconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    run.output = text.toString();
    run.peakKilobytes = usage.ru_maxrss;

    if (WIFEXITED (status))
        run.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        run.signal = WTERMSIG (status);

    return run;
}
