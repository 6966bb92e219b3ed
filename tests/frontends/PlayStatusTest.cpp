#include "processes/ProcessTable.h"
#include "processes/RandomSource.h"
#include "render/Performance.h"
#include "terminal/PlayStatus.h"

#include <gtest/gtest.h>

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
        {0, 1, 0, 10},
        {175000, 1, 175000, 10},
        {second - 1, 1, 175000, 10},
        {second, 2, 175000, 20},
        {second + 196875, 2, 196875, 20},
        {third, 3, 196875, 30},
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

} // namespace
} // namespace lw::terminal
