/*
 * Tests how Piano's PlayNote calls land in a NoteQueue: notes 0 to 127 are queued with velocity
 * clamped to 0..127, other notes are refused, and the piano counts queued and dropped calls. Each
 * test builds a queue of fixed capacity and a Piano over it, makes its calls, then reads events
 * back with front and pop. A null queue is also covered.
 */
#include "audio/Piano.h"
#include "audio/NoteQueue.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <thread>
#include <vector>

namespace lw::audio {
namespace {

struct NoteCase {
    std::int64_t note;
    std::int64_t velocity;
    bool queued;
    // The velocity expected in the queue, after clamping: 300 arrives as 127, and -5 as 0.
    int queuedVelocity;
};

void PrintTo(const NoteCase& c, std::ostream* os)
{
    *os << "note " << c.note << " velocity " << c.velocity;
}

std::string nameOf(const testing::TestParamInfo<NoteCase>& info)
{
    // Test names may not contain '-', so note -1 with velocity 100 is named
    // "Noteminus1Velocity100".
    auto number = [](std::int64_t n) { return n < 0 ? "minus" + std::to_string(-n) : std::to_string(n); };
    return "Note" + number(info.param.note) + "Velocity" + number(info.param.velocity);
}

class PianoNoteCall : public testing::TestWithParam<NoteCase> {};

TEST_P(PianoNoteCall, QueuesMidiNotesWithVelocityClamped)
{
    const NoteCase c = GetParam();
    NoteQueue queue(4);
    Piano piano(&queue, 0);
    piano.PlayNote(c.note, c.velocity);
    const NoteEvent* event = queue.front();
    // Checks first that an event exists exactly when one is expected, so the fields below are read
    // only from a real event.
    ASSERT_EQ(event != nullptr, c.queued);
    EXPECT_EQ(piano.queued(), c.queued ? 1u : 0u);
    if (event != nullptr) {
        EXPECT_EQ(event->note, c.note);
        EXPECT_EQ(event->velocity, c.queuedVelocity);
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, PianoNoteCall,
                         testing::Values(NoteCase{60, 110, true, 110}, NoteCase{60, 0, true, 0},
                                         NoteCase{0, 1, true, 1}, NoteCase{127, 127, true, 127},
                                         NoteCase{60, 300, true, 127}, NoteCase{60, -5, true, 0},
                                         NoteCase{-1, 100, false, 0}, NoteCase{128, 100, false, 0}),
                         nameOf);

TEST(Piano, CountsTheCallsAFullQueueCouldNotTake)
{
    NoteQueue queue(4);
    Piano piano(&queue, 0);
    // Six calls into a queue of four: 64 and 65 find it full and are counted as dropped rather
    // than replacing older events.
    for (int note = 60; note < 66; ++note)
        piano.PlayNote(note, 100);
    EXPECT_EQ(piano.queued(), 4u);
    EXPECT_EQ(piano.dropped(), 2u);
    // The first four are the ones kept, in order.
    for (int note = 60; note < 64; ++note) {
        ASSERT_NE(queue.front(), nullptr);
        EXPECT_EQ(queue.front()->note, note);
        queue.pop();
    }
}

TEST(Piano, QueuesCallsFromManyThreadsInTimeOrder)
{
    constexpr int kThreads = 4;
    constexpr int kCalls = 500;
    // The queue holds every call, so none is dropped and queued() equals the total.
    NoteQueue queue(kThreads * kCalls);
    Piano piano(&queue, 0);
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t)
        callers.emplace_back([&piano, t] {
            for (int i = 0; i < kCalls; ++i)
                piano.PlayNote(t, i % 127 + 1); // the note says who, the velocity which call
        });
    for (std::thread& caller : callers)
        caller.join();

    EXPECT_EQ(piano.queued(), static_cast<std::uint64_t>(kThreads * kCalls));
    std::vector<int> nextCall(kThreads, 0);
    std::int64_t lastStamp = 0;
    // Events come out in queue order: their due times must never decrease, and each caller's
    // velocities must follow its own call order.
    while (const NoteEvent* event = queue.front()) {
        EXPECT_GE(event->dueNanos, lastStamp);
        lastStamp = event->dueNanos;
        EXPECT_EQ(event->velocity, nextCall[event->note] % 127 + 1) << "caller " << int(event->note);
        ++nextCall[event->note];
        queue.pop();
    }
    EXPECT_EQ(nextCall, std::vector<int>(kThreads, kCalls));
}

TEST(Piano, WithoutAQueueAcceptsCallsAndCountsNothing)
{
    Piano piano(nullptr, 0);
    piano.PlayNote(60, 100);
    piano.PlayNote(60, 0);
    EXPECT_EQ(piano.queued(), 0u);
    EXPECT_EQ(piano.dropped(), 0u);
}

} // namespace
} // namespace lw::audio
