#pragma once

#include <QObject>

class QSocketNotifier;

namespace lw {

// Turns SIGINT and SIGTERM into a normal quit of the event loop. block() must
// run first thing in main, before any thread starts, so that every thread
// inherits the blocked mask and the signals reach only the descriptor this
// object reads.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    // Blocks SIGINT and SIGTERM for this thread and all threads made after.
    static void block();

    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signalNumber);

private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace lw
