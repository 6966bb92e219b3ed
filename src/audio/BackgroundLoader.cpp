/*
 * Runs queued jobs in order on one worker thread that the first run() starts; run, stop and loop
 * share the queue and stopping_ under lock_, while a running job reads stoppingNow_ without the
 * lock.
 */
#include "audio/BackgroundLoader.h"

namespace lw::audio {

BackgroundLoader::~BackgroundLoader()
{
    stop();
}

void BackgroundLoader::run(Job job)
{
    const std::lock_guard guard(lock_);
    if (stopping_)
        return;
    jobs_.push_back(std::move(job));
    if (!thread_.joinable())
        thread_ = std::thread([this] { loop(); });
    wake_.notify_one();
}

void BackgroundLoader::stop()
{
    std::thread thread;
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
        stoppingNow_.store(true);
        jobs_.clear();
        thread = std::move(thread_);
    }
    wake_.notify_one();
    if (thread.joinable())
        thread.join();
}

void BackgroundLoader::loop()
{
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_)
            return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Released while the job runs, so run() and stop() are not held up behind it.
        guard.unlock();
        job(stoppingNow_);
        guard.lock();
    }
}

} // namespace lw::audio
