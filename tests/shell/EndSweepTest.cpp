// Stop pressed while the accompanied process makes its own sweep, the one it
// makes when it finds its recording over: the two sweeps take turns on the
// note lock, whole, and the stop handler's releases are the last calls.
#include "WindowFixture.h"

#include "score/Module1.h"
#include "support/Stage.h"
#include "support/TestClocks.h"

#include <atomic>
#include <thread>

namespace lw::test {
namespace {

using EndSweep = WindowFixture;

// The last 65 calls are the releases of 0 to 64 from one thread: that thread
// is halfway through a sweep.
bool halfwayThroughASweep(const std::vector<NoteCall>& calls)
{
    if (calls.size() < 65)
        return false;
    const std::size_t first = calls.size() - 65;
    for (std::size_t i = 0; i < 65; ++i) {
        const NoteCall& c = calls[first + i];
        if (c.note != static_cast<std::int64_t>(i) || c.velocity != 0 || c.thread != calls[first].thread)
            return false;
    }
    return true;
}

TEST_F(EndSweep, StopPressedDuringTheAccompaniedProcessesEndSweepWaitsForItAndSweepsLast)
{
    VirtualClock clock;
    makeWindow(&clock);
    piano.clear(); // the first window's last sweep
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> halfway{false};
    std::atomic<bool> pressing{false};
    piano.setHook([&](std::size_t) {
        if (halfway || std::this_thread::get_id() == mainThread || !halfwayThroughASweep(piano.calls()))
            return;
        halfway = true;
        // Hold the process inside its sweep until stop is being pressed, and
        // a little longer, so that the stop handler meets the lock taken.
        eventually([&] { return pressing.load(); }, std::chrono::seconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    });
    sound->endAfterQuestions(1); // one repeat, then the recording is over

    clickStart();
    ASSERT_TRUE(eventually([&] { return halfway.load(); }));
    pressing = true;
    clickStop(); // waits for the note lock, then sweeps
    expectIdle();
    ASSERT_TRUE(eventuallyWithEvents([&] { return running().empty(); }));
    QCoreApplication::processEvents(); // the process's "recording over" update, after the stop
    expectIdle();

    const auto calls = piano.calls();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(piano.count(), calls.size()) << "a note call after the stop handler's sweep";
    ASSERT_EQ(calls.size(), 8 * kCallsWithBass + 256);
    for (std::size_t sweep = 0; sweep < 2; ++sweep)
        for (std::size_t i = 0; i < 128; ++i) {
            const NoteCall& c = calls[8 * kCallsWithBass + sweep * 128 + i];
            ASSERT_EQ(c.note, static_cast<std::int64_t>(i)) << "sweep " << sweep;
            ASSERT_EQ(c.velocity, 0);
            ASSERT_EQ(c.thread == mainThread, sweep == 1) << "sweep " << sweep << " note " << i;
        }
    EXPECT_EQ(Module1::note_off.load(), 128);
    piano.setHook({});
    window.reset(); // before the clock it was given
}

} // namespace
} // namespace lw::test
