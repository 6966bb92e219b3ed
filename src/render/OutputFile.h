#pragma once

#include <filesystem>
#include <string>

namespace lw::render {

// Any thread. Why `target` cannot be written (its folder missing or not
// writable, or it is a folder itself), in words for the user; empty when it
// can. Touches nothing.
std::string whyNotWritable(const std::filesystem::path& target);

// A file written under a temporary name beside its target and renamed onto
// it only when complete, so that an interrupted or failed write never leaves
// a half file under the target's name. The temporary file is removed unless
// committed. Used on one thread.
class OutputFile {
public:
    // Creates the temporary file; ok() says whether that worked.
    explicit OutputFile(std::filesystem::path target);
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    // The open descriptor of the temporary file (owned by this object until
    // released to a writer that closes it).
    int descriptor() const { return fd_; }
    // The writer took the descriptor over and closes it itself.
    void descriptorClosedElsewhere() { closed_ = true; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    const std::filesystem::path& target() const { return target_; }
    // What went wrong, for the user.
    const std::string& problem() const { return problem_; }

    // Writes all of `bytes` to the temporary file.
    bool write(const std::string& bytes);
    // Flushes, closes and renames onto the target. False (with problem())
    // when any of that fails; the temporary file is then removed.
    bool commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    bool closed_ = false;
    bool committed_ = false;
    int unfinishedSlot_ = -1; // in unfinishedFiles while the file is written
    std::string problem_;
};

} // namespace lw::render
