#include "WindowFixture.h"

#include "shell/App.h"
#include "shell/Quitting.h"

#include <QAbstractItemView>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace lw::test {
namespace {

using Quit = WindowFixture;

TEST_F(Quit, CtrlQTheCloseRequestAndTheTerminationSignalsAllAskToQuit)
{
    auto* quitting = new Quitting(*window, nullptr);
    QSignalSpy asked(quitting, &Quitting::requested);

    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(asked.count(), 1);

    EXPECT_FALSE(window->close()); // the request is passed on, the window stays
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(asked.count(), 2);

    // The test's main blocks these signals, as the program's does: they reach
    // only the watcher's thread. One watcher each: a second signal to the
    // same watcher would end the program at once.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        EndSignals ends;
        QuitSignals watcher(ends);
        auto* hearing = new Quitting(*window, &watcher);
        QSignalSpy heard(hearing, &Quitting::requested);
        ASSERT_EQ(::kill(::getpid(), signal), 0); // to the process, as from outside
        EXPECT_TRUE(eventuallyWithEvents([&] { return heard.count() == 1; })) << signal;
    }
}

// Ctrl+Q typed into whatever has the keyboard while a box or the pop-up is up.
struct OpenThing {
    const char* name;
    // Opens it over the window; returns what has the keyboard.
    QWidget* (*open)(Window1&);
};

QWidget* openRecordingMissingBox(Window1& window)
{
    window.member<SegmentedControl>("text_play_select")->setSelectedIndex(0);
    window.member<QPushButton>("play")->click(); // the fixture has no recording here
    return window.findChild<QMessageBox*>("recordingMissing");
}

QWidget* openMenuPopup(Window1& window)
{
    auto* choices = window.member<QComboBox>("choices");
    choices->showPopup();
    return choices->view();
}

const OpenThing kOpenThings[] = {
    {"the recording-missing box", openRecordingMissingBox},
    {"the process menu's pop-up", openMenuPopup},
};

TEST_F(Quit, CtrlQQuitsOverAnyBoxAndThePopUp)
{
    recordingPresent = false;
    auto* quitting = new Quitting(*window, nullptr);
    QSignalSpy asked(quitting, &Quitting::requested);
    for (const OpenThing& thing : kOpenThings) {
        SCOPED_TRACE(thing.name);
        QWidget* keyboard = thing.open(*window);
        ASSERT_NE(keyboard, nullptr);
        ASSERT_TRUE(eventuallyWithEvents([&] { return keyboard->isVisible(); }));
        const int before = asked.count();
        QTest::keyClick(keyboard, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(asked.count(), before + 1);
        if (auto* box = qobject_cast<QMessageBox*>(keyboard))
            box->accept();
        else
            window->member<QComboBox>("choices")->hidePopup();
    }
}

TEST_F(Quit, CtrlQQuitsFromTheModalAboutBox)
{
    auto* quitting = new Quitting(*window, nullptr);
    QSignalSpy asked(quitting, &Quitting::requested);
    bool boxSeen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        boxSeen = true;
        QTest::keyClick(box, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(asked.count(), 1);
        box->accept();
    });
    qobject_cast<App*>(QCoreApplication::instance())->runMenuHandler("aboutlw10"); // modal
    EXPECT_TRUE(boxSeen);
    EXPECT_EQ(asked.count(), 1);
}

} // namespace
} // namespace lw::test
