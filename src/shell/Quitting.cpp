#include "shell/Quitting.h"

#include "shell/Window1.h"

#include <QAction>

namespace lw {

Quitting::Quitting(Window1& window)
    : QObject(&window)
{
    // The menu bar has no quit item, so the shortcut lives on the window.
    auto* quit = new QAction(QStringLiteral("Quit"), &window);
    quit->setObjectName(QStringLiteral("quit"));
    // Ctrl+Q explicitly: some platform themes give the standard Quit key no binding.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    window.addAction(quit);

    connect(quit, &QAction::triggered, this, &Quitting::requested);
    connect(&window, &Window1::closeRequested, this, &Quitting::requested);
    connect(&signals_, &QuitSignals::quitRequested, this, &Quitting::requested);
}

} // namespace lw
