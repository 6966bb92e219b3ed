#pragma once

#include <QPalette>
#include <QString>

class QApplication;

namespace lw {

enum class ColorScheme { NoPreference, PreferDark, PreferLight };

// What the desktop asks for, from its settings portal (org.freedesktop.appearance
// color-scheme) or, without one, from a GTK theme name ending in ":dark" or "-dark".
ColorScheme desktopColorScheme();
ColorScheme colorSchemeOfGtkTheme(const QString& gtkTheme);

// A palette for a dark desktop, for platform themes that do not supply one.
QPalette darkPalette();
bool isDark(const QPalette& palette);

// Makes the window follow the desktop's light or dark appearance. Desktops
// whose Qt platform theme already gives a dark palette keep it; otherwise a
// dark desktop gets the Fusion style with a dark palette.
void followDesktopAppearance(QApplication& app);

} // namespace lw
