// Text mode ends on the same repeat live as in a render: the music runs a
// lookahead ahead of what is heard, so it asks whether the recording still
// plays on its own time, where the recording's end is a known frame.
#include "audio/DecodedAudio.h"
#include "audio/Recording.h"
#include "processes/ProcessTable.h"
#include "processes/ProcessThread.h"
#include "processes/RandomSource.h"
#include "processes/RecordingAccompaniment.h"
#include "render/Performance.h"
#include "score/NoteLock.h"
#include "score/Performer.h"
#include "score/ProcessStopped.h"
#include "score/StopSignal.h"
#include "support/RecordingNotePlayer.h"
#include "support/TestClocks.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>

namespace lw {
namespace {

constexpr int kRate = 48000;
constexpr double kLookaheadMicros = 200000;
constexpr double kPlacementFrames = 1536;

// The stream's places on the music's virtual clock: a call due at t is
// placed on its frame, then the placement.
class VirtualPlaces final : public audio::StreamPlaces {
public:
    explicit VirtualPlaces(Clock& clock)
        : clock_(clock)
    {
    }
    double nowMicros() override { return clock_.nowMicros(); }
    double placedFrame(double dueMicros) const override { return dueMicros * 1e-6 * kRate + kPlacementFrames; }

private:
    Clock& clock_;
};

// Where the music ends, played live: ahead of the clock by the lookahead,
// with a recording of `recordingMicros` started as the music starts.
double liveEndMicros(double recordingMicros)
{
    test::VirtualClock clock;
    test::RecordingNotePlayer player;
    player.setLookaheadMicros(kLookaheadMicros);
    NoteLock notes([&player]() -> NotePlayer* { return &player; }, clock);
    VirtualPlaces places(clock);
    auto deck = std::make_shared<audio::RecordingDeck>(kRate);
    deck->placeOn(places);
    auto audio = std::make_shared<audio::DecodedAudio>();
    audio->sampleRate = kRate;
    audio->stereo.assign(2 * static_cast<std::size_t>(recordingMicros * 1e-6 * kRate), 0.0f);
    const std::shared_ptr<audio::Sound> recording = deck->open(audio);
    recording->play();
    StopSignal stop;
    ProcessThread self("live");
    Performer performer(notes, stop, clock);
    try {
        playAlongRecording(
            performer, [&] { return recording->playingAt(performer.musicalTimeMicros()); }, self);
    } catch (const ProcessStopped&) {
    }
    deck->close();
    return performer.musicalTimeMicros();
}

double renderedEndMicros(double recordingMicros)
{
    SeededRandomSource random(1);
    return render::perform(processEntry(ProcessId::Text), {}, random, recordingMicros).endMicros;
}

struct EndCase {
    const char* name;
    int repeat;          // the repeat whose end the recording ends near
    double offsetMicros; // the recording's end from it
    int repeatsPlayed;
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class TextModeEnd : public testing::TestWithParam<EndCase> {};

TEST_P(TextModeEnd, LiveAndRenderedEndOnTheSameRepeat)
{
    const EndCase& c = GetParam();
    SeededRandomSource random(1);
    const render::Performance repeats =
        render::perform(processEntry(ProcessId::Text), {.repeats = 4, .seconds = std::nullopt}, random,
                        std::numeric_limits<double>::infinity());
    ASSERT_EQ(repeats.repeatEndsMicros.size(), 4u);
    const double recordingMicros = repeats.repeatEndsMicros[c.repeat - 1] + c.offsetMicros;
    const double rendered = renderedEndMicros(recordingMicros);
    EXPECT_EQ(rendered, repeats.repeatEndsMicros[c.repeatsPlayed - 1]) << "the render's own rule moved";
    EXPECT_EQ(liveEndMicros(recordingMicros), rendered);
}

// The recording still plays when the music asks before a repeat: one more
// repeat. It ended just before: the music ends there.
INSTANTIATE_TEST_SUITE_P(TextMode, TextModeEnd,
                         testing::Values(EndCase{"JustBeforeTheFirstRepeatsEnd", 1, -1000, 1},
                                         EndCase{"JustAfterTheFirstRepeatsEnd", 1, 1000, 2},
                                         EndCase{"JustBeforeTheSecondRepeatsEnd", 2, -1000, 2},
                                         EndCase{"JustAfterTheSecondRepeatsEnd", 2, 1000, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lw
