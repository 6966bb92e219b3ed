/*
 * Catches the window manager's close request for one window on X11, and runs a callback when a
 * modal box other than that window is active, because the toolkit would otherwise drop the
 * request. The constructor looks up the two atoms and installs the object as a native event filter
 * only if both are found; the destructor removes it. Each event passes through nativeEventFilter,
 * which uses isCloseRequest to match it. The filter always returns false, so the toolkit still
 * handles every event.
 */
#include "shell/WindowManagerClose.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace lw {

namespace {

std::uint32_t atomNamed(xcb_connection_t* connection, const char* name)
{
    // Because only-if-exists is set, an atom the server lacks comes back as 0. A failed request
    // gives a null reply, which is also returned as 0, so the caller only has to test for 0.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : 0;
}

} // namespace

WindowManagerCloseWatch::WindowManagerCloseWatch(QWidget& window, std::function<void()> onBlockedClose)
    : QObject(&window)
    , window_(window)
    , onBlockedClose_(std::move(onBlockedClose))
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    wmProtocols_ = atomNamed(x11->connection(), "WM_PROTOCOLS");
    wmDeleteWindow_ = atomNamed(x11->connection(), "WM_DELETE_WINDOW");
    if (wmProtocols_ != 0 && wmDeleteWindow_ != 0)
        qApp->installNativeEventFilter(this);
}

WindowManagerCloseWatch::~WindowManagerCloseWatch()
{
    if (qApp)
        qApp->removeNativeEventFilter(this);
}

bool WindowManagerCloseWatch::isCloseRequest(const void* xcbEvent, std::uint32_t window, std::uint32_t wmProtocols,
                                             std::uint32_t wmDeleteWindow)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
    // The high bit marks an event sent by another client, as a window manager's is.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* message = static_cast<const xcb_client_message_event_t*>(xcbEvent);
    // Format 32 is checked because data32 is read; its first word names the protocol being
    // requested.
    return message->format == 32 && message->window == window && message->type == wmProtocols &&
           message->data.data32[0] == wmDeleteWindow;
}

bool WindowManagerCloseWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // A widget without a native window has an id of 0, which no event could target.
    if (eventType != "xcb_generic_event_t" || window_.internalWinId() == 0)
        return false;
    if (!isCloseRequest(message, static_cast<std::uint32_t>(window_.internalWinId()), wmProtocols_, wmDeleteWindow_))
        return false;
    // Unblocked, the toolkit turns the request into a close event as usual.
    if (QApplication::activeModalWidget() != nullptr && QApplication::activeModalWidget() != &window_)
        onBlockedClose_();
    return false;
}

} // namespace lw
