// Loaded into the real program (LD_PRELOAD) by the program-level tests: it
// drives the window as a user would, through the program's own widgets, and
// says what it saw on stderr ("probe: ..."). The steps come from
// LW_PROBE_STEPS, comma-separated, each run once the last has settled:
//   about        choose the About item; report the box; dismiss it
//   about-ctrlq  choose the About item; press Ctrl+Q in the box
//   about-wmclose  choose the About item; ask for the main window to close,
//                as a window manager does (X11 only)
//   wmclose      ask for the main window to close, as a window manager does
//   row:N        choose row N of the process menu
//   start, stop  press the button; report the window's state and any box
//   ctrlq        press Ctrl+Q in the window
//   term         send SIGTERM to the program
//   ready        say "ready" (the event loop runs)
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
#include <cstring>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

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
            say(QStringLiteral("box %1: %2 %3")
                    .arg(box->objectName(), box->text(), box->informativeText())
                    .replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

void pressCtrlQ(QWidget* target)
{
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("q"));
    QCoreApplication::sendEvent(target, &override);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("q"));
    QCoreApplication::sendEvent(target, &press);
}

std::uint32_t atomNamed(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const std::uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

// What a window manager sends when the user closes a window from its frame.
void askWindowManagerClose(QWidget* window)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        say(QStringLiteral("not on X11: no window manager close"));
        return;
    }
    xcb_connection_t* connection = x11->connection();
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window->winId());
    event.type = atomNamed(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atomNamed(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    say(QStringLiteral("window manager close sent"));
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
    if (step == QLatin1String("ready")) {
        say(QStringLiteral("ready"));
        return next(steps);
    }
    if (step == QLatin1String("wmclose")) {
        askWindowManagerClose(window);
        return next(steps);
    }
    if (step == QLatin1String("about") || step == QLatin1String("about-ctrlq") ||
        step == QLatin1String("about-wmclose")) {
        auto* item = window->findChild<QAction*>(QStringLiteral("aboutlw10"));
        if (!item) {
            say(QStringLiteral("no About item"));
            return next(steps);
        }
        const bool quitFromBox = step != QLatin1String("about");
        const bool byKey = step == QLatin1String("about-ctrlq");
        // The box is modal: look at it from inside its own loop.
        QTimer::singleShot(kSettleMs, qApp, [quitFromBox, byKey, window] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                say(QStringLiteral("no About box"));
                return;
            }
            say(QStringLiteral("about box shown: %1").arg(box->text().section(QLatin1Char('\n'), 0, 0)));
            if (quitFromBox && byKey)
                pressCtrlQ(box);
            else if (quitFromBox)
                askWindowManagerClose(window);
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
