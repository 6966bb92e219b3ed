#include "frontends/ProgramRun.h"

#include "support/ProgramEnvironment.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lw::test {

int startProgram(const std::vector<std::string>& args, const std::filesystem::path& folder,
                 const std::vector<std::string>& env, const std::filesystem::path& stderrFile,
                 const std::filesystem::path& stdoutFile)
{
    std::vector<std::string> argStrings{LW_PROGRAM};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings = programEnvironment(env);
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, LW_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

int waitForProgram(int pid)
{
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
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
    std::filesystem::remove(errors);
    return result;
}

ProgramResult runProgramWritingTo(const std::filesystem::path& stdoutFile, const std::vector<std::string>& args,
                                  const std::filesystem::path& folder)
{
    const std::filesystem::path errors = folder.string() + ".stderr";
    ProgramResult result;
    result.status = waitForProgram(startProgram(args, folder, {}, errors, stdoutFile));
    result.stderrText = readFile(errors);
    std::filesystem::remove(errors);
    return result;
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lw-frontends-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
}

ScratchFolder::~ScratchFolder()
{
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
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace lw::test
