#include "ShellFixture.h"

#include "app/MenuWiring.h"
#include "power/LongRunModes.h"
#include "shell/ImageControl.h"
#include "shell/MenuCommands.h"
#include "shell/TrayClicks.h"
#include "shell/TrayIcon.h"
#include "platform/linux/QtMessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QDeadlineTimer>
#include <QSystemTrayIcon>

namespace nembra::test {
namespace {

using Reason = QSystemTrayIcon::ActivationReason;

// Runs the event loop until `ms` have passed.
void RunEvents(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct ClickCase {
    const char* name;
    std::vector<Reason> activations; // in quick succession
    std::vector<int> messages;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

const ClickCase kClickCases[] = {
    {"SingleClickAfterTheInterval", {QSystemTrayIcon::Trigger}, {traymsg::LeftButtonUp}},
    // A StatusNotifierItem host reports a double-click as two activations.
    {"TwoActivationsAreADoubleClick", {QSystemTrayIcon::Trigger, QSystemTrayIcon::Trigger}, {traymsg::LeftButtonDoubleClick}},
    // An XEmbed tray reports both presses and then the double-click itself.
    {"XEmbedDoubleClickCountsOnce", {QSystemTrayIcon::Trigger, QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick},
     {traymsg::LeftButtonDoubleClick}},
    {"DoubleClickAloneCancelsTheClick", {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick},
     {traymsg::LeftButtonDoubleClick}},
    {"RightClick", {QSystemTrayIcon::Context}, {traymsg::RightButtonUp}},
    {"RightClickReplacesAWaitingClick", {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context}, {traymsg::RightButtonUp}},
    {"MiddleClickIsNothing", {QSystemTrayIcon::MiddleClick}, {}},
};

class TrayClickCases : public ::testing::TestWithParam<ClickCase> {};

TEST_P(TrayClickCases, BecomeTheIconsMessagesAfterTheHandlerReturns)
{
    constexpr int kInterval = 60;
    TrayClicks clicks(kInterval);
    std::vector<int> got;
    QObject::connect(&clicks, &TrayClicks::message, [&got](int m) { got.push_back(m); });
    for (const Reason r : GetParam().activations)
        clicks.activated(r);
    // Nothing runs inside the tray's handler, which is still on the stack here.
    EXPECT_TRUE(got.empty());
    RunEvents(kInterval * 3);
    EXPECT_EQ(got, GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(Tray, TrayClickCases, ::testing::ValuesIn(kClickCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrayClicks, SingleClickWaitsForTheDoubleClickInterval)
{
    TrayClicks clicks(400);
    std::vector<int> got;
    QObject::connect(&clicks, &TrayClicks::message, [&got](int m) { got.push_back(m); });
    clicks.activated(QSystemTrayIcon::Trigger);
    RunEvents(50);
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(clicks.singleClickPending());
    // Two clicks further apart than the interval are two single clicks.
    RunEvents(450);
    clicks.activated(QSystemTrayIcon::Trigger);
    RunEvents(450);
    EXPECT_EQ(got, (std::vector<int>{traymsg::LeftButtonUp, traymsg::LeftButtonUp}));
}

class TrayTest : public ShellFixture {
protected:
    void SetUp() override
    {
        indicator->show();
        ctx.env.ShowTrayIcon = false;
        frmMain->mnuShowTrayIcon->setChecked(false);
        // As the start-up replay leaves it: the icon is off while the indicator shows.
        UpdateTrayIcon(ctx, *frmMain, kDefaultTrayPicture, kTrayTip, traymode::Delete, false);
        ConnectShellCommands(ctx, *frmMain, *indicator);
        ConnectAppMenuCommands(ctx, *frmMain);
        newLog();
    }
};

// The icon's removal waits until the handler that asked for it has returned: a menu command may
// run inside the tray's own handler.
TEST_F(TrayTest, RemovedIconGoesOnceTheCommandHasReturned)
{
    mnuIndicator_Click(ctx, *frmMain);
    ASSERT_TRUE(frmMain->trayState.exists);
    QCoreApplication::processEvents();
    ASSERT_TRUE(frmMain->trayIcon()->isVisible());

    mnuIndicator_Click(ctx, *frmMain);
    EXPECT_FALSE(frmMain->trayState.exists);
    EXPECT_TRUE(frmMain->trayIcon()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(frmMain->trayIcon()->isVisible());

    // Taken away and wanted back before the loop runs: it stays.
    mnuIndicator_Click(ctx, *frmMain);
    QCoreApplication::processEvents();
    mnuIndicator_Click(ctx, *frmMain);
    mnuIndicator_Click(ctx, *frmMain);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frmMain->trayState.exists);
    EXPECT_TRUE(frmMain->trayIcon()->isVisible());
}

TEST_F(TrayTest, DoubleClickOnTheIconShowsTheIndicatorThroughTheMessages)
{
    mnuIndicator_Click(ctx, *frmMain);
    ASSERT_FALSE(indicator->isVisible());
    frmMain->trayClicks()->activated(QSystemTrayIcon::Trigger);
    frmMain->trayClicks()->activated(QSystemTrayIcon::Trigger);
    RunEvents(50);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_TRUE(frmMain->mnuIndicator->isChecked());
    EXPECT_TRUE(popups.empty());
}

TEST_F(TrayTest, WithoutANotificationAreaTheIndicatorStays)
{
    desktop.tray = false;
    mnuIndicator_Click(ctx, *frmMain);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_TRUE(frmMain->mnuIndicator->isChecked());
    EXPECT_FALSE(frmMain->trayState.exists);
    for (QAction* a : {frmMain->mnuShowTrayIcon, frmMain->mnuShowLongRunInfo, frmMain->mnuShowTopMost})
        EXPECT_TRUE(a->isEnabled());
    EXPECT_EQ(newLog(), QStringList{QStringLiteral(
                            "User\tfrmMain: (mnuIndicator_Click) , Refused; no notification area to take over from the indicator")});

    // The grip's double-click goes the same way.
    doubleClick(indicator->imgCommon[0]);
    EXPECT_TRUE(indicator->isVisible());
}

TEST_F(TrayTest, ShowingAHiddenIndicatorNeedsNoTray)
{
    mnuIndicator_Click(ctx, *frmMain);
    desktop.tray = false; // the panel went away meanwhile
    mnuIndicator_Click(ctx, *frmMain);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_TRUE(frmMain->mnuIndicator->isChecked());
}

TEST_F(TrayTest, SecondStartShowsTheIndicator)
{
    mnuIndicator_Click(ctx, *frmMain);
    newLog();
    ShowIndicatorOnRequest(ctx, *frmMain);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_TRUE(frmMain->mnuIndicator->isChecked());
    EXPECT_FALSE(frmMain->trayState.exists);
    EXPECT_EQ(newLog(), QStringList{QStringLiteral("User\tfrmMain: (mnuIndicator_Click) , -> Checked; True")});

    // A shown one is only raised.
    ShowIndicatorOnRequest(ctx, *frmMain);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_TRUE(frmMain->mnuIndicator->isChecked());
    EXPECT_TRUE(newLog().isEmpty());
}

TEST_F(TrayTest, MenuOfTheItemOnlyWhereTheHostDrawsIt)
{
    EXPECT_EQ(frmMain->trayIcon()->contextMenu(), nullptr);

    FrmMain sni(ctx);
    desktop.drawsMenus = true;
    EXPECT_EQ(sni.trayIcon()->contextMenu(), sni.mnuMain);
}

TEST_F(TrayTest, NoticeFallsBackToAMessageBoxWithoutATray)
{
    desktop.tray = false;
    ShowTrayNotice(ctx, QStringLiteral("Nembra 2"), QStringLiteral("変更できませんでした。"));
    ASSERT_EQ(tp.messages.shown.size(), 1u);
    EXPECT_EQ(tp.messages.shown[0].title, QStringLiteral("Nembra 2"));
    EXPECT_EQ(tp.messages.shown[0].text, QStringLiteral("変更できませんでした。"));
    EXPECT_EQ(tp.messages.shown[0].icon, MsgIcon::Information);
}

// The refusal notice comes out of the tick (the power source's default applied): with the real
// boxes it must be left open while the call returns, or the tick would stop until OK.
TEST_F(TrayTest, NoticeBoxWithoutATrayDoesNotHoldTheCaller)
{
    desktop.tray = false;
    QtMessageBoxes real;
    ctx.platform.messages = &real;
    bool closedByTheTest = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        closedByTheTest = true;
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    rescue.start(5000);
    ShowTrayNotice(ctx, QStringLiteral("Nembra 2"), QStringLiteral("変更できませんでした。"));
    rescue.stop();
    EXPECT_FALSE(closedByTheTest) << "the notice waited for its OK";
    QMessageBox* open = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            open = box;
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("変更できませんでした。"));
    EXPECT_EQ(open->windowTitle(), QStringLiteral("Nembra 2"));
    delete open; // closing would leave it to an event loop this test does not run again
}

TEST_F(TrayTest, PlaceholderRunsTheProfileCommandForElementZero)
{
    ctx.CpuMaxClock = 600;
    ctx.CpuMinClock = 300;
    ctx.Profiles = {PowerProfile{QStringLiteral("設定.0"), 1, 2}};
    QAction* placeholder = frmMain->mnuProfileList.at(0);
    placeholder->setEnabled(true);
    placeholder->trigger();
    ASSERT_EQ(tp.longRun.changedSettings.size(), 1u);
    EXPECT_EQ(tp.longRun.changedSettings[0], (std::pair<int32_t, int32_t>{33, 66}));
    EXPECT_EQ(newLog().filter(QStringLiteral("mnuProfileList_Click")),
              QStringList{QStringLiteral("User\tfrmMain: (mnuProfileList_Click) Index: 0")});
    // A click leaves the check mark to the poll loop.
    EXPECT_FALSE(placeholder->isChecked());
}

} // namespace
} // namespace nembra::test
