/*
 * Checks NoteQueue as a fixed-capacity FIFO of note events. A failed push leaves the queue
 * unchanged, and front returns null once it is empty. Each event carries its sequence number in
 * dueNanos, so order can be checked on the way out. The tests cover exact capacity, many
 * wrap-arounds of the indices, and one producer thread racing one consumer.
 */
#include "audio/NoteQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace lw::audio {
namespace {

// Only dueNanos is set; it serves as a sequence number that the tests compare against.
NoteEvent eventNumbered(std::int64_t n)
{
    NoteEvent event;
    event.dueNanos = n;
    return event;
}

TEST(NoteQueue, GivesEventsBackInTheOrderPushed)
{
    NoteQueue queue(8);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(queue.push(eventNumbered(i)));
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(queue.front(), nullptr);
        EXPECT_EQ(queue.front()->dueNanos, i);
        queue.pop();
    }
    EXPECT_EQ(queue.front(), nullptr);
}

class FullNoteQueue : public testing::TestWithParam<std::size_t> {};

TEST_P(FullNoteQueue, RefusesOneMoreAndKeepsWhatItHolds)
{
    const std::size_t capacity = GetParam();
    NoteQueue queue(capacity);
    for (std::size_t i = 0; i < capacity; ++i)
        ASSERT_TRUE(queue.push(eventNumbered(static_cast<std::int64_t>(i))));
    // A push when the queue is full must fail without overwriting the oldest event.
    EXPECT_FALSE(queue.push(eventNumbered(-1)));
    EXPECT_EQ(queue.front()->dueNanos, 0);

    queue.pop(); // room for one again
    EXPECT_TRUE(queue.push(eventNumbered(100)));
    // After one pop and one push the queue is full again, so the next push fails.
    EXPECT_FALSE(queue.push(eventNumbered(-1)));
    std::int64_t last = -1;
    while (const NoteEvent* event = queue.front()) {
        last = event->dueNanos;
        queue.pop();
    }
    EXPECT_EQ(last, 100);
}

INSTANTIATE_TEST_SUITE_P(Capacities, FullNoteQueue, testing::Values(1, 3, 8, 128));

TEST(NoteQueue, KeepsOrderAcrossManyWrapArounds)
{
    NoteQueue queue(5);
    std::int64_t pushed = 0;
    std::int64_t popped = 0;
    // Fill levels that vary, so the indices wrap at every offset.
    for (int round = 0; round < 1000; ++round) {
        // The loop stops at the first refused push, so `pushed` counts only events that went in.
        for (int i = 0; i < round % 5 + 1 && queue.push(eventNumbered(pushed)); ++i)
            ++pushed;
        for (int i = 0; i < round % 3 + 1 && queue.front() != nullptr; ++i) {
            ASSERT_EQ(queue.front()->dueNanos, popped);
            queue.pop();
            ++popped;
        }
    }
    // More than 1000 popped through a capacity of 5 means the indices wrapped hundreds of times.
    EXPECT_GT(popped, 1000);
}

TEST(NoteQueue, OneProducerAndOneConsumerLoseNothing)
{
    constexpr std::int64_t kEvents = 50000;
    NoteQueue queue(64);
    // Retries the same number after a refused push, so every number from 0 to kEvents-1 is pushed
    // exactly once.
    std::thread producer([&] {
        for (std::int64_t i = 0; i < kEvents;)
            if (queue.push(eventNumbered(i)))
                ++i;
            else
                std::this_thread::yield();
    });
    std::int64_t expected = 0;
    while (expected < kEvents) {
        if (const NoteEvent* event = queue.front()) {
            ASSERT_EQ(event->dueNanos, expected);
            queue.pop();
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    // Once the producer has joined, nothing may be left over.
    EXPECT_EQ(queue.front(), nullptr);
}

} // namespace
} // namespace lw::audio
