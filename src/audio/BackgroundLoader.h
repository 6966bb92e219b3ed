#pragma once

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

    // Any thread but the loader's own. Ignored once stopped.
    void run(std::function<void()> job);
    // Any thread but the loader's own: drops the jobs not yet begun, waits
    // for the one under way and ends the thread.
    void stop();

private:
    void loop();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace lw::audio
