/*
 * Decides whether the desktop wants a dark look and, if so, gives the application one. The
 * settings portal on the session bus is asked first, and GTK_THEME is read only when the portal
 * gives no answer. followDesktopAppearance then leaves an already dark palette alone and otherwise
 * sets Fusion with darkPalette.
 */
#include "shell/Appearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStyleFactory>

namespace lw {

namespace {

// The settings portal's value: 0 no preference, 1 dark, 2 light.
ColorScheme portalColorScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus there is nothing to ask, so the answer is no preference.
    if (!bus.isConnected())
        return ColorScheme::NoPreference;
    QDBusMessage read = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Short: a missing portal must not hold up the window.
    const QDBusMessage reply = bus.call(read, QDBus::Block, 200);
    // An error reply, a timeout or an empty answer all count as no preference, so the GTK theme is
    // consulted next.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return ColorScheme::NoPreference;
    QVariant value = reply.arguments().first();
    // The value comes wrapped in one or two variants.
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // A value that is not a number converts to 0 and falls to the default, as does any number
    // above 2.
    switch (value.toUInt()) {
    case 1: return ColorScheme::PreferDark;
    case 2: return ColorScheme::PreferLight;
    default: return ColorScheme::NoPreference;
    }
}

} // namespace

ColorScheme colorSchemeOfGtkTheme(const QString& gtkTheme)
{
    // For example, " Adwaita:Dark " becomes "adwaita:dark" and gives dark, as does "adwaita-dark".
    // "adwaita-light" gives no preference, because only ":light" marks light.
    const QString t = gtkTheme.trimmed().toLower();
    if (t.endsWith(QLatin1String(":dark")) || t.endsWith(QLatin1String("-dark")))
        return ColorScheme::PreferDark;
    if (t.endsWith(QLatin1String(":light")))
        return ColorScheme::PreferLight;
    return ColorScheme::NoPreference;
}

ColorScheme desktopColorScheme()
{
    const ColorScheme portal = portalColorScheme();
    if (portal != ColorScheme::NoPreference)
        return portal;
    return colorSchemeOfGtkTheme(qEnvironmentVariable("GTK_THEME"));
}

bool isDark(const QPalette& palette)
{
    // A palette is dark when its window background has less lightness than its window text.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230), disabled(128, 128, 128);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(61, 130, 210));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(110, 170, 240));
    p.setColor(QPalette::PlaceholderText, disabled);
    // Disabled text in all three text roles turns grey so that it stands apart from enabled text.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

void followDesktopAppearance(QApplication& app)
{
    if (desktopColorScheme() != ColorScheme::PreferDark || isDark(app.palette()))
        return;
    // If Fusion cannot be made, the current style stays, but the dark palette is still applied.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    app.setPalette(darkPalette());
}

} // namespace lw
