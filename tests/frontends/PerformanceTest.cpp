// The render plays the routine itself: its calls, to the microsecond of
// musical time, are those the routine makes on a virtual clock with the same
// seed, cut where the performance ends.
#include "render/Performance.h"
#include "processes/BarByBarSlowDown.h"
#include "processes/DrawnSlowDowns.h"
#include "processes/ProcessTable.h"
#include "processes/ProcessThread.h"
#include "processes/RandomSource.h"
#include "processes/RecordingAccompaniment.h"
#include "processes/SteadySlowDown.h"
#include "score/NoteLock.h"
#include "score/Performer.h"
#include "score/ProcessStopped.h"
#include "score/StopSignal.h"
#include "support/RecordingNotePlayer.h"
#include "support/TestClocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <atomic>
#include <ostream>
#include <string>

namespace lw {
void PrintTo(ProcessId id, std::ostream* os)
{
    *os << processEntry(id).commandName;
}
} // namespace lw

namespace lw::render {
namespace {

constexpr std::uint64_t kSeed = 7;

// The routine as the window's thread plays it, called by name here rather
// than through the process table, on the tests' own virtual clock; stopped
// after `calls` calls, or at its own end.
std::vector<test::NoteCall> routineCalls(ProcessId id, std::size_t calls, double recordingMicros = 0)
{
    test::VirtualClock clock;
    StopSignal stop;
    test::RecordingNotePlayer player([&clock] { return clock.nowMicros(); });
    player.setHook([&](std::size_t made) {
        if (made >= calls)
            stop.raise();
    });
    NoteLock notes([&player]() -> NotePlayer* { return &player; }, clock);
    SeededRandomSource random(kSeed);
    const std::atomic<bool> stopEnabled{true};
    ProcessThread self("reference");
    Performer p(notes, stop, clock);
    try {
        switch (id) {
        case ProcessId::Slow: playSteadySlowDown(p, kSlowRate); break;
        case ProcessId::Medium: playSteadySlowDown(p, kMediumRate); break;
        case ProcessId::Fast: playSteadySlowDown(p, kFastRate); break;
        case ProcessId::Interrupted: playInterruptedSlowDown(p, random, stopEnabled); break;
        case ProcessId::Restart: playSlowAndRestart(p, random); break;
        case ProcessId::BarByBar: playBarByBarSlowDown(p, random); break;
        case ProcessId::Text:
            playAlongRecording(
                p, [&clock, recordingMicros] { return clock.nowMicros() < recordingMicros; }, self);
            break;
        }
    } catch (const ProcessStopped&) {
    }
    return player.calls();
}

Performance render(ProcessId id, PerformanceLength length, double recordingMicros = 0)
{
    SeededRandomSource random(kSeed);
    return perform(processEntry(id), length, random, recordingMicros);
}

// The performance's calls before its final release of every note.
std::vector<NoteCall> beforeTheSweep(const Performance& performance)
{
    EXPECT_GE(performance.calls.size(), 128u);
    return {performance.calls.begin(), performance.calls.end() - 128};
}

void expectSweepAt(const Performance& performance, double endMicros)
{
    ASSERT_GE(performance.calls.size(), 128u);
    const std::size_t first = performance.calls.size() - 128;
    for (std::int64_t note = 0; note < 128; ++note)
        EXPECT_EQ(performance.calls[first + static_cast<std::size_t>(note)], (NoteCall{note, 0, endMicros}))
            << "release " << note;
}

void expectSameCalls(const std::vector<NoteCall>& rendered, const std::vector<test::NoteCall>& routine)
{
    ASSERT_LE(rendered.size(), routine.size());
    for (std::size_t i = 0; i < rendered.size(); ++i) {
        ASSERT_EQ(rendered[i].note, routine[i].note) << "call " << i;
        ASSERT_EQ(rendered[i].velocity, routine[i].velocity) << "call " << i;
        ASSERT_EQ(rendered[i].dueMicros, routine[i].dueMicros) << "call " << i;
    }
}

class RenderedPerformance : public testing::TestWithParam<ProcessId> {};

TEST_P(RenderedPerformance, IsTheRoutinesCallForCallToTheMicrosecondUpToTheEndOfItsLastRepeat)
{
    constexpr std::int64_t kRepeats = 3;
    // Long enough that the text process is still accompanying at the end.
    constexpr double kLongRecording = 600e6;
    const Performance performance = render(GetParam(), {kRepeats, std::nullopt}, kLongRecording);
    const std::vector<NoteCall> played = beforeTheSweep(performance);
    const auto routine = routineCalls(GetParam(), played.size() + 1, kLongRecording);

    expectSameCalls(played, routine);
    ASSERT_EQ(routine.size(), played.size() + 1);
    // Where the render ended, the routine went on with the next repeat's
    // first note, due at the very moment the render released everything.
    EXPECT_GT(routine.back().velocity, 0);
    EXPECT_EQ(routine.back().dueMicros, performance.endMicros);
    ASSERT_EQ(performance.repeatEndsMicros.size(), static_cast<std::size_t>(kRepeats));
    EXPECT_EQ(performance.repeatEndsMicros.back(), performance.endMicros);
    EXPECT_FALSE(performance.endedByItself);
    expectSweepAt(performance, performance.endMicros);
}

INSTANTIATE_TEST_SUITE_P(EveryProcess, RenderedPerformance,
                         testing::Values(ProcessId::Slow, ProcessId::Medium, ProcessId::Fast, ProcessId::Interrupted,
                                         ProcessId::Restart, ProcessId::BarByBar, ProcessId::Text),
                         [](const testing::TestParamInfo<ProcessId>& info) {
                             std::string name(processEntry(info.param).commandName);
                             std::erase(name, '-');
                             return name;
                         });

TEST(RenderedPerformance, OfMediumEndsAfterExactlyItsRepeatsDelays)
{
    const Performance performance = render(ProcessId::Medium, {2, std::nullopt});
    EXPECT_EQ(performance.endMicros, 64.0 * (175000 + 196875));
}

// A signal asks the render to end while it works out the performance: it is
// asked at every note call, and the performance ends at the first that
// finds it raised, with nothing after it.
TEST(RenderedPerformance, EndsAtTheFirstCallThatFindsItAbandoned)
{
    std::size_t asked = 0;
    const std::function<bool()> abandoned = [&asked] { return ++asked > 100; };
    SeededRandomSource random(kSeed);
    const Performance whole = render(ProcessId::Medium, {3, std::nullopt});
    const Performance cut =
        perform(processEntry(ProcessId::Medium), {3, std::nullopt}, random, 0.0, kLongestPerformanceMicros, abandoned);
    ASSERT_EQ(cut.calls.size(), 100u);
    EXPECT_TRUE(std::equal(cut.calls.begin(), cut.calls.end(), whole.calls.begin()));
}

TEST(RenderedPerformance, OfADurationEndsAtThatMomentWithEveryNoteReleased)
{
    const Performance performance = render(ProcessId::BarByBar, {std::nullopt, 5.0});
    const std::vector<NoteCall> played = beforeTheSweep(performance);
    const auto routine = routineCalls(ProcessId::BarByBar, played.size() + 1);
    expectSameCalls(played, routine);
    EXPECT_EQ(performance.endMicros, 5e6);
    for (const NoteCall& call : played)
        EXPECT_LE(call.dueMicros, 5e6);
    // The next call the routine makes lies beyond the end.
    EXPECT_TRUE(routine.back().dueMicros > 5e6 || (routine.back().dueMicros == 5e6 && routine.back().velocity > 0));
    expectSweepAt(performance, 5e6);
}

TEST(RenderedPerformance, OfTextEndsByItselfAfterTheRepeatInWhichItsRecordingRanOut)
{
    // Repeats of the slow process begin at 0, 11.2 s and 23.099968 s: a
    // recording of 20 s runs out during the second.
    const double recording = 20e6;
    const Performance performance = render(ProcessId::Text, {}, recording);
    const auto routine = routineCalls(ProcessId::Text, 1'000'000, recording);
    ASSERT_EQ(performance.calls.size(), routine.size());
    expectSameCalls(performance.calls, routine);
    EXPECT_TRUE(performance.endedByItself);
    EXPECT_EQ(performance.endMicros, 64.0 * (175000 + 185937));
    EXPECT_EQ(performance.repeatEndsMicros.size(), 2u);
    expectSweepAt(performance, performance.endMicros);
}

TEST(RenderedPerformance, WithTheSameSeedDrawsTheSameAndWithAnotherDiffers)
{
    SeededRandomSource a(11), b(11), c(12);
    const auto first = perform(processEntry(ProcessId::BarByBar), {3, std::nullopt}, a).calls;
    EXPECT_EQ(first, perform(processEntry(ProcessId::BarByBar), {3, std::nullopt}, b).calls);
    EXPECT_NE(first, perform(processEntry(ProcessId::BarByBar), {3, std::nullopt}, c).calls);
}

TEST(RenderedPerformance, StopsAtItsCeilingAndSaysWhenTheLengthAskedLiesBeyondIt)
{
    const PerformanceLength three{3, std::nullopt};
    // Medium's three repeats: 64 steps each of 175000, 196875 and 221484.
    const double end = 64.0 * (175000 + 196875 + 221484);
    for (const double ceiling : {end - 1.0, end, end + 1.0}) {
        SCOPED_TRACE(ceiling);
        SeededRandomSource random(1);
        const Performance p = perform(processEntry(ProcessId::Medium), three, random, 0.0, ceiling);
        EXPECT_EQ(p.beyondTheCeiling, ceiling < end);
        EXPECT_EQ(p.endMicros, std::min(end, ceiling));
        EXPECT_LE(p.calls.back().dueMicros, ceiling);
    }
    SeededRandomSource random(1);
    const Performance seconds = perform(processEntry(ProcessId::Slow), {std::nullopt, 1e300}, random, 0.0, 10e6);
    EXPECT_TRUE(seconds.beyondTheCeiling);
    EXPECT_EQ(seconds.endMicros, 10e6);
    // The text process with a recording longer than the ceiling.
    const Performance text = perform(processEntry(ProcessId::Text), {}, random, 3600e6, 10e6);
    EXPECT_TRUE(text.beyondTheCeiling);
}

} // namespace
} // namespace lw::render
