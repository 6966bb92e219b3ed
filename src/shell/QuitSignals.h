#pragma once

#include "platform/EndSignals.h"

#include <QObject>

namespace lw {

// The end signals as the window hears them: the signal watcher's request to
// end (EndSignals) arrives on the main thread as quitRequested, through the
// event loop, and the window quits as Ctrl+Q does. Whether the window then
// ends in time, and what happens if not, is the watcher's affair.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    // Main thread, once the application object exists. From now on a signal
    // that `ends` reads asks the window to quit.
    explicit QuitSignals(EndSignals& ends, QObject* parent = nullptr);
    // Main thread. A signal from here on finds the window already ending.
    ~QuitSignals() override;

signals:
    // Main thread, at the first signal.
    void quitRequested(int signalNumber);

private:
    EndSignals& ends_;
};

} // namespace lw
