// A press answered at once while the music is scheduled ahead: the whole
// route of a note (performer, note lock, piano, queue, placement) on a
// virtual device whose blocks come exactly on time, so that every frame a
// call lands on is known. The piano's thread is played by the test: after
// each block the callback takes, it renders the budget's render-ahead.
#include "audio/LatencyBudget.h"
#include "audio/NoteQueue.h"
#include "audio/NoteScheduler.h"
#include "audio/Piano.h"
#include "score/Clock.h"
#include "score/Module1.h"
#include "score/NoteLock.h"
#include "score/Performer.h"
#include "score/ProcessStopped.h"
#include "score/StopSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <vector>

namespace lw::audio {
namespace {

const LatencyBudget kBudget = LatencyBudget::of({48000, 512, 50.0, 200.0});
const int kRate = kBudget.options.sampleRate;
const int kBlock = kBudget.options.blockFrames;
const double kBlockMicros = 1e6 * kBlock / kRate;
const double kPlacementFrames = kBudget.placementSeconds * kRate;
constexpr double kStart = 5e6; // the stream's first block, on the music's clock
constexpr std::int64_t kStep = 125000;

// One note as the piano's thread applied it.
struct Applied {
    std::int64_t frame;
    NoteEvent event;
};

// The stream and the piano's thread in virtual time: the music's clock is
// the stream's line, and a wait lets the device run block by block until it
// is due (plus any lateness the case gives that wait).
class VirtualDevice final : public Clock {
public:
    explicit VirtualDevice(NoteQueue& queue)
        : scheduler_(queue, NoteTiming::SampleAccurate, kPlacementFrames, NoteScheduler::ControlGrid::none())
    {
        renderAhead(); // the first block is being taken as the music starts
    }

    double nowMicros() noexcept override { return now_; }
    void passTime(double dueMicros, StopSignal& stop) override
    {
        const int wait = waits_++;
        const double wakeAt = dueMicros + (lateness.count(wait) ? lateness.at(wait) : 0.0);
        while (now_ < wakeAt && !stop.raised()) {
            nextBlock();
            if (whileAsleep)
                whileAsleep(wait, blocks_);
        }
    }

    // The callback takes the next block; the piano's thread renders on.
    void nextBlock()
    {
        ++blocks_;
        now_ += kBlockMicros;
        renderAhead();
    }

    // The first frame not yet rendered.
    std::int64_t written() const { return written_; }
    const std::vector<Applied>& applied() const { return applied_; }
    int late() const { return late_; }
    static double frameOf(double dueMicros) { return (dueMicros - kStart) * 1e-6 * kRate; }

    std::map<int, double> lateness; // by wait
    std::function<void(int wait, int block)> whileAsleep;

private:
    struct Timeline {
        std::int64_t firstFrame;
        double framesFromBlockStart(std::int64_t dueNanos) const noexcept
        {
            return frameOf(static_cast<double>(dueNanos) * 1e-3) - static_cast<double>(firstFrame);
        }
    };

    void renderAhead()
    {
        const std::int64_t until = (blocks_ + 1) * static_cast<std::int64_t>(kBlock) + kBudget.renderAheadFrames;
        while (written_ < until) {
            const int frames = static_cast<int>(std::min<std::int64_t>(until - written_, 256));
            std::int64_t cursor = written_;
            const auto block = scheduler_.runBlock(
                Timeline{written_}, frames, [&](int first, int count) { cursor = written_ + first + count; },
                [&](const NoteEvent& event) {
                    applied_.push_back({cursor, event});
                });
            late_ += block.late;
            written_ += frames;
        }
    }

    NoteScheduler scheduler_;
    double now_ = kStart;
    int waits_ = 0;
    int blocks_ = 0;
    std::int64_t written_ = 0;
    int late_ = 0;
    std::vector<Applied> applied_;
};

// Every call the piano is given, with a hook inside each.
class Logged final : public NotePlayer {
public:
    explicit Logged(NotePlayer& piano)
        : piano_(piano)
    {
    }
    void PlayNote(std::int64_t note, std::int64_t velocity) override { piano_.PlayNote(note, velocity); }
    void PlayNoteAt(std::int64_t note, std::int64_t velocity, double dueMicros) override
    {
        calls.push_back({note, velocity, dueMicros});
        piano_.PlayNoteAt(note, velocity, dueMicros);
        if (hook)
            hook();
    }
    double lookaheadMicros() const override { return piano_.lookaheadMicros(); }
    void withdrawAfter(double dueMicros) override { piano_.withdrawAfter(dueMicros); }

    struct Call {
        std::int64_t note;
        std::int64_t velocity;
        double dueMicros;
    };
    std::vector<Call> calls;
    std::function<void()> hook;

private:
    NotePlayer& piano_;
};

// A step of the music: the last note released, the next struck.
void playSteps(Performer& performer, int steps)
{
    for (int step = 0; step < steps; ++step) {
        if (step > 0)
            performer.release(60 + (step - 1) % 12);
        performer.sound(60 + step % 12, 100);
        performer.wait(kStep);
    }
}

struct StopCase {
    const char* name;
    std::map<int, double> lateness; // by wait of the music
    int stopBlock;                  // the stop comes at this block of the stream, the music asleep
    int inWait;                     // in this wait of the music's
    bool sweepRendersMidway;        // the piano's thread renders while the sweep is half made
    bool sweepStretched;            // ... and again every 16 releases (a busy machine between the sweep's yields)
    bool calledAhead;               // the music had called for after the press
    friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

class StopAnswer : public testing::TestWithParam<StopCase> {};

TEST_P(StopAnswer, EveryNoteDueBeforeThePressThenTheReleasesWithinABlockOfTheEarliestFrame)
{
    const StopCase& c = GetParam();
    NoteQueue queue(4096);
    VirtualDevice device(queue);
    device.lateness = c.lateness;
    Piano piano(&queue, kBudget.lookaheadSeconds * 1e6, &device);
    Logged logged(piano);
    NoteLock notes([&] { return &logged; }, device);
    StopSignal stop;

    double pressMicros = NAN;
    std::int64_t firstFreeAtPress = 0;
    device.whileAsleep = [&](int wait, int block) {
        if (block != c.stopBlock)
            return;
        EXPECT_EQ(wait, c.inWait) << "the case's stop is not where it says";
        pressMicros = device.nowMicros();
        firstFreeAtPress = device.written();
        if (c.sweepRendersMidway)
            logged.hook = [&] {
                if (Module1::note_off == 63 || (c.sweepStretched && Module1::note_off % 16 == 15))
                    device.nextBlock();
            };
        notes.allNotesOffThen([&] { stop.raise(); });
    };
    Performer performer(notes, stop, device);
    EXPECT_THROW(playSteps(performer, 1000), ProcessStopped);
    ASSERT_FALSE(std::isnan(pressMicros)) << "the stop never came";
    logged.hook = nullptr;
    for (int b = 0; b < 100; ++b)
        device.nextBlock();

    // Every note called for by the press is heard; none due after it.
    std::size_t dueBefore = 0;
    std::size_t calledAfter = 0;
    for (std::size_t i = 0; i + 128 < logged.calls.size(); ++i)
        (logged.calls[i].dueMicros <= pressMicros ? dueBefore : calledAfter) += 1;
    const std::vector<Applied>& applied = device.applied();
    ASSERT_EQ(applied.size(), dueBefore + 1 + 128);
    for (std::size_t i = 0; i < dueBefore; ++i)
        EXPECT_LE(applied[i].event.dueNanos, std::llround(pressMicros * 1e3)) << "note " << i;
    EXPECT_EQ(device.late(), 0);
    // Then every note released at once, from the first frame not yet
    // rendered when the press came (unless a note due before it lies
    // beyond) and within a block of it, however long the sweep takes.
    std::int64_t earliest = firstFreeAtPress;
    if (dueBefore > 0)
        earliest = std::max(earliest, applied[dueBefore - 1].frame);
    const Applied& everyNote = applied[dueBefore];
    EXPECT_EQ(everyNote.event.note, NoteEvent::kEveryNote);
    EXPECT_EQ(everyNote.event.velocity, 0);
    EXPECT_GE(everyNote.frame, earliest);
    EXPECT_LE(everyNote.frame, earliest + kBlock) << "the releases are not placed at once";
    // The sweep's own releases after it, in order: a render while the
    // sweep is half made places the rest at the next frame free.
    for (int n = 0; n < 128; ++n) {
        const Applied& release = applied[dueBefore + 1 + n];
        SCOPED_TRACE(n);
        EXPECT_EQ(release.event.note, n);
        EXPECT_EQ(release.event.velocity, 0);
        EXPECT_GE(release.frame, n == 0 ? everyNote.frame : applied[dueBefore + n].frame);
        if (!c.sweepStretched) {
            EXPECT_LE(release.frame, earliest + kBlock);
        }
    }
    EXPECT_EQ(calledAfter > 0, c.calledAhead) << "the case is not what it says";
}

// Steps of 125 ms; blocks of 10.67 ms; the music runs 200 ms ahead, so its
// wait n sleeps until 125 n + 50 ms (the steps due at 0 and 125 ms are
// called at once).
INSTANTIATE_TEST_SUITE_P(
    Stops, StopAnswer,
    testing::Values(StopCase{"MidStep", {}, 30, 3, false, false, true},
                    // 4 s is block 375 and step 32: a note due exactly at the press.
                    StopCase{"OnAStep", {}, 375, 32, false, false, true},
                    StopCase{"InsideItsOwnSweep", {}, 30, 3, true, false, true},
                    // The sweep's yields stretched over eight blocks: its own releases
                    // land late, the stop's release of every note does not.
                    StopCase{"ASweepStretchedByABusyMachine", {}, 30, 3, true, true, true},
                    // Wait 3 sleeps 150 ms longer than it should, to 575 ms: within
                    // the lookahead. The press comes at 533 ms.
                    StopCase{"DuringALateWakeWithinTheLookahead", {{3, 150000}}, 50, 3, false, false, false},
                    StopCase{"RightAfterStart", {}, 1, 0, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct WakeCase {
    const char* name;
    std::map<int, double> lateness; // by wait of the music
    std::uint64_t missed;
    friend void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }
};

class LateWake : public testing::TestWithParam<WakeCase> {};

TEST_P(LateWake, WithinTheLookaheadEveryNoteIsPlacedExactlyAndBeyondItTheMusicPlaysOnWithoutRushing)
{
    const WakeCase& c = GetParam();
    NoteQueue queue(4096);
    VirtualDevice device(queue);
    device.lateness = c.lateness;
    Piano piano(&queue, kBudget.lookaheadSeconds * 1e6, &device);
    NoteLock notes([&] { return &piano; }, device);
    StopSignal stop;
    Performer performer(notes, stop, device);
    playSteps(performer, 12);
    for (int b = 0; b < 100; ++b)
        device.nextBlock();

    EXPECT_EQ(performer.missedSteps(), c.missed);
    EXPECT_EQ(device.late(), 0);
    std::vector<std::int64_t> strikes;
    for (const Applied& a : device.applied()) {
        const double place = VirtualDevice::frameOf(static_cast<double>(a.event.dueNanos) * 1e-3) + kPlacementFrames;
        EXPECT_EQ(a.frame, std::llround(place)) << "a note off its place";
        if (a.event.velocity > 0)
            strikes.push_back(a.frame);
    }
    ASSERT_EQ(strikes.size(), 12u);
    // Each step its whole delay after the one before, but for the one after
    // a wake later than the lookahead: later still, never sooner.
    const auto stepFrames = static_cast<std::int64_t>(std::llround(kStep * 1e-6 * kRate));
    std::uint64_t longer = 0;
    for (std::size_t i = 1; i < strikes.size(); ++i) {
        EXPECT_GE(strikes[i] - strikes[i - 1], stepFrames) << "the music rushed at step " << i;
        longer += strikes[i] - strikes[i - 1] > stepFrames ? 1 : 0;
    }
    EXPECT_EQ(longer, c.missed);
}

// Wait n of the music sleeps until 125 n + 50 ms, 200 ms before its step.
INSTANTIATE_TEST_SUITE_P(Wakes, LateWake,
                         testing::Values(WakeCase{"OnTime", {}, 0},
                                         WakeCase{"LateByHalfTheLookahead", {{4, 100000}}, 0},
                                         // Woken on a block: 185 ms late is at 490.7 ms, before the step due at 500.
                                         WakeCase{"LateByNearlyTheWholeLookahead", {{2, 185000}, {6, 180000}}, 0},
                                         // 260 ms: the thread wakes 60 ms after its step was due.
                                         WakeCase{"LaterThanTheLookahead", {{4, 260000}}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lw::audio
