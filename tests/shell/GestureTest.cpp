/*
 * Sends mouse events to the indicator and its child controls, then compares the log lines, popup
 * requests, positions and window states that follow. SetUp shows the indicator with the LongRun
 * information and empties the log, so a test starts from a known layout with no load lines
 * waiting. newLog hands back what was written since its last call, so calling it also discards; a
 * missing call shifts what the next comparison sees. Two tests run tables of gestures, and the
 * rest follow press, release, double-click, drag and close sequences step by step.
 */
#include "ShellFixture.h"
#include "shell/ImageControl.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>

namespace nembra {
namespace {

using test::ExpectProcessEnd;

class GestureTest : public test::ShellFixture {
protected:
    void SetUp() override
    {
        // Set before show, since the first show lays the strip out from this setting; with it off
        // lblCPUInfo is hidden and the tool buttons sit 76 pixels further left.
        ctx.env.ShowLongRunInfo = true;
        indicator->show();
        newLog();
    }

    QString userLine(const char* procedure, const char* message)
    {
        // A tab-separated category comes first, then the form and procedure; the trim drops the
        // space an empty message would leave at the end.
        return (QStringLiteral("User\tfrmIndicator: (") + QLatin1String(procedure) + QStringLiteral(") ")
                + QString::fromUtf8(message)).trimmed();
    }
    static QString popupLine(int mode)
    {
        return QStringLiteral("User\tmdlCommon: (ShowPopupMenu) Requested popup menus on mode %1 by user.").arg(mode);
    }
};

// Every gesture that pops a menu up: which control, which event, the menu, its default and the entry.
TEST_F(GestureTest, GesturesThatPopTheMenuUp)
{
    // Release goes through the release helper with the row's button; Move ignores that button and
    // sends a pointer move with the right button held.
    enum Kind { Release, Move };
    struct Case {
        const char* control;
        Kind kind;
        Qt::MouseButton button;
        // 1 expects mnuProperty as the default item, 3 expects the LongRun menu in place of the
        // main one, and 0 the main menu without a default.
        int mode;
        // As written to the log, which can differ from the control's name: lblBatteryLife logs
        // imgBatteryLife_MouseUp.
        const char* procedure;
        const char* message;
    };
    const Case cases[] = {
        {"imgCommon(1)", Release, Qt::LeftButton, 0, "imgCommon_MouseUp", ", vbLeftButton"},
        {"imgCommon(3)", Release, Qt::RightButton, 1, "imgCommon_MouseUp", ", vbRightButton"},
        {"imgCommon(5)", Release, Qt::RightButton, 1, "imgCommon_MouseUp", ", vbRightButton"},
        {"imgCommon(0)", Release, Qt::RightButton, 0, "imgCommon_MouseUp", ", vbRightButton"},
        {"imgCommon(1)", Release, Qt::RightButton, 0, "imgCommon_MouseUp", ", vbRightButton"},
        {"imgCommon(2)", Release, Qt::RightButton, 0, "imgCommon_MouseUp", ", vbRightButton"},
        {"imgCommon(4)", Release, Qt::RightButton, 0, "imgCommon_MouseUp", ", vbRightButton"},
        {"imgCommon(6)", Release, Qt::RightButton, 0, "imgCommon_MouseUp", ", vbRightButton"},
        {"imgCommon(7)", Release, Qt::RightButton, 0, "imgCommon_MouseUp", ", vbRightButton"},
        {"imgCommon(8)", Release, Qt::RightButton, 0, "imgCommon_MouseUp", ", vbRightButton"},
        {"imgToolBar(0)", Release, Qt::RightButton, 0, "imgToolBar_MouseUp", ", vbRightButton"},
        {"imgToolBar(2)", Release, Qt::RightButton, 0, "imgToolBar_MouseUp", ", vbRightButton"},
        {"lblBatteryPercentage", Release, Qt::RightButton, 0, "imgBatteryPercentage_MouseUp", ", vbRightButton"},
        {"lblBatteryLife", Release, Qt::RightButton, 0, "imgBatteryLife_MouseUp", ", vbRightButton"},
        {"lblCPUInfo", Release, Qt::RightButton, 0, "lblCPUInfo_MouseUp", ", vbRightButton"},
        {"lblCPUInfo", Release, Qt::LeftButton, 3, "lblCPUInfo_MouseUp", ", vbLeftButton"},
        {"frmIndicator", Move, Qt::NoButton, 0, "Form_MouseMove", ", vbRightButton"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + c.procedure);
        QWidget* target = QLatin1String(c.control) == QLatin1String("frmIndicator")
            ? indicator.get()
            : indicator->findChild<QWidget*>(QLatin1String(c.control));
        ASSERT_TRUE(target);
        // Emptied per row, so the single popup counted below is this gesture's.
        popups.clear();
        if (c.kind == Release)
            release(target, c.button);
        else
            sendMouse(target, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, {200, 1});
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].menu, c.mode == 3 ? frmMain->mnuLongRun : frmMain->mnuMain);
        EXPECT_EQ(popups[0].defaultItem, c.mode == 1 ? frmMain->mnuProperty : nullptr);
        EXPECT_EQ(popups[0].owner, indicator.get());
        const QStringList log = newLog();
        // Exactly three lines: the gesture, the request with its mode and the completion. An extra
        // line from a second handler would fail here.
        ASSERT_EQ(log.size(), 3);
        EXPECT_EQ(log[0], userLine(c.procedure, c.message));
        EXPECT_EQ(log[1], popupLine(c.mode));
        EXPECT_EQ(log[2], QStringLiteral("User\tmdlCommon: (ShowPopupMenu) Operation completed."));
    }
}

TEST_F(GestureTest, GesturesThatDoNothing)
{
    struct Case {
        const char* control;
        QEvent::Type type;
        Qt::MouseButton button;
    };
    // Near misses of gestures that do work: imgCommon(3) opens the properties on a left
    // double-click but not on a right one, and imgCommon(1) acts on a left or right release but
    // not on a middle one.
    const Case cases[] = {
        {"imgCommon(2)", QEvent::MouseButtonRelease, Qt::LeftButton},
        {"imgCommon(3)", QEvent::MouseButtonRelease, Qt::LeftButton},
        {"imgCommon(8)", QEvent::MouseButtonPress, Qt::LeftButton},
        {"imgCommon(1)", QEvent::MouseButtonRelease, Qt::MiddleButton},
        {"imgCommon(1)", QEvent::MouseButtonPress, Qt::RightButton},
        {"imgToolBar(1)", QEvent::MouseButtonPress, Qt::MiddleButton},
        {"lblBatteryPercentage", QEvent::MouseButtonRelease, Qt::LeftButton},
        {"lblBatteryLife", QEvent::MouseButtonRelease, Qt::LeftButton},
        {"lblBatteryLife", QEvent::MouseButtonDblClick, Qt::LeftButton},
        {"lblCPUInfo", QEvent::MouseButtonRelease, Qt::MiddleButton},
        {"imgCommon(1)", QEvent::MouseButtonDblClick, Qt::LeftButton},
        {"imgCommon(4)", QEvent::MouseButtonDblClick, Qt::LeftButton},
        {"imgToolBar(0)", QEvent::MouseButtonDblClick, Qt::LeftButton},
        {"imgCommon(3)", QEvent::MouseButtonDblClick, Qt::RightButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        QWidget* target = indicator->findChild<QWidget*>(QLatin1String(c.control));
        ASSERT_TRUE(target);
        const QPoint before = target->pos();
        // A release reports no button held any more, while a press or double-click reports its own
        // button as held, as Qt does for real events.
        sendMouse(target, c.type, c.button, c.type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(c.button));
        EXPECT_TRUE(popups.empty());
        EXPECT_TRUE(newLog().isEmpty());
        // A left press shifts imgCommon(1) by a pixel, so this shows that the right press in the
        // table does not.
        EXPECT_EQ(target->pos(), before);
    }
    // Moving over the background without the right button held.
    sendMouse(indicator.get(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {200, 1});
    EXPECT_TRUE(popups.empty());
    // Covers the whole table: had a double-click opened the properties, the window would still be
    // showing, as nothing in the loop hides it.
    EXPECT_TRUE(frmMain->isHidden());
}

TEST_F(GestureTest, PressMovesTheButtonAndReleasePutsItBackBeforeItsAction)
{
    ImageControl* menuButton = indicator->imgCommon[1];
    press(menuButton, Qt::LeftButton);
    EXPECT_EQ(menuButton->pos(), QPoint(10, 4));
    EXPECT_EQ(newLog(), QStringList{userLine("imgCommon_MouseDown", ", vbLeftButton")});
    QPoint duringPopup;
    // Takes the place of the popup and samples the button's position while the menu would be open;
    // (9, 3) there means the button went back before the command ran, not after. It captures
    // locals by reference, so it must not be called once this test returns.
    frmMain->popMenu = [&](QMenu*, QWidget*) { duringPopup = menuButton->pos(); };
    release(menuButton, Qt::LeftButton);
    EXPECT_EQ(duringPopup, QPoint(9, 3));
    newLog();

    ImageControl* standby = indicator->imgToolBar[0];
    press(standby, Qt::LeftButton);
    EXPECT_EQ(standby->pos(), QPoint(278, 4));
    // The release reaches the pressed control even when the pointer has left it.
    sendMouse(standby, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {-300, 40});
    EXPECT_EQ(standby->pos(), QPoint(277, 3));
    const QStringList log = newLog();
    EXPECT_EQ(log, (QStringList{userLine("imgToolBar_MouseDown", ", vbLeftButton"), userLine("imgToolBar_MouseUp", ", vbLeftButton"),
                                QStringLiteral("User\tfrmMain: (mnuStandby_Click) False")}))
        << log.join(u'\n').toStdString();
}

TEST_F(GestureTest, ToolButtonsRunTheirCommands)
{
    bool suspended = false;
    frmMain->actions.hibernate = [&] { suspended = true; return true; };
    press(indicator->imgToolBar[1], Qt::LeftButton);
    release(indicator->imgToolBar[1], Qt::LeftButton);
    EXPECT_TRUE(suspended);
    EXPECT_EQ(newLog().last(), QStringLiteral("User\tfrmMain: (mnuHibernate_Click) True"));

    // Calls the handlers directly rather than through events, with the press first so that the
    // button has a shift to undo.
    indicator->imgToolBar_MouseDown(2, Qt::LeftButton);
    newLog();
    // mnuExit_Click ends the process, so the release has to run inside the helper that expects
    // this.
    EXPECT_NE(ExpectProcessEnd([&] { indicator->imgToolBar_MouseUp(2, Qt::LeftButton); }), -999);
    const QStringList log = newLog();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[0], userLine("imgToolBar_MouseUp", ", vbLeftButton"));
    EXPECT_EQ(log[1], QStringLiteral("User\tfrmMain: (mnuExit_Click)"));
    EXPECT_EQ(indicator->imgToolBar[2]->pos(), QPoint(311, 3));
}

TEST_F(GestureTest, DoubleClicks)
{
    // The wordmark asks the next poll to repaint the gradation.
    ctx.poll.LastGradLevel = 2;
    doubleClick(indicator->imgCommon[2]);
    EXPECT_EQ(ctx.poll.LastGradLevel, -1);
    EXPECT_EQ(newLog(), QStringList{userLine("imgCommon_DblClick", "Index:2")});

    // The power icons open the properties on the power tab, the LongRun figures on the first.
    for (int index : {3, 5}) {
        // Both rounds start hidden and on the first tab; without this the round for 5 would pass
        // on what the round for 3 left behind.
        frmMain->hide();
        frmMain->SelectTab(QStringLiteral("tabGeneric"));
        doubleClick(indicator->imgCommon[std::size_t(index)]);
        EXPECT_TRUE(frmMain->isVisible());
        EXPECT_EQ(frmMain->selectedTabKey(), QStringLiteral("tabPowerStatus"));
        EXPECT_TRUE(frmMain->fraContainer[2]->isVisibleTo(frmMain.get()));
        EXPECT_FALSE(frmMain->fraContainer[0]->isVisibleTo(frmMain.get()));
        // The byte array behind constData lives until the end of the full expression, long enough
        // for userLine to copy the text into its QString.
        EXPECT_EQ(newLog(), QStringList{userLine("imgCommon_DblClick", QStringLiteral("Index:%1").arg(index).toUtf8().constData())});
    }
    frmMain->hide();
    doubleClick(indicator->lblCPUInfo);
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(frmMain->selectedTabKey(), QStringLiteral("tabGeneric"));
    EXPECT_TRUE(frmMain->fraContainer[0]->isVisibleTo(frmMain.get()));
    EXPECT_EQ(newLog(), QStringList{QStringLiteral("User\tfrmIndicator: (lblCPUInfo_DblClick)")});

    // The grip hides the indicator; the icon takes over.
    ctx.env.ShowTrayIcon = false;
    doubleClick(indicator->imgCommon[0]);
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_FALSE(frmMain->mnuIndicator->isChecked());
    // The icon exists although ShowTrayIcon is off: hiding the indicator overrides the setting.
    EXPECT_TRUE(frmMain->trayState.exists);
    EXPECT_EQ(newLog(), (QStringList{userLine("imgCommon_DblClick", "Index:0"),
                                     QStringLiteral("User\tfrmMain: (mnuIndicator_Click) , -> Checked; False")}));
}

TEST_F(GestureTest, GripShowsTheMovePointerAndDocksAfterADrag)
{
    EXPECT_EQ(indicator->imgCommon[0]->cursor().shape(), Qt::SizeAllCursor);
    ImageControl* grip = indicator->imgCommon[0];
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    indicator->move(screen.topLeft());

    const QPoint start = grip->mapToGlobal(QPoint(1, 1));
    const auto moveTo = [&](QPoint global, Qt::MouseButtons held) {
        // The local position is worked out afresh per event, because the grip travels with the
        // window while the global position is the fixed reference.
        QMouseEvent event(QEvent::MouseMove, QPointF(grip->mapFromGlobal(global)), QPointF(global), Qt::NoButton, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(grip, &event);
    };
    press(grip, Qt::LeftButton);
    // A jitter smaller than the drag distance is still part of a click.
    moveTo(start + QPoint(1, 0), Qt::LeftButton);
    EXPECT_EQ(indicator->pos(), screen.topLeft());
    // Dragged into the lower right quadrant; the offscreen system leaves the move to the window.
    const QPoint drop = start + QPoint(screen.width() - 200, screen.height() - 60);
    moveTo(drop, Qt::LeftButton);
    // The window moves by the same offset as the pointer. It is 333 wide with its left edge 200
    // from the screen's right, so it hangs over by 133 until docking.
    EXPECT_EQ(indicator->pos(), screen.topLeft() + QPoint(screen.width() - 200, screen.height() - 60));
    // The drag itself logs nothing; the new position is logged on release.
    EXPECT_TRUE(newLog().isEmpty());
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(grip->mapFromGlobal(drop)), QPointF(drop), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grip, &up);
    EXPECT_FALSE(indicator->isDragging());
    // The corner follows from the 333 by 22 strip: on an 800 by 600 screen the window is dropped
    // at (600, 540) and docks at (467, 578).
    EXPECT_EQ(indicator->pos(), screen.topLeft() + QPoint(screen.width() - 333, screen.height() - 22));
    EXPECT_EQ(ctx.env.Position, 3);
    EXPECT_TRUE(frmMain->mnuIndicatorPosList[3]->isChecked());
    EXPECT_EQ(newLog(), QStringList{QStringLiteral("User\tfrmMain: (mnuIndicatorPosList_Click) Index: 3")});

    // A press and release without travel is no drag and docks nothing.
    press(grip, Qt::LeftButton);
    release(grip, Qt::LeftButton);
    EXPECT_TRUE(newLog().isEmpty());
}

TEST_F(GestureTest, QueryUnloadLogsAndDoesNotCancel)
{
    // QWidget::close returns false when the close event is refused, so true means the query did
    // not cancel.
    EXPECT_TRUE(indicator->close());
    EXPECT_EQ(newLog(), (QStringList{QStringLiteral("Application\tfrmIndicator: (QueryUnload) Operation started."),
                                     QStringLiteral("Application\tfrmIndicator: (QueryUnload) Operation completed.")}));
}

} // namespace
} // namespace nembra
