#include "audio/NoteScheduler.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace lw::audio {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr std::int64_t kStartNanos = 5'000'000'000;

std::int64_t nanosOfFrame(double frame)
{
    return kStartNanos + std::llround(frame / kRate * 1e9);
}

struct SchedulerCase {
    std::string name;
    NoteTiming timing;
    double latencyFrames;
    std::vector<double> eventFrames; // when each call was made, in frames from the block's start
    std::string expected;            // the slices rendered and the notes applied, in order
    int late;
    int leftQueued;
};

void PrintTo(const SchedulerCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoteSchedulerBlock : public testing::TestWithParam<SchedulerCase> {};

TEST_P(NoteSchedulerBlock, SplitsTheBlockAtEachNotesFrame)
{
    const SchedulerCase c = GetParam();
    // A stream whose callbacks come exactly on time: the clock's line then
    // maps the block's first frame to its start time exactly.
    StreamClock clock(kRate);
    constexpr int kBlocksBefore = 4;
    for (int k = 0; k <= kBlocksBefore; ++k)
        clock.blockStarted(nanosOfFrame(k * kBlock), kBlock);
    const double blockStart = kBlocksBefore * kBlock;

    NoteQueue queue(16);
    for (std::size_t i = 0; i < c.eventFrames.size(); ++i) {
        NoteEvent event;
        event.dueNanos = nanosOfFrame(blockStart + c.eventFrames[i]);
        event.note = static_cast<std::uint8_t>(60 + i);
        event.velocity = 100;
        ASSERT_TRUE(queue.push(event));
    }

    NoteScheduler scheduler(queue, c.timing, c.latencyFrames);
    std::string log;
    const NoteScheduler::Block block = scheduler.runBlock(
        clock, kBlock,
        [&](int first, int count) { log += "render " + std::to_string(first) + "+" + std::to_string(count) + "; "; },
        [&](const NoteEvent& event) { log += "note " + std::to_string(event.note) + "; "; });

    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(block.late, c.late);
    int left = 0;
    for (; queue.front() != nullptr; queue.pop())
        ++left;
    EXPECT_EQ(left, c.leftQueued);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoteSchedulerBlock,
    testing::Values(SchedulerCase{"NoNotes", NoteTiming::SampleAccurate, 0, {}, "render 0+256; ", 0, 0},
        SchedulerCase{
            "OneNoteMidBlock", NoteTiming::SampleAccurate, 0, {100}, "render 0+100; note 60; render 100+156; ", 0, 0},
        SchedulerCase{"TwoNotesTwoPlaces", NoteTiming::SampleAccurate, 0, {100, 180},
            "render 0+100; note 60; render 100+80; note 61; render 180+76; ", 0, 0},
        SchedulerCase{"AChordIsOneSplit", NoteTiming::SampleAccurate, 0, {100, 100, 100},
            "render 0+100; note 60; note 61; note 62; render 100+156; ", 0, 0},
        SchedulerCase{"LatencyMovesTheNoteLater", NoteTiming::SampleAccurate, 50, {50},
            "render 0+100; note 60; render 100+156; ", 0, 0},
        SchedulerCase{
            "ANoteDueBeforeTheBlockStartsIt", NoteTiming::SampleAccurate, 0, {-30}, "note 60; render 0+256; ", 1, 0},
        SchedulerCase{
            "ANoteDueAtTheFirstFrameIsOnTime", NoteTiming::SampleAccurate, 0, {0}, "note 60; render 0+256; ", 0, 0},
        SchedulerCase{"ANoteDueAfterTheBlockWaits", NoteTiming::SampleAccurate, 0, {100, 256, 300},
            "render 0+100; note 60; render 100+156; ", 0, 2},
        SchedulerCase{"BlockStartTakesEveryNoteAtTheStart", NoteTiming::BlockStart, 0, {100, 180},
            "note 60; note 61; render 0+256; ", 0, 0}),
    [](const testing::TestParamInfo<SchedulerCase>& info) { return info.param.name; });

} // namespace
} // namespace lw::audio
