#include "WindowFixture.h"

#include "shell/Quitting.h"

#include <QSignalSpy>

#include <csignal>
#include <unistd.h>

namespace lw::test {
namespace {

using Quit = WindowFixture;

TEST_F(Quit, CtrlQTheCloseRequestAndTheTerminationSignalsAllAskToQuit)
{
    QuitSignals watcher;
    auto* quitting = new Quitting(*window, &watcher);
    QSignalSpy asked(quitting, &Quitting::requested);

    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(asked.count(), 1);

    EXPECT_FALSE(window->close()); // the request is passed on, the window stays
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(asked.count(), 2);

    // The test's main blocks these signals, as the program's does: they reach
    // only the watcher.
    for (int signal : {SIGTERM, SIGINT}) {
        const int before = asked.count();
        ASSERT_EQ(::kill(::getpid(), signal), 0); // to the process, as from outside
        EXPECT_TRUE(eventuallyWithEvents([&] { return asked.count() == before + 1; })) << signal;
    }
}

} // namespace
} // namespace lw::test
