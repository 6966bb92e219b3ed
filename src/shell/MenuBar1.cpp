/*
 * Builds the single shared menu bar on first request. Its one action is routed to the
 * application's handler table, keyed by the action's object name.
 */
#include "shell/MenuBar1.h"

#include "Version.h"
#include "shell/App.h"

#include <QAction>
#include <QMenu>

namespace lw {

namespace {
const QString kAboutTitle = QStringLiteral("About ") + QString::fromUtf8(version::kTitle);
// QPointer becomes null if the bar is deleted, so a later instance() call makes a fresh one.
QPointer<MenuBar1> gShared;
} // namespace

MenuBar1* MenuBar1::instance()
{
    if (!gShared)
        gShared = new MenuBar1;
    return gShared;
}

MenuBar1::MenuBar1()
{
    // The menu's title is the same text as its item, not "File".
    fileMenu_ = addMenu(kAboutTitle);
    fileMenu_->setObjectName(QStringLiteral("FileMenu"));

    aboutlw10_ = new QAction(kAboutTitle, this);
    aboutlw10_->setObjectName(QStringLiteral("aboutlw10"));
    aboutlw10_->setMenuRole(QAction::AboutRole);
    // Enabled whenever the menu opens: its handler always exists.
    aboutlw10_->setEnabled(true);
    // The lookup by name finds fileMenu_, so the action lands in the menu just added.
    qobject_cast<QMenu*>(item(QStringLiteral("FileMenu")))->addAction(aboutlw10_);
    connect(aboutlw10_, &QAction::triggered, this, [this] {
        // The handler runs only when the running application is an App; otherwise choosing the
        // item does nothing.
        if (auto* app = qobject_cast<App*>(QCoreApplication::instance()))
            app->runMenuHandler(aboutlw10_->objectName());
    });
}

QObject* MenuBar1::item(const QString& name) const
{
    if (fileMenu_ && fileMenu_->objectName() == name)
        return fileMenu_;
    if (aboutlw10_ && aboutlw10_->objectName() == name)
        return aboutlw10_;
    return nullptr;
}

} // namespace lw
