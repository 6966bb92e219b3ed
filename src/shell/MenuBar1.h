#pragma once

#include <QMenuBar>
#include <QPointer>

class QAction;
class QMenu;

namespace lw {

// The program's one menu bar: a single menu, titled like its single item,
// "About Loopwright 10 v2". One shared instance, made on first use; the main
// window takes it as its own. Choosing an item runs the application's menu
// handler bound to the item's name. MenuBar1 is a fixed name, kept as given.
class MenuBar1 final : public QMenuBar {
    Q_OBJECT
public:
    static MenuBar1* instance();

    QMenu* fileMenu() const { return fileMenu_; }
    QAction* aboutItem() const { return aboutlw10_; }

    // The item of the given name ("FileMenu" or "aboutlw10"), or nullptr.
    QObject* item(const QString& name) const;

private:
    MenuBar1();

    QMenu* fileMenu_ = nullptr;
    QAction* aboutlw10_ = nullptr;
};

} // namespace lw
