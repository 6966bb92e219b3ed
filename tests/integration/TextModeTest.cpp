// Text mode end to end: the real audio engine plays a short recording found
// by the real accessor, the accompanied process follows it on a clock that
// runs fast, and the window returns to idle by itself when it is over.
#include "WindowFixture.h"

#include "audio/AudioEngine.h"
#include "shell/RecordingResource.h"
#include "support/HeardRepeats.h"
#include "support/LoggedPiano.h"
#include "support/TestClocks.h"

#include <QMessageBox>

#include <atomic>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lw::test {
namespace {

// The real recording, with what is done to it logged.
class SpiedSound final : public audio::Sound {
public:
    // Shares ownership of the engine's sound and forwards every call to it, so the recording still
    // plays for real while the wrapper records what was asked of it.
    explicit SpiedSound(std::shared_ptr<audio::Sound> real)
        : real_(std::move(real))
    {
    }
    // Logs before forwarding, so the log keeps the order in which the calls were made, as in
    // "volume 40" then "play".
    void setVolume(int volume) override
    {
        log("volume " + std::to_string(volume));
        real_->setVolume(volume);
    }
    void play() override
    {
        log("play");
        real_->play();
    }
    void stop() override
    {
        log("stop");
        real_->stop();
    }
    bool isPlaying() const override { return real_->isPlaying(); }
    // Returns a copy taken under the lock, so the test can read the log while the window may still
    // be logging.
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void log(std::string call)
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::shared_ptr<audio::Sound> real_;
    // Mutable so that the const calls() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

struct TextMode : ::testing::Test {
    // Each test gets its own folder, named by process id and test name, so runs in parallel never
    // share a recording file.
    fs::path root = fs::temp_directory_path() / ("lw-textmode-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    audio::AudioEngine engine;
    RecordingNotePlayer log;
    // Every note call sent to the engine's piano also lands in log, which the tests read as calls
    // with note, velocity, due time and thread.
    LoggedPiano piano{engine.piano(), log};
    // 40 times fast: a repeat of 11.2 s passes in 0.28 s.
    ScaledClock clock{40.0};
    std::unique_ptr<RecordingResource> recording;
    std::unique_ptr<Window1> window;
    // Counts each time the accessor asked the engine for the sound: zero means the recording was
    // never loaded.
    std::atomic<int> opens{0};
    // Points at the wrapper from the latest open, so a test reading it sees only the calls made
    // since that open.
    std::shared_ptr<SpiedSound> spied;

    void SetUp() override
    {
        // Clears leftovers from an earlier run with the same id and name before the folder is made
        // again.
        fs::remove_all(root);
        fs::create_directories(root / "Resources");
        recording = std::make_unique<RecordingResource>([this] { return std::optional<fs::path>(root / "Resources"); },
                                                        [this](const fs::path& file) -> std::shared_ptr<audio::Sound> {
                                                            ++opens;
                                                            auto real = engine.openSound(file);
                                                            // An unreadable file gives no sound: returning null
                                                            // lets the resource report it missing instead of
                                                            // wrapping nothing.
                                                            if (!real)
                                                                return nullptr;
                                                            spied = std::make_shared<SpiedSound>(std::move(real));
                                                            return spied;
                                                        });
    }

    void TearDown() override
    {
        // The window goes first, since its services call into recording; processEvents then runs
        // deferred work before the folder is removed.
        window.reset();
        recording.reset();
        QCoreApplication::processEvents();
        fs::remove_all(root);
    }

    // copy_file fails if the file already exists, so each test may place its recording only once,
    // after SetUp has emptied the folder.
    void placeRecording(const fs::path& source) { fs::copy_file(source, root / "Resources" / kRecordingFileName); }

    void openWindow()
    {
        window = std::make_unique<Window1>(WindowServices{
            piano,
            [this] { return recording->get(); },
            [this] { return recording->whyMissing(); },
            &clock,
            nullptr,
            [this] { return engine.deviceOpen(); },
            std::nullopt, // draws from a seed of their own at every start, untold
            {},
        });
    }

    QPushButton* button(const char* name) { return window->member<QPushButton>(name); }
};

TEST_F(TextMode, FollowsTheRecordingInWholeRepeatsThenReleasesEverythingAndReturnsToIdle)
{
    ASSERT_TRUE(engine.deviceOpen()) << "the dummy audio driver should open";
    placeRecording(fs::path(LW_FIXTURES_DIR) / "tone-1500hz.mp3");
    openWindow();
    QTest::mouseClick(button("play"), Qt::LeftButton);
    ASSERT_NE(recording->get(), nullptr) << recording->whyMissing();
    EXPECT_TRUE(recording->get()->isPlaying());
    EXPECT_FALSE(button("play")->isEnabled());

    // The run ends by itself when the recording is over; with the clock 40 times fast, 20 s leaves
    // wide room.
    ASSERT_TRUE(eventuallyWithEvents([&] { return button("play")->isEnabled(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(recording->get()->isPlaying());
    EXPECT_FALSE(button("stop")->isEnabled());
    EXPECT_TRUE(window->member<ChasingArrows>("ChasingArrows1")->isHidden());
    EXPECT_TRUE(
        eventuallyWithEvents([&] { return !window->member<ProcessThread>("SlowDownSlowKivoThread")->isRunning(); }));

    const auto calls = log.calls();
    ASSERT_GT(calls.size(), 128u);
    // The last 128 calls are the stop's sweep, notes 0 to 127 at velocity 0, so played counts only
    // the music.
    const std::size_t played = calls.size() - 128;
    EXPECT_GE(played, 8 * kCallsWithBass);        // at least one whole repeat
    // A repeat is 8 * kCallsWithBass calls: 3 repeats give three times that, with nothing left
    // over.
    EXPECT_EQ(played % (8 * kCallsWithBass), 0u); // and only whole repeats
    for (std::int64_t n = 0; n < 128; ++n)
        EXPECT_EQ(notesOf({calls[played + n]}), (Notes{{n, 0}}));
    // calls[1] is {26, 10} in the opening, the bass at the first repeat's velocity.
    EXPECT_EQ(calls[1].velocity, 10); // the first repeat's bass, from the start
}

TEST_F(TextMode, StartAfterTheMusicEndedByItselfPlaysTheRecordingAgainAndTheProcessFromItsBeginning)
{
    ASSERT_TRUE(engine.deviceOpen()) << "the dummy audio driver should open";
    placeRecording(fs::path(LW_FIXTURES_DIR) / "tone-1500hz.mp3");
    openWindow();
    auto* kivo = window->member<ProcessThread>("SlowDownSlowKivoThread");
    // The same window plays twice in a row; the log is cleared so each run is read from its first
    // call.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        log.clear();
        QTest::mouseClick(button("play"), Qt::LeftButton);
        ASSERT_NE(spied, nullptr) << recording->whyMissing();
        EXPECT_TRUE(spied->isPlaying()) << "the recording does not play again";
        EXPECT_FALSE(button("play")->isEnabled());
        ASSERT_TRUE(eventuallyWithEvents([&] { return button("play")->isEnabled(); }, std::chrono::seconds(20)));
        ASSERT_TRUE(eventuallyWithEvents([&] { return !kivo->isRunning(); }));
        EXPECT_FALSE(spied->isPlaying());

        const auto calls = log.calls();
        ASSERT_GE(calls.size(), 8 * kCallsWithBass + 128);
        // From its beginning: the first repeat's bass at 10, its steps 175 ms
        // long. A step that ends late on a loaded machine makes the run take
        // up the clock's time again, which lengthens that one step only: the
        // shortest step of the repeat is its delay.
        EXPECT_EQ(notesOf({calls.begin(), calls.begin() + 6}),
                  (Notes{{14, 0}, {26, 10}, {38, 110}, {50, 110}, {62, 110}, {65, 110}}));
        double shortestStep = 1e18;
        // Calls sharing a due time belong to one step and are skipped, so only the gaps between
        // steps are measured.
        for (std::size_t i = 1; i < 8 * kCallsWithBass; ++i)
            if (calls[i].dueMicros != calls[i - 1].dueMicros)
                shortestStep = std::min(shortestStep, calls[i].dueMicros - calls[i - 1].dueMicros);
        EXPECT_DOUBLE_EQ(shortestStep, 175000.0);
    }
    // Both runs logged through one wrapper, so the recording was opened once; neither run logs a
    // stop, since the music ended on its own.
    EXPECT_EQ(spied->calls(), (std::vector<std::string>{"volume 40", "play", "volume 40", "play"}));
}

TEST_F(TextMode, StopInPlayModeLoadsTheRecordingOnlyToStopIt)
{
    placeRecording(fs::path(LW_FIXTURES_DIR) / "tone-1500hz.mp3");
    openWindow();
    // Row 2 is a play-mode row, which starts without the recording.
    window->member<QComboBox>("choices")->setCurrentIndex(2);
    QTest::mouseClick(button("play"), Qt::LeftButton);
    EXPECT_EQ(opens, 0); // play mode does not touch the recording
    QTest::mouseClick(button("stop"), Qt::LeftButton);
    EXPECT_EQ(opens, 1) << "stop did not load the recording";
    ASSERT_NE(spied, nullptr) << recording->whyMissing();
    // Stop loads the recording only to silence it: one "stop" and no "play" or volume.
    EXPECT_EQ(spied->calls(), std::vector<std::string>{"stop"}); // stopped, never played
    EXPECT_FALSE(spied->isPlaying());
}

TEST_F(TextMode, ARecordingThatIsNotAudioIsReportedAndNothingStarts)
{
    // Writes text under the recording's name, which the engine fails to open as audio.
    std::ofstream(root / "Resources" / kRecordingFileName) << "this is not an mp3 file, only words";
    openWindow();
    QTest::mouseClick(button("play"), Qt::LeftButton);
    // Play stays enabled: nothing started.
    EXPECT_TRUE(button("play")->isEnabled());
    auto* box = window->findChild<QMessageBox*>("recordingMissing");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->informativeText().contains("could not be read as audio"));
    box->accept();
    // Not one note reached the piano.
    EXPECT_EQ(log.count(), 0u);
}

} // namespace
} // namespace lw::test
