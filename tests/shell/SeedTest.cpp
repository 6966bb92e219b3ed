// The window's draws: with --seed every start plays the draws of a render
// with that seed; without, every start of a process that draws tells the
// seed it drew, and a render with that seed plays the same.
#include "WindowFixture.h"

#include "processes/ProcessTable.h"
#include "processes/RandomSource.h"
#include "render/Performance.h"
#include "support/TestClocks.h"

#include <atomic>
#include <mutex>

namespace lw::test {
namespace {

constexpr std::int64_t kRepeats = 6;

struct WindowSeed : WindowFixture {
    VirtualClock clock;

    void SetUp() override {} // each test makes its window with its own services

    // Starts the process on `row`, lets it play beyond `calls` calls on the
    // virtual clock, stops it; its first `calls` calls, each stamped from
    // the start's first call.
    std::vector<render::NoteCall> oneStart(int row, std::size_t calls)
    {
        piano.clear();
        std::atomic<std::size_t> made{0};
        piano.setHook([&](std::size_t n) {
            made = n;
            // Past the calls wanted, the music slows to let stop in.
            if (n > calls)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        choices()->setCurrentIndex(row);
        clickStart();
        EXPECT_TRUE(eventually([&] { return made.load() > calls; }));
        clickStop();
        EXPECT_TRUE(eventuallyWithEvents([&] { return running().empty(); }));
        piano.setHook({});
        std::vector<render::NoteCall> out;
        const std::vector<NoteCall> heard = piano.calls();
        for (std::size_t i = 0; i < calls && i < heard.size(); ++i)
            out.push_back({heard[i].note, heard[i].velocity, heard[i].dueMicros - heard[0].dueMicros});
        return out;
    }

    // The render's calls with `seed`, but for its final sweep.
    static std::vector<render::NoteCall> rendered(ProcessId id, std::uint64_t seed)
    {
        SeededRandomSource random(seed);
        render::Performance p = render::perform(processEntry(id), {kRepeats, std::nullopt}, random);
        p.calls.resize(p.calls.size() - 128);
        return p.calls;
    }
};

TEST_F(WindowSeed, EveryStartWithASeedPlaysTheDrawsOfARenderWithIt)
{
    seed = 11;
    std::atomic<int> told{0};
    seedDrawn = [&](const ProcessEntry&, std::uint64_t) { ++told; };
    makeWindow(&clock);
    for (const ProcessId id : {ProcessId::Interrupted, ProcessId::Restart, ProcessId::BarByBar}) {
        const std::vector<render::NoteCall> wanted = rendered(id, 11);
        // Twice: the second start draws as the first did, not on from it.
        for (int start = 1; start <= 2; ++start)
            EXPECT_EQ(oneStart(processEntry(id).menuRow, wanted.size()), wanted)
                << processEntry(id).commandName << ", start " << start;
    }
    EXPECT_EQ(told.load(), 0) << "a seed given is not told back";
}

TEST_F(WindowSeed, EveryStartWithoutASeedTellsTheOneItDrewAndPlaysItsDraws)
{
    std::mutex lock;
    std::vector<std::pair<ProcessId, std::uint64_t>> told;
    seedDrawn = [&](const ProcessEntry& process, std::uint64_t drawn) {
        std::lock_guard hold(lock);
        told.emplace_back(process.id, drawn);
    };
    makeWindow(&clock);
    // A process that draws nothing tells nothing.
    oneStart(processEntry(ProcessId::Medium).menuRow, 10);
    EXPECT_TRUE(told.empty());

    std::vector<std::uint64_t> seeds;
    for (int start = 1; start <= 2; ++start) {
        const std::vector<render::NoteCall> heard =
            oneStart(processEntry(ProcessId::Interrupted).menuRow, rendered(ProcessId::Interrupted, 0).size());
        std::lock_guard hold(lock);
        ASSERT_EQ(told.size(), static_cast<std::size_t>(start));
        EXPECT_EQ(told.back().first, ProcessId::Interrupted);
        seeds.push_back(told.back().second);
        const std::vector<render::NoteCall> wanted = rendered(ProcessId::Interrupted, told.back().second);
        EXPECT_EQ(heard.size(), wanted.size());
        EXPECT_EQ(heard, std::vector<render::NoteCall>(wanted.begin(), wanted.begin() + heard.size()))
            << "start " << start << ", seed " << told.back().second;
    }
    EXPECT_NE(seeds[0], seeds[1]) << "each start draws a seed of its own";
}

} // namespace
} // namespace lw::test
