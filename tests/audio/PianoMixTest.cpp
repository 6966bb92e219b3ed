// The piano through the real mix: SDL's disk driver writes what would be
// heard, and the test measures it.
#include "DiskMix.h"

#include "audio/AudioEngine.h"
#include "audio/mix/MixAnalysis.h"

#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <thread>

namespace lw::audio {
namespace {

using namespace std::chrono_literals;

// The piano's first sound: the room is never quite silent, but far below this.
constexpr float kSoundThreshold = 1e-3f;

std::size_t ms(const mix::Mix& mix, int milliseconds)
{
    return mix.frameAt(milliseconds / 1000.0);
}

struct HeldNote {
    bool released;
    double leastDropDb; // from shortly before the release (or its time) to 400 ms after it
    double mostDropDb;
};

void PrintTo(const HeldNote& c, std::ostream* os)
{
    *os << (c.released ? "released" : "held");
}

class NoteA4 : public testing::TestWithParam<HeldNote> {};

TEST_P(NoteA4, SoundsAt440HzAndFadesOnlyWhenReleased)
{
    const HeldNote c = GetParam();
    const mix::Mix mix = test::playThroughMix([&](AudioEngine& engine) {
        ASSERT_TRUE(engine.pianoLoaded());
        engine.piano().PlayNote(69, 110);
        std::this_thread::sleep_for(500ms);
        if (c.released)
            engine.piano().PlayNote(69, 0);
        // Long enough that the file reaches past the last measure (980 ms
        // after the onset) even when the disk driver falls behind the wall
        // clock, as it does under the sanitizers on a busy machine: a
        // measure past the file's end reads as silence.
        std::this_thread::sleep_for(1200ms);
    });
    const std::size_t onset = mix::firstAbove(mix, kSoundThreshold);
    ASSERT_LT(onset, mix.frames()) << "the piano made no sound";

    const double hz = mix::dominantFrequency(mix, {onset + ms(mix, 50), ms(mix, 350)}, 100, 2000);
    EXPECT_NEAR(hz, 440.0, 2.0);

    const double beforeRelease = mix::rms(mix, {onset + ms(mix, 320), ms(mix, 80)});
    const double later = mix::rms(mix, {onset + ms(mix, 900), ms(mix, 80)});
    const double dropDb = mix::decibels(beforeRelease) - mix::decibels(later);
    EXPECT_GE(dropDb, c.leastDropDb);
    EXPECT_LE(dropDb, c.mostDropDb);
}

// A held piano note dies away slowly by itself; released, it is gone.
INSTANTIATE_TEST_SUITE_P(ReleasedOrHeld, NoteA4,
                         testing::Values(HeldNote{true, 25.0, 200.0}, HeldNote{false, 0.0, 15.0}),
                         [](const testing::TestParamInfo<HeldNote>& info) {
                             return info.param.released ? "Released" : "Held";
                         });

class LoudestMoment : public testing::TestWithParam<bool> {};

// The loudest moment of the section: the bass pair at 60 and 70 with the
// left-hand pair and a dyad at 110, six notes struck at once, released and
// struck again at once (the next bar's opening while the tails still ring).
TEST_P(LoudestMoment, PeaksBelowFullScale)
{
    const bool withRecording = GetParam();
    const mix::Mix mix = test::playThroughMix([&](AudioEngine& engine) {
        ASSERT_TRUE(engine.pianoLoaded());
        std::shared_ptr<Sound> recording = engine.openSound(test::toneFixture());
        ASSERT_NE(recording, nullptr);
        recording->setVolume(40);
        NotePlayer& piano = engine.piano();
        const int chords[][6] = {{14, 26, 38, 50, 62, 69}, {21, 33, 45, 57, 60, 69}};
        for (const auto& chord : chords) {
            // The recording is as long as the chord struck twice: both
            // strikes fall within it.
            if (withRecording)
                recording->play();
            for (int strike = 0; strike < 2; ++strike) {
                piano.PlayNote(chord[0], 60);
                piano.PlayNote(chord[1], 70);
                for (int i = 2; i < 6; ++i)
                    piano.PlayNote(chord[i], 110);
                std::this_thread::sleep_for(200ms);
                for (int note : chord)
                    piano.PlayNote(note, 0);
            }
            std::this_thread::sleep_for(300ms);
        }
    });
    const float peak = mix::peak(mix);
    EXPECT_LT(peak, 1.0f);
    // Both were there: the piano is no whisper, and the recording (peaks of
    // 0.94 at volume 100) is heard while the chord sounds.
    EXPECT_GT(peak, 0.3f);
    const std::size_t first = mix::firstAbove(mix, kSoundThreshold);
    const double tone = mix::amplitudeAt(mix, {first + ms(mix, 100), ms(mix, 300)}, test::kToneHz);
    if (withRecording)
        EXPECT_GT(tone, 0.3);
    else
        EXPECT_LT(tone, 0.01);
}

INSTANTIATE_TEST_SUITE_P(PianoAloneOrWithTheRecording, LoudestMoment, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithRecordingAtVolume40" : "PianoAlone";
                         });

} // namespace
} // namespace lw::audio
