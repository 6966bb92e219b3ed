#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <functional>

class QWidget;

namespace lw {

// The window manager asks a window to close with a WM_DELETE_WINDOW client
// message. While a modal box blocks the window the toolkit drops that request
// without a word, so the program could not be closed from its frame; this
// filter hears the request before the toolkit does. Only on X11; elsewhere it
// does nothing.
class WindowManagerCloseWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    // Main thread. `onBlockedClose` runs for a close request to `window`
    // that arrives while a modal box blocks it (an unblocked window gets its
    // close event as usual).
    WindowManagerCloseWatch(QWidget& window, std::function<void()> onBlockedClose);
    ~WindowManagerCloseWatch() override;

    // Main thread.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Any thread: whether an X event is the window manager's request to close
    // `window`, given the two atoms the request is made of.
    static bool isCloseRequest(const void* xcbEvent, std::uint32_t window, std::uint32_t wmProtocols,
                               std::uint32_t wmDeleteWindow);

private:
    QWidget& window_;
    std::function<void()> onBlockedClose_;
    std::uint32_t wmProtocols_ = 0;
    std::uint32_t wmDeleteWindow_ = 0;
};

} // namespace lw
