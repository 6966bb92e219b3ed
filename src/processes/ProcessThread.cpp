#include "processes/ProcessThread.h"

#include "score/ProcessStopped.h"
#include "score/StopSignal.h"

#include <cstdio>
#include <exception>

namespace lw {

ProcessThread::ProcessThread(std::string name)
    : name_(std::move(name))
{
    updates_->receiver = this;
}

ProcessThread::~ProcessThread()
{
    std::thread last;
    {
        std::lock_guard lock(control_);
        if (currentStop_)
            currentStop_->raise();
        last = std::move(thread_);
    }
    // Joining the last run joins every earlier one: each run's thread joins its
    // predecessor before it plays.
    if (last.joinable())
        last.join();
    std::lock_guard lock(updates_->mutex);
    updates_->receiver = nullptr;
}

void ProcessThread::attachRun(RunHandler handler)
{
    run_ = std::move(handler);
}

void ProcessThread::attachUserInterfaceUpdate(UpdateHandler handler, UpdatePoster& poster)
{
    updateHandler_ = std::move(handler);
    poster_ = &poster;
}

void ProcessThread::Start()
{
    std::lock_guard lock(control_);
    // A run still going (or still unwinding) is stopped: it must never sound
    // beside the new one.
    if (currentStop_)
        currentStop_->raise();
    auto stop = std::make_shared<StopSignal>();
    currentStop_ = stop;
    activeRuns_.fetch_add(1, std::memory_order_acq_rel);
    std::thread previous = std::move(thread_);
    thread_ = std::thread([this, stop, previous = std::move(previous)]() mutable {
        if (previous.joinable())
            previous.join();
        ProcessRun run{*this, *stop};
        try {
            if (run_)
                run_(run);
        } catch (const ProcessStopped&) {
            // the normal way for a stopped run to end
        } catch (const std::exception& e) {
            // A failing call ends the process that made it, not the program.
            std::fprintf(stderr, "loopwright10: process %s ended: %s\n", name_.c_str(), e.what());
        }
        activeRuns_.fetch_sub(1, std::memory_order_acq_rel);
    });
}

void ProcessThread::Stop()
{
    std::lock_guard lock(control_);
    if (currentStop_)
        currentStop_->raise();
}

void ProcessThread::AddUserInterfaceUpdate(const UpdatePairs& pairs)
{
    UserInterfaceUpdate dictionary;
    for (const auto& [key, value] : pairs)
        dictionary[key] = value;

    bool postDelivery = false;
    {
        std::lock_guard lock(updates_->mutex);
        updates_->pending.push_back(std::move(dictionary));
        if (!updates_->deliveryPosted && poster_) {
            updates_->deliveryPosted = true;
            postDelivery = true;
        }
    }
    if (postDelivery)
        poster_->post([channel = updates_] { deliver(channel); });
}

void ProcessThread::deliver(const std::shared_ptr<UpdateChannel>& channel)
{
    std::vector<UserInterfaceUpdate> batch;
    ProcessThread* receiver = nullptr;
    {
        std::lock_guard lock(channel->mutex);
        batch.swap(channel->pending);
        channel->deliveryPosted = false;
        receiver = channel->receiver;
    }
    // The receiver is destroyed only on the poster's thread, the one running
    // this task, so it cannot vanish between the check and the call.
    if (receiver && receiver->updateHandler_ && !batch.empty())
        receiver->updateHandler_(*receiver, batch);
}

} // namespace lw
