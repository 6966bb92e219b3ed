#include "WindowFixture.h"

#include "score/Module1.h"
#include "support/TestClocks.h"
#include "support/Waiting.h"

#include <QMessageBox>

#include <thread>

namespace lw::test {
namespace {

using Handlers = WindowFixture;

struct DispatchCase {
    int row;
    int segment;
    const char* instance;
    bool recording;
    friend void PrintTo(const DispatchCase& c, std::ostream* os) { *os << "row " << c.row << " segment " << c.segment; }
};

class StartDispatch : public WindowFixture, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(StartDispatch, StartsTheOneInstanceTheRowAndSegmentGive)
{
    const auto& c = GetParam();
    choices()->setCurrentIndex(c.row);
    // For rows 1 to 5 the segment is not read: try the one the user cannot pick.
    textPlay()->setEnabled(true);
    textPlay()->setSelectedIndex(c.segment);
    if (c.recording)
        sound->endAfterQuestions(1000);

    clickStart();
    const auto started = running();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]->name(), c.instance);
    const std::vector<std::string> recordingCalls =
        c.recording ? std::vector<std::string>{"volume 40", "play"} : std::vector<std::string>{};
    EXPECT_EQ(sound->calls(), recordingCalls);
    expectPlaying();

    clickStop();
    expectIdle();
    EXPECT_TRUE(eventuallyWithEvents([&] { return running().empty(); }));
    // The recording is stopped on every press, played or not; the sweep's
    // releases are the last notes.
    const auto recordingAfterStop = sound->calls();
    ASSERT_FALSE(recordingAfterStop.empty()) << "stop did not stop the recording";
    EXPECT_EQ(recordingAfterStop.back(), "stop");
    const auto calls = piano.calls();
    ASSERT_GE(calls.size(), 128u);
    for (std::int64_t n = 0; n < 128; ++n)
        EXPECT_EQ(notesOf({calls[calls.size() - 128 + n]}), (Notes{{n, 0}}));
    EXPECT_EQ(textPlay()->selectedIndex(), c.segment); // stop leaves the switch alone
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartDispatch,
    ::testing::Values(
        DispatchCase{0, 0, "SlowDownSlowKivoThread", true}, DispatchCase{0, 1, "SlowDownSlowThread", false},
        DispatchCase{1, 0, "SlowDownMediumThread", false}, DispatchCase{1, 1, "SlowDownMediumThread", false},
        DispatchCase{2, 0, "SlowDownFastThread", false}, DispatchCase{2, 1, "SlowDownFastThread", false},
        DispatchCase{3, 0, "InterruptedSlowDownThread", false}, DispatchCase{3, 1, "InterruptedSlowDownThread", false},
        DispatchCase{4, 0, "SlowAndRestartThread", false}, DispatchCase{4, 1, "SlowAndRestartThread", false},
        DispatchCase{5, 0, "SlowDownInBarThread", false}, DispatchCase{5, 1, "SlowDownInBarThread", false}),
    [](const auto& info) {
        return "Row" + std::to_string(info.param.row) + "Segment" + std::to_string(info.param.segment);
    });

TEST_F(Handlers, ChoosingAnotherRowSelectsPlayAndDisablesTheSwitchAndRowZeroEnablesIt)
{
    choices()->setCurrentIndex(3);
    EXPECT_EQ(textPlay()->selectedIndex(), 1);
    EXPECT_FALSE(textPlay()->isEnabled());
    choices()->setCurrentIndex(4); // "play" already selected: still selected, still disabled
    EXPECT_EQ(textPlay()->selectedIndex(), 1);
    EXPECT_FALSE(textPlay()->isEnabled());
    choices()->setCurrentIndex(0);
    EXPECT_EQ(textPlay()->selectedIndex(), 1); // left on "play" until the user picks "text"
    EXPECT_TRUE(textPlay()->isEnabled());

    clickStart();
    const auto started = running();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]->name(), "SlowDownSlowThread");
    EXPECT_TRUE(sound->calls().empty());
    clickStop();
}

TEST_F(Handlers, TheSwitchStaysUsableWhilePlayingInRowZero)
{
    textPlay()->setSelectedIndex(1);
    clickStart();
    EXPECT_TRUE(textPlay()->isEnabled());
    QTest::mouseClick(textPlay()->segment(0), Qt::LeftButton);
    EXPECT_EQ(textPlay()->selectedIndex(), 0);
    const auto stillRunning = running();
    ASSERT_EQ(stillRunning.size(), 1u);
    EXPECT_EQ(stillRunning[0]->name(), "SlowDownSlowThread"); // no effect until the next start
    clickStop();
}

TEST_F(Handlers, UpdatesCarryingStopButtonReturnTheWindowToIdleOnceOrTwice)
{
    for (int copies : {0, 1, 2}) {
        SCOPED_TRACE(copies);
        choices()->setCurrentIndex(0);
        textPlay()->setSelectedIndex(1);
        clickStart();
        std::vector<UserInterfaceUpdate> updates{{{"other", true}}};
        for (int i = 0; i < copies; ++i)
            updates.push_back({{"stopButton", false}});
        auto* kivo = process("SlowDownSlowKivoThread");
        window->SlowDownSlowKivoThread_UserInterfaceUpdate(*kivo, updates);
        if (copies == 0) {
            expectPlaying(); // a dictionary without the key changes nothing
        } else {
            expectIdle();
            EXPECT_EQ(textPlay()->selectedIndex(), 1);
        }
        clickStop();
        expectIdle();
    }
}

TEST_F(Handlers, TextModeEndsByItselfWhenTheRecordingEnds)
{
    sound->endAfterQuestions(0); // over at the first check
    clickStart();
    EXPECT_EQ(sound->calls(), (std::vector<std::string>{"volume 40", "play"}));
    ASSERT_TRUE(eventuallyWithEvents([&] { return play()->isEnabled(); }));
    expectIdle();
    EXPECT_EQ(textPlay()->selectedIndex(), 0); // still "text"
    EXPECT_TRUE(eventuallyWithEvents([&] { return running().empty(); }));
    EXPECT_EQ(piano.count(), 128u); // only the process's own sweep: no note of the section

    // Start again: the recording plays again and the process begins afresh.
    sound->endAfterQuestions(0);
    clickStart();
    EXPECT_TRUE(eventuallyWithEvents([&] { return play()->isEnabled(); }));
    EXPECT_EQ(sound->calls(), (std::vector<std::string>{"volume 40", "play", "volume 40", "play"}));
}

TEST_F(Handlers, TextModeWithoutTheRecordingSaysWhatIsMissingAndStaysIdle)
{
    recordingPresent = false;
    clickStart();
    expectIdle();
    EXPECT_TRUE(running().empty());
    auto* box = window->findChild<QMessageBox*>("recordingMissing");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->text().contains("loopwright_10_with_text.mp3"));
    EXPECT_TRUE(box->informativeText().contains("/nowhere/Resources/loopwright_10_with_text.mp3"));
    box->accept();

    // Stop still stops everything with no recording to stop.
    choices()->setCurrentIndex(2);
    clickStart();
    clickStop();
    EXPECT_TRUE(eventuallyWithEvents([&] { return running().empty(); }));
}

TEST_F(Handlers, StopFetchesTheRecordingBeforeItTakesTheNoteLock)
{
    // Fetching may load the file, which may be slow: no process may be kept
    // waiting on the note lock meanwhile. Seen from the log: the fetch comes
    // before the sweep's first release.
    choices()->setCurrentIndex(2);
    clickStart();
    ASSERT_TRUE(eventually([&] { return piano.count() >= 4; }));
    std::vector<std::size_t> callsAtFetch;
    onRecordingFetched = [&] { callsAtFetch.push_back(piano.count()); };
    clickStop();
    onRecordingFetched = nullptr;
    ASSERT_EQ(callsAtFetch.size(), 1u);
    const auto calls = piano.calls();
    ASSERT_GE(calls.size(), 128u);
    EXPECT_LE(callsAtFetch[0], calls.size() - 128) << "the recording was fetched inside the sweep's lock";
}

TEST_F(Handlers, StartAfterStopBeginsTheChosenProcessFromItsBeginning)
{
    choices()->setCurrentIndex(1);
    clickStart();
    ASSERT_TRUE(eventually([&] { return piano.count() >= 6; }));
    clickStop();
    piano.clear();
    clickStart();
    ASSERT_TRUE(eventually([&] { return piano.count() >= 6; }));
    const auto calls = piano.calls();
    EXPECT_EQ(notesOf({calls.begin(), calls.begin() + 6}),
              (Notes{{14, 0}, {26, 10}, {38, 110}, {50, 110}, {62, 110}, {65, 110}}));
    clickStop();
}

TEST_F(Handlers, TheInterruptedProcessEndsItselfWhenStopIsDisabledOutsideTheStopHandler)
{
    // On virtual time the process plays repeat after repeat at once; it must
    // notice the stop button through its snapshot, not through a stop.
    VirtualClock clock;
    makeWindow(&clock);
    piano.clear(); // the first window's last sweep
    choices()->setCurrentIndex(3);
    clickStart();
    ASSERT_TRUE(eventually([&] { return piano.count() > 300; }));
    stop()->setEnabled(false);
    ASSERT_TRUE(eventuallyWithEvents([&] { return running().empty(); }));
    EXPECT_EQ(piano.count() % (8 * 32), 0u); // it ended at the end of a whole repeat
    window.reset();                          // before the clock it was given
}

TEST_F(Handlers, QuittingWhileMusicPlaysLeavesNoThreadAndNoNoteSounding)
{
    choices()->setCurrentIndex(5);
    clickStart();
    ASSERT_TRUE(eventually([&] { return piano.count() >= 6; }));
    ProcessThread* bar = process("SlowDownInBarThread");
    ASSERT_TRUE(bar->isRunning());
    window->silenceEverything();
    window.reset(); // joins every process thread
    const auto calls = piano.calls();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(piano.count(), calls.size()); // nothing after
    ASSERT_GE(calls.size(), 128u);
    EXPECT_EQ(notesOf({calls.end() - 128, calls.end() - 127}), (Notes{{0, 0}}));
    EXPECT_EQ(notesOf({calls.end() - 1, calls.end()}), (Notes{{127, 0}}));
}

} // namespace
} // namespace lw::test
