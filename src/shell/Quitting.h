#pragma once

#include "shell/QuitSignals.h"

#include <QObject>

namespace lw {

class Window1;

// Every way the user asks the program to quit, gathered into one signal:
// Ctrl+Q anywhere in the program (the window, a message box, the About box,
// the open pop-up menu), the window manager's close request, SIGINT and
// SIGTERM. Whoever owns the program connects requested() to an orderly end.
class Quitting final : public QObject {
    Q_OBJECT
public:
    // Main thread. `signalWatcher` may be null (no signal watcher).
    Quitting(Window1& window, QuitSignals* signalWatcher);

signals:
    void requested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace lw
