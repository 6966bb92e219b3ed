/*
 * Reports one problem twice: as a single line on stderr and in a warning box that does not block.
 */
#include "shell/ProblemReport.h"

#include <QMessageBox>

#include <cstdio>

namespace lw {

void reportProblem(QWidget* parent, const QString& objectName, const QString& whatHappened, const QString& details)
{
    // simplified() folds newlines and runs of spaces into single spaces, so the stderr message
    // stays on one line.
    const QByteArray line = (whatHappened + QLatin1Char(' ') + details).simplified().toLocal8Bit();
    std::fprintf(stderr, "loopwright10: %s\n", line.constData());
    std::fflush(stderr);
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Loopwright 10 v2"), whatHappened, QMessageBox::Ok,
                                parent);
    box->setObjectName(objectName);
    box->setInformativeText(details);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace lw
