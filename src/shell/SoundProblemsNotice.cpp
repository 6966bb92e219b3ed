/*
 * Reports the audio engine's opening problems twice: each line to stderr, then all together in one
 * warning box whose headline names the most serious condition.
 */
#include "shell/SoundProblemsNotice.h"

#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace lw {

namespace {

QString headline(const SoundState& sound)
{
    // Checked in order of severity: no device outranks a missing piano, and the last line is
    // reached only when both are present yet problems remain.
    if (!sound.deviceOpen)
        return QStringLiteral("The program will play without sound.");
    if (!sound.pianoLoaded)
        return QStringLiteral("The piano will be silent.");
    return QStringLiteral("The piano plays from another soundfont than the one you named.");
}

} // namespace

void tellSoundProblems(QWidget* window, const SoundState& sound)
{
    for (const auto& problem : sound.problems)
        std::fprintf(stderr, "loopwright10: %s\n", problem.c_str());
    std::fflush(stderr);

    QStringList lines;
    for (const auto& p : sound.problems)
        lines << QString::fromStdString(p);
    const QString text = lines.join(QStringLiteral("\n\n"));
    // With no problems no box is shown.
    if (text.isEmpty())
        return;

    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Loopwright 10 v2"), headline(sound),
                                QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("soundProblems"));
    box->setInformativeText(text);
    // The box deletes itself once closed, since nothing keeps the pointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Opened from the event loop with open(), which returns at once instead of waiting for the box
    // like exec().
    QTimer::singleShot(0, box, [box] { box->open(); });
}

} // namespace lw
