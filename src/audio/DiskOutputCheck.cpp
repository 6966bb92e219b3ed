/*
 * When SDL_AUDIODRIVER lists the disk driver, checks that the file it would write
 * (SDL_DISKAUDIOFILE, else sdlaudio.raw) is an existing regular file or a new one in an existing
 * folder. If it is not, SDL_DISKAUDIOFILE is pointed at /dev/null and a message comes back;
 * otherwise the result is empty.
 */
#include "audio/DiskOutputCheck.h"

#include "platform/RegularFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace lw::audio {

namespace {

// SDL takes a comma-separated list of driver names, case-insensitively.
bool diskDriverChosen()
{
    const char* drivers = std::getenv("SDL_AUDIODRIVER");
    if (drivers == nullptr)
        return false;
    std::stringstream list(drivers);
    std::string name;
    while (std::getline(list, name, ',')) {
        // Each name is lower-cased before comparing, so case does not matter; an empty
        // SDL_AUDIODRIVER yields no names and so false.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name == "disk")
            return true;
    }
    return false;
}

std::string unusableBecause(const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0)
        return S_ISREG(info.st_mode) ? std::string() : platform::regularFileProblem(file, "The disk audio file");
    // Any stat failure other than a missing file, such as permission denied, is reported as the
    // file's problem.
    if (errno != ENOENT)
        return platform::regularFileProblem(file, "The disk audio file");
    // A new file: its folder must be there to hold it.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return "The disk audio file " + file.string() + " cannot be written: its folder " + folder.string() +
               " does not exist.";
    return {};
}

} // namespace

std::string divertUnusableDiskOutput()
{
    if (!diskDriverChosen())
        return {};
    const char* named = std::getenv("SDL_DISKAUDIOFILE");
    const std::filesystem::path file = (named != nullptr && *named != '\0') ? named : "sdlaudio.raw";
    std::string problem = unusableBecause(file);
    if (problem.empty())
        return {};
    ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    return problem + " The program plays without sound. Set SDL_DISKAUDIOFILE to a file in an existing folder "
                     "(it is overwritten), or choose another driver with SDL_AUDIODRIVER.";
}

} // namespace lw::audio
