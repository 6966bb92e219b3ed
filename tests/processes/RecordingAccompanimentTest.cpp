#include "processes/RecordingAccompaniment.h"
#include "processes/ProcessThread.h"
#include "score/Module1.h"
#include "score/NoteLock.h"
#include "score/Performer.h"
#include "support/HeardRepeats.h"
#include "support/QueuePoster.h"
#include "support/TestClocks.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

namespace lw::test {
namespace {

// The accompanied process on its own thread, on virtual time, against a
// recording that plays for a given number of checks.
struct Accompaniment : ::testing::Test {
    VirtualClock clock;
    RecordingNotePlayer player{[this] { return clock.nowMicros(); }};
    NoteLock notes{[this] { return &player; }, clock};
    QueuePoster poster;
    SlowDownSlow kivo{"SlowDownSlowKivoThread"};
    std::vector<std::vector<UserInterfaceUpdate>> deliveries;
    std::atomic<int> checks{0};
    double endedAtMicros = 0; // the clock as the process ended

    void run(int checksWhilePlaying)
    {
        kivo.attachUserInterfaceUpdate(
            [this](ProcessThread&, const std::vector<UserInterfaceUpdate>& u) { deliveries.push_back(u); }, poster);
        kivo.attachRun([this, checksWhilePlaying](ProcessRun& run) {
            Performer p(notes, run.stop, clock);
            playAlongRecording(
                p, [this, checksWhilePlaying] { return ++checks <= checksWhilePlaying; }, run.thread);
            endedAtMicros = clock.nowMicros();
        });
        kivo.Start();
        ASSERT_TRUE(eventually([&] { return !kivo.isRunning(); }));
        poster.runPosted();
    }

    void expectEndSequence(const std::vector<NoteCall>& tail)
    {
        ASSERT_EQ(tail.size(), 128u);
        for (std::int64_t n = 0; n < 128; ++n)
            EXPECT_EQ(notesOf({tail[n]}), (Notes{{n, 0}}));
        EXPECT_EQ(Module1::note_off, 128);
        ASSERT_EQ(deliveries.size(), 1u);
        ASSERT_EQ(deliveries[0].size(), 1u);
        EXPECT_EQ(deliveries[0][0], (UserInterfaceUpdate{{"stopButton", false}}));
    }
};

TEST_F(Accompaniment, PlaysWholeRepeatsWhileTheRecordingPlaysThenReleasesPostsAndStops)
{
    run(3);
    const auto calls = player.calls();
    const std::size_t played = 3 * 8 * kCallsWithBass;
    ASSERT_EQ(calls.size(), played + 128);
    EXPECT_EQ(checks, 4); // before every repeat, and the one that found it over
    const auto bars = barsHeard({calls.begin(), calls.begin() + played}, true);
    EXPECT_EQ(repeatDelays(bars), (std::vector<std::int64_t>{175000, 185937, 197558}));
    EXPECT_EQ(bars[8].bassVelocity, 15);
    expectEndSequence({calls.begin() + played, calls.end()});
}

// The music is made a lookahead ahead of its sound; the window is told the
// recording is over only once the releases are due, not as they are queued.
TEST_F(Accompaniment, PostsTheEndOnlyOnceTheReleasesAreDue)
{
    player.setLookaheadMicros(200000);
    run(1);
    const auto calls = player.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_GE(endedAtMicros, calls.back().dueMicros);
    expectEndSequence({calls.end() - 128, calls.end()});
}

TEST_F(Accompaniment, PlaysNoNoteWhenTheRecordingIsOverAtTheFirstCheck)
{
    run(0);
    EXPECT_EQ(checks, 1);
    expectEndSequence(player.calls());
}

} // namespace
} // namespace lw::test
