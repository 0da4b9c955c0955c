#include "TemporaryFuzzHome.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
    namespace fs = std::filesystem;

    constexpr const char* folderPrefix = "kalvora-fuzz-";
    constexpr const char* ownerFileName = ".owner";

    /** How long a folder without an owner file must have been left alone
        before it counts as litter: a process of an older build may still be
        using it. */
    constexpr auto ownerlessAge = std::chrono::hours (1);

    std::string homePath;

    bool isLeftBehind (const fs::path& folder)
    {
        const auto owner = folder / ownerFileName;
        const int fd = ::open (owner.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);

        if (fd < 0)
        {
            std::error_code error;
            const auto modified = fs::last_write_time (folder, error);
            return ! error && fs::file_time_type::clock::now() - modified > ownerlessAge;
        }

        // Taking the lock means nobody holds it; closing gives it back.
        const bool ownerIsGone = ::flock (fd, LOCK_EX | LOCK_NB) == 0;
        ::close (fd);
        return ownerIsGone;
    }

    void removeLeftBehind (const fs::path& base)
    {
        std::error_code error;

        for (fs::directory_iterator it (base, error), end; ! error && it != end; it.increment (error))
        {
            const auto name = it->path().filename().string();
            std::error_code entryError;

            if (name.rfind (folderPrefix, 0) != 0 || it->is_symlink (entryError) || ! it->is_directory (entryError))
                continue;

            if (isLeftBehind (it->path()))
            {
                std::error_code ignored; // another start may be removing it too
                fs::remove_all (it->path(), ignored);
            }
        }
    }

    void removeHome()
    {
        std::error_code ignored;
        fs::remove_all (homePath, ignored);
    }

    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "Cannot make the fuzzer's temporary home folder: %s\n", what);
        std::abort();
    }
} // namespace

std::string TemporaryFuzzHome::create()
{
    std::error_code error;
    auto base = fs::temp_directory_path (error);

    if (error)
        base = "/tmp";

    removeLeftBehind (base);

    auto pattern = (base / (std::string (folderPrefix) + "XXXXXX")).string();

    if (::mkdtemp (pattern.data()) == nullptr)
        fail ("mkdtemp failed");

    homePath = pattern;

    // Locked under another name first and then renamed, so that another
    // start never sees an owner file whose lock is not yet held. Not
    // inherited by the programs libFuzzer starts (-fork, -jobs).
    const auto lockingName = fs::path (homePath) / ".owner-new";
    const int fd = ::open (lockingName.c_str(), O_CREAT | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (fd < 0 || ::flock (fd, LOCK_EX | LOCK_NB) != 0)
        fail ("the owner file cannot be locked");

    fs::rename (lockingName, fs::path (homePath) / ownerFileName, error);

    if (error)
        fail ("the owner file cannot be renamed");

    std::atexit (removeHome);

    ::setenv ("HOME", homePath.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (homePath + "/.config").c_str(), 1);
    return homePath;
}
