/*
 * Runs the sound server's command-line recorder as a child process that writes raw stereo into a
 * pipe. A reader thread copies the pipe into a file and notes, for each piece read, the running
 * frame count and the steady-clock time it came. After stop(), those arrival points feed
 * ArrivalClock, which keeps only their lower convex hull. ArrivalClock interpolates along the hull
 * either way between frames and nanoseconds. readS16Mix turns the saved file back into float
 * channels.
 */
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
        // If the benchmark dies, the recorder gets SIGTERM, so it does not keep the sink open.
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
                   "s16", "--rate", rate.c_str(), "--channels", "2", "--latency", "256", "-",
                   static_cast<char*>(nullptr));
        // This is reached only if exec failed; _exit skips the stream buffers and atexit handlers
        // copied from the parent.
        _exit(127);
    }
    close(out[1]);
    // The thread owns the read end and uses this object's members, so stop(), called from the
    // destructor, joins it first.
    reader_ = std::thread([this, fd = out[0]] { read(fd); });
    // The sink streams silence while nothing plays: the recording has begun
    // once something arrives.
    for (int i = 0; i < 300; ++i) {
        // The loop polls every 10 ms for up to 300 tries, about 3 s; on timeout ok_ stays false
        // but pid_ is kept, so stop() still kills the recorder.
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
        // The time is taken as soon as read returns, before the file write, so it stays as close
        // to the arrival as possible.
        const std::int64_t at = steadyNowNanos();
        // Zero means the recorder closed its end, and a negative value is a read error; either one
        // ends the thread.
        if (got <= 0)
            break;
        out.write(buffer.data(), got);
        // fetch_add returns the total before this piece, so adding got gives the running total;
        // two 512-byte reads give points at 128 and 256 frames.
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
        // Once the recorder exits its end of the pipe closes, and the reader then sees end of
        // file, which lets the join below finish.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (reader_.joinable())
        reader_.join(); // the pipe has closed
}

ArrivalClock SinkRecorder::arrivals() const
{
    const std::lock_guard hold(arrivalsLock_);
    // From the first second on: the recorder's start comes in a burst.
    std::vector<std::pair<std::int64_t, std::int64_t>> points;
    for (const auto& point : arrivals_)
        if (point.first > kRate)
            points.push_back(point);
    return ArrivalClock(points, kRate);
}

ArrivalClock::ArrivalClock(const std::vector<std::pair<std::int64_t, std::int64_t>>& points, int rate)
{
    if (points.empty())
        return;
    // Against the nominal rate, so that the numbers stay small: y is how
    // late a piece came beside a clock that ran at the nominal rate.
    const double origin = static_cast<double>(points.front().second);
    // Nanoseconds per frame at the nominal rate, about 20833.3 at 48000 Hz.
    const double nominal = 1e9 / rate;
    std::vector<double> x, y;
    for (const auto& [f, t] : points) {
        x.push_back(static_cast<double>(f));
        y.push_back(static_cast<double>(t) - origin - static_cast<double>(f) * nominal);
    }
    // The lower hull (monotone chain; frames only grow).
    std::vector<std::size_t> hull;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Of points with equal frame counts, only the lowest is kept: a lower new point replaces
        // the top one, and one that is not lower is skipped.
        if (!hull.empty() && x[hull.back()] == x[i]) {
            if (y[i] < y[hull.back()])
                hull.pop_back();
            else
                continue;
        }
        // The check compares the slope from a to b with the slope from a to i by
        // cross-multiplying, with no division; ">=" also drops points that lie on one line.
        while (hull.size() >= 2) {
            const std::size_t a = hull[hull.size() - 2], b = hull.back();
            // b lies on or above the segment from a to i: not on the lower hull.
            if ((y[b] - y[a]) * (x[i] - x[a]) >= (y[i] - y[a]) * (x[b] - x[a]))
                hull.pop_back();
            else
                break;
        }
        hull.push_back(i);
    }
    for (std::size_t i : hull) {
        frames_.push_back(x[i]);
        // Adding back the origin and the nominal trend makes nanos_ hold absolute steady-clock
        // times again.
        nanos_.push_back(y[i] + origin + x[i] * nominal);
    }
}

double ArrivalClock::nanosAt(double frame) const
{
    if (empty())
        return NAN;
    auto upper = std::upper_bound(frames_.begin(), frames_.end(), frame);
    // This picks the hull segment that holds the frame; before the first point or past the last
    // one, the end segment is extended, so lookups outside the range extrapolate.
    std::size_t i = upper == frames_.begin() ? 0 : static_cast<std::size_t>(upper - frames_.begin()) - 1;
    i = std::min(i, frames_.size() - 2);
    const double slope = (nanos_[i + 1] - nanos_[i]) / (frames_[i + 1] - frames_[i]);
    return nanos_[i] + slope * (frame - frames_[i]);
}

double ArrivalClock::frameAt(double nanos) const
{
    if (empty())
        return NAN;
    // Hull points keep their arrival order, so nanos_ does not decrease and can be searched like
    // frames_.
    auto upper = std::upper_bound(nanos_.begin(), nanos_.end(), nanos);
    std::size_t i = upper == nanos_.begin() ? 0 : static_cast<std::size_t>(upper - nanos_.begin()) - 1;
    i = std::min(i, nanos_.size() - 2);
    const double slope = (frames_[i + 1] - frames_[i]) / (nanos_[i + 1] - nanos_[i]);
    return frames_[i] + slope * (nanos - nanos_[i]);
}

double ArrivalClock::framesPerSecond() const
{
    if (empty())
        return NAN;
    // Mean rate between the first and last hull points: 480000 frames over 1e10 ns gives 48000.
    return (frames_.back() - frames_.front()) / (nanos_.back() - nanos_.front()) * 1e9;
}

audio::mix::Mix readS16Mix(const std::filesystem::path& file, int sampleRate)
{
    audio::mix::Mix mix;
    mix.sampleRate = sampleRate;
    std::ifstream in(file, std::ios::binary);
    unsigned char frame[4];
    // A trailing partial frame of fewer than four bytes fails the read and is dropped.
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) {
        // The two little-endian bytes are joined and read as signed; dividing by 32768 maps -32768
        // to exactly -1.0.
        const auto l = static_cast<std::int16_t>(frame[0] | (frame[1] << 8));
        const auto r = static_cast<std::int16_t>(frame[2] | (frame[3] << 8));
        mix.left.push_back(static_cast<float>(l) / 32768.0f);
        mix.right.push_back(static_cast<float>(r) / 32768.0f);
    }
    return mix;
}

} // namespace lw::bench
