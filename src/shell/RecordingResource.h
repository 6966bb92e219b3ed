#pragma once

#include "audio/Sound.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lw {

// The name of the recording that "text" mode plays, in the resources folder.
inline constexpr const char* kRecordingFileName = "loopwright_10_with_text.mp3";

// The resources folder of a program whose executable is `executable`: its real
// path's parent's parent, then "Resources" (bin/loopwright10 beside
// Resources/). nullopt when there is no such folder.
std::optional<std::filesystem::path> resourcesFolderOf(const std::filesystem::path& executable);

// This program's own executable; throws std::filesystem::filesystem_error
// when the system cannot say.
std::filesystem::path runningExecutable();

// Opens a file as a sound; nullptr when it cannot be read as audio.
using SoundOpener = std::function<std::shared_ptr<audio::Sound>(const std::filesystem::path&)>;
// Finds the resources folder (nullopt: there is none); may throw.
using ResourcesFolderFinder = std::function<std::optional<std::filesystem::path>()>;

// The recording, loaded on first use and kept for the rest of the run. The
// first call tries once, whatever comes of it: a recording put in place later
// is not seen until the program starts again. Safe to call from any thread;
// concurrent first calls load once.
class RecordingResource {
public:
    RecordingResource(ResourcesFolderFinder findFolder, SoundOpener open);

    // Any thread. The recording, or nullptr.
    std::shared_ptr<audio::Sound> get();

    // Any thread, after get(): why get() gives nothing, in words for the user
    // (which file, where it was looked for, what went wrong); empty otherwise.
    std::string whyMissing();

private:
    void load();

    ResourcesFolderFinder findFolder_;
    SoundOpener open_;
    // Passed once the first call has tried, whatever came of it: the loaded state.
    std::once_flag once_;
    // Set once inside once_, read-only after it.
    std::shared_ptr<audio::Sound> permaSound_;
    std::string whyMissing_;
};

// The program's recording, reached from the window's handlers and from the
// process that plays along with it. A fixed name, kept as given; inside the
// project's namespace, since a leading underscore is the implementation's
// at global scope.
namespace _x_loopwright_10_with_text {

// Main thread, at start-up, before any call of the accessor: how the recording
// is opened. The folder is found from the running executable.
void install(SoundOpener open);
// Main thread, at the end of the run, before the audio device closes.
void release();
RecordingResource* resource();

} // namespace _x_loopwright_10_with_text

// Any thread: the recording, or nullptr (also when none was installed). A
// fixed name, kept as given.
std::shared_ptr<audio::Sound> loopwright_10_with_text();

} // namespace lw
