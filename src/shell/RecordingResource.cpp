/*
 * Finds the program's recording beside its executable and opens it on first use, keeping a reason
 * for the user whenever a step fails. get() and whyMissing() both run load() through the same
 * once_flag, so whichever is called first makes the single attempt and both then read its stored
 * results. A file-scope instance, made by install() and dropped by release(), backs the free
 * accessor.
 */
#include "shell/RecordingResource.h"

#include "platform/RegularFile.h"

#include <exception>
#include <system_error>

namespace fs = std::filesystem;

namespace lw {

std::optional<fs::path> resourcesFolderOf(const fs::path& executable)
{
    // canonical resolves every symlink first, so bin/loopwright10 reached through a link in
    // another folder still leads to the real install, e.g. /opt/lw/bin/loopwright10 gives
    // /opt/lw/Resources; it throws when the executable cannot be resolved, which load() catches.
    const fs::path real = fs::canonical(executable);
    fs::path folder = real.parent_path().parent_path() / "Resources";
    std::error_code ec;
    // The error_code form turns a folder that cannot be examined into "no folder" instead of an
    // exception.
    if (!fs::is_directory(folder, ec))
        return std::nullopt;
    return folder;
}

fs::path runningExecutable()
{
    return fs::read_symlink("/proc/self/exe");
}

RecordingResource::RecordingResource(ResourcesFolderFinder findFolder, SoundOpener open)
    : findFolder_(std::move(findFolder))
    , open_(std::move(open))
{
}

std::shared_ptr<audio::Sound> RecordingResource::get()
{
    std::call_once(once_, [this] { load(); });
    return permaSound_;
}

std::string RecordingResource::whyMissing()
{
    std::call_once(once_, [this] { load(); });
    return whyMissing_;
}

void RecordingResource::load()
{
    // Runs once, before anything is tried: a failed load is not tried again.
    std::optional<fs::path> folder;
    try {
        // The installed finder calls runningExecutable() and canonical(), either of which may
        // throw; each is turned into the message below.
        folder = findFolder_();
    } catch (const std::exception& e) {
        whyMissing_ = std::string("The program's resources folder could not be found (") + e.what() + ").";
        return;
    }
    if (!folder) {
        whyMissing_ = std::string("There is no Resources folder beside the program's bin folder, so ") +
                      kRecordingFileName + " cannot be found.";
        return;
    }
    const fs::path file = *folder / kRecordingFileName;
    // Only a regular file is handed to the player: a FIFO or a device would
    // block the opening thread (often the main thread) for good.
    if (std::string problem = platform::regularFileProblem(file, "The recording"); !problem.empty()) {
        whyMissing_ = std::move(problem);
        return;
    }
    try {
        // An opener may fail by throwing or by returning nullptr; both end with permaSound_ empty
        // and a reason stored.
        permaSound_ = open_(file);
    } catch (const std::exception& e) {
        whyMissing_ = "The recording " + file.string() + " could not be opened (" + e.what() + ").";
        return;
    }
    if (!permaSound_)
        whyMissing_ = "The recording " + file.string() + " could not be read as audio.";
}

namespace _x_loopwright_10_with_text {

namespace {
std::unique_ptr<lw::RecordingResource> gResource;
} // namespace

void install(lw::SoundOpener open)
{
    // The finder is evaluated only inside load(), so install() itself never touches the file
    // system.
    gResource = std::make_unique<lw::RecordingResource>([] { return lw::resourcesFolderOf(lw::runningExecutable()); },
                                                        std::move(open));
}

void release()
{
    gResource.reset();
}

lw::RecordingResource* resource()
{
    return gResource.get();
}

} // namespace _x_loopwright_10_with_text

std::shared_ptr<audio::Sound> loopwright_10_with_text()
{
    RecordingResource* r = _x_loopwright_10_with_text::resource();
    // Gives nullptr both before install() and after release().
    return r ? r->get() : nullptr;
}

} // namespace lw
