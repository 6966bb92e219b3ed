#pragma once

#include <filesystem>
#include <string>

namespace lw::render {

// A file written under a temporary name beside its target and renamed onto
// it only when complete, so that an interrupted or failed write never leaves
// a half file under the target's name. The temporary file is removed unless
// committed. Creating it is how a render finds out, before any work, that
// the folder can be written (access() says yes as root where nothing can be
// made, as under /proc). Used on one thread.
class OutputFile {
public:
    // Creates the temporary file beside `target` (a regular file or none yet:
    // see platform::examineWriteTarget); ok() says whether that worked. A
    // file that replaces another keeps the other's permissions.
    explicit OutputFile(std::filesystem::path target);
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    // The open descriptor of the temporary file, owned by this object.
    int descriptor() const { return fd_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    const std::filesystem::path& target() const { return target_; }
    // What went wrong, for the user.
    const std::string& problem() const { return problem_; }

    // Writes all of `bytes` to the temporary file.
    bool write(const std::string& bytes);
    // A writer that used the descriptor itself met `error` (an errno value):
    // the message names it and commit() refuses.
    void failedWith(int error);
    // Flushes, closes and renames onto the target. False (with problem())
    // when any of that fails; the temporary file is then removed.
    bool commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    bool closed_ = false;
    bool committed_ = false;
    std::string problem_;
};

} // namespace lw::render
