// Building the main window: its settings, its members in their order, and
// the handlers attached to them once their settings are made.
#include "shell/Window1.h"

#include "Version.h"
#include "processes/ProcessTable.h"
#include "shell/ChasingArrows.h"
#include "shell/MenuBar1.h"
#include "shell/PianoMember.h"
#include "shell/SegmentedControl.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QLayout>
#include <QPushButton>

namespace lw {

namespace {

constexpr int kContentWidth = 300;
constexpr int kContentHeight = 370;

// The rows of the process menu, from the process table.
QStringList menuRows()
{
    QStringList rows;
    for (int row = 0; row < processMenuRows(); ++row)
        rows << QString::fromUtf8(processForMenu(row, false)->menuText);
    return rows;
}

// A process instance is named as the process table names it.
std::string instanceName(ProcessId id)
{
    return std::string(processEntry(id).instanceName);
}

// Controls are laid out on a fixed grid of logical pixels; the system font at
// 12 pixels fits the 20-pixel-high buttons and menu.
QFont controlFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

// A plain push button, neither the window's default nor its cancel button.
void placePushButton(QPushButton* button, const char* name, const QRect& place)
{
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setFont(controlFont());
    button->setAutoDefault(false);
    button->setDefault(false);
}

} // namespace

Window1::Window1(WindowServices services, QWidget* parent)
    : QMainWindow(parent)
    , services_(std::move(services))
    , clock_(services_.clock ? *services_.clock : static_cast<Clock&>(steadyClock_))
    , notes_([this]() -> NotePlayer* { return member<PianoMember>("NotePlayer1"); }, clock_)
{
    Layout();
    CreateControls();
    // The window opens at once; its controls open with it.
    member<SegmentedControl>("text_play_select")->open();
    show();
}

Window1::~Window1()
{
    silenceEverything();
    processes_.clear(); // joins every process thread
}

void Window1::Layout()
{
    setMenuBar(MenuBar1::instance());
    setWindowTitle(QString::fromUtf8(version::kTitle));
    // A titled window without close, minimise or maximise buttons. The window
    // manager decides whether it honours the request; the program quits by
    // Ctrl+Q or the window manager's close request instead.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setFixedSize(kContentWidth, kContentHeight);
    setCentralWidget(content);
    // Not resizable: the window is exactly its menu bar and content.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

template <class T>
T* Window1::add(std::string name, T* pointer)
{
    members_.push_back({std::move(name), pointer});
    return pointer;
}

ProcessThread* Window1::addProcess(std::unique_ptr<ProcessThread> instance, void (Window1::*run)(ProcessRun&))
{
    ProcessThread* p = add(instance->name(), instance.get());
    processes_.push_back(std::move(instance));
    p->attachRun([this, run](ProcessRun& r) { (this->*run)(r); });
    return p;
}

void Window1::CreateControls()
{
    QWidget* content = centralWidget();
    // The members' names (play, stop, choices, NotePlayer1, ChasingArrows1,
    // text_play_select, the instances) are fixed names, kept as given.

    auto* play = add("play", new QPushButton(QStringLiteral("start"), content));
    placePushButton(play, "play", {115, 110, 70, 20});
    connect(play, &QPushButton::clicked, this, [this] { play_Pressed(); });

    notePlayer_ = std::make_unique<PianoMember>(services_.piano);
    add("NotePlayer1", notePlayer_.get())->setInstrument(1);

    auto* stop = add("stop", new QPushButton(QStringLiteral("stop"), content));
    placePushButton(stop, "stop", {115, 224, 70, 20});
    stop->setEnabled(false);
    // Every change of the stop button's enabled state reaches the snapshot the
    // interrupted process reads from its own thread.
    stop->installEventFilter(this);
    stopEnabled_ = stop->isEnabled();
    connect(stop, &QPushButton::clicked, this, [this] { stop_Pressed(); });

    auto* wheel = add("ChasingArrows1", new ChasingArrows(content));
    wheel->setObjectName(QStringLiteral("ChasingArrows1"));
    wheel->setGeometry(133, 160, 34, 34);
    wheel->setEnabled(true);
    wheel->hide();

    auto* choices = add("choices", new QComboBox(content));
    choices->setObjectName(QStringLiteral("choices"));
    choices->setGeometry(45, 40, 210, 20);
    choices->setFont(controlFont());
    choices->addItems(menuRows());
    choices->setCurrentIndex(0);
    // Attached after the initial row is set, so that setting it runs no handler.
    connect(choices, &QComboBox::currentIndexChanged, this, [this] { choices_SelectionChanged(); });

    addProcess(std::make_unique<SlowDownMedium>(instanceName(ProcessId::Medium)), &Window1::SlowDownMediumThread_Run);
    addProcess(std::make_unique<SlowDownFast>(instanceName(ProcessId::Fast)), &Window1::SlowDownFastThread_Run);
    addProcess(std::make_unique<SlowDownSlow>(instanceName(ProcessId::Slow)), &Window1::SlowDownSlowThread_Run);
    addProcess(std::make_unique<InterruptedSlowDown>(instanceName(ProcessId::Interrupted)),
               &Window1::InterruptedSlowDownThread_Run);
    addProcess(std::make_unique<SlowAndRestart>(instanceName(ProcessId::Restart)), &Window1::SlowAndRestartThread_Run);
    addProcess(std::make_unique<SlowDownInBar>(instanceName(ProcessId::BarByBar)), &Window1::SlowDownInBarThread_Run);

    auto* textPlay = add("text_play_select", new SegmentedControl(content));
    textPlay->setObjectName(QStringLiteral("text_play_select"));
    textPlay->setGeometry(95, 306, 110, 24);
    textPlay->addSegment(QStringLiteral("text"), 55);
    textPlay->addSegment(QStringLiteral("play"), 55);
    textPlay->fitSegmentsToWidth();
    connect(textPlay, &SegmentedControl::opening, this, [this] { text_play_select_Opening(); });

    ProcessThread* kivo =
        addProcess(std::make_unique<SlowDownSlow>(instanceName(ProcessId::Text)), &Window1::SlowDownSlowKivoThread_Run);
    kivo->attachUserInterfaceUpdate(
        [this](ProcessThread& instance, const std::vector<UserInterfaceUpdate>& updates) {
            SlowDownSlowKivoThread_UserInterfaceUpdate(instance, updates);
        },
        poster_);

    // Keyboard order: start, stop, then the menu; the wheel and the switch are not tab stops.
    setTabOrder(play, stop);
    setTabOrder(stop, choices);
}

QObject* Window1::menuItem(const QString& name) const
{
    auto* bar = qobject_cast<MenuBar1*>(menuBar());
    return bar ? bar->item(name) : nullptr;
}

std::vector<std::string> Window1::memberNames() const
{
    std::vector<std::string> names;
    for (const auto& m : members_)
        names.push_back(m.name);
    return names;
}

void Window1::closeEvent(QCloseEvent* event)
{
    // The window is the program: closing it means quitting, which the owner
    // does in order (music silenced, processes joined, device closed).
    event->ignore();
    emit closeRequested();
}

bool Window1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        if (auto* stop = member<QPushButton>("stop"); stop && watched == stop)
            stopEnabled_.store(stop->isEnabled(), std::memory_order_release);
    return QMainWindow::eventFilter(watched, event);
}

} // namespace lw
