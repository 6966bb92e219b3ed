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
    BlockTimeLine clock(kRate);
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

    NoteScheduler scheduler(queue, c.timing, c.latencyFrames, NoteScheduler::ControlGrid::none());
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

INSTANTIATE_TEST_SUITE_P(
    Cases, NoteSchedulerBlock,
    testing::Values(
        SchedulerCase{"NoNotes", NoteTiming::SampleAccurate, 0, {}, "render 0+256; ", 0, 0},
        SchedulerCase{
            "OneNoteMidBlock", NoteTiming::SampleAccurate, 0, {100}, "render 0+100; note 60; render 100+156; ", 0, 0},
        SchedulerCase{"TwoNotesTwoPlaces",
                      NoteTiming::SampleAccurate,
                      0,
                      {100, 180},
                      "render 0+100; note 60; render 100+80; note 61; render 180+76; ",
                      0,
                      0},
        SchedulerCase{"AChordIsOneSplit",
                      NoteTiming::SampleAccurate,
                      0,
                      {100, 100, 100},
                      "render 0+100; note 60; note 61; note 62; render 100+156; ",
                      0,
                      0},
        SchedulerCase{"LatencyMovesTheNoteLater",
                      NoteTiming::SampleAccurate,
                      50,
                      {50},
                      "render 0+100; note 60; render 100+156; ",
                      0,
                      0},
        SchedulerCase{
            "ANoteDueBeforeTheBlockStartsIt", NoteTiming::SampleAccurate, 0, {-30}, "note 60; render 0+256; ", 1, 0},
        SchedulerCase{
            "ANoteDueAtTheFirstFrameIsOnTime", NoteTiming::SampleAccurate, 0, {0}, "note 60; render 0+256; ", 0, 0},
        SchedulerCase{"ANoteDueAfterTheBlockWaits",
                      NoteTiming::SampleAccurate,
                      0,
                      {100, 256, 300},
                      "render 0+100; note 60; render 100+156; ",
                      0,
                      2},
        SchedulerCase{"BlockStartTakesEveryNoteAtTheStart",
                      NoteTiming::BlockStart,
                      0,
                      {100, 180},
                      "note 60; note 61; render 0+256; ",
                      0,
                      0}),
    [](const testing::TestParamInfo<SchedulerCase>& info) { return info.param.name; });

// A time line on which frame f of the stream is due at f nanoseconds.
struct FrameTimeline {
    std::int64_t blockStart;
    double framesFromBlockStart(std::int64_t dueNanos) const noexcept
    {
        return static_cast<double>(dueNanos - blockStart);
    }
};

struct GridCase {
    const char* name;
    std::int64_t dueFrame;     // in output frames from the stream's start
    std::int64_t appliedFrame; // where the event is applied
    std::int64_t startsAt;     // the grid line the synthesiser starts it on, in its own frames
    bool late;
    friend void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }
};

class NoteSchedulerGrid : public testing::TestWithParam<GridCase> {};

// A synthesiser at twice the output rate with FluidSynth's 64-frame control
// blocks: a line every 32 output frames. It starts a note on the first line
// after the frame at which the note is applied (on the line itself when
// applied exactly there, before that block is rendered).
TEST_P(NoteSchedulerGrid, AppliesEachNoteSoThatItStartsOnTheLineNearestItsFrame)
{
    const GridCase& c = GetParam();
    constexpr int kFrames = 64;
    NoteQueue queue(4);
    NoteEvent event;
    event.dueNanos = c.dueFrame;
    ASSERT_TRUE(queue.push(event));
    NoteScheduler scheduler(queue, NoteTiming::SampleAccurate, 0, {2, NoteScheduler::kFluidControlFrames});
    std::int64_t rendered = 0;
    std::int64_t applied = -1;
    NoteScheduler::Block block;
    for (std::int64_t start = 0; applied < 0 && start < 4 * kFrames; start += kFrames) {
        block = scheduler.runBlock(
            FrameTimeline{start}, kFrames, [&](int, int count) { rendered += count; },
            [&](const NoteEvent&) { applied = rendered; });
    }
    EXPECT_EQ(applied, c.appliedFrame);
    // The line the synthesiser starts the note on: the next one at or after
    // its position when the note is applied, in its own frames.
    const std::int64_t position = 2 * applied;
    EXPECT_EQ((position + 63) / 64 * 64, c.startsAt);
    EXPECT_LE(std::abs(c.startsAt - 2 * c.dueFrame), 32);
    EXPECT_EQ(block.late, c.late ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoteSchedulerGrid,
                         testing::Values(GridCase{"OnALine", 32, 1, 64, false},
                                         GridCase{"JustAfterALineGoesBackToIt", 40, 1, 64, false},
                                         GridCase{"BeforeHalfwayGoesBack", 47, 1, 64, false},
                                         GridCase{"HalfwayGoesToTheLaterLine", 48, 33, 128, false},
                                         GridCase{"PastHalfwayWaitsForTheNextLine", 49, 33, 128, false},
                                         GridCase{"InALaterBlock", 100, 65, 192, false},
                                         GridCase{"NearTheStreamsStart", 5, 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lw::audio
