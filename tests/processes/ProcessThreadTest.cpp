/*
 * Tests ProcessThread's start, stop and update delivery through the named process subclasses, each
 * given a run by attachRun. CountingRun loops over yield points until stopped and records how many
 * of its calls overlap, so the tests can show that Stop ends a run at a yield point or inside a
 * long sleep, that Start right after Stop never overlaps the old run, and that destruction stops
 * and joins. Updates added with AddUserInterfaceUpdate are gathered into one delivery handed to a
 * QueuePoster, whose runPosted() runs it on the test's own thread. A delivery run after its
 * instance is gone is dropped.
 */
#include "processes/ProcessThread.h"
#include "score/Clock.h"
#include "score/Performer.h"
#include "score/StopSignal.h"
#include "support/QueuePoster.h"
#include "support/RecordingNotePlayer.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace lw::test {
namespace {

// A run that passes yield points until stopped, counting how many runs of the
// instance are inside it at once.
struct CountingRun {
    // How many calls are inside operator() right now.
    std::atomic<int> inside{0};
    // The highest value inside ever reached.
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> started{0};
    std::atomic<int> ended{0};

    void operator()(ProcessRun& run)
    {
        ++started;
        const int now = ++inside;
        // Raises mostAtOnce to now unless a higher value is already stored; a failed
        // compare_exchange_weak reloads most and the loop tries again.
        int most = mostAtOnce.load();
        while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {}
        // The loop below has no way out but unwinding, and leave's destructor counts the exit
        // whichever way it happens.
        struct Leave {
            CountingRun& r;
            ~Leave()
            {
                --r.inside;
                ++r.ended;
            }
        } leave{*this};
        for (;;) {
            run.stop.yieldPoint();
            // The short sleep keeps the loop from spinning while still reaching yield points
            // often.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
};

TEST(ProcessThread, StopEndsTheRunAtItsNextYieldPoint)
{
    CountingRun counting;
    SlowDownMedium thread("SlowDownMediumThread");
    thread.attachRun([&](ProcessRun& run) { counting(run); });
    thread.Start();
    ASSERT_TRUE(eventually([&] { return counting.started == 1; }));
    EXPECT_TRUE(thread.isRunning());
    // Stop may return before the run has left; the check below waits for that.
    thread.Stop();
    EXPECT_TRUE(eventually([&] { return !thread.isRunning(); }));
    EXPECT_EQ(counting.ended, 1);
}

TEST(ProcessThread, AStopReachesARunInTheMiddleOfALongWait)
{
    SteadyClock clock;
    SlowDownFast thread("SlowDownFastThread");
    std::atomic<bool> waiting{false};
    thread.attachRun([&](ProcessRun& run) {
        waiting = true;
        // An hour-long sleep: the thread can end within the 5 s allowed below only if the stop
        // wakes the sleep.
        run.stop.sleepUntil(std::chrono::steady_clock::now() + std::chrono::hours(1));
        run.stop.yieldPoint();
    });
    thread.Start();
    ASSERT_TRUE(eventually([&] { return waiting.load(); }));
    thread.Stop();
    EXPECT_TRUE(eventually([&] { return !thread.isRunning(); }, std::chrono::seconds(5)));
}

TEST(ProcessThread, StartRightAfterStopBeginsAfreshAndNeverOverlapsTheOldRun)
{
    CountingRun counting;
    SlowAndRestart thread("SlowAndRestartThread");
    thread.attachRun([&](ProcessRun& run) { counting(run); });
    // Fifty quick Start and Stop pairs, many of them before the run has even begun.
    for (int i = 0; i < 50; ++i) {
        thread.Start();
        thread.Stop();
    }
    thread.Start();
    // All 51 starts must run and the first 50 runs end, while mostAtOnce of 1 shows no two were
    // ever inside at once.
    ASSERT_TRUE(eventually([&] { return counting.started == 51 && counting.ended == 50; }));
    EXPECT_TRUE(thread.isRunning());
    EXPECT_EQ(counting.mostAtOnce, 1);
}

TEST(ProcessThread, StoppingAllSevenWhenOneOrNoneRunsLeavesTheOthersAlone)
{
    // Seven instances, two of them of the same subclass under different names.
    std::array<std::unique_ptr<ProcessThread>, 7> threads{
        std::make_unique<SlowDownSlow>("SlowDownSlowKivoThread"),
        std::make_unique<SlowDownSlow>("SlowDownSlowThread"),
        std::make_unique<SlowDownFast>("SlowDownFastThread"),
        std::make_unique<SlowDownMedium>("SlowDownMediumThread"),
        std::make_unique<InterruptedSlowDown>("InterruptedSlowDownThread"),
        std::make_unique<SlowAndRestart>("SlowAndRestartThread"),
        std::make_unique<SlowDownInBar>("SlowDownInBarThread"),
    };
    std::array<CountingRun, 7> runs;
    for (std::size_t i = 0; i < threads.size(); ++i)
        threads[i]->attachRun([&runs, i](ProcessRun& run) { runs[i](run); });

    // None runs: stopping all changes nothing, and each can still start.
    for (auto& t : threads)
        t->Stop();
    for (auto& t : threads)
        EXPECT_FALSE(t->isRunning());

    // One runs: stopping all ends it; a later start of another works as ever.
    threads[3]->Start();
    ASSERT_TRUE(eventually([&] { return runs[3].started == 1; }));
    // Stop on the six idle instances must change nothing for them.
    for (auto& t : threads)
        t->Stop();
    EXPECT_TRUE(eventually([&] { return !threads[3]->isRunning(); }));
    threads[5]->Start();
    ASSERT_TRUE(eventually([&] { return runs[5].started == 1; }));
    // Only instances 3 and 5 ever started: stopping all never started another.
    for (std::size_t i = 0; i < threads.size(); ++i)
        EXPECT_EQ(runs[i].started, (i == 3 || i == 5) ? 1 : 0) << threads[i]->name();
    threads[5]->Stop();
}

TEST(ProcessThread, DestroyingTheInstanceStopsAndJoinsItsThread)
{
    CountingRun counting;
    {
        InterruptedSlowDown thread("InterruptedSlowDownThread");
        thread.attachRun([&](ProcessRun& run) { counting(run); });
        thread.Start();
        ASSERT_TRUE(eventually([&] { return counting.started == 1; }));
    }
    EXPECT_EQ(counting.ended, 1); // no eventually: the destructor has joined
}

TEST(ProcessThread, UpdatesArriveOnThePostersThreadAsOneArrayInPostingOrder)
{
    QueuePoster poster;
    std::vector<std::vector<UserInterfaceUpdate>> deliveries;
    std::thread::id receivedOn;
    SlowDownSlow thread("SlowDownSlowKivoThread");
    // The callback gets the sending instance and the whole batch of updates.
    thread.attachUserInterfaceUpdate(
        [&](ProcessThread& from, const std::vector<UserInterfaceUpdate>& updates) {
            EXPECT_EQ(&from, &thread);
            receivedOn = std::this_thread::get_id();
            deliveries.push_back(updates);
        },
        poster);
    thread.attachRun([](ProcessRun& run) {
        // Three posts from the run's own thread.
        run.thread.AddUserInterfaceUpdate({{"first", std::int64_t{1}}});
        run.thread.AddUserInterfaceUpdate({{"stopButton", false}, {"extra", std::string("x")}});
        // Posted right before the run stops itself: still delivered.
        run.thread.AddUserInterfaceUpdate({{"stopButton", false}});
        // The run stops its own thread after posting.
        run.thread.Stop();
    });
    thread.Start();
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    EXPECT_EQ(poster.runPosted(), 1u); // one delivery for the three posts
    ASSERT_EQ(deliveries.size(), 1u);
    // runPosted ran the delivery here, on the test thread.
    EXPECT_EQ(receivedOn, std::this_thread::get_id());
    const auto& updates = deliveries.front();
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0], (UserInterfaceUpdate{{"first", std::int64_t{1}}}));
    EXPECT_EQ(updates[1], (UserInterfaceUpdate{{"stopButton", false}, {"extra", std::string("x")}}));
    EXPECT_EQ(updates[2], (UserInterfaceUpdate{{"stopButton", false}}));

    // A later post starts a new delivery.
    thread.AddUserInterfaceUpdate({{"again", true}});
    // This runPosted call runs the one new delivery, making two in all.
    EXPECT_EQ(poster.runPosted(), 1u);
    EXPECT_EQ(deliveries.size(), 2u);
}

TEST(ProcessThread, AnUpdateDeliveredAfterItsInstanceIsGoneIsDropped)
{
    QueuePoster poster;
    int received = 0;
    {
        SlowDownSlow thread("SlowDownSlowKivoThread");
        // The instance's post is queued while it lives, but runs only after it is destroyed.
        thread.attachUserInterfaceUpdate([&](ProcessThread&, const auto&) { ++received; }, poster);
        thread.AddUserInterfaceUpdate({{"stopButton", false}});
    }
    // The delivery still runs, but finds its instance gone and never calls the callback.
    EXPECT_EQ(poster.runPosted(), 1u);
    EXPECT_EQ(received, 0);
}

TEST(ProcessThread, AFailingCallEndsOnlyItsProcess)
{
    SlowDownInBar thread("SlowDownInBarThread");
    // Every run throws at once.
    thread.attachRun([](ProcessRun&) { throw std::runtime_error("scripted failure"); });
    thread.Start();
    // The exception ends only this run: the instance stops running and the test process goes on.
    EXPECT_TRUE(eventually([&] { return !thread.isRunning(); }));
}

} // namespace
} // namespace lw::test
