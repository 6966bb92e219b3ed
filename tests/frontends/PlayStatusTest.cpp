#include "terminal/PlayStatus.h"
#include "processes/ProcessTable.h"
#include "processes/RandomSource.h"
#include "render/Performance.h"
#include "support/RecordingNotePlayer.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lw::terminal {
namespace {

// The status line's figures, from medium's calls as they go by.
TEST(PlayStatus, FollowsTheRepeatTheStepAndTheBassFromTheCalls)
{
    SeededRandomSource random(1);
    const render::Performance medium = render::perform(processEntry(ProcessId::Medium), {3, std::nullopt}, random);
    SilentNotePlayer silent;
    PlayStatus status(silent);
    EXPECT_EQ(status.snapshot().repeat, 0);

    struct Expected {
        double atMicros; // the status after every call due up to here
        std::int64_t repeat;
        double stepMicros;
        std::int64_t bass;
    };
    const double second = 64.0 * 175000;
    const double third = second + 64.0 * 196875;
    const Expected table[] = {
        {0, 1, 0, 10},           {175000, 1, 175000, 10},          {second - 1, 1, 175000, 10},
        {second, 2, 175000, 20}, {second + 196875, 2, 196875, 20}, {third, 3, 196875, 30},
    };
    std::size_t next = 0;
    for (const Expected& e : table) {
        while (next < medium.calls.size() && medium.calls[next].dueMicros <= e.atMicros) {
            const auto& c = medium.calls[next++];
            status.PlayNoteAt(c.note, c.velocity, c.dueMicros);
        }
        const PlayStatus::Snapshot s = status.snapshot();
        EXPECT_EQ(s.repeat, e.repeat) << "at " << e.atMicros;
        EXPECT_EQ(s.stepMicros, e.stepMicros) << "at " << e.atMicros;
        EXPECT_EQ(s.bassVelocity, e.bass) << "at " << e.atMicros;
    }
}

// --play with a length ends where a render of that length ends: the calls
// that go on to the player are the render's, but for its final sweep.
struct LengthCase {
    const char* name;
    PlayStatus::Length length;
};

void PrintTo(const LengthCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlayWithALength : public testing::TestWithParam<LengthCase> {};

TEST_P(PlayWithALength, PassesOnTheCallsOfARenderOfThatLengthThenEnds)
{
    const PlayStatus::Length length = GetParam().length;
    SeededRandomSource longer(5);
    SeededRandomSource exact(5);
    const ProcessEntry& process = processEntry(ProcessId::Restart);
    const render::Performance beyond = render::perform(process, {4, std::nullopt}, longer);
    const render::Performance wanted = render::perform(process, {length.repeats, length.seconds}, exact);
    ASSERT_FALSE(wanted.endedByItself);
    // The render's last 128 calls are its final sweep, which the front end's stop makes.
    ASSERT_GT(wanted.calls.size(), 128u);
    const std::size_t kept = wanted.calls.size() - 128;

    // On the live clock the music starts wherever it is.
    const double start = 7e6;
    test::RecordingNotePlayer heard;
    PlayStatus status(heard, length);
    std::size_t firstBeyond = 0;
    for (const render::NoteCall& c : beyond.calls) {
        const bool wasEnded = status.ended();
        status.PlayNoteAt(c.note, c.velocity, start + c.dueMicros);
        if (!wasEnded && status.ended())
            firstBeyond = heard.calls().size();
        if (c.dueMicros < wanted.endMicros) {
            EXPECT_FALSE(status.endedBy(start + c.dueMicros)) << "at " << c.dueMicros;
        }
    }
    EXPECT_TRUE(status.ended());
    EXPECT_TRUE(status.endedBy(start + wanted.endMicros));
    const std::vector<test::NoteCall> calls = heard.calls();
    ASSERT_GE(calls.size(), kept);
    for (std::size_t i = 0; i < kept; ++i) {
        ASSERT_EQ(calls[i].note, wanted.calls[i].note) << "call " << i;
        ASSERT_EQ(calls[i].velocity, wanted.calls[i].velocity) << "call " << i;
        ASSERT_EQ(calls[i].dueMicros, start + wanted.calls[i].dueMicros) << "call " << i;
    }
    // Ended at the first note struck at or after the end; from the end on,
    // only releases go on (a render of seconds stops at a release after its
    // end; live, such a release goes on, harmless).
    if (length.repeats) {
        EXPECT_EQ(firstBeyond, kept);
    } else {
        EXPECT_GE(firstBeyond, kept);
    }
    for (std::size_t i = kept; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].velocity, 0) << "call " << i << " after the end";
    // The status stays at the last repeat played.
    const std::int64_t repeats = length.repeats ? *length.repeats : std::int64_t(wanted.repeatEndsMicros.size()) + 1;
    EXPECT_EQ(status.snapshot().repeat, repeats);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PlayWithALength,
                         testing::Values(LengthCase{"OneRepeat", {1, std::nullopt}},
                                         LengthCase{"ThreeRepeats", {3, std::nullopt}},
                                         LengthCase{"TwentySeconds", {std::nullopt, 20.0}},
                                         LengthCase{"MidStep", {std::nullopt, 12.3456}}),
                         [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

// A step may span the end of a --duration: the clock ends it, not the next call.
TEST(PlayStatus, EndsByTheClockInsideALongStep)
{
    SilentNotePlayer silent;
    PlayStatus status(silent, {std::nullopt, 2.0});
    EXPECT_FALSE(status.endedBy(1e12)); // no music yet, no end
    status.PlayNoteAt(60, 30, 1e6);
    EXPECT_FALSE(status.endedBy(2.999999e6));
    EXPECT_TRUE(status.endedBy(3e6));
    EXPECT_FALSE(status.ended());
    // Without a length there is no end.
    PlayStatus endless(silent);
    endless.PlayNoteAt(60, 30, 0);
    EXPECT_FALSE(endless.endedBy(1e15));
}

} // namespace
} // namespace lw::terminal
