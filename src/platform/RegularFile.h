#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lw::platform {

// Owns one open file descriptor and closes it when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept
        : fd_(fd)
    {
    }
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return fd_; }
    bool isOpen() const noexcept { return fd_ >= 0; }
    // Gives the descriptor up to the caller, who closes it.
    int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// A regular file opened for reading, or why it could not be: one sentence
// for the user that names the file ("/x/y.sf2 is not a regular file").
struct OpenedFile {
    FileDescriptor fd;
    std::string problem; // empty when fd is open
    explicit operator bool() const noexcept { return fd.isOpen(); }
};

// Any thread. Opens `path` for reading without ever blocking on what it
// names: a FIFO, a device or a socket is refused after the open (which does
// not wait for a writer, thanks to O_NONBLOCK) by its type. The descriptor
// is switched back to blocking reads, close-on-exec. `what` names the file
// in the message ("The recording", "The soundfont").
OpenedFile openRegularFile(const std::filesystem::path& path, const std::string& what = "The file");

// Any thread. The same check, for a file a library opens by its name: empty
// when `path` is a readable regular file, else the message. The file may
// change between the check and the library's open; the check keeps a FIFO or
// a loop put there by mistake from hanging the program, it is no defence
// against a file swapped on purpose.
std::string regularFileProblem(const std::filesystem::path& path, const std::string& what = "The file");

// Which file a path names, however it is spelt (./a.wav, sub/../a.wav, an
// absolute path, a symbolic link, a hard link): an existing file by its
// device and inode; a file yet to be made by its folder's device and inode
// and its name.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::string newName; // empty for an existing file
    bool operator==(const FileIdentity&) const = default;
};

// Any thread. The identity of `path`; none when neither it nor its folder
// can be examined (nothing can then be written there either).
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

// Where a file to be written under a name goes: the name itself, or, when
// it is a symbolic link to a regular file, the file the link leads to (the
// link stays); or why nothing can be written there.
struct WriteTarget {
    std::filesystem::path path; // where to write; empty with a problem
    bool exists = false;        // a regular file is there already
    std::string problem;        // one sentence that names the file
};

// Any thread. Refuses, with `what` naming the file ("The --render file"): a
// name that is a folder, a device, a FIFO or a socket (or a link to one), a
// link to nothing, a link loop, a missing folder or one that is not a
// folder. Whether the folder may be written is found by creating the file
// (OutputFile), not here.
WriteTarget examineWriteTarget(const std::filesystem::path& path, const std::string& what);

} // namespace lw::platform
