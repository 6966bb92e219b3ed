/*
 * Checks the window as it opens: its title, process rows, button and switch captions, control
 * geometry, fixed size, frame flags, member order and lookup, tab order and single About menu. A
 * last test checks a chasing-arrows wheel on its own, with no window, and finds that it animates
 * only while shown.
 */
#include "WindowFixture.h"

#include "shell/MenuBar1.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace lw::test {
namespace {

using WindowLayout = WindowFixture;

TEST_F(WindowLayout, OpensIdleWithTheFirstRowAndTextSelected)
{
    EXPECT_EQ(window->windowTitle(), "Loopwright 10 v2");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(choices()->currentIndex(), 0);
    // The six rows must appear in exactly this order, because processes are chosen by row index,
    // as the seed tests do through menuRow.
    EXPECT_EQ(choices()->currentText(), "slow down speed 1 (slow)");
    const QStringList rows{"slow down speed 1 (slow)", "slow down speed 2 (medium)", "slow down speed 3 (fast)",
                           "interrupted slow down",    "slow and restart",           "slow down bar by bar"};
    ASSERT_EQ(choices()->count(), rows.size());
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(choices()->itemText(i), rows[i]);
    EXPECT_EQ(play()->text(), "start");
    EXPECT_EQ(stop()->text(), "stop");
    EXPECT_TRUE(textPlay()->isEnabled());
    ASSERT_EQ(textPlay()->segmentCount(), 2);
    EXPECT_EQ(textPlay()->caption(0), "text");
    EXPECT_EQ(textPlay()->caption(1), "play");
    EXPECT_EQ(textPlay()->selectedIndex(), 0);
    expectIdle();
    EXPECT_TRUE(running().empty());
    EXPECT_TRUE(piano.calls().empty()); // building the window plays nothing
}

TEST_F(WindowLayout, PlacesEachControlOnTheCentreLine)
{
    struct Place {
        QWidget* widget;
        QRect rect;
    };
    // Expected geometry in content-area coordinates; each of these controls sits on one vertical
    // centre line.
    for (const Place& p : std::vector<Place>{
             {choices(), {45, 40, 210, 20}},
             {play(), {115, 110, 70, 20}},
             {wheel(), {133, 160, 34, 34}},
             {stop(), {115, 224, 70, 20}},
             {textPlay(), {95, 306, 110, 24}},
         }) {
        const QRect placed = p.widget->geometry();
        EXPECT_EQ(placed, p.rect) << p.widget->objectName().toStdString();
        // Centred in the content area as laid out: as much room left as right.
        ASSERT_NE(p.widget->parentWidget(), nullptr);
        // 2·left + width equals the parent's width only when the gaps on both sides are equal. For
        // choices, 2·45 + 210 = 300; for play, 2·115 + 70 = 300. This is the 300-pixel content
        // width checked in the next test.
        EXPECT_EQ(2 * placed.left() + placed.width(), p.widget->parentWidget()->width())
            << p.widget->objectName().toStdString();
    }
    // The two segments together fill the switch's 110 pixels.
    EXPECT_EQ(textPlay()->segment(0)->width() + textPlay()->segment(1)->width(), 110);
}

TEST_F(WindowLayout, HasAFixedContentSizeAndAsksForNoFrameButtons)
{
    EXPECT_EQ(window->centralWidget()->size(), QSize(300, 370));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    // None of the four frame buttons is requested in the window flags.
    for (Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                  Qt::WindowFullscreenButtonHint})
        EXPECT_FALSE(flags.testFlag(button)) << button;
    EXPECT_FALSE(window->isFullScreen());
}

TEST_F(WindowLayout, CreatesItsMembersInOrderAndAnswersThemByName)
{
    EXPECT_EQ(window->memberNames(),
              (std::vector<std::string>{"play", "NotePlayer1", "stop", "ChasingArrows1", "choices",
                                        "SlowDownMediumThread", "SlowDownFastThread", "SlowDownSlowThread",
                                        "InterruptedSlowDownThread", "SlowAndRestartThread", "SlowDownInBarThread",
                                        "text_play_select", "SlowDownSlowKivoThread"}));
    // NotePlayer1 exists but is not a QPushButton, so the typed lookup gives nullptr.
    EXPECT_EQ(window->member<QPushButton>("NotePlayer1"), nullptr); // a name answers only its own member
    EXPECT_EQ(window->member<QPushButton>("nonesuch"), nullptr);
    // Menu items are found by object name, the same way members are.
    EXPECT_NE(window->menuItem("FileMenu"), nullptr);
    EXPECT_NE(window->menuItem("aboutlw10"), nullptr);
}

TEST_F(WindowLayout, TabsFromStartToStopToTheMenuAndSkipsTheWheelAndSwitch)
{
    // The next widget that takes focus by Tab, following the focus chain.
    auto nextTabStop = [](QWidget* w) {
        // Walks the focus chain until it wraps back to w; w itself is returned when no other
        // widget takes Tab focus.
        for (QWidget* n = w->nextInFocusChain(); n != w; n = n->nextInFocusChain())
            if (n->focusPolicy() & Qt::TabFocus)
                return n;
        return w;
    };
    EXPECT_EQ(nextTabStop(play()), stop());
    EXPECT_EQ(nextTabStop(stop()), choices());
    // The wheel and both switch segments take no focus, so Tab skips them.
    EXPECT_EQ(wheel()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(textPlay()->segment(0)->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(textPlay()->segment(1)->focusPolicy(), Qt::NoFocus);
    // Neither button is marked as the default button.
    EXPECT_FALSE(play()->isDefault());
    EXPECT_FALSE(stop()->isDefault());
}

TEST_F(WindowLayout, HasOneMenuTitledLikeItsOneItem)
{
    QMenuBar* bar = window->menuBar();
    // The window's bar must be the same object that MenuBar1::instance() returns.
    ASSERT_EQ(bar, MenuBar1::instance());
    const auto menus = bar->actions();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0]->text(), "About Loopwright 10 v2");
    QMenu* menu = menus[0]->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* about = menu->actions()[0];
    EXPECT_EQ(about->text(), "About Loopwright 10 v2");
    // aboutlw10 is also the name runMenuHandler is given to open the About box.
    EXPECT_EQ(about->objectName(), "aboutlw10");
    EXPECT_TRUE(about->shortcut().isEmpty());
    EXPECT_TRUE(about->isEnabled());
    EXPECT_TRUE(about->isVisible());
}

TEST(ChasingArrowsWheel, AnimatesOnlyWhileShown)
{
    // With no window around it, the wheel's animation follows only its own show and hide.
    ChasingArrows wheel;
    EXPECT_FALSE(wheel.isAnimating());
    wheel.show();
    EXPECT_TRUE(wheel.isAnimating());
    QPixmap first = wheel.grab();
    // Waiting runs the event loop, which lets the animation move on between the two grabs.
    QTest::qWait(200);
    EXPECT_NE(wheel.grab().toImage(), first.toImage()); // it turned
    wheel.hide();
    EXPECT_FALSE(wheel.isAnimating());
}

} // namespace
} // namespace lw::test
