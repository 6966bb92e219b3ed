#include "Capture.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lw::bench {

MonitorRecorder::MonitorRecorder(std::filesystem::path file)
    : file_(std::move(file))
{
    std::filesystem::remove(file_);
    const std::string rate = "--rate=" + std::to_string(kRate);
    pid_ = fork();
    if (pid_ < 0)
        return;
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execlp("parec", "parec", "-d", "null.monitor", "--raw", "--format=s16le", rate.c_str(), "--channels=2", "--latency-msec=20",
            file_.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The monitor streams silence while nothing plays: the recording has
    // begun once the file grows.
    for (int i = 0; i < 300; ++i) {
        std::error_code error;
        if (std::filesystem::file_size(file_, error) > 0 && !error) {
            ok_ = true;
            return;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1; // parec gave up (no server, no such sink)
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

MonitorRecorder::~MonitorRecorder()
{
    stop();
}

void MonitorRecorder::stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

audio::mix::Mix readS16Mix(const std::filesystem::path& file, int sampleRate)
{
    audio::mix::Mix mix;
    mix.sampleRate = sampleRate;
    std::ifstream in(file, std::ios::binary);
    unsigned char frame[4];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) {
        const auto l = static_cast<std::int16_t>(frame[0] | (frame[1] << 8));
        const auto r = static_cast<std::int16_t>(frame[2] | (frame[3] << 8));
        mix.left.push_back(static_cast<float>(l) / 32768.0f);
        mix.right.push_back(static_cast<float>(r) / 32768.0f);
    }
    return mix;
}

} // namespace lw::bench
