#pragma once

#include "audio/Sound.h"
#include "processes/ProcessThread.h"
#include "processes/RandomSource.h"
#include "score/Clock.h"
#include "score/NoteLock.h"
#include "shell/MainThreadPoster.h"

#include <QMainWindow>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QComboBox;
class QPushButton;

namespace lw {

class ChasingArrows;
class Performer;
class PianoMember;
enum class ProcessId;
class SegmentedControl;
struct ProcessEntry;

// What the window needs from outside: where its notes sound, and how it
// reaches the recording.
struct WindowServices {
    NotePlayer& piano;
    // The recording, or nullptr when there is none.
    std::function<std::shared_ptr<audio::Sound>()> recording;
    // Why recording() gives nothing, for the user.
    std::function<std::string()> whyRecordingMissing;
    // The clock the processes use; the real one when null.
    Clock* clock = nullptr;
    // The draws of every start (a test's script). Null: each start draws
    // from a source of its own, seeded with `seed` (so that every start
    // plays the draws of a render with that seed) or, without one, with a
    // seed drawn for that start and told through `seedDrawn`.
    RandomSource* random = nullptr;
    // Whether a recording can be heard at all (false: no audio device); can
    // always when null.
    std::function<bool()> recordingCanPlay;
    std::optional<std::uint64_t> seed;
    // On the process's thread as it starts, for a process that draws.
    std::function<void(const ProcessEntry& process, std::uint64_t seed)> seedDrawn;
};

// The main window: the process menu, start and stop, the wheel, the
// text/play switch, the note player and the seven process instances. It owns
// all of them; each instance reaches back to it only through its handlers.
// Window1 and its handlers' names are fixed names, kept as given.
class Window1 final : public QMainWindow {
    Q_OBJECT
public:
    explicit Window1(WindowServices services, QWidget* parent = nullptr);
    ~Window1() override;

    // A member by its name, looked up in the member list; nullptr when the
    // name or the type does not match.
    template <class T>
    T* member(std::string_view name) const
    {
        for (const auto& m : members_)
            if (m.name == name)
                if (auto* p = std::get_if<T*>(&m.pointer))
                    return *p;
        return nullptr;
    }
    // The menu bar's item of that name ("FileMenu", "aboutlw10").
    QObject* menuItem(const QString& name) const;
    // The member names in the order they were created.
    std::vector<std::string> memberNames() const;

    // Silences the piano, stops the recording and every process: what the
    // stop handler does to the music, without touching the controls. Used
    // when the program quits.
    void silenceEverything();

    // The handlers (fixed names, kept as given).
    void play_Pressed();
    void stop_Pressed();
    void choices_SelectionChanged();
    void text_play_select_Opening();
    void SlowDownSlowKivoThread_UserInterfaceUpdate(ProcessThread& instance,
                                                    const std::vector<UserInterfaceUpdate>& updates);

    // The Run handlers, on each instance's own thread (fixed names, kept as given).
    void SlowDownSlowThread_Run(ProcessRun& run);
    void SlowDownMediumThread_Run(ProcessRun& run);
    void SlowDownFastThread_Run(ProcessRun& run);
    void InterruptedSlowDownThread_Run(ProcessRun& run);
    void SlowAndRestartThread_Run(ProcessRun& run);
    void SlowDownInBarThread_Run(ProcessRun& run);
    void SlowDownSlowKivoThread_Run(ProcessRun& run);

signals:
    // The window manager asked the window to close (there is no close button).
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using MemberPointer =
        std::variant<QPushButton*, ChasingArrows*, QComboBox*, SegmentedControl*, PianoMember*, ProcessThread*>;
    struct Member {
        std::string name;
        MemberPointer pointer;
    };

    // Fixed names, kept as given.
    void Layout();
    void CreateControls();
    template <class T>
    T* add(std::string name, T* pointer);
    ProcessThread* addProcess(std::unique_ptr<ProcessThread> instance, void (Window1::*run)(ProcessRun&));
    void enterIdleState();
    void showRecordingMissing();
    // Plays the table's routine for `id` on this run's thread.
    void playProcess(ProcessRun& run, ProcessId id);
    void showRecordingSilent();

    WindowServices services_;
    SteadyClock steadyClock_;
    Clock& clock_;
    MainThreadPoster poster_{this};
    NoteLock notes_;
    // The stop button's enabled state, for the interrupted process's thread.
    std::atomic<bool> stopEnabled_{false};

    std::vector<Member> members_;
    std::unique_ptr<PianoMember> notePlayer_;
    // Declared last: destroyed first, so that no process outlives what it uses.
    std::vector<std::unique_ptr<ProcessThread>> processes_;
};

} // namespace lw
