/*
 * Gives each running test its own files, named from its suite and test name, in LW_AUDIO_MIX_DIR
 * or else googletest's temporary directory. DiskMix points SDL's disk driver at its file through
 * the environment, so it must exist before the engine opens the device.
 */
#include "DiskMix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace lw::audio::test {

namespace {

std::filesystem::path mixDirectory()
{
    const char* dir = std::getenv("LW_AUDIO_MIX_DIR");
    // An empty LW_AUDIO_MIX_DIR counts as unset.
    return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir) : std::filesystem::path(testing::TempDir());
}

// Suite.Name, with what a file name cannot hold (parameterised names have '/').
std::string testName()
{
    // Only valid while a test runs; outside one this pointer is null.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

} // namespace

DiskMix::DiskMix()
    : file_(mixDirectory() / (testName() + ".f32"))
{
    // Removed first, so read() sees only what this test's device wrote, not an earlier run's.
    std::filesystem::remove(file_);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
}

mix::Mix DiskMix::read(int sampleRate) const
{
    return mix::readMix(file_, sampleRate);
}

std::filesystem::path scratchFile(const std::string& name)
{
    return mixDirectory() / (testName() + "." + name);
}

std::filesystem::path toneFixture()
{
    return std::filesystem::path(LW_AUDIO_FIXTURES) / "tone-1500hz.mp3";
}

} // namespace lw::audio::test
