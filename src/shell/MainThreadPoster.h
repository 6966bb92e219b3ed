#pragma once

#include "processes/UserInterfaceUpdate.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace lw {

// Runs posted tasks on the thread of `receiver` (the main thread), in posting
// order, through its event queue; tasks posted after the receiver is gone are
// dropped by Qt.
class MainThreadPoster final : public UpdatePoster {
public:
    explicit MainThreadPoster(QObject* receiver)
        : receiver_(receiver)
    {
    }

    // Any thread.
    void post(std::function<void()> task) override
    {
        QMetaObject::invokeMethod(
            receiver_, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
    }

private:
    QObject* receiver_;
};

} // namespace lw
