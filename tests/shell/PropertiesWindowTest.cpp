/*
 * Checks frmMain, the properties window, from its construction to the ways it closes. Some tests
 * build the window themselves to compare controls made at load with controls made at first show;
 * the rest use the fixture's window and send it synthetic key events. What a figure label keeps
 * and what it draws are read separately, because a value may wait until its tab is shown. Log
 * checks depend on newLog() returning only the lines written since its last call, so each call
 * also sets the starting point for the next.
 */
#include "ShellFixture.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

namespace nembra {
namespace {

// Adds keyboard input and a check of the visible frame to the shell fixture. Keys go to a child
// control rather than to the window, so a passing test shows that the window sees keys while one
// of its controls is the target.
class PropertiesWindowTest : public test::ShellFixture {
protected:
    // sendEvent delivers before it returns, so the event can live on the stack and a test can
    // check the result on its next line.
    void key(QWidget* target, QEvent::Type type, int code, Qt::KeyboardModifiers mods)
    {
        QKeyEvent event(type, code, mods);
        QApplication::sendEvent(target, &event);
    }
    // Qt reports Tab with Shift held as Key_Backtab, so the key code has to change along with the
    // modifiers. Press and release are both sent as for a real keystroke; the tab must move one
    // step for the pair, not one for each.
    void ctrlTab(bool shift)
    {
        const int code = shift ? Qt::Key_Backtab : Qt::Key_Tab;
        const Qt::KeyboardModifiers mods = shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier;
        key(frmMain->cmdClose, QEvent::KeyPress, code, mods);
        key(frmMain->cmdClose, QEvent::KeyRelease, code, mods);
    }
    // Returns the index of the one visible frame, or 99 when none or several are visible, so
    // overlapping frames fail a test as surely as a missing one. isVisibleTo asks whether the
    // frame would show if the window did, which lets this work while the window is still hidden.
    std::size_t shownFrame()
    {
        std::size_t shown = 99;
        int count = 0;
        for (std::size_t i = 0; i < frmMain->fraContainer.size(); ++i) {
            if (frmMain->fraContainer[i]->isVisibleTo(frmMain.get())) {
                shown = i;
                ++count;
            }
        }
        return count == 1 ? shown : 99;
    }
};

// Builds its own window because the fixture's constructor calls newLog() after making frmMain,
// which would already have consumed the two load lines checked here.
TEST(PropertiesWindowLoad, LogsAndOpensOnTheFirstTab)
{
    test::TestPlatform tp;
    AppContext ctx{tp.platform()};
    FrmMain frmMain(ctx);
    EXPECT_EQ(test::LogWithoutTimes(ctx), (QStringList{QStringLiteral("Application\tfrmMain: (Load) Operation started."),
                                                       QStringLiteral("Application\tfrmMain: (Load) Operation completed.")}));
    EXPECT_EQ(frmMain.selectedTabKey(), QStringLiteral("tabGeneric"));
    EXPECT_TRUE(frmMain.isHidden());
    EXPECT_EQ(frmMain.size(), QSize(305, 241));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(frmMain.minimumSize(), frmMain.maximumSize());
    EXPECT_TRUE(frmMain.windowFlags().testFlag(Qt::Tool)); // no taskbar entry
    EXPECT_FALSE(frmMain.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(frmMain.windowIcon().isNull());
}

// The resident program makes the window's controls only when it first shows. Until then the
// figures the tick writes are kept, and the window it then opens is the one made at load.
TEST(PropertiesWindowLoad, ControlsMadeAtFirstShowKeepTheFiguresAndTheLayout)
{
    test::TestPlatform tp;
    AppContext ctx{tp.platform()};
    FrmMain atLoad(ctx);
    FrmMain later(ctx, nullptr, FrmMain::Controls::AtFirstShow);
    // Both windows write to the same context's log, so the first two lines belong to atLoad and
    // are skipped.
    EXPECT_EQ(test::LogWithoutTimes(ctx).mid(2), (QStringList{QStringLiteral("Application\tfrmMain: (Load) Operation started."),
                                                             QStringLiteral("Application\tfrmMain: (Load) Operation completed.")}));
    // The load is logged as completed although no control exists yet: there are no group boxes,
    // and the selected key is empty rather than that of the first tab.
    EXPECT_FALSE(later.controlsMade());
    EXPECT_EQ(later.findChildren<QGroupBox*>().size(), 0);
    EXPECT_EQ(later.selectedTabKey(), QString());
    later.historyChanged(600); // nothing to redraw yet
    // Ctrl+Tab would normally change the tab; with no tabs made it must pass without effect.
    later.Form_KeyUp(Qt::Key_Tab, Qt::ControlModifier);

    // Written while nothing shows, as the tick does.
    later.lblCurrentClock->setText(u"300MHz");
    // The enabled state has to survive until the controls are made, just like the texts.
    later.lblCustomSetting->setEnabled(false);
    later.lblBatteryRemainTime->setText(u"42分");

    later.OpenOnTab(QStringLiteral("tabLongRun"));
    ASSERT_TRUE(later.controlsMade());
    EXPECT_TRUE(later.isVisible());
    EXPECT_EQ(later.selectedTabKey(), QStringLiteral("tabLongRun"));
    // The cast reads the text QLabel really holds, so this proves the kept figure was handed over
    // and not merely remembered by ValueLabel.
    EXPECT_EQ(static_cast<QLabel*>(later.lblCurrentClock)->text(), QStringLiteral("300MHz"));
    EXPECT_TRUE(later.lblCurrentClock->isVisible());
    EXPECT_FALSE(later.lblCustomSetting->isEnabled());
    // The labels took their figures before any frame existed, so making the controls must also put
    // each one into the frame of its tab.
    EXPECT_EQ(later.lblCurrentClock->parentWidget(), later.fraContainer[1]);
    EXPECT_EQ(later.lblBatteryRemainTime->parentWidget(), later.fraContainer[2]);
    later.OpenOnTab(QStringLiteral("tabPowerStatus"));
    EXPECT_EQ(static_cast<QLabel*>(later.lblBatteryRemainTime)->text(), QStringLiteral("42分"));

    // The same window as one made at load: size, and every control where it sits there.
    atLoad.OpenOnTab(QStringLiteral("tabPowerStatus"));
    // Both windows now stand on tabPowerStatus. That matters for the comparison below, since a
    // different tab would make the visibility of the frames differ.
    EXPECT_EQ(later.size(), atLoad.size());
    QStringList differ;
    // Controls are paired by object name, and unnamed widgets are passed over because they have
    // nothing to be found by. Visibility is taken relative to each control's own window. Names are
    // collected instead of failing at the first, so one run lists every control that is out of
    // place.
    for (QWidget* w : atLoad.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty())
            continue;
        auto* twin = later.findChild<QWidget*>(w->objectName());
        if (!twin || twin->geometry() != w->geometry() || twin->isVisibleTo(&later) != w->isVisibleTo(&atLoad))
            differ << w->objectName();
    }
    EXPECT_TRUE(differ.isEmpty()) << differ.join(u' ').toStdString();
}

// However it is shown, the window has its controls.
TEST(PropertiesWindowLoad, AShowOtherThanTheCommandsMakesTheControlsToo)
{
    test::TestPlatform tp;
    AppContext ctx{tp.platform()};
    FrmMain later(ctx, nullptr, FrmMain::Controls::AtFirstShow);
    // A plain show() bypasses OpenOnTab, so the controls must come from the showing itself, with
    // the first tab selected.
    later.show();
    ASSERT_TRUE(later.controlsMade());
    EXPECT_TRUE(later.cmdClose->isVisible());
    EXPECT_EQ(later.selectedTabKey(), QStringLiteral("tabGeneric"));
}

// Pins the layout in pixels. Positions are relative to the parent, so a control moved to another
// parent needs new numbers here even if it looks the same on screen.
TEST_F(PropertiesWindowTest, ControlsSitWhereTheDialogPutsThem)
{
    EXPECT_EQ(frmMain->lblInfo[0]->geometry().topLeft(), QPoint(8, 8));
    EXPECT_EQ(frmMain->lblInfo[0]->width(), 289);
    EXPECT_EQ(frmMain->tstMain->geometry().topLeft(), QPoint(8, 28));
    EXPECT_EQ(frmMain->tstMain->width(), 289);
    // All frames share one rectangle; changing tabs only changes which of them is visible.
    for (QGroupBox* frame : frmMain->fraContainer)
        EXPECT_EQ(frame->geometry(), QRect(20, 56, 265, 137));
    EXPECT_EQ(frmMain->cmdClose->geometry(), QRect(232, 212, 65, 21));
    struct Row {
        QLabel* caption;
        ValueLabel* value;
        int y;
    };
    // The caption indexes do not follow the rows: lblInfo[6] stands at 68, between 3 and 4. The y
    // values start again at 20 with the power figures, which sit in a frame of their own. A
    // caption ends at 16 + 125 = 141, before its value at 148, and the value ends at 148 + 111 =
    // 259, inside the 265-pixel frame.
    const Row rows[] = {
        {frmMain->lblInfo[1], frmMain->lblCurrentClock, 20},      {frmMain->lblInfo[2], frmMain->lblVoltage, 36},
        {frmMain->lblInfo[3], frmMain->lblPercentage, 52},        {frmMain->lblInfo[6], frmMain->lblCustomSetting, 68},
        {frmMain->lblInfo[4], frmMain->lblMaxClock, 96},          {frmMain->lblInfo[5], frmMain->lblMinClock, 112},
        {frmMain->lblInfo[7], frmMain->lblCurrentPowerSource, 20}, {frmMain->lblInfo[8], frmMain->lblCurrentPowerStatus, 36},
        {frmMain->lblInfo[9], frmMain->lblBatteryRemainPercentage, 52}, {frmMain->lblInfo[10], frmMain->lblBatteryRemainTime, 68},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.caption->geometry().topLeft(), QPoint(16, r.y)) << r.caption->objectName().toStdString();
        EXPECT_EQ(r.caption->width(), 125);
        EXPECT_EQ(r.value->geometry().topLeft(), QPoint(148, r.y));
        EXPECT_EQ(r.value->width(), 111);
        // The asterisk is what a label holds until a first figure is written.
        EXPECT_EQ(r.value->text(), QStringLiteral("*"));
    }
    // The widest value the tick writes must fit in the font the label really uses.
    EXPECT_GE(frmMain->lblCustomSetting->width(),
              frmMain->lblCustomSetting->fontMetrics().horizontalAdvance(QStringLiteral("300MHz - 600MHz")));
    EXPECT_EQ(frmMain->linBorder[0]->geometry(), QRect(11, 87, 240, 1));
    EXPECT_EQ(frmMain->linBorder[1]->geometry(), QRect(12, 88, 240, 1));
}

// The poll loop writes the figures four times a second; a hidden window only keeps them.
TEST_F(PropertiesWindowTest, FiguresReachTheLabelsWhenShown)
{
    ValueLabel* clock = frmMain->lblCurrentClock; // on the LongRun tab
    ValueLabel* source = frmMain->lblCurrentPowerSource; // on the power tab
    clock->setText(u"600MHz");
    source->setText(u"バッテリー");
    EXPECT_EQ(clock->text(), QStringLiteral("600MHz"));
    // QLabel::text() is not virtual, so the cast reaches the drawn text, while the call through
    // ValueLabel gives the latest figure. The two differ as long as the label is not shown.
    EXPECT_EQ(static_cast<QLabel*>(clock)->text(), QStringLiteral("*"));

    frmMain->OpenOnTab(QStringLiteral("tabLongRun"));
    EXPECT_EQ(static_cast<QLabel*>(clock)->text(), QStringLiteral("600MHz"));
    EXPECT_EQ(static_cast<QLabel*>(source)->text(), QStringLiteral("*")); // its tab is not shown yet

    clock->setText(u"300MHz"); // shown: at once
    EXPECT_EQ(static_cast<QLabel*>(clock)->text(), QStringLiteral("300MHz"));

    frmMain->OpenOnTab(QStringLiteral("tabPowerStatus"));
    EXPECT_EQ(static_cast<QLabel*>(source)->text(), QStringLiteral("バッテリー"));
    EXPECT_EQ(source->text(), QStringLiteral("バッテリー"));
}

TEST_F(PropertiesWindowTest, EachTabShowsItsFrame)
{
    const char* keys[] = {"tabGeneric", "tabLongRun", "tabPowerStatus", "tabHistory"};
    // The window starts on tab 0, and the order makes every step a real change: QTabBar signals
    // nothing when the current index is set again, so beginning with 0 would test nothing.
    for (int i : {2, 0, 3, 1}) {
        frmMain->tstMain->setCurrentIndex(i); // as a click on the tab does
        EXPECT_EQ(frmMain->selectedTabKey(), QLatin1String(keys[i]));
        EXPECT_EQ(shownFrame(), std::size_t(i));
    }
    EXPECT_EQ(frmMain->fraContainer[0]->title(), QStringLiteral("コンピュータの情報"));
    EXPECT_TRUE(frmMain->fraContainer[0]->findChildren<QLabel*>().isEmpty());
    EXPECT_FALSE(QGuiApplication::overrideCursor()); // the hourglass is gone again
}

TEST_F(PropertiesWindowTest, CtrlTabCyclesAndWraps)
{
    // The window must be showing, because it takes keys only while visible.
    frmMain->show();
    struct Step {
        bool shift;
        int expected;
    };
    // Forward from 0 the steps pass 1, 2 and 3 and wrap to 0; backward they wrap from 0 to 3 at
    // once. The last step leaves tab 2 selected, which the checks after the loop rely on.
    const Step steps[] = {{false, 1}, {false, 2}, {false, 3}, {false, 0}, {true, 3}, {true, 2}, {true, 1}, {true, 0}, {true, 3}, {true, 2}};
    for (const Step& s : steps) {
        ctrlTab(s.shift);
        EXPECT_EQ(frmMain->tstMain->currentIndex(), s.expected);
        EXPECT_EQ(shownFrame(), std::size_t(s.expected));
    }
    // Tab alone, Alt+Tab without Ctrl and an auto-repeated release change no tab.
    key(frmMain->cmdClose, QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    key(frmMain->cmdClose, QEvent::KeyRelease, Qt::Key_Tab, Qt::AltModifier);
    // The final argument marks the event as an auto-repeat; otherwise it equals a release that
    // would move on to tab 3.
    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_Tab, Qt::ControlModifier, QString(), true);
    QApplication::sendEvent(frmMain->cmdClose, &repeated);
    EXPECT_EQ(frmMain->tstMain->currentIndex(), 2);
    // Ctrl+Alt+Tab counts: Alt is not looked at.
    key(frmMain->tstMain, QEvent::KeyRelease, Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(frmMain->tstMain->currentIndex(), 3);
}

// Both windows are visible, so only the target of the keys tells them apart. If the indicator's
// keys were taken, Ctrl+Tab would select tab 1 and Esc would hide frmMain.
TEST_F(PropertiesWindowTest, KeysOfOtherWindowsAreNotTaken)
{
    frmMain->show();
    indicator->show();
    key(indicator.get(), QEvent::KeyRelease, Qt::Key_Tab, Qt::ControlModifier);
    key(indicator.get(), QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(frmMain->tstMain->currentIndex(), 0);
    EXPECT_TRUE(frmMain->isVisible());
}

TEST_F(PropertiesWindowTest, EscEnterAndTheCloseBoxHide)
{
    for (int code : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // The previous key hid the window, so every pass has to show it again.
        frmMain->show();
        key(frmMain->tstMain, QEvent::KeyPress, code, Qt::NoModifier);
        EXPECT_FALSE(frmMain->isVisible()) << code;
        // Exactly one line is expected, so a key that closed the window twice over would fail
        // here.
        EXPECT_EQ(newLog(), QStringList{QStringLiteral("Application\tfrmMain: (cmdClose_Click)")});
    }

    frmMain->show();
    bool cancel = false;
    // With unload mode 0 the handler sets cancel and hides the window, so the object and its menus
    // live on.
    frmMain->Form_QueryUnload(0, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_FALSE(frmMain->isVisible());
    EXPECT_EQ(newLog(), (QStringList{QStringLiteral("Application\tfrmMain: (QueryUnload) Operation started."),
                                     QStringLiteral("Application\tfrmMain: (QueryUnload) , UnloadMode; 0"),
                                     QStringLiteral("Application\tfrmMain: (QueryUnload) Operation completed.")}));
    // Hidden, the window takes no keys: the keyboard preview is off while it does not show.
    key(frmMain->tstMain, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(newLog(), QStringList{});
    // The menus and the window keep working after a close.
    frmMain->OpenOnTab(QStringLiteral("tabLongRun"));
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(shownFrame(), 1u);
}

TEST_F(PropertiesWindowTest, AnyOtherCloseReasonEndsTheProgram)
{
    bool cancel = false;
    // The handler is expected to end the process, so it runs inside ExpectProcessEnd. The result
    // is only required to differ from -999; no particular exit code is fixed.
    EXPECT_NE(test::ExpectProcessEnd([&] { frmMain->Form_QueryUnload(1, cancel); }), -999);
    const QStringList log = newLog();
    // An assertion rather than an expectation, since a shorter log would make the indexing below
    // run past its end.
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log[1], QStringLiteral("Application\tfrmMain: (QueryUnload) , UnloadMode; 1"));
    // The close goes through the same exit command as the menu, so whatever that command does on
    // the way out happens here too.
    EXPECT_EQ(log[2], QStringLiteral("User\tfrmMain: (mnuExit_Click)"));
}

} // namespace
} // namespace nembra
