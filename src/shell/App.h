#pragma once

#include "Version.h"

#include <QApplication>
#include <QString>

#include <functional>
#include <map>

namespace lw {

// The version the application carries (project(VERSION) in CMake), a final release.
struct VersionData {
    int major = version::kMajor;
    int minor = version::kMinor;
    int bug = version::kPatch;
    // 3 marks a final release (0 development, 1 alpha, 2 beta).
    int stageCode = 3;
    int nonRelease = 0;
    QString shortVersion;
    QString longVersion;
    QString packageInfo;

    QString text() const { return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(bug); }
};

// The desktop application. Its one handler of its own is the About item's.
class App final : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);

    const VersionData& version() const { return version_; }

    // Menu handlers by item name; the item "aboutlw10" is bound when the
    // application is made.
    void bindMenuHandler(const QString& itemName, std::function<bool()> handler);
    // Runs the handler bound to `itemName`; false when there is none.
    bool runMenuHandler(const QString& itemName);

    // Shows the About box (modal) and returns false once it is dismissed.
    // A fixed name, kept as given (a member, so its leading underscore is allowed).
    bool _aboutlw10_Action();

private:
    VersionData version_;
    std::map<QString, std::function<bool()>> menuHandlers_;
};

} // namespace lw
