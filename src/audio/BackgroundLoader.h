#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace lw::audio {

// One thread of its own that runs slow loading jobs (decoding a recording)
// in the order given, so that neither the user interface nor the audio
// callback waits for them. Started with the first job.
class BackgroundLoader {
public:
    BackgroundLoader() = default;
    // Stops as stop() does.
    ~BackgroundLoader();

    BackgroundLoader(const BackgroundLoader&) = delete;
    BackgroundLoader& operator=(const BackgroundLoader&) = delete;

    // A job is told when the loader is stopping, so that a long one can
    // give up part way.
    using Job = std::function<void(const std::atomic<bool>& stopping)>;

    // [any] but the loader's own. Ignored once stopped.
    void run(Job job);
    // [any] but the loader's own: drops the jobs not yet begun, tells
    // the one under way to give up, waits for it and ends the thread.
    void stop();

private:
    void loop();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false; // under lock_
    std::atomic<bool> stoppingNow_{false};
    std::thread thread_;
};

} // namespace lw::audio
