// The main window's handlers: start, stop, the choice of process, the
// text/play switch, and the accompanied process's "recording over" update.
#include "shell/Window1.h"

#include "processes/ProcessTable.h"
#include "processes/RecordingAccompaniment.h"
#include "shell/ChasingArrows.h"
#include "shell/ProblemReport.h"
#include "shell/RecordingResource.h"
#include "shell/SegmentedControl.h"

#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace lw {

namespace {

constexpr int kTextSegment = 0;
constexpr int kPlaySegment = 1;

// The instances in the order stop stops them: every one, running or not.
std::vector<const ProcessEntry*> inStopOrder()
{
    std::vector<const ProcessEntry*> order;
    for (const ProcessEntry& e : processTable())
        order.push_back(&e);
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->stopOrder < b->stopOrder; });
    return order;
}

} // namespace

void Window1::play_Pressed()
{
    const int row = member<QComboBox>("choices")->currentIndex();
    if (row == 0 && member<SegmentedControl>("text_play_select")->selectedIndex() == kTextSegment) {
        // Without its recording text mode has nothing to follow: say what is
        // missing and stay idle rather than play a process that ends at once.
        if (!services_.recording()) {
            showRecordingMissing();
            return;
        }
        // Without an audio device the recording never plays, and the
        // accompanied process would end at its first question: the same, said.
        if (services_.recordingCanPlay && !services_.recordingCanPlay()) {
            showRecordingSilent();
            return;
        }
        services_.recording()->setVolume(kRecordingVolume);
        services_.recording()->play();
        member<ProcessThread>("SlowDownSlowKivoThread")->Start();
    } else {
        member<ProcessThread>(processForMenu(row, false)->instanceName)->Start();
    }
    member<QPushButton>("stop")->setEnabled(true);
    member<ChasingArrows>("ChasingArrows1")->show();
    member<QPushButton>("play")->setEnabled(false);
    member<QComboBox>("choices")->setEnabled(false);
}

void Window1::stop_Pressed()
{
    enterIdleState();
    silenceEverything();
}

void Window1::silenceEverything()
{
    // The note lock is held from the sweep until every stop is raised, so the
    // sweep's releases are the last notes any process makes. The window never
    // waits for a process to end here.
    // Fetched before the lock: its first use loads the file, and no process
    // may wait on the note lock while that happens.
    const std::shared_ptr<audio::Sound> recording = services_.recording();
    notes_.allNotesOffThen([this, &recording] {
        // On every press, played or not; a missing recording never keeps the
        // processes from being stopped.
        if (recording)
            recording->stop();
        for (const ProcessEntry* process : inStopOrder())
            member<ProcessThread>(process->instanceName)->Stop();
    });
}

void Window1::choices_SelectionChanged()
{
    auto* textPlay = member<SegmentedControl>("text_play_select");
    if (member<QComboBox>("choices")->currentIndex() != 0) {
        textPlay->setSelectedIndex(kPlaySegment);
        textPlay->setEnabled(false);
    } else {
        // The segment is left as it is: after another row it shows "play"
        // until the user picks "text" again.
        textPlay->setEnabled(true);
    }
}

void Window1::text_play_select_Opening()
{
    member<SegmentedControl>("text_play_select")->setSelectedIndex(kTextSegment);
}

void Window1::SlowDownSlowKivoThread_UserInterfaceUpdate(ProcessThread&,
                                                         const std::vector<UserInterfaceUpdate>& updates)
{
    for (const auto& update : updates)
        if (update.count(kStopButtonUpdate))
            enterIdleState();
}

// Start enabled, stop disabled, the wheel hidden, the menu enabled, in that
// order: the stop button is disabled before any process is stopped.
void Window1::enterIdleState()
{
    member<QPushButton>("play")->setEnabled(true);
    member<QPushButton>("stop")->setEnabled(false);
    member<ChasingArrows>("ChasingArrows1")->hide();
    member<QComboBox>("choices")->setEnabled(true);
}

void Window1::showRecordingMissing()
{
    const QString why =
        services_.whyRecordingMissing ? QString::fromStdString(services_.whyRecordingMissing()) : QString();
    reportProblem(this, QStringLiteral("recordingMissing"),
                  QStringLiteral("Text mode cannot start: the recording %1 cannot be had.")
                      .arg(QString::fromLatin1(kRecordingFileName)),
                  why + QStringLiteral("\n\nReinstall the program to restore it, or choose \"play\" to play "
                                       "without the recording."));
}

void Window1::showRecordingSilent()
{
    reportProblem(this, QStringLiteral("recordingSilent"),
                  QStringLiteral("Text mode cannot start: the recording cannot play, because the program has no "
                                 "audio device, so text mode has nothing to follow."),
                  QStringLiteral("Choose \"play\" to play the processes without the recording, or make an audio "
                                 "device available (see SDL_AUDIODRIVER) and start the program again."));
}

} // namespace lw
