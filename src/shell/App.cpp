#include "shell/App.h"

#include "shell/AboutText.h"
#include "shell/MenuBar1.h"

#include <QMessageBox>

namespace lw {

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("loopwright10"));
    setApplicationVersion(version_.text());
    // Lets the window manager match the window with the desktop entry and its icon.
    setDesktopFileName(QStringLiteral("loopwright10"));
    // The application's menu bar, made now; the main window takes this same instance.
    MenuBar1::instance();
    // Its one item's handler, bound as the application is made, so that no
    // start-up path can leave the item without it.
    bindMenuHandler(QStringLiteral("aboutlw10"), [this] { return _aboutlw10_Action(); });
}

void App::bindMenuHandler(const QString& itemName, std::function<bool()> handler)
{
    menuHandlers_[itemName] = std::move(handler);
}

bool App::runMenuHandler(const QString& itemName)
{
    const auto it = menuHandlers_.find(itemName);
    return it != menuHandlers_.end() && it->second();
}

bool App::_aboutlw10_Action()
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("About ") + QString::fromUtf8(version::kTitle), aboutText(),
                    QMessageBox::Ok, activeWindow());
    // Plain text: the donation address is shown, never opened.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return false;
}

} // namespace lw
