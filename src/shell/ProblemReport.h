#pragma once

#include <QString>

class QWidget;

namespace lw {

// Main thread. Tells the user about a problem once, in both places they may
// look: on stderr ("loopwright10: <what happened> <details>", where the
// details say why and what to do) and in a
// message box over `parent` named `objectName`, which deletes itself when
// dismissed. The box is window-modal and does not wait: the caller goes on.
void reportProblem(QWidget* parent, const QString& objectName, const QString& whatHappened, const QString& details);

} // namespace lw
