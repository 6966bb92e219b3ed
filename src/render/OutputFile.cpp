/*
 * Writes a file by way of a hidden temporary that mkostemp creates next to the target. write and
 * failedWith record only the first problem. commit syncs, closes and renames only when no problem
 * was recorded. The destructor closes a descriptor left open and unlinks the temporary unless
 * commit renamed it.
 */
#include "render/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lw::render {

namespace {

std::filesystem::path folderOf(const std::filesystem::path& target)
{
    const std::filesystem::path folder = target.parent_path();
    // A bare name such as "out.mid" has no parent, so the current folder is used.
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::string systemError(int error)
{
    return std::strerror(error);
}

} // namespace

OutputFile::OutputFile(std::filesystem::path target)
    : target_(std::move(target))
{
    // Hidden, beside the target: the rename stays within one file system.
    std::string pattern = (folderOf(target_) / ("." + target_.filename().string() + ".XXXXXX")).string();
    // mkostemp replaces the six Xs in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        problem_ = "cannot write '" + target_.string() + "': no file can be made in the folder '" +
                   folderOf(target_).string() + "' (" + systemError(errno) + ")";
        return;
    }
    temporary_ = name.data();
    // mkstemp makes it private; the finished file gets the usual
    // permissions, or those of the file it replaces.
    struct stat replaced {};
    if (::stat(target_.c_str(), &replaced) == 0) {
        ::fchmod(fd_, replaced.st_mode & 07777);
    } else {
        // The umask can only be read by setting it, so the old mask is put back at once; with mask
        // 022 the file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
}

void OutputFile::failedWith(int error)
{
    if (problem_.empty())
        problem_ = "could not write '" + target_.string() + "': " + systemError(error);
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0 && !closed_)
        ::close(fd_);
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
}

bool OutputFile::write(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 makes no progress, so it is reported as ENOSPC instead of
            // looping forever.
            failedWith(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::commit()
{
    if (!problem_.empty())
        return false;
    if (!closed_) {
        const bool synced = ::fsync(fd_) == 0;
        // errno is saved before close can overwrite it.
        const int syncError = errno;
        const bool closedOk = ::close(fd_) == 0;
        closed_ = true;
        if (!synced || !closedOk) {
            // When both steps fail, the sync error is the one reported.
            problem_ = "could not write '" + target_.string() + "': " + systemError(synced ? errno : syncError);
            return false;
        }
    }
    // rename replaces an existing target in one step within the same file system.
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        problem_ = "could not put '" + target_.string() + "' in place: " + systemError(errno);
        return false;
    }
    committed_ = true;
    return true;
}

} // namespace lw::render
