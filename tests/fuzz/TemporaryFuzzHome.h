#pragma once

#include <string>

/**
    A private home folder for one fuzzer process, made in the system's
    temporary folder (TMPDIR, else /tmp) as "kalvora-fuzz-XXXXXX", so that no
    input can reach the real presets, impulses or preferences, and so that no
    run leaves it behind.

    The process holds a lock on the folder's ".owner" file for as long as it
    lives, and the system drops that lock however the process ends. A normal
    exit removes the folder at once (an atexit handler); libFuzzer leaves
    through _Exit on a crash, a time-out or a memory limit, which runs no
    handler, so every start also removes the folders whose owner is gone: those
    whose lock it can take, and, for folders made before there were owner
    files, those without one that nothing has changed for an hour. A folder
    whose process still runs, in this build or another, is never touched.
*/
class TemporaryFuzzHome
{
public:
    /** Removes what earlier runs left, makes this process's folder, points HOME
        and XDG_CONFIG_HOME into it and returns its path. Aborts when no folder
        can be made. Call once, before anything reads those variables. */
    static std::string create();

private:
    TemporaryFuzzHome() = delete;
};
