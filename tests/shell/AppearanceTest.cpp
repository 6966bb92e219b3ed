/*
 * Checks how the shell follows the desktop's light or dark appearance. colorSchemeOfGtkTheme maps
 * a GTK_THEME value to a color scheme. followDesktopAppearance then gives the application a dark
 * palette for a dark scheme and keeps the light palette otherwise.
 */
#include "shell/Appearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QStyle>

#include <gtest/gtest.h>

namespace lw::test {
namespace {

TEST(Appearance, ReadsTheGtkThemeName)
{
    // A ":dark" variant or a "-dark" name means PreferDark, ":light" means PreferLight, and a
    // plain or empty name means NoPreference.
    struct Case {
        const char* theme;
        ColorScheme scheme;
    };
    for (const Case& c : std::vector<Case>{{"Adwaita:dark", ColorScheme::PreferDark},
                                           {"Adwaita-dark", ColorScheme::PreferDark},
                                           {"Adwaita:light", ColorScheme::PreferLight},
                                           {"Adwaita", ColorScheme::NoPreference},
                                           {"", ColorScheme::NoPreference}})
        EXPECT_EQ(colorSchemeOfGtkTheme(c.theme), c.scheme) << c.theme;
}

TEST(Appearance, ADarkDesktopGetsADarkPaletteAndALightOneKeepsItsOwn)
{
    // The test steers the scheme only through GTK_THEME, so it runs only where no session bus is
    // connected.
    if (QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "a session bus answers for the desktop here";
    const QPalette original = QApplication::palette();
    ASSERT_FALSE(isDark(original)); // the offscreen platform's palette is light

    // A plain theme name leaves the light palette in place.
    qputenv("GTK_THEME", "Adwaita");
    followDesktopAppearance(*qApp);
    EXPECT_FALSE(isDark(QApplication::palette()));

    qputenv("GTK_THEME", "Adwaita:dark");
    followDesktopAppearance(*qApp);
    EXPECT_TRUE(isDark(QApplication::palette()));

    // Restoring the variable and the palette keeps later tests on the original light palette.
    qunsetenv("GTK_THEME");
    QApplication::setPalette(original);
}

} // namespace
} // namespace lw::test
