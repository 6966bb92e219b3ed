#include "score/Clock.h"
#include "score/NoteLock.h"
#include "score/Performer.h"
#include "score/ProcessStopped.h"
#include "score/StopSignal.h"
#include "support/RecordingNotePlayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace lw::test {
namespace {

// Virtual time in which chosen waits wake up late: the thread was kept from
// running by a busy machine. A hook may run while a wait sleeps.
class LateWakingClock final : public Clock {
public:
    explicit LateWakingClock(std::map<int, double> latenessByWait)
        : lateness_(std::move(latenessByWait))
    {
    }
    double nowMicros() noexcept override { return now_; }
    void passTime(double dueMicros, StopSignal&) override
    {
        const int wait = waits_++;
        if (whileAsleep_)
            whileAsleep_(wait);
        now_ = std::max(now_, dueMicros + (lateness_.count(wait) ? lateness_.at(wait) : 0.0));
    }
    void setWhileAsleep(std::function<void(int wait)> hook) { whileAsleep_ = std::move(hook); }

private:
    std::map<int, double> lateness_;
    std::function<void(int)> whileAsleep_;
    double now_ = 1000; // any zero point will do
    int waits_ = 0;
};

constexpr double kTolerance = 64000;
constexpr std::int64_t kStep = 175000;

struct LateCase {
    const char* name;
    std::map<int, double> lateness;
    std::vector<double> stamps; // of the calls, after the start
    std::uint64_t missed;
    friend void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }
};

class LateWake : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateWake, StampsTheDueTimeWithinTheToleranceAndReanchorsBeyondIt)
{
    const auto& c = GetParam();
    LateWakingClock clock(c.lateness);
    RecordingNotePlayer player;
    player.setToleratedLatenessMicros(kTolerance);
    NoteLock notes([&] { return &player; }, clock);
    StopSignal stop;
    Performer performer(notes, stop, clock);
    for (int step = 0; step < 5; ++step) {
        performer.sound(60, 110);
        performer.wait(kStep);
    }
    std::vector<double> stamps;
    for (const auto& call : player.calls())
        stamps.push_back(call.dueMicros - 1000);
    EXPECT_EQ(stamps, c.stamps);
    EXPECT_EQ(performer.missedSteps(), c.missed);
}

INSTANTIATE_TEST_SUITE_P(
    MusicalTime, LateWake,
    ::testing::Values(LateCase{"OnTime", {}, {0, 175000, 350000, 525000, 700000}, 0},
                      // Time spent late is not added to the music: the next step is shorter.
                      LateCase{"ThirtyMillisecondsLate", {{1, 30000}}, {0, 175000, 350000, 525000, 700000}, 0},
                      LateCase{"JustWithinTheTolerance", {{2, kTolerance}}, {0, 175000, 350000, 525000, 700000}, 0},
                      // Too late to be heard in place: the music goes on from the moment
                      // the thread woke, later than every call already made, and never rushes.
                      LateCase{"LaterThanTheTolerance", {{1, 100000}}, {0, 175000, 450000, 625000, 800000}, 1},
                      LateCase{"TwiceTooLate", {{0, 70000}, {3, 200000}}, {0, 245000, 420000, 595000, 970000}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The music runs a lookahead ahead of the clock: each wait ends that long
// before its step is due, so the calls reach the player before their time.
constexpr double kLookahead = 200000;

struct AheadCase {
    const char* name;
    std::map<int, double> lateness; // by sleeping wait: the first steps are called at once
    std::vector<double> stamps;     // of the calls, after the start
    std::uint64_t missed;
    friend void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.name; }
};

class LateWakeAhead : public ::testing::TestWithParam<AheadCase> {};

TEST_P(LateWakeAhead, WithinTheLookaheadEveryCallIsMadeBeforeItsDueTimeAndBeyondItTheMusicPlaysOnFromThere)
{
    const auto& c = GetParam();
    LateWakingClock clock(c.lateness);
    RecordingNotePlayer player([&] { return clock.nowMicros(); });
    player.setLookaheadMicros(kLookahead);
    NoteLock notes([&] { return &player; }, clock);
    StopSignal stop;
    Performer performer(notes, stop, clock);
    for (int step = 0; step < 5; ++step) {
        performer.sound(60, 110);
        performer.wait(kStep);
    }
    std::vector<double> stamps;
    for (const auto& call : player.calls()) {
        stamps.push_back(call.dueMicros - 1000);
        EXPECT_LE(call.timeMicros, call.dueMicros) << "a call made after its due time";
    }
    EXPECT_EQ(stamps, c.stamps);
    EXPECT_EQ(performer.missedSteps(), c.missed);
}

INSTANTIATE_TEST_SUITE_P(
    MusicalTime, LateWakeAhead,
    ::testing::Values(AheadCase{"OnTime", {}, {0, 175000, 350000, 525000, 700000}, 0},
                      AheadCase{"LateWithinTheLookahead", {{1, 150000}}, {0, 175000, 350000, 525000, 700000}, 0},
                      AheadCase{"AWholeLookaheadLate", {{0, kLookahead}}, {0, 175000, 350000, 525000, 700000}, 0},
                      // The first sleeping wait ends 200 ms before the step due at 350 ms:
                      // 250 ms late is 50 ms after it. The music goes on from then, each
                      // step its whole delay after the one before: it never rushes.
                      AheadCase{"LaterThanTheLookahead", {{0, 250000}}, {0, 175000, 400000, 575000, 750000}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MusicalTime, AStepWithNoDelayKeepsTheTimeAndANegativeOneNeverTurnsItBack)
{
    LateWakingClock clock({});
    RecordingNotePlayer player;
    NoteLock notes([&] { return &player; }, clock);
    StopSignal stop;
    Performer performer(notes, stop, clock);
    const double start = performer.musicalTimeMicros();
    performer.wait(0);
    performer.wait(-5000);
    EXPECT_EQ(performer.musicalTimeMicros(), start);
    EXPECT_EQ(stop.yieldPointsPassed(), 0u);
}

TEST(MusicalTime, AStopDuringALateWakeEndsTheRunWithTheSweepLastAndNeverBeforeAnyCall)
{
    LateWakingClock clock(std::map<int, double>{{2, 120000.0}});
    RecordingNotePlayer player;
    player.setToleratedLatenessMicros(kTolerance);
    NoteLock notes([&] { return &player; }, clock);
    StopSignal stop;
    // The stop handler sweeps while the process sleeps in its late wait.
    clock.setWhileAsleep([&](int wait) {
        if (wait == 2)
            notes.allNotesOffThen([&] { stop.raise(); });
    });
    Performer performer(notes, stop, clock);
    EXPECT_THROW(
        for (;;) {
            performer.sound(62, 110);
            performer.wait(kStep);
        },
        ProcessStopped);
    const auto calls = player.calls();
    ASSERT_EQ(calls.size(), 3u + 128u); // three steps' notes, then the sweep
    for (std::size_t i = calls.size() - 128; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].velocity, 0);
    for (std::size_t i = 1; i < calls.size(); ++i)
        EXPECT_GE(calls[i].dueMicros, calls[i - 1].dueMicros) << "call " << i;
}

} // namespace
} // namespace lw::test
