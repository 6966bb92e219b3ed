// --play from a terminal, through SDL's disk driver: the program plays until
// SIGTERM, then ends as the stop button does, and quickly.
#include "audio/mix/MixAnalysis.h"
#include "audio/mix/MixFile.h"
#include "frontends/ProgramRun.h"
#include "frontends/StreamEnd.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace lw::test {
namespace {

constexpr int kRate = 48000;

TEST(PlayFromTerminal, EndsOnSigtermWithItsStatusAndEveryPianoNoteReleased)
{
    ScratchFolder folder;
    const auto stream = folder.path() / "stream.raw";
    const auto errors = folder.path() / "errors.txt";
    const int pid = startProgram({"--play", "medium"}, folder.path(),
                                 {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + stream.string(), "DISPLAY=",
                                  "WAYLAND_DISPLAY="},
                                 errors);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitForProgram(pid), 128 + SIGTERM) << readFile(errors);

    const audio::mix::Mix mix = audio::mix::readMix(stream, kRate);
    ASSERT_GT(mix.frames(), static_cast<std::size_t>(2 * kRate)) << readFile(errors);
    // It played...
    EXPECT_GT(audio::mix::peak(mix, {0, mix.frameAt(2.5)}), 0.05f);
    // ...and every note was released before the device closed: the sound
    // falls before the closing fade. A note still held would still sound.
    EXPECT_GT(fallAtTheEnd(mix), 10.0);
}

} // namespace
} // namespace lw::test
