// Loaded into the real program (LD_PRELOAD) by the program-level tests: it
// drives the window as a user would, through the program's own widgets, and
// says what it saw on stderr ("probe: ..."). The steps come from
// LW_PROBE_STEPS, comma-separated, each run once the last has settled:
//   about        choose the About item; report the box; dismiss it
//   about-ctrlq  choose the About item; press Ctrl+Q in the box
//   row:N        choose row N of the process menu
//   start, stop  press the button; report the window's state and any box
//   ctrlq        press Ctrl+Q in the window
//   term         send SIGTERM to the program
//   hang         keep the main thread busy for 30 s
// The program itself is not changed: the probe only reaches what any
// widget tree shows.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kSettleMs = 250;

void say(const QString& text)
{
    std::fprintf(stderr, "probe: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QWidget* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("lw::Window1"))
            return w;
    return nullptr;
}

void reportBoxes()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            say(QStringLiteral("box %1: %2 %3").arg(box->objectName(), box->text(), box->informativeText())
                    .replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

void pressCtrlQ(QWidget* target)
{
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("q"));
    QCoreApplication::sendEvent(target, &override);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("q"));
    QCoreApplication::sendEvent(target, &press);
}

void runSteps(QStringList steps);

void next(QStringList steps)
{
    QTimer::singleShot(kSettleMs, qApp, [steps] { runSteps(steps); });
}

void runSteps(QStringList steps)
{
    if (steps.isEmpty())
        return;
    const QString step = steps.takeFirst();
    QWidget* window = mainWindow();
    if (!window) {
        say(QStringLiteral("no main window"));
        return;
    }
    if (step == QLatin1String("about") || step == QLatin1String("about-ctrlq")) {
        auto* item = window->findChild<QAction*>(QStringLiteral("aboutlw10"));
        if (!item) {
            say(QStringLiteral("no About item"));
            return next(steps);
        }
        const bool quitFromBox = step == QLatin1String("about-ctrlq");
        // The box is modal: look at it from inside its own loop.
        QTimer::singleShot(kSettleMs, qApp, [quitFromBox] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                say(QStringLiteral("no About box"));
                return;
            }
            say(QStringLiteral("about box shown: %1").arg(box->text().section(QLatin1Char('\n'), 0, 0)));
            if (quitFromBox)
                pressCtrlQ(box);
            else
                box->accept();
        });
        item->trigger();
        if (!quitFromBox)
            say(QStringLiteral("about box dismissed"));
        return next(steps);
    }
    if (step == QLatin1String("start") || step == QLatin1String("stop")) {
        auto* button = window->findChild<QPushButton*>(step == QLatin1String("start") ? QStringLiteral("play")
                                                                                      : QStringLiteral("stop"));
        if (button)
            button->click();
        QTimer::singleShot(kSettleMs, qApp, [window, steps] {
            auto* stop = window->findChild<QPushButton*>(QStringLiteral("stop"));
            say(stop && stop->isEnabled() ? QStringLiteral("playing") : QStringLiteral("idle"));
            reportBoxes();
            next(steps);
        });
        return;
    }
    if (step.startsWith(QLatin1String("row:"))) {
        if (auto* choices = window->findChild<QComboBox*>(QStringLiteral("choices")))
            choices->setCurrentIndex(step.mid(4).toInt());
        return next(steps);
    }
    if (step == QLatin1String("ctrlq")) {
        say(QStringLiteral("pressing Ctrl+Q"));
        pressCtrlQ(window);
        return next(steps);
    }
    if (step == QLatin1String("term")) {
        say(QStringLiteral("sending SIGTERM"));
        ::kill(::getpid(), SIGTERM);
        return next(steps);
    }
    if (step == QLatin1String("hang")) {
        say(QStringLiteral("main thread busy"));
        std::this_thread::sleep_for(std::chrono::seconds(30));
        say(QStringLiteral("main thread free again"));
        return next(steps);
    }
    say(QStringLiteral("unknown step %1").arg(step));
}

void startProbe()
{
    const char* steps = std::getenv("LW_PROBE_STEPS");
    if (!steps || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    next(QString::fromLatin1(steps).split(QLatin1Char(','), Qt::SkipEmptyParts));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
