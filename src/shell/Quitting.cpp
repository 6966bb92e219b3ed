#include "shell/Quitting.h"

#include "shell/Window1.h"
#include "shell/WindowManagerClose.h"

#include <QApplication>
#include <QKeyEvent>

namespace lw {

namespace {

bool isQuitKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Q && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

} // namespace

Quitting::Quitting(Window1& window, QuitSignals* signalWatcher)
    : QObject(&window)
{
    // The menu bar has no quit item, and a shortcut is not heard while a
    // modal box blocks the window, so Ctrl+Q is caught before any widget
    // sees it, in whichever window has the keyboard.
    qApp->installEventFilter(this);
    connect(&window, &Window1::closeRequested, this, &Quitting::requested);
    // The same request while a modal box blocks the window, which the
    // toolkit itself would drop.
    new WindowManagerCloseWatch(window, [this] { emit requested(); });
    if (signalWatcher)
        connect(signalWatcher, &QuitSignals::quitRequested, this, &Quitting::requested);
}

bool Quitting::eventFilter(QObject* watched, QEvent* event)
{
    // Only the event as it reaches a window, not again as it is passed on to
    // each parent widget.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isQuitKey(key) && watched->isWidgetType()) {
            // Claimed at the override, so no shortcut takes it; acted on once, at the press.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            if (!key->isAutoRepeat())
                emit requested();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lw
