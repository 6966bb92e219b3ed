// The queue of timed events called ahead: what a withdrawal takes back,
// wherever the events are on their way.
#include "audio/DueQueue.h"
#include "audio/NoteEvent.h"

#include <gtest/gtest.h>

#include <atomic>

#include <ostream>
#include <thread>
#include <vector>

namespace lw::audio {
namespace {

NoteEvent dueAt(std::int64_t nanos)
{
    NoteEvent event;
    event.dueNanos = nanos;
    event.note = 60;
    event.velocity = 100;
    return event;
}

std::vector<std::int64_t> drain(DueQueue<NoteEvent>& queue)
{
    std::vector<std::int64_t> left;
    while (const NoteEvent* event = queue.front()) {
        left.push_back(event->dueNanos);
        queue.pop();
    }
    return left;
}

struct WithdrawCase {
    const char* name;
    int placedBefore;    // events placed (popped) before the withdrawal
    bool takenBefore;    // the consumer had taken the rest from the ring
    std::int64_t moment; // withdraw what is due after it
    std::vector<std::int64_t> pushedAfter;
    std::vector<std::int64_t> placedAfter; // what is placed from then on
    friend void PrintTo(const WithdrawCase& c, std::ostream* os) { *os << c.name; }
};

class Withdrawal : public testing::TestWithParam<WithdrawCase> {};

TEST_P(Withdrawal, TakesBackWhatIsDueAfterItsMomentAndNothingElse)
{
    const WithdrawCase& c = GetParam();
    DueQueue<NoteEvent> queue(8);
    for (const std::int64_t due : {10, 20, 30, 40, 50})
        ASSERT_TRUE(queue.push(dueAt(due)));
    for (int i = 0; i < c.placedBefore; ++i) {
        ASSERT_NE(queue.front(), nullptr);
        queue.pop();
    }
    if (c.takenBefore) {
        ASSERT_NE(queue.front(), nullptr);
    }
    ASSERT_TRUE(queue.withdrawAfter(c.moment));
    for (const std::int64_t due : c.pushedAfter)
        ASSERT_TRUE(queue.push(dueAt(due)));
    EXPECT_EQ(drain(queue), c.placedAfter);
    EXPECT_TRUE(queue.empty());
}

INSTANTIATE_TEST_SUITE_P(DueQueue, Withdrawal,
                         testing::Values(WithdrawCase{"AfterTheLast", 0, false, 60, {}, {10, 20, 30, 40, 50}},
                                         // Due at the moment itself: before the press, so it sounds.
                                         WithdrawCase{"Midway", 0, false, 30, {}, {10, 20, 30}},
                                         WithdrawCase{"MidwayOnceTakenFromTheRing", 0, true, 30, {}, {10, 20, 30}},
                                         WithdrawCase{"BeforeTheFirst", 0, false, 5, {}, {}},
                                         WithdrawCase{"WithSomeAlreadyPlaced", 2, true, 35, {}, {30}},
                                         WithdrawCase{"EverythingLeftAlreadyPlaced", 5, false, 5, {}, {}},
                                         // The stop's releases come after it, due at its moment.
                                         WithdrawCase{"ThenTheReleases", 1, true, 25, {25, 25}, {20, 25, 25}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DueQueue, WhatIsTakenBackMakesRoomAgain)
{
    DueQueue<NoteEvent> queue(4);
    for (const std::int64_t due : {10, 20, 30, 40})
        ASSERT_TRUE(queue.push(dueAt(due)));
    EXPECT_FALSE(queue.push(dueAt(50))) << "full";
    EXPECT_FALSE(queue.empty());
    ASSERT_TRUE(queue.withdrawAfter(15));
    EXPECT_EQ(queue.front()->dueNanos, 10);
    for (const std::int64_t due : {15, 16, 17})
        EXPECT_TRUE(queue.push(dueAt(due)));
    EXPECT_FALSE(queue.push(dueAt(18))) << "full again";
    EXPECT_EQ(drain(queue), (std::vector<std::int64_t>{10, 15, 16, 17}));
}

// One producer pushing and withdrawing while one consumer places: nothing
// is lost or reordered, and nothing placed after a withdrawal was due after
// its moment and pushed before it.
TEST(DueQueue, AProducerAndAConsumerOnTheirOwnThreads)
{
    DueQueue<NoteEvent> queue(64);
    constexpr std::int64_t kEvents = 20000;
    std::vector<std::int64_t> placed;
    std::atomic<bool> done{false};
    std::thread consumer([&] {
        for (;;) {
            const bool last = done.load();
            while (const NoteEvent* event = queue.front()) {
                placed.push_back(event->dueNanos);
                queue.pop();
            }
            if (last)
                return;
            std::this_thread::yield();
        }
    });
    // Every 100th event a withdrawal at its own moment: the events after it
    // that were pushed before are none (they come after), so every event is
    // placed; what this shares between the threads is the ring and the count.
    std::int64_t pushed = 0;
    while (pushed < kEvents) {
        if (queue.push(dueAt(pushed))) {
            if (pushed % 100 == 0)
                while (!queue.withdrawAfter(pushed))
                    std::this_thread::yield();
            ++pushed;
        } else {
            std::this_thread::yield();
        }
    }
    done.store(true);
    consumer.join();
    ASSERT_EQ(placed.size(), static_cast<std::size_t>(kEvents));
    for (std::int64_t i = 0; i < kEvents; ++i)
        ASSERT_EQ(placed[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(queue.empty());
}

} // namespace
} // namespace lw::audio
