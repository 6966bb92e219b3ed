#include "shell/QuitSignals.h"

#include <QMetaObject>

namespace lw {

QuitSignals::QuitSignals(EndSignals& ends, QObject* parent)
    : QObject(parent)
    , ends_(ends)
{
    ends_.answerWith([this](int signalNumber) {
        QMetaObject::invokeMethod(
            this, [this, signalNumber] { emit quitRequested(signalNumber); }, Qt::QueuedConnection);
    });
}

QuitSignals::~QuitSignals()
{
    // The window is closing already: nothing left to ask, and the watcher's
    // patience still covers the rest of the close.
    ends_.answerWith([](int) {});
}

} // namespace lw
