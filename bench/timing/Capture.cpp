#include "Capture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lw::bench {

const char* nameOf(SoundServer server)
{
    return server == SoundServer::Pulse ? "pulse" : "pipewire";
}

std::int64_t steadyNowNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SinkRecorder::SinkRecorder(SoundServer server, std::filesystem::path file)
    : file_(std::move(file))
{
    int out[2];
    if (pipe(out) != 0)
        return;
    const std::string rate = std::to_string(kRate);
    pid_ = fork();
    if (pid_ < 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // Small pieces, so that their arrival times say when the server
        // handed the frames over.
        if (server == SoundServer::Pulse)
            execlp("parec", "parec", "-d", "null.monitor", "--raw", "--format=s16le", ("--rate=" + rate).c_str(),
                "--channels=2", "--latency-msec=5", static_cast<char*>(nullptr));
        else
            execlp("pw-record", "pw-record", "--target", "ci_sink", "-P", "{ stream.capture.sink = true }", "--format",
                "s16", "--rate", rate.c_str(), "--channels", "2", "--latency", "256", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    reader_ = std::thread([this, fd = out[0]] { read(fd); });
    // The sink streams silence while nothing plays: the recording has begun
    // once something arrives.
    for (int i = 0; i < 300; ++i) {
        if (bytes_.load() > 0) {
            ok_ = true;
            return;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1; // the recorder gave up (no server, no such sink)
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SinkRecorder::read(int fd)
{
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        const std::int64_t at = steadyNowNanos();
        if (got <= 0)
            break;
        out.write(buffer.data(), got);
        const std::int64_t bytes = bytes_.fetch_add(got) + got;
        const std::lock_guard hold(arrivalsLock_);
        arrivals_.emplace_back(bytes / kFrameBytes, at);
    }
    close(fd);
}

SinkRecorder::~SinkRecorder()
{
    stop();
}

void SinkRecorder::stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (reader_.joinable())
        reader_.join(); // the pipe has closed
}

Line SinkRecorder::arrivalLine() const
{
    const std::lock_guard hold(arrivalsLock_);
    if (arrivals_.empty())
        return {NAN, NAN};
    const std::int64_t origin = arrivals_.front().second;
    // From the first second on: the recorder's start comes in a burst. The
    // earliest arrival of each second, as the points of the line: the
    // others came later than the server handed them over.
    std::vector<double> frames, nanos;
    for (const auto& [f, t] : arrivals_) {
        if (f <= kRate)
            continue;
        const double x = static_cast<double>(f);
        const double y = static_cast<double>(t - origin) - x * 1e9 / kRate;
        if (frames.empty() || static_cast<std::int64_t>(frames.back()) / kRate != f / kRate) {
            frames.push_back(x);
            nanos.push_back(y);
        } else if (y < nanos.back()) {
            frames.back() = x;
            nanos.back() = y;
        }
    }
    Line line = fitLine(frames, nanos);
    // Then under every one of them.
    double lowest = INFINITY;
    for (std::size_t i = 0; i < frames.size(); ++i)
        lowest = std::min(lowest, nanos[i] - line.at(frames[i]));
    line.offset += lowest + static_cast<double>(origin);
    line.rate += 1e9 / kRate;
    return line;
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
