/*
 * Tests the shell application. It checks the twenty-line about text, the version data the App
 * carries, and the about menu item. That item opens a modal plain-text box with the about text,
 * both when idle and while a process plays. WindowFixture supplies the window, the choice controls
 * and start and stop.
 */
#include "WindowFixture.h"

#include "shell/AboutText.h"
#include "shell/App.h"

#include <QAction>
#include <QMessageBox>
#include <QTimer>

namespace lw::test {
namespace {

// qobject_cast yields null unless the running QCoreApplication is an App, so the test binary must
// create an App.
App& app()
{
    return *qobject_cast<App*>(QCoreApplication::instance());
}

TEST(AboutText, HasItsTwentyLinesInOrder)
{
    const QStringList lines = aboutLines();
    ASSERT_EQ(lines.size(), 20);
    const std::map<int, QString> fixed{
        {1, "Loopwright 10 v2"},
        {2, ""},
        {3, "Loopwright 10 v2 repeats an 8 bar section of the piano part from Ostravel (a piece I wrote for  the "
            "Quorrin Band)."},
        {4, "There are 6 options for the process of repeats:"},
        {5, "1) slow down speed 1 (slow) - increases the delay between each chord by 6.25% on every repeat of the 8 "
            "bars."},
        {6, "2) slow down speed 2 (medium) - increases the delay between each chord by 12.5% on every repeat of the 8 "
            "bars."},
        {7, "3) slow down speed 3 (fast) - increases the delay between each chord by 25% on every repeat of the 8 "
            "bars."},
        {8, "4) interrupted slow down - increases the delay as in option 3, but there is a 20% chance that the delay "
            "will be shortened by 25% instead of lengthened."},
        {9, "5) slow and restart - increases the delay by 25% but there is a 20% chance that the delay will be reset "
            "to its original value (0.25 seconds)."},
        {10, "6) slow down bar by bar - there is a 20% chance that the delay will increase by 25% from bar to bar "
             "rather than over the whole 8 bars as a whole."},
        {11, "The machine will run indefinitely until stopped by the user."},
        {12, ""},
        {16, ""},
        {17, "Thanks for listening to this loopwright."},
        {18, QString::fromUtf8("If you enjoyed it and would like to make a donation of 49p (\xC2\xA3"
                               "0.49) then please visit")},
        {20, "Thank you."},
    };
    // Line n is read from lines[n - 1].
    for (const auto& [line, text] : fixed)
        EXPECT_EQ(lines[line - 1], text) << "line " << line;
    // The maker, its contact and its site, all under the reserved example domain.
    for (int line : {13, 14, 15})
        EXPECT_FALSE(lines[line - 1].isEmpty()) << line;
    EXPECT_TRUE(lines[13].contains("@example.org"));
    EXPECT_TRUE(lines[14].contains("example.org"));
    EXPECT_TRUE(lines[18].endsWith("example.org/lwweb/lwpayment.html"));
    EXPECT_TRUE(lines[18].startsWith(lines[14].chopped(lines[14].endsWith('/') ? 1 : 0)));
    EXPECT_EQ(aboutText(), lines.join('\n'));
    EXPECT_FALSE(aboutText().endsWith('\n'));
}

TEST(Application, CarriesVersion120AsAFinalRelease)
{
    const VersionData& v = app().version();
    EXPECT_EQ(v.text(), "1.2.0");
    // Stage code 3 with nonRelease 0 and all three descriptive strings empty marks a final
    // release.
    EXPECT_EQ(v.stageCode, 3);
    EXPECT_EQ(v.nonRelease, 0);
    EXPECT_TRUE(v.shortVersion.isEmpty());
    EXPECT_TRUE(v.longVersion.isEmpty());
    EXPECT_TRUE(v.packageInfo.isEmpty());
    EXPECT_EQ(QCoreApplication::applicationVersion(), "1.2.0");
}

using AboutBox = WindowFixture;

TEST_F(AboutBox, ShowsTheAboutTextEachTimeTheItemIsChosenAlsoWhilePlaying)
{
    // The handler is the one the application bound itself when it was made.
    auto* item = qobject_cast<QAction*>(window->menuItem("aboutlw10"));
    ASSERT_NE(item, nullptr);

    QStringList shown;
    // trigger blocks in the box's own event loop, so a zero-delay timer queued beforehand fires
    // inside it. It records the text and accepts the box, which lets trigger return.
    auto readAndDismiss = [&] {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown << box->text();
            EXPECT_EQ(box->textFormat(), Qt::PlainText); // the address is shown, never opened
            box->accept();
        });
    };
    readAndDismiss();
    item->trigger(); // modal: returns once dismissed
    // Row 2 started shows the item stays enabled and works while music plays.
    choices()->setCurrentIndex(2);
    clickStart();
    EXPECT_TRUE(item->isEnabled());
    readAndDismiss();
    item->trigger();
    clickStop();

    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], aboutText());
    EXPECT_EQ(shown[1], shown[0]);
    // Calling the handler directly opens a new box; the queued close ends it, and the handler's
    // return value must then be false.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(app()._aboutlw10_Action());
}

} // namespace
} // namespace lw::test
