/*
 * Checks that an engine whose soundfont candidates are all unusable still opens and plays on in
 * silence. The first test gives it a path that does not exist and a file of plain text. It expects
 * one problem that names both paths, a package to install and the LOOPWRIGHT_SOUNDFONT variable.
 * Notes sent to it must still be counted and none dropped, while the device writes only
 * near-silent frames. The second test checks the default candidate list: a non-empty
 * LOOPWRIGHT_SOUNDFONT comes first, then two fixed sf2 paths.
 */
#include "DiskMix.h"

#include "audio/AudioEngine.h"
#include "audio/mix/MixAnalysis.h"

#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace lw::audio {
namespace {

using namespace std::chrono_literals;

TEST(EngineWithoutSoundfont, SaysWhatItTriedAndWhatToInstallAndGoesOnSilent)
{
    const std::filesystem::path missing = test::scratchFile("missing.sf2");
    const std::filesystem::path notASoundfont = test::scratchFile("not-a-soundfont.sf2");
    // Removing it first makes sure the path is absent even if an earlier run left a file there.
    std::filesystem::remove(missing);
    std::ofstream(notASoundfont) << "this is no soundfont";

    AudioOptions options;
    options.soundfontCandidates = {missing, notASoundfont};
    const mix::Mix mix = test::playThroughMix(
        [&](AudioEngine& engine) {
            EXPECT_FALSE(engine.pianoLoaded());
            ASSERT_EQ(engine.problems().size(), 1u);
            const std::string& message = engine.problems().front();
            EXPECT_NE(message.find(missing.string()), std::string::npos) << message;
            EXPECT_NE(message.find(notASoundfont.string()), std::string::npos) << message;
            EXPECT_NE(message.find("fluid-soundfont-gm"), std::string::npos) << message;
            EXPECT_NE(message.find("LOOPWRIGHT_SOUNDFONT"), std::string::npos) << message;

            for (int note : {60, 64, 67})
                engine.piano().PlayNote(note, 110);
            // Holds the chord for 300 ms while the device keeps running, before the velocity-0
            // calls release it.
            std::this_thread::sleep_for(300ms);
            for (int note : {60, 64, 67})
                engine.piano().PlayNote(note, 0);
            // Six is three note-ons plus the three velocity-0 calls: every call is queued even
            // with no piano loaded.
            EXPECT_EQ(engine.stats().notesQueued, 6u);
            EXPECT_EQ(engine.stats().notesDropped, 0u);
        },
        options);
    EXPECT_GT(mix.frames(), 0u) << "the device wrote nothing";
    // A peak under 1e-4 means the queued notes made no audible sound.
    EXPECT_LT(mix::peak(mix), 1e-4f);
}

struct CandidatesCase {
    const char* name;
    const char* environment; // nullptr: unset
    std::vector<std::filesystem::path> expected;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const CandidatesCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoundfontCandidates : public testing::TestWithParam<CandidatesCase> {};

TEST_P(SoundfontCandidates, ComeFromTheEnvironmentThenDebiansSoundfonts)
{
    const CandidatesCase c = GetParam();
    if (c.environment != nullptr)
        setenv("LOOPWRIGHT_SOUNDFONT", c.environment, 1);
    else
        unsetenv("LOOPWRIGHT_SOUNDFONT");
    EXPECT_EQ(defaultSoundfontCandidates(), c.expected);
    // Unset again so the value does not leak into tests that run later in the same process.
    unsetenv("LOOPWRIGHT_SOUNDFONT");
}

const std::filesystem::path kFluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
const std::filesystem::path kDebianDefault = "/usr/share/sounds/sf2/default-GM.sf2";

// The name function gives each instance its case name, so the "Empty" case shows that an empty
// variable is treated like an unset one.
INSTANTIATE_TEST_SUITE_P(Environment, SoundfontCandidates,
                         testing::Values(CandidatesCase{"Unset", nullptr, {kFluidR3, kDebianDefault}},
                                         CandidatesCase{"Empty", "", {kFluidR3, kDebianDefault}},
                                         CandidatesCase{
                                             "Set", "/opt/piano.sf2", {"/opt/piano.sf2", kFluidR3, kDebianDefault}}),
                         [](const testing::TestParamInfo<CandidatesCase>& info) { return info.param.name; });

} // namespace
} // namespace lw::audio
