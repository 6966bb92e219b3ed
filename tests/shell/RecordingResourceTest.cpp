/*
 * Checks how RecordingResource finds the Resources folder beside the executable's real path and
 * loads the recording at most once. Each test builds a scratch program folder, then a resource
 * whose lookup is the real resourcesFolderOf and whose opener is a counting fake. The tests assert
 * that get() remembers both a loaded sound and a failure, and that whyMissing() gives the reason
 * for a failure.
 */
#include "shell/RecordingResource.h"
#include "FakeSound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lw::test {
namespace {

// A scratch folder laid out like an installed program: bin/ beside Resources/.
struct ProgramFolder : ::testing::Test {
    // Unique per process and per test name, so two test processes or two tests do not share a
    // folder.
    fs::path root = fs::temp_directory_path() / ("lw-resources-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path bin = root / "bin";
    fs::path resources = root / "Resources";
    fs::path recording = resources / kRecordingFileName;
    // Counts calls to the opener; it is atomic because the concurrency test calls get() from four
    // threads at once.
    std::atomic<int> opens{0};

    void SetUp() override
    {
        // Clears anything left under the same name before the executable is written.
        fs::remove_all(root);
        fs::create_directories(bin);
        // The executable must exist, because the lookup and the link in the symlink test resolve
        // through it.
        std::ofstream(bin / "loopwright10") << "#!/bin/sh\n";
    }
    void TearDown() override { fs::remove_all(root); }

    void putRecording() { std::ofstream(recording) << "ID3 an mp3 stand-in"; }

    RecordingResource resource(bool opens_succeed = true)
    {
        // The lookup is the real resourcesFolderOf run against this scratch bin folder; only the
        // opener is faked.
        return RecordingResource([this] { return resourcesFolderOf(bin / "loopwright10"); },
                                 [this, opens_succeed](const fs::path& file) -> std::shared_ptr<audio::Sound> {
                                     ++opens;
                                     // The opener must be handed the canonical path, so the check
                                     // still matches when the temp directory is reached through a
                                     // link.
                                     EXPECT_EQ(file, fs::canonical(recording));
                                     // Passing false makes every open fail, as it would for a file
                                     // that cannot be read as audio.
                                     if (!opens_succeed)
                                         return nullptr;
                                     return std::make_shared<FakeSound>();
                                 });
    }
};

TEST_F(ProgramFolder, ResourcesAreFoundFromTheExecutablesRealPath)
{
    EXPECT_EQ(resourcesFolderOf(bin / "loopwright10"), std::nullopt); // no Resources folder yet
    fs::create_directories(resources);
    EXPECT_EQ(resourcesFolderOf(bin / "loopwright10"), fs::canonical(resources));
    // A link elsewhere to the executable resolves to the real one first.
    const fs::path elsewhere = root / "links" / "sub";
    fs::create_directories(elsewhere);
    fs::create_symlink(bin / "loopwright10", elsewhere / "lw");
    EXPECT_EQ(resourcesFolderOf(elsewhere / "lw"), fs::canonical(resources));
}

TEST_F(ProgramFolder, EveryCallGivesTheSameRecordingLoadedOnce)
{
    fs::create_directories(resources);
    putRecording();
    auto r = resource();
    // Two get() calls return the same pointer while the opener has run once, so the loaded sound
    // is kept, not reopened.
    const auto first = r.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(r.get(), first);
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(r.whyMissing().empty());
}

TEST_F(ProgramFolder, AMissingFileGivesNothingNowAndLaterEvenOnceItAppears)
{
    fs::create_directories(resources);
    auto r = resource();
    EXPECT_EQ(r.get(), nullptr);
    EXPECT_NE(r.whyMissing().find(recording.string()), std::string::npos);
    // The recording appears only after the first get(). The absence is remembered, and the opener
    // is never reached.
    putRecording();
    EXPECT_EQ(r.get(), nullptr);
    EXPECT_EQ(opens, 0);
}

TEST_F(ProgramFolder, AFileThatIsNotAudioGivesNothingAndIsNotTriedAgain)
{
    fs::create_directories(resources);
    putRecording();
    auto r = resource(false);
    EXPECT_EQ(r.get(), nullptr);
    EXPECT_EQ(r.get(), nullptr);
    // One failed open; the second get() answers from the remembered failure.
    EXPECT_EQ(opens, 1);
    EXPECT_NE(r.whyMissing().find("could not be read as audio"), std::string::npos);
}

TEST_F(ProgramFolder, NoResourcesFolderGivesNothing)
{
    auto r = resource();
    EXPECT_EQ(r.get(), nullptr);
    EXPECT_NE(r.whyMissing().find("Resources"), std::string::npos);
}

TEST_F(ProgramFolder, AFailingFolderLookupGivesNothingAndSaysWhy)
{
    // The lookup throws, and the exception's message text ends up in whyMissing().
    RecordingResource r(
        []() -> std::optional<fs::path> { throw fs::filesystem_error("no executable", std::error_code()); },
        [](const fs::path&) { return std::make_shared<FakeSound>(); });
    EXPECT_EQ(r.get(), nullptr);
    EXPECT_NE(r.whyMissing().find("no executable"), std::string::npos);
}

TEST_F(ProgramFolder, ConcurrentFirstCallsLoadOnce)
{
    fs::create_directories(resources);
    putRecording();
    // Twenty fresh resources give the race between first get() calls more chances to cause a
    // second open.
    for (int round = 0; round < 20; ++round) {
        opens = 0;
        auto r = resource();
        std::vector<std::shared_ptr<audio::Sound>> got(4);
        std::vector<std::thread> callers;
        for (auto& g : got)
            callers.emplace_back([&r, &g] { g = r.get(); });
        for (auto& t : callers)
            t.join();
        EXPECT_EQ(opens, 1);
        for (const auto& g : got)
            EXPECT_EQ(g, got[0]);
    }
}

} // namespace
} // namespace lw::test
