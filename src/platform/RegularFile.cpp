/*
 * Opens and examines files with POSIX calls and turns each refusal into one sentence for the user,
 * starting with `what` and the path. openRegularFile opens without blocking, checks the type on
 * the opened descriptor and then switches back to blocking reads; regularFileProblem reuses it and
 * keeps only the message. fileIdentity and examineWriteTarget look at the path with stat and
 * lstat: an existing file is described by itself, a missing one by its folder, where a bare name's
 * folder is ".". describeOpenError and describeType hold the wording they share.
 */
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lw::platform {

FileDescriptor::~FileDescriptor()
{
    // -1 marks an empty owner; a moved-from owner holds -1, so nothing is closed twice.
    if (fd_ >= 0)
        ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Without the self-move check, the descriptor about to be kept would be closed first.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

namespace {

std::string describeOpenError(const std::string& named, int error)
{
    switch (error) {
    case ENOENT: return named + " does not exist.";
    case ELOOP: return named + " is a symbolic link loop (a link that leads back to itself).";
    case ENOTDIR: return named + " does not exist (a folder on its path is not a folder).";
    default: return named + " cannot be opened: " + std::strerror(error) + ".";
    }
}

std::string describeType(const std::string& named, mode_t mode)
{
    const char* kind = S_ISDIR(mode)    ? "a folder"
                       : S_ISFIFO(mode) ? "a named pipe (FIFO)"
                       : S_ISSOCK(mode) ? "a socket"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                                        : "something else";
    // Ends with a full stop, which examineWriteTarget strips before adding its own clause.
    return named + " is not a regular file (it is " + kind + ").";
}

} // namespace

OpenedFile openRegularFile(const std::filesystem::path& path, const std::string& what)
{
    // For example "The soundfont" and /x/y.sf2 give "The soundfont /x/y.sf2", which starts every
    // message.
    const std::string named = what + " " + path.string();
    OpenedFile result;
    int fd;
    // O_NONBLOCK lets a FIFO with no writer open at once; O_NOCTTY keeps a terminal from becoming
    // the controlling terminal; EINTR is retried.
    do
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        // A socket cannot be opened at all; say what it is rather than "no such device".
        struct stat info {};
        // A socket fails the open with ENXIO, so stat names its type; if stat also fails, the
        // open's own error is reported.
        if (error == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            result.problem = describeType(named, info.st_mode);
        else
            result.problem = describeOpenError(named, error);
        return result;
    }
    // Closes the descriptor on each early return below.
    FileDescriptor owner(fd);
    struct stat info {};
    // fstat on the descriptor, so the type checked is that of the file actually opened, not of
    // whatever the name points to later.
    if (::fstat(fd, &info) != 0) {
        result.problem = named + " cannot be examined: " + std::strerror(errno) + ".";
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.problem = describeType(named, info.st_mode);
        return result;
    }
    // Reads of a regular file never return EAGAIN; blocking mode makes that
    // explicit for whoever reads it next.
    const int flags = ::fcntl(fd, F_GETFL);
    // If the flags cannot be read, they are left as they are and the descriptor is still returned.
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    result.fd = std::move(owner);
    return result;
}

std::string regularFileProblem(const std::filesystem::path& path, const std::string& what)
{
    // The descriptor closes as soon as the temporary result goes.
    return openRegularFile(path, what).problem;
}

namespace {

std::filesystem::path folderOf(const std::filesystem::path& path)
{
    const std::filesystem::path folder = path.parent_path();
    // A bare name such as "a.wav" has an empty parent, and "." makes stat look in the current
    // folder.
    return folder.empty() ? std::filesystem::path(".") : folder;
}

} // namespace

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path)
{
    struct stat info {};
    // stat follows links, so a link and its target get the same identity.
    if (::stat(path.c_str(), &info) == 0)
        return FileIdentity{
            static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino), {}};
    const std::string name = path.filename().string();
    // sub/../new.wav and new.wav, both missing, give the same folder identity and name, so they
    // compare equal; a path ending in "/" has an empty name and no identity.
    if (name.empty() || name == "." || name == ".." || ::stat(folderOf(path).c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
                        name};
}

WriteTarget examineWriteTarget(const std::filesystem::path& path, const std::string& what)
{
    const std::string named = what + " " + path.string();
    WriteTarget result;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            std::string problem = describeType(named, info.st_mode);
            // e.g. "The --render file out is not a regular file (it is a folder); name a regular
            // file to write."
            problem.pop_back(); // its full stop
            result.problem = problem + "; name a regular file to write.";
            return result;
        }
        // A link (or a chain of them) is followed to the file it leads to,
        // which is replaced; the link itself stays as it is.
        struct stat link {};
        result.exists = true;
        // If lstat fails, the path goes through canonical() below, like a link.
        if (::lstat(path.c_str(), &link) == 0 && !S_ISLNK(link.st_mode)) {
            result.path = path;
            return result;
        }
        std::error_code error;
        // Resolves every link and relative part to an absolute path.
        result.path = std::filesystem::canonical(path, error);
        if (error) {
            // Cleared so that a failure reports no file there.
            result.exists = false;
            result.problem = named + " cannot be examined: " + error.message() + ".";
            result.path.clear();
            return result;
        }
        return result;
    }
    const int error = errno;
    struct stat link {};
    // stat fails with ENOENT while lstat finds a link: the link leads to nothing.
    if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        result.problem = named + " is a symbolic link to nothing; remove the link or name another file.";
        return result;
    }
    if (error != ENOENT) {
        result.problem = describeOpenError(named, error);
        return result;
    }
    const std::filesystem::path folder = folderOf(path);
    const std::string name = path.filename().string();
    // Catches "out/" and "..", which name no file to create.
    if (name.empty() || name == "." || name == "..") {
        result.problem = named + " names a folder, not a file.";
        return result;
    }
    if (::stat(folder.c_str(), &info) != 0) {
        const int folderError = errno;
        // substr(1) drops the leading space that an empty name leaves, e.g. " cannot be opened:
        // Permission denied." becomes "cannot be opened: Permission denied."
        result.problem = folderError == ENOENT
                             ? named + " cannot be made: the folder " + folder.string() + " does not exist."
                         : folderError == ELOOP ? named + " cannot be made: its folder " + folder.string() +
                                                      " is a symbolic link loop (a link that leads back to itself)."
                                                : named + " cannot be made: the folder " + folder.string() + " " +
                                                      describeOpenError("", folderError).substr(1);
        return result;
    }
    // e.g. notes.txt/out.wav, where notes.txt is a plain file.
    if (!S_ISDIR(info.st_mode)) {
        result.problem = named + " cannot be made: " + folder.string() + " is not a folder.";
        return result;
    }
    // Whether the folder may be written is left to the later create.
    result.path = path;
    return result;
}

} // namespace lw::platform
