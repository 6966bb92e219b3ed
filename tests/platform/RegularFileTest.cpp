/*
 * Tests the platform's regular-file checks against entries of each kind, made in a fresh temporary
 * folder per test. openRegularFile must open regular files and links to them, and refuse every
 * other entry with a message naming the role, the path and what the entry is; regularFileProblem
 * must give the same message without opening. examineWriteTarget must say where a write lands or
 * why it is refused, and fileIdentity must give one value for every spelling of a file and a
 * folder-plus-name value for a file yet to be made.
 */
#include "platform/RegularFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using lw::platform::openRegularFile;
using lw::platform::regularFileProblem;

namespace {

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A random suffix keeps separate or leftover runs from sharing a folder.
        std::random_device seed;
        dir_ = fs::temp_directory_path() / ("lw-regular-file-" + std::to_string(seed()));
        fs::create_directories(dir_);
    }
    // Removes everything a case made there, links, FIFOs and sockets included.
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

struct TypeCase {
    // Shown by SCOPED_TRACE when a check in this case fails.
    const char* name;
    // May use ASSERT_EQ, which on failure returns only from make itself; the test goes on with
    // whatever was made.
    void (*make)(const fs::path&);
    // When non-empty, the failure message must also contain the role and the path.
    const char* expected; // part of the message; empty: opens
};

void makeRegular(const fs::path& p)
{
    // Three bytes, which the blocking-read test counts.
    std::ofstream(p) << "abc";
}
void makeEmpty(const fs::path& p)
{
    // Creates the file and closes it at once, leaving it empty.
    std::ofstream{p};
}
void makeFolder(const fs::path& p)
{
    fs::create_directory(p);
}
void makeFifo(const fs::path& p)
{
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
}
void makeLoop(const fs::path& p)
{
    // A relative link named after itself, so resolving it leads back to it: a loop.
    fs::create_symlink(p.filename(), p);
}
void makeDangling(const fs::path& p)
{
    // A relative target that does not exist in the folder.
    fs::create_symlink("nowhere", p);
}
// Makes nothing, so the entry does not exist.
void makeMissing(const fs::path&)
{
}
void makeLinkToRegular(const fs::path& p)
{
    makeRegular(p.string() + ".target");
    // A relative target, so the link resolves within its own folder.
    fs::create_symlink(p.filename().string() + ".target", p);
}
void makeSocket(const fs::path& p)
{
    // Binding a Unix socket creates its entry in the filesystem; closing the socket leaves the
    // entry in place.
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(s);
}

// An empty expected text means the entry must open.
const TypeCase kCases[] = {
    {"regular", makeRegular, ""},
    {"empty", makeEmpty, ""},
    {"link to a regular file", makeLinkToRegular, ""},
    {"missing", makeMissing, "does not exist"},
    {"dangling link", makeDangling, "does not exist"},
    {"folder", makeFolder, "is not a regular file (it is a folder)"},
    {"fifo", makeFifo, "is not a regular file (it is a named pipe (FIFO))"},
    {"socket", makeSocket, "is not a regular file (it is a socket)"},
    {"symlink loop", makeLoop, "is a symbolic link loop"},
};

} // namespace

TEST_F(RegularFileTest, EachKindOfEntryOpensOrSaysWhatItIs)
{
    for (const TypeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Named by the case's index, e.g. entry-3 for "missing", so each case has its own path.
        const fs::path p = dir_ / (std::string("entry-") + std::to_string(&c - kCases));
        c.make(p);
        // A FIFO with no writer must not hold the open up: run it apart and bound the wait.
        auto opened = std::async(std::launch::async, [&] { return openRegularFile(p, "The sample"); });
        if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Let the stuck open go (a writer appears) before failing, or the future would wait for ever.
            const int writer = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
            opened.wait();
            ::close(writer);
            FAIL() << "the open blocked";
        }
        // get() rethrows anything the open threw.
        const auto result = opened.get();
        if (*c.expected == '\0') {
            EXPECT_TRUE(result.fd.isOpen()) << result.problem;
            EXPECT_EQ(result.problem, "");
        } else {
            EXPECT_FALSE(result.fd.isOpen());
            // The message begins with the role and the path followed by a space, e.g. "The sample
            // /tmp/.../entry-5 ", then says what the entry is.
            EXPECT_NE(result.problem.find("The sample " + p.string() + " "), std::string::npos) << result.problem;
            EXPECT_NE(result.problem.find(c.expected), std::string::npos) << result.problem;
            // The check without an open yields the very same text as the failed open.
            EXPECT_EQ(regularFileProblem(p, "The sample"), result.problem);
        }
    }
}

TEST_F(RegularFileTest, OpenedFileReadsInBlockingModeAndClosesWithItsOwner)
{
    const fs::path p = dir_ / "data";
    makeRegular(p);
    int fd = -1;
    {
        auto result = openRegularFile(p);
        // The result tests true when the open succeeded.
        ASSERT_TRUE(result);
        fd = result.fd.get();
        // O_NONBLOCK must be clear, so reads on the descriptor wait as ordinary file reads do.
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        // Close-on-exec must be set, so programs started later do not inherit the descriptor.
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        char buf[4] = {};
        // All three bytes of "abc" come back from one read of up to four.
        EXPECT_EQ(::read(fd, buf, sizeof buf), 3);
    }
    // Once the result is destroyed, F_GETFD fails on the number, showing its owner closed it.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor outlived its owner";
}

namespace {

// A place to write, and what examineWriteTarget makes of it: where it writes
// (relative to the test's folder; empty when refused) or part of its refusal.
struct WriteCase {
    const char* name;
    void (*make)(const fs::path&);
    const char* writesTo;
    const char* refused;
};

// out links to real/piece.mid, so the write must land on the link's target inside real.
void makeLinkToFolderEntry(const fs::path& p)
{
    fs::create_directory(p.parent_path() / "real");
    makeRegular(p.parent_path() / "real" / "piece.mid");
    fs::create_symlink("real/piece.mid", p);
}

// An absolute link to a character device, which must be refused even though it exists.
void makeLinkToDevice(const fs::path& p)
{
    fs::create_symlink("/dev/null", p);
}

// "new" uses makeMissing: nothing is at out, and writing there is allowed.
const WriteCase kWriteCases[] = {
    {"new", makeMissing, "out", ""},
    {"existing regular", makeRegular, "out", ""},
    {"link to a regular file", makeLinkToFolderEntry, "real/piece.mid", ""},
    {"link to a device", makeLinkToDevice, "",
     "is not a regular file (it is a character device); name a regular file to write."},
    {"folder", makeFolder, "", "is not a regular file (it is a folder); name a regular file to write."},
    {"fifo", makeFifo, "", "is not a regular file (it is a named pipe (FIFO)); name a regular file to write."},
    {"link to nothing", makeDangling, "", "is a symbolic link to nothing"},
    {"symlink loop", makeLoop, "", "is a symbolic link loop"},
};

} // namespace

TEST_F(RegularFileTest, AWriteTargetIsARegularFileOrNoneOrWhereALinkLeads)
{
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        // One subfolder per case, e.g. w-2, so each case's out and real do not clash.
        const fs::path folder = dir_ / (std::string("w-") + std::to_string(&c - kWriteCases));
        fs::create_directory(folder);
        c.make(folder / "out");
        const auto target = lw::platform::examineWriteTarget(folder / "out", "The output");
        if (*c.refused == '\0') {
            EXPECT_EQ(target.problem, "");
            // Both sides go through weakly_canonical so different spellings of one place compare
            // equal; for the link case the path must lead to real/piece.mid.
            EXPECT_EQ(fs::weakly_canonical(target.path), fs::weakly_canonical(folder / c.writesTo));
        } else {
            // A refused target carries no path.
            EXPECT_TRUE(target.path.empty());
            EXPECT_NE(target.problem.find("The output " + (folder / "out").string() + " "), std::string::npos)
                << target.problem;
            EXPECT_NE(target.problem.find(c.refused), std::string::npos) << target.problem;
        }
    }
    // A missing folder, and a file where a folder should be.
    EXPECT_NE(lw::platform::examineWriteTarget(dir_ / "gone" / "out", "The output")
                  .problem.find("the folder " + (dir_ / "gone").string() + " does not exist"),
              std::string::npos);
    // A regular file standing where the path needs a folder.
    makeRegular(dir_ / "plain");
    EXPECT_NE(lw::platform::examineWriteTarget(dir_ / "plain" / "out", "The output").problem.find("is not a folder"),
              std::string::npos);
}

TEST_F(RegularFileTest, OneFileHasOneIdentityHoweverItIsSpelt)
{
    using lw::platform::fileIdentity;
    makeRegular(dir_ / "a");
    fs::create_directory(dir_ / "sub");
    fs::create_symlink("a", dir_ / "link");
    fs::create_hard_link(dir_ / "a", dir_ / "hard");
    makeRegular(dir_ / "b");
    const auto a = fileIdentity(dir_ / "a");
    ASSERT_TRUE(a);
    // Reached through ".", through "sub/..", through a symbolic link and through a hard link, all
    // give a's identity; the hard link shows identity belongs to the file, not to the text of its
    // path.
    for (const fs::path& same : {dir_ / "." / "a", dir_ / "sub" / ".." / "a", dir_ / "link", dir_ / "hard"})
        EXPECT_EQ(fileIdentity(same), a) << same;
    EXPECT_NE(fileIdentity(dir_ / "b"), a);

    // A file yet to be made: its folder and its name.
    const auto fresh = fileIdentity(dir_ / "new.wav");
    // A file that does not exist still has an identity while its folder does.
    ASSERT_TRUE(fresh);
    // newName holds only the last part of the path.
    EXPECT_EQ(fresh->newName, "new.wav");
    // "sub/.." reaches the same folder, so the identity matches.
    EXPECT_EQ(fileIdentity(dir_ / "sub" / ".." / "new.wav"), fresh);
    // The same name in another folder is another identity, as is another name in the same folder.
    EXPECT_NE(fileIdentity(dir_ / "sub" / "new.wav"), fresh);
    EXPECT_NE(fileIdentity(dir_ / "new.mid"), fresh);
    // Nothing can be made where there is no folder.
    EXPECT_FALSE(fileIdentity(dir_ / "gone" / "new.wav"));
}
