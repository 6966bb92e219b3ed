#pragma once

#include <QString>
#include <QStringList>

namespace lw {

// The About box's twenty lines, in order.
QStringList aboutLines();
// The lines joined by the system's line end; the last line ends the text.
QString aboutText();

} // namespace lw
