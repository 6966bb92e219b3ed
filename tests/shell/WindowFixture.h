/*
 * Builds the real Window1 for each shell test, with a logging note player and a fake recording.
 * Switches set the recording's presence, whether it can play, the clock and the seed. Helpers find
 * controls by object name, click them, and check the idle and playing states. eventuallyWithEvents
 * keeps the main thread's event loop turning while a test waits.
 */
#pragma once

#include "FakeSound.h"
#include "shell/ChasingArrows.h"
#include "shell/SegmentedControl.h"
#include "shell/Window1.h"
#include "support/RecordingNotePlayer.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace lw::test {

// Polls `condition` while running the event loop, as the main thread would.
template <class Condition>
bool eventuallyWithEvents(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    // Each poll step handles queued events for up to 5 ms, then waits 1 ms. Without this, signals
    // queued to the main thread would never arrive while the test waits.
    return eventually(condition, limit, [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(1);
    });
}

// The real window with a logging note player and a fake recording.
struct WindowFixture : ::testing::Test {
    RecordingNotePlayer piano;
    std::shared_ptr<FakeSound> sound = std::make_shared<FakeSound>();
    // Read at each fetch, so a test may change it after the window is built, as the quit test
    // does.
    bool recordingPresent = true;
    // False: as without an audio device, where a recording cannot be heard.
    bool soundCanPlay = true;
    // Called whenever the window fetches the recording.
    std::function<void()> onRecordingFetched;
    // The window's --seed, and where it tells a seed it drew.
    std::optional<std::uint64_t> seed;
    // Tests that set seed or seedDrawn skip SetUp's window and call makeWindow after setting them.
    std::function<void(const ProcessEntry&, std::uint64_t)> seedDrawn;
    std::unique_ptr<Window1> window;

    void SetUp() override { makeWindow(); }

    void TearDown() override
    {
        // The window goes first, so the deletions it posts are handled by the processEvents call
        // below before the next test starts.
        window.reset();
        QCoreApplication::processEvents(); // let deferred deletions and posted tasks run
    }

    void makeWindow(Clock* clock = nullptr)
    {
        // The old window is destroyed before the new one is made, so at most one exists at a time.
        window.reset();
        window = std::make_unique<Window1>(WindowServices{
            piano,
            [this]() -> std::shared_ptr<audio::Sound> {
                if (onRecordingFetched)
                    onRecordingFetched();
                return recordingPresent ? sound : nullptr;
            },
            [] { return std::string("The recording /nowhere/Resources/loopwright_10_with_text.mp3 does not exist."); },
            clock,
            nullptr,
            [this] { return soundCanPlay; },
            seed,
            seedDrawn,
        });
    }

    QPushButton* play() const { return window->member<QPushButton>("play"); }
    QPushButton* stop() const { return window->member<QPushButton>("stop"); }
    ChasingArrows* wheel() const { return window->member<ChasingArrows>("ChasingArrows1"); }
    QComboBox* choices() const { return window->member<QComboBox>("choices"); }
    SegmentedControl* textPlay() const { return window->member<SegmentedControl>("text_play_select"); }
    // member<T> gives nullptr when the name is unknown or names a member of another type.
    ProcessThread* process(const char* name) const { return window->member<ProcessThread>(name); }

    // A real mouse click has no effect on a disabled button, so these clicks follow the enabled
    // state as a user's would.
    void clickStart() { QTest::mouseClick(play(), Qt::LeftButton); }
    void clickStop() { QTest::mouseClick(stop(), Qt::LeftButton); }

    void expectIdle() const
    {
        EXPECT_TRUE(play()->isEnabled());
        EXPECT_FALSE(stop()->isEnabled());
        EXPECT_TRUE(wheel()->isHidden());
        EXPECT_FALSE(wheel()->isAnimating());
        EXPECT_TRUE(choices()->isEnabled());
    }

    void expectPlaying() const
    {
        EXPECT_FALSE(play()->isEnabled());
        EXPECT_TRUE(stop()->isEnabled());
        EXPECT_TRUE(wheel()->isVisible());
        EXPECT_TRUE(wheel()->isAnimating());
        EXPECT_FALSE(choices()->isEnabled());
    }

    std::vector<ProcessThread*> running() const
    {
        std::vector<ProcessThread*> out;
        // Asks for every member as a ProcessThread; members of other kinds give nullptr and are
        // skipped.
        for (const auto& name : window->memberNames())
            if (auto* p = window->member<ProcessThread>(name); p && p->isRunning())
                out.push_back(p);
        return out;
    }
};

} // namespace lw::test
