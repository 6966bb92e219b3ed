#pragma once

#include "shell/QuitSignals.h"

#include <QObject>

class QMainWindow;

namespace lw {

class Window1;

// Every way the user asks the program to quit, gathered into one signal:
// Ctrl+Q in the window, the window manager's close request, SIGINT and
// SIGTERM. Whoever owns the program connects requested() to an orderly end.
class Quitting final : public QObject {
    Q_OBJECT
public:
    explicit Quitting(Window1& window);

signals:
    void requested();

private:
    QuitSignals signals_;
};

} // namespace lw
