/*
 * Runs the program under test as a child process and collects what it reports. startProgram spawns
 * it in a folder with its output sent to files, and waitForProgram reaps it. runProgram and
 * runProgramWritingTo chain those two calls and read the error file back. runProgramOnTerminal
 * instead forks onto a pseudo-terminal and reads the output as it arrives. CommandLine supplies
 * argv and the environment in exec's null-terminated form, and ScratchFolder gives a test its own
 * temporary directory.
 */
#include "frontends/ProgramRun.h"

#include "support/ProgramEnvironment.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lw::test {

namespace {

// The program's argv and environment (see ProgramEnvironment.h), as exec takes them.
class CommandLine {
public:
    // argv_ and envp_ hold pointers into the strings of args_ and env_, so neither string vector
    // may change once the pointer arrays are filled.
    CommandLine(const std::vector<std::string>& args, const std::vector<std::string>& env)
        : args_{LW_PROGRAM}
        , env_(programEnvironment(env))
    {
        args_.insert(args_.end(), args.begin(), args.end());
        argv_ = pointers(args_);
        envp_ = pointers(env_);
    }
    char* const* argv() const { return argv_.data(); }
    char* const* envp() const { return envp_.data(); }

private:
    static std::vector<char*> pointers(std::vector<std::string>& strings)
    {
        std::vector<char*> out;
        for (auto& s : strings)
            out.push_back(s.data());
        out.push_back(nullptr);
        return out;
    }
    std::vector<std::string> args_;
    std::vector<std::string> env_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

} // namespace

int startProgram(const std::vector<std::string>& args, const std::filesystem::path& folder,
                 const std::vector<std::string>& env, const std::filesystem::path& stderrFile,
                 const std::filesystem::path& stdoutFile)
{
    const CommandLine command(args, env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both files are truncated so each run's output starts empty; standard input stays the
    // caller's.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno, so any nonzero value means no
    // child was started.
    const int failed = posix_spawn(&pid, LW_PROGRAM, &actions, nullptr, command.argv(), command.envp());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

int waitForProgram(int pid)
{
    int status = 0;
    // A pid of -1 from a failed start falls through to -1 here, so callers chain the two calls
    // without checking.
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    // A child ended by a signal, such as the SIGTERM from runProgramOnTerminal, also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramResult runProgram(const std::vector<std::string>& args, const std::filesystem::path& folder,
                         const std::vector<std::string>& env)
{
    // The program's messages go beside the folder, so that the folder shows
    // only what the program wrote.
    const std::filesystem::path errors = folder.string() + ".stderr";
    ProgramResult result;
    result.status = waitForProgram(startProgram(args, folder, env, errors));
    result.stderrText = readFile(errors);
    // The file lies outside the scratch folder, so ScratchFolder's removal would not reach it.
    std::filesystem::remove(errors);
    return result;
}

TerminalResult runProgramOnTerminal(const std::vector<std::string>& args, const std::filesystem::path& folder,
                                    const std::vector<std::string>& env, double signalAfterSeconds)
{
    // Built before the fork, so the child only has to call chdir, execve and _exit.
    const CommandLine command(args, env);
    termios raw{};
    // Raw mode keeps the terminal from turning "\n" into "\r\n", so output can be compared byte
    // for byte.
    cfmakeraw(&raw);
    winsize size{24, 80, 0, 0};
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, &raw, &size);
    if (pid < 0)
        return {};
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0)
            _exit(127);
        execve(LW_PROGRAM, command.argv(), command.envp());
        _exit(127);
    }
    TerminalResult result;
    const auto started = std::chrono::steady_clock::now();
    // A zero or negative delay means no signal: the flag starts as if it had already been sent.
    bool signalled = signalAfterSeconds <= 0;
    char buffer[4096];
    for (;;) {
        if (!signalled &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >= signalAfterSeconds) {
            ::kill(pid, SIGTERM);
            signalled = true;
        }
        pollfd readable{master, POLLIN, 0};
        // The 20 ms timeout lets the loop check the deadline while the program is silent. With 1.5
        // s, SIGTERM goes out on the first pass at or after 1.5 s, and reading goes on until the
        // terminal closes.
        if (::poll(&readable, 1, 20) <= 0)
            continue;
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0)
            result.output.append(buffer, static_cast<std::size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break; // EIO: every end of the terminal's other side is closed
    }
    ::close(master);
    result.status = waitForProgram(pid);
    return result;
}

ProgramResult runProgramWritingTo(const std::filesystem::path& stdoutFile, const std::vector<std::string>& args,
                                  const std::filesystem::path& folder)
{
    const std::filesystem::path errors = folder.string() + ".stderr";
    ProgramResult result;
    // No extra variables are passed, so the environment is built as for runProgram with nothing on
    // top.
    result.status = waitForProgram(startProgram(args, folder, {}, errors, stdoutFile));
    result.stderrText = readFile(errors);
    std::filesystem::remove(errors);
    return result;
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lw-frontends-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place and creates the directory, so the pattern must
    // be a writable buffer.
    path_ = ::mkdtemp(pattern.data());
}

ScratchFolder::~ScratchFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::vector<std::string> ScratchFolder::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    return names;
}

std::string readFile(const std::filesystem::path& file)
{
    // Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace lw::test
