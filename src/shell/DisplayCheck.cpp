/*
 * Turns a missing or unreachable display into a one-line message and exit status 1, in place of
 * the toolkit's abort. An environment check runs first. Then a message handler, chained in front
 * of the previous one, records warnings and ends the process on a fatal message, citing the last
 * warning. endOfDisplayCheck only disarms the handler.
 */
#include "shell/DisplayCheck.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace lw {

namespace {

std::atomic<bool> gWatching{false};
QtMessageHandler gPrevious = nullptr;
// The toolkit's last warning before it gave up: it names the display it tried.
std::string gLastWarning;

bool set(const char* name)
{
    const char* value = std::getenv(name);
    // An empty value counts the same as an unset one.
    return value != nullptr && *value != '\0';
}

// _exit ends the process at once, without exit handlers. Because this never returns, the previous
// handler and the toolkit's own abort do not run.
[[noreturn]] void endWith(const std::string& reason)
{
    const std::string message = "loopwright10: " + noDisplayMessage(reason) + "\n";
    std::fputs(message.c_str(), stderr);
    std::fflush(stderr);
    ::_exit(1);
}

void onToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (gWatching.load()) {
        if (type == QtWarningMsg || type == QtCriticalMsg) {
            gLastWarning = text.toStdString();
        } else if (type == QtFatalMsg) {
            endWith(gLastWarning.empty() ? std::string("the toolkit could not start its display platform")
                                         : "the toolkit says: " + gLastWarning);
        }
    }
    if (gPrevious)
        gPrevious(type, context, text);
}

} // namespace

std::string noDisplayMessage(const std::string& reason)
{
    return "cannot open a display (" + reason +
           "). Set DISPLAY to a running X server (for example DISPLAY=:0), or play in the terminal without "
           "a window: loopwright10 --play PROCESS.";
}

void exitUnlessADisplayCanOpen()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // X is assumed when the variable is unset, empty or starts with "xcb". Any other platform
    // skips this check and relies on the message handler alone.
    const bool xPlatform = platform == nullptr || *platform == '\0' || std::string(platform).rfind("xcb", 0) == 0;
    if (xPlatform && !set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        endWith("DISPLAY is not set");
    gWatching.store(true);
    gPrevious = qInstallMessageHandler(onToolkitMessage);
}

void endOfDisplayCheck()
{
    gWatching.store(false);
}

} // namespace lw
