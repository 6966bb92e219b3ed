#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace lw::test {

// A JACK server of a test's own (started by the same script as the
// fixture's), for a test that kills it in the middle.
class OwnServer {
public:
    explicit OwnServer(std::string name)
        : name_(std::move(name))
    {
        started_ = std::system(command("start").c_str()) == 0;
    }
    ~OwnServer() { stop(); }
    bool started() const { return started_; }
    // The server's process, as its script noted it; -1 when not known.
    int pid() const
    {
        const char* tmp = std::getenv("TMPDIR");
        std::ifstream file(std::string(tmp && *tmp ? tmp : "/tmp") + "/lw-jack-test/" + name_ + ".pid");
        int pid = -1;
        file >> pid;
        return file ? pid : -1;
    }
    void stop() { std::system(command("stop").c_str()); }

private:
    std::string command(const char* action) const
    {
        return std::string("sh " LW_JACK_TEST_SERVER " ") + action + " " + name_;
    }
    std::string name_;
    bool started_ = false;
};

// A server name of the test's own, from the build's (so that parallel
// builds do not meet), with `suffix`.
inline std::string ownServerName(const std::string& suffix)
{
    const char* base = std::getenv("JACK_DEFAULT_SERVER");
    return std::string(base ? base : "lw") + "-" + suffix;
}

} // namespace lw::test
