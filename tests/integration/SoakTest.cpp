// A thousand random presses on the real window, with the real audio engine
// (SDL's dummy driver), the real recording and every note logged on its way
// to the piano: start, stop, another row, another segment, a press twice,
// a few milliseconds apart, from a seed (LW_SOAK_SEED to replay one).
#include "WindowFixture.h"
#include "support/LoggedPiano.h"

#include "audio/AudioEngine.h"
#include "shell/RecordingResource.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cstdlib>
#include <random>

namespace fs = std::filesystem;

namespace lw::test {
namespace {

int entriesIn(const char* folder)
{
    return static_cast<int>(
        QDir(QString::fromLatin1(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// What a run plays first: the opening of its first bar, first repeat.
Notes openingOf(int row)
{
    const bool withBass = row == 0 || row == 1 || row == 2 || row == 5;
    if (withBass)
        return {{14, 0}, {26, 10}, {38, 110}, {50, 110}, {62, 110}, {65, 110}};
    return {{38, 110}, {50, 110}, {62, 110}, {65, 110}};
}

TEST(Soak, AThousandRandomPressesLeaveNoNoteAfterAStopAndNothingBehind)
{
    audio::AudioEngine engine;
    ASSERT_TRUE(engine.deviceOpen()) << "the dummy audio driver should open";
    RecordingNotePlayer log;
    LoggedPiano piano{engine.piano(), log};
    RecordingResource recording([] { return std::optional<fs::path>(fs::path(LW_RECORDING_FOLDER)); },
                                [&](const fs::path& file) { return engine.openSound(file); });
    auto window = std::make_unique<Window1>(WindowServices{
        piano,
        [&] { return recording.get(); },
        [&] { return recording.whyMissing(); },
        &engine.clock(),
        nullptr,
        [&] { return engine.deviceOpen(); },
        std::nullopt, // draws from a seed of their own at every start, untold
        {},
    });
    ASSERT_NE(recording.get(), nullptr) << recording.whyMissing();
    auto* play = window->member<QPushButton>("play");
    auto* stop = window->member<QPushButton>("stop");
    auto* choices = window->member<QComboBox>("choices");
    auto* textPlay = window->member<SegmentedControl>("text_play_select");
    auto running = [&] {
        for (const auto& name : window->memberNames())
            if (auto* p = window->member<ProcessThread>(name); p && p->isRunning())
                return true;
        return false;
    };
    QCoreApplication::processEvents();
    // Opening the recording began its decode on the engine's loader thread,
    // which reads the file for a moment: count once that is over.
    const auto recordingFile = QString::fromStdString((fs::path(LW_RECORDING_FOLDER) / kRecordingFileName).string());
    ASSERT_TRUE(eventually(
        [&] {
            for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd"))
                                           .entryInfoList(QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries))
                if (fd.symLinkTarget() == QFileInfo(recordingFile).canonicalFilePath())
                    return false;
            return true;
        },
        std::chrono::seconds(10)))
        << "the recording's decode never ended";

    const int threadsBefore = entriesIn("/proc/self/task");
    const int filesBefore = entriesIn("/proc/self/fd");
    const char* seedText = std::getenv("LW_SOAK_SEED");
    const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261212u;
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const auto began = std::chrono::steady_clock::now();

    // The run now playing: where its calls begin, and what it must begin with.
    std::size_t runFrom = 0;
    Notes runOpening;
    int runRow = 0;
    // While idle, the count of calls when the last stop had swept: nothing may follow.
    std::optional<std::size_t> silentAt = log.count();
    int starts = 0, stops = 0, runsHeard = 0, runsPastFirstStep = 0, runsFallenBehind = 0;

    auto pressStart = [&] {
        if (!play->isEnabled())
            return;
        if (silentAt) {
            ASSERT_EQ(log.count(), *silentAt) << "a note call after a stop's sweep";
        }
        runFrom = log.count();
        runRow = choices->currentIndex();
        runOpening = openingOf(runRow);
        QTest::mouseClick(play, Qt::LeftButton);
        ASSERT_TRUE(stop->isEnabled());
        silentAt.reset();
        ++starts;
    };
    auto pressStop = [&] {
        if (!stop->isEnabled())
            return;
        QTest::mouseClick(stop, Qt::LeftButton);
        ++stops;
        const auto calls = log.calls();
        ASSERT_GE(calls.size(), runFrom + 128);
        const auto mainThread = std::this_thread::get_id();
        for (std::size_t i = 0; i < 128; ++i) {
            const NoteCall& c = calls[calls.size() - 128 + i];
            ASSERT_EQ(c.note, static_cast<std::int64_t>(i)) << "the sweep is not the last thing heard";
            ASSERT_EQ(c.velocity, 0);
            ASSERT_EQ(c.thread, mainThread);
        }
        // The run, as far as it got, from its beginning.
        const std::size_t played = calls.size() - 128 - runFrom;
        const std::size_t compare = std::min(played, runOpening.size());
        EXPECT_EQ(notesOf({calls.begin() + runFrom, calls.begin() + runFrom + compare}),
                  Notes(runOpening.begin(), runOpening.begin() + compare))
            << "a run that did not play from its beginning";
        if (played > 0)
            ++runsHeard;
        // Past its opening: the first step lasted the first repeat's 175 ms.
        if (played > runOpening.size()) {
            ++runsPastFirstStep;
            const double firstStep = calls[runFrom + runOpening.size()].dueMicros - calls[runFrom].dueMicros;
            // The first repeat's 175 ms, never less (bar by bar may grow it
            // by a quarter before its first bar). More only when the run fell
            // behind what the piano tolerates and took up the clock's time
            // again, which a loaded machine can make happen.
            EXPECT_GE(firstStep, 175000.0) << "row " << runRow;
            if (firstStep != 175000.0 && !(runRow == 5 && firstStep == 218750.0))
                ++runsFallenBehind;
        }
        silentAt = calls.size();
    };

    constexpr int kActions = 1000;
    std::discrete_distribution<int> pick{30, 30, 15, 10, 8, 7};
    std::uniform_int_distribution<int> pauseMs(1, 6);
    // Now and then a longer pause, so that some runs get past their first step.
    std::bernoulli_distribution longPause(0.04);
    std::uniform_int_distribution<int> longPauseMs(180, 400);
    std::uniform_int_distribution<int> anyRow(0, 5);
    for (int action = 0; action < kActions && !::testing::Test::HasFatalFailure(); ++action) {
        switch (pick(random)) {
        case 0: pressStart(); break;
        case 1: pressStop(); break;
        case 2:
            if (choices->isEnabled())
                choices->setCurrentIndex(anyRow(random));
            break;
        case 3:
            if (textPlay->isEnabled())
                QTest::mouseClick(textPlay->segment(static_cast<int>(random() % 2)), Qt::LeftButton);
            break;
        case 4:
            pressStart();
            pressStart();
            break;
        case 5:
            pressStop();
            pressStop();
            break;
        }
        QTest::qWait(longPause(random) ? longPauseMs(random) : pauseMs(random));
    }
    pressStop();
    ASSERT_TRUE(eventuallyWithEvents([&] { return !running(); }));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("soak: %d actions, %d starts, %d stops, %d runs heard, %d past their first step (%d of them fell "
                "behind), %.1f s\n",
                kActions, starts, stops, runsHeard, runsPastFirstStep, runsFallenBehind, seconds);
    EXPECT_GT(runsHeard, 50) << "too few runs made a sound to tell anything";
    EXPECT_GT(runsPastFirstStep, 3);
    EXPECT_TRUE(eventually([&] { return entriesIn("/proc/self/task") == threadsBefore; }, std::chrono::seconds(5)))
        << entriesIn("/proc/self/task") << " threads, " << threadsBefore << " before";
    EXPECT_EQ(entriesIn("/proc/self/fd"), filesBefore);
    EXPECT_LT(seconds, 60.0);
    window.reset();
}

} // namespace
} // namespace lw::test
