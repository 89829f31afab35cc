#include "ShellFixture.h"
#include "error/ProgramError.h"
#include "shell/MenuCommands.h"
#include "shell/PopupMenu.h"
#include "shell/TrayIcon.h"
#include "shell/WindowHelpers.h"

#include <QAction>
#include <QMenu>
#include <QWindow>

#include <cmath>

#include <functional>

namespace nembra {
namespace {

using test::ShellFixture;

class PopupMenuTest : public ShellFixture {
protected:
    // The items of a menu a user would see.
    static QStringList visibleNames(QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions()) {
            if (a->isVisible())
                out << a->objectName();
        }
        return out;
    }
};

TEST_F(PopupMenuTest, ModesPickTheMenuAndItsDefault)
{
    struct Case {
        int16_t mode;
        QMenu* menu;
        QAction* defaultItem;
    };
    const Case cases[] = {
        {0, frmMain->mnuMain, nullptr},
        {1, frmMain->mnuMain, frmMain->mnuProperty},
        {2, frmMain->mnuMain, frmMain->mnuIndicator},
        {3, frmMain->mnuLongRun, nullptr},
        {0, frmMain->mnuMain, nullptr}, // a default from an earlier popup does not linger
        {9, frmMain->mnuMain, nullptr},
    };
    for (const Case& c : cases) {
        popups.clear();
        ShowPopupMenu(ctx, *frmMain, frmMain.get(), c.mode);
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].menu, c.menu) << c.mode;
        EXPECT_EQ(popups[0].defaultItem, c.defaultItem) << c.mode;
        EXPECT_EQ(newLog(), (QStringList{
                                QStringLiteral("User\tmdlCommon: (ShowPopupMenu) Requested popup menus on mode %1 by user.").arg(c.mode),
                                QStringLiteral("User\tmdlCommon: (ShowPopupMenu) Operation completed."),
                            }));
    }
}

TEST_F(PopupMenuTest, LongRunModeShowsOnlyTheLongRunItems)
{
    frmMain->mnuLongRun->menuAction()->setVisible(false); // as while the profile entries are rebuilt
    ShowPopupMenu(ctx, *frmMain, indicator.get(), popupmode::LongRun);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_TRUE(frmMain->mnuLongRun->menuAction()->isVisible());
    const QStringList items = visibleNames(popups[0].menu);
    EXPECT_EQ(items.first(), QStringLiteral("mnuProfileOptions"));
    EXPECT_TRUE(items.contains(QStringLiteral("mnuLongRunMin")));
    EXPECT_FALSE(items.contains(QStringLiteral("mnuProperty")));
    EXPECT_FALSE(items.contains(QStringLiteral("mnuExit")));
}

TEST_F(PopupMenuTest, QuickOptionsFollowTheDebugInterface)
{
    ctx.env.EnableDebugInterface = false;
    ShowPopupMenu(ctx, *frmMain, indicator.get(), 0);
    EXPECT_EQ(visibleNames(frmMain->mnuOption), (QStringList{QStringLiteral("mnuOptions"), QStringLiteral("mnuDebug")}));

    ctx.env.EnableDebugInterface = true;
    ShowPopupMenu(ctx, *frmMain, indicator.get(), 0);
    EXPECT_EQ(visibleNames(frmMain->mnuOption),
              (QStringList{QStringLiteral("mnuOptions"), QStringLiteral("mnuDebug"), QStringLiteral("mnuOptionSep0"),
                           QStringLiteral("mnuShowTrayIcon"), QStringLiteral("mnuOptionSep1"), QStringLiteral("mnuShowTopMost"),
                           QStringLiteral("mnuShowLongRunInfo"), QStringLiteral("mnuIndicatorPos"),
                           QStringLiteral("mnuUseLayeredWindow"), QStringLiteral("mnuOptionSep2"), QStringLiteral("mnuUseSSTP"),
                           QStringLiteral("mnuSSTPProtocol"), QStringLiteral("mnuOptionSep3"), QStringLiteral("mnuUseHotkey")}));
}

TEST_F(PopupMenuTest, AnErrorInThePopupEndsInTheErrorHandler)
{
    frmMain->popMenu = [](QMenu*, QWidget*) { throw ProgramError(err::InvalidCall); };
    test::ExpectProcessEnd([&] { ShowPopupMenu(ctx, *frmMain, indicator.get(), 0); });
    bool reported = false;
    for (const QString& line : test::LogWithoutTimes(ctx))
        reported = reported || line.contains(QStringLiteral("[mdlCommon/ShowPopupMenu] 5:"));
    EXPECT_TRUE(reported);
}

class TrayCommandTest : public ShellFixture {
protected:
    void SetUp() override
    {
        indicator->show(); // its layout adds the icon
        ctx.env.ShowTrayIcon = true;
        frmMain->mnuShowTrayIcon->setChecked(true);
        newLog();
    }
};

TEST_F(TrayCommandTest, IconOffWhileTheIndicatorIsShown)
{
    mnuShowTrayIcon_Click(ctx, *frmMain);
    EXPECT_FALSE(ctx.env.ShowTrayIcon);
    EXPECT_FALSE(frmMain->mnuShowTrayIcon->isChecked());
    EXPECT_FALSE(frmMain->trayState.exists);
    EXPECT_EQ(newLog(), QStringList{QStringLiteral("User\tfrmMain: (mnuShowTrayIcon_Click) , -> Checked; False")});
    // The poll loop's picture change is dropped.
    UpdateTrayIcon(ctx, *frmMain, 11, QStringLiteral("Nembra 2"), traymode::Modify, false);
    EXPECT_FALSE(frmMain->trayState.exists);

    // Hiding the indicator brings the icon up with the default picture; showing it takes it away.
    mnuIndicator_Click(ctx, *frmMain);
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_TRUE(frmMain->trayState.exists);
    EXPECT_EQ(frmMain->trayState.pictureIndex, 14);
    for (QAction* a : {frmMain->mnuShowTrayIcon, frmMain->mnuShowLongRunInfo, frmMain->mnuShowTopMost})
        EXPECT_FALSE(a->isEnabled());
    mnuIndicator_Click(ctx, *frmMain);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_FALSE(frmMain->trayState.exists);
    EXPECT_TRUE(frmMain->mnuIndicator->isChecked());
    for (QAction* a : {frmMain->mnuShowTrayIcon, frmMain->mnuShowLongRunInfo, frmMain->mnuShowTopMost})
        EXPECT_TRUE(a->isEnabled());
    EXPECT_EQ(newLog(), (QStringList{QStringLiteral("User\tfrmMain: (mnuIndicator_Click) , -> Checked; False"),
                                     QStringLiteral("User\tfrmMain: (mnuIndicator_Click) , -> Checked; True")}));
}

TEST_F(TrayCommandTest, IconOnIsLeftAloneByTheIndicator)
{
    ASSERT_TRUE(frmMain->trayState.exists);
    mnuIndicator_Click(ctx, *frmMain);
    EXPECT_TRUE(frmMain->trayState.exists);
    mnuIndicator_Click(ctx, *frmMain);
    EXPECT_TRUE(frmMain->trayState.exists);
    UpdateTrayIcon(ctx, *frmMain, 14, QStringLiteral("Nembra 2"), traymode::Delete, false);
    EXPECT_TRUE(frmMain->trayState.exists);
}

TEST_F(TrayCommandTest, TurningTheIconOffWhileTheIndicatorIsHiddenStillDeletesIt)
{
    ctx.env.ShowTrayIcon = false;
    frmMain->mnuShowTrayIcon->setChecked(false);
    mnuIndicator_Click(ctx, *frmMain);
    ASSERT_TRUE(frmMain->trayState.exists);
    // The options dialog runs the command although the item is disabled.
    ctx.env.ShowTrayIcon = true;
    mnuShowTrayIcon_Click(ctx, *frmMain);
    EXPECT_FALSE(frmMain->trayState.exists);
}

TEST_F(TrayCommandTest, IconMessages)
{
    struct Case {
        bool indicatorVisible;
        int message;
        QMenu* menu;
        QAction* defaultItem;
    };
    const Case cases[] = {
        {true, traymsg::LeftButtonUp, frmMain->mnuLongRun, nullptr},
        {true, traymsg::RightButtonUp, frmMain->mnuMain, frmMain->mnuProperty},
        {false, traymsg::RightButtonUp, frmMain->mnuMain, frmMain->mnuIndicator},
        {false, traymsg::LeftButtonUp, frmMain->mnuLongRun, nullptr},
        {true, 512, nullptr, nullptr},
        {true, 513, nullptr, nullptr},
        {true, 516, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        indicator->setVisible(c.indicatorVisible);
        popups.clear();
        TrayIconMessage(ctx, *frmMain, c.message);
        if (!c.menu) {
            EXPECT_TRUE(popups.empty()) << c.message;
            continue;
        }
        ASSERT_EQ(popups.size(), 1u) << c.message;
        EXPECT_EQ(popups[0].menu, c.menu);
        EXPECT_EQ(popups[0].defaultItem, c.defaultItem);
        EXPECT_EQ(popups[0].owner, frmMain.get());
    }
}

TEST_F(TrayCommandTest, DoubleClickDoesWhatTheBoldItemSays)
{
    ctx.env.ShowTrayIcon = false;
    mnuIndicator_Click(ctx, *frmMain); // hidden
    TrayIconMessage(ctx, *frmMain, traymsg::LeftButtonDoubleClick);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_FALSE(frmMain->isVisible());
    TrayIconMessage(ctx, *frmMain, traymsg::LeftButtonDoubleClick);
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(frmMain->selectedTabKey(), QStringLiteral("tabGeneric"));
    EXPECT_EQ(newLog().last(), QStringLiteral("User\tfrmMain: (mnuProperty_Click)"));
}

TEST_F(TrayCommandTest, MenuItemsRunTheirCommandsWithTheMarkTheCommandSets)
{
    ConnectShellCommands(ctx, *frmMain, *indicator);
    // A user's click flips a checkable item before the command runs; the command must see the old mark.
    frmMain->mnuIndicator->trigger();
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_FALSE(frmMain->mnuIndicator->isChecked());
    frmMain->mnuIndicator->trigger();
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_TRUE(frmMain->mnuIndicator->isChecked());

    frmMain->mnuIndicatorPosList[2]->trigger();
    EXPECT_EQ(ctx.env.Position, 2);
    EXPECT_TRUE(frmMain->mnuIndicatorPosList[2]->isChecked());

    Q_EMIT frmMain->trayMessage(traymsg::RightButtonUp);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].defaultItem, frmMain->mnuProperty);

    frmMain->mnuShowTopMost->setChecked(false);
    ctx.env.ShowTopMost = false;
    frmMain->mnuShowTopMost->trigger();
    EXPECT_TRUE(ctx.env.ShowTopMost);
    EXPECT_TRUE(frmMain->mnuShowTopMost->isChecked());
    EXPECT_TRUE(indicator->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

class CommandTest : public ShellFixture {};

TEST_F(CommandTest, OnOffCommandsInvertMarkAndLog)
{
    struct Case {
        const char* procedure;
        bool EnvSettings::*setting;
        QAction* FrmMain::*item;
        void (*command)(AppContext&, FrmMain&);
    };
    const Case cases[] = {
        {"mnuShowTopMost_Click", &EnvSettings::ShowTopMost, &FrmMain::mnuShowTopMost, mnuShowTopMost_Click},
        {"mnuShowTrayIcon_Click", &EnvSettings::ShowTrayIcon, &FrmMain::mnuShowTrayIcon, mnuShowTrayIcon_Click},
        {"mnuShowLongRunInfo_Click", &EnvSettings::ShowLongRunInfo, &FrmMain::mnuShowLongRunInfo, mnuShowLongRunInfo_Click},
        {"mnuUseLayeredWindow_Click", &EnvSettings::DrawLayered, &FrmMain::mnuUseLayeredWindow, mnuUseLayeredWindow_Click},
        {"mnuSendToAllServer_Click", &EnvSettings::SendToAllServer, &FrmMain::mnuSendToAllServer, mnuSendToAllServer_Click},
        {"mnuUseSSTP_Click", &EnvSettings::UseSSTP, &FrmMain::mnuUseSSTP, mnuUseSSTP_Click},
        {"mnuUseHotkey_Click", &EnvSettings::UseHotkeys, &FrmMain::mnuUseHotkey, mnuUseHotkey_Click},
    };
    for (const Case& c : cases) {
        for (bool from : {false, true}) {
            SCOPED_TRACE(std::string(c.procedure) + (from ? " from true" : " from false"));
            ctx.env.*c.setting = from;
            (frmMain.get()->*c.item)->setChecked(!from); // the command sets the mark from the setting
            c.command(ctx, *frmMain);
            EXPECT_EQ(ctx.env.*c.setting, !from);
            EXPECT_EQ((frmMain.get()->*c.item)->isChecked(), !from);
            EXPECT_EQ(newLog().last(), QStringLiteral("User\tfrmMain: (%1) , -> Checked; %2")
                                           .arg(QLatin1String(c.procedure), from ? QStringLiteral("False") : QStringLiteral("True")));
        }
    }
}

TEST_F(CommandTest, SstpItemsEnableEachOther)
{
    struct Case {
        bool useSstp; // after the command
        bool direct;
        bool protocolsEnabled;
        bool sendToAllEnabled;
    };
    const Case cases[] = {{false, true, false, false}, {true, true, true, true}, {true, false, true, false}, {false, false, false, false}};
    for (const Case& c : cases) {
        ctx.env.TryDirectSSTP = c.direct;
        ctx.env.UseSSTP = !c.useSstp;
        mnuUseSSTP_Click(ctx, *frmMain);
        EXPECT_EQ(frmMain->mnuSSTPProtocol->menuAction()->isEnabled(), c.protocolsEnabled);
        EXPECT_EQ(frmMain->mnuSSTPProtocolList[0]->isEnabled(), c.protocolsEnabled);
        EXPECT_EQ(frmMain->mnuSSTPProtocolList[1]->isEnabled(), c.protocolsEnabled);
        EXPECT_EQ(frmMain->mnuSendToAllServer->isEnabled(), c.sendToAllEnabled);
    }

    mnuSSTPProtocolList_Click(ctx, *frmMain, 1);
    EXPECT_FALSE(ctx.env.TryDirectSSTP);
    EXPECT_FALSE(frmMain->mnuSSTPProtocolList[0]->isChecked());
    EXPECT_TRUE(frmMain->mnuSSTPProtocolList[1]->isChecked());
    EXPECT_FALSE(frmMain->mnuSendToAllServer->isEnabled());
    EXPECT_EQ(newLog().last(), QStringLiteral("User\tfrmMain: (mnuSSTPProtocolList_Click) , -> Checked; True"));
    mnuSSTPProtocolList_Click(ctx, *frmMain, 0);
    EXPECT_TRUE(ctx.env.TryDirectSSTP);
    EXPECT_TRUE(frmMain->mnuSSTPProtocolList[0]->isChecked());
    EXPECT_FALSE(frmMain->mnuSSTPProtocolList[1]->isChecked());
    EXPECT_TRUE(frmMain->mnuSendToAllServer->isEnabled());
}

TEST_F(CommandTest, HotkeyCommandLoadsOrReleasesTheHook)
{
    std::vector<std::pair<bool, bool>> calls; // (install, flag)
    frmMain->actions.installKeyhook = [&](bool flag) { calls.push_back({true, flag}); };
    frmMain->actions.uninstallKeyhook = [&](bool flag) { calls.push_back({false, flag}); };
    ctx.env.UseHotkeys = false;
    mnuUseHotkey_Click(ctx, *frmMain);
    mnuUseHotkey_Click(ctx, *frmMain);
    EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}}));
}

TEST_F(CommandTest, PlainCommandsLog)
{
    struct Case {
        std::function<void(AppContext&, FrmMain&)> command;
        const char* line;
    };
    const Case cases[] = {
        {mnuOptions_Click, "User\tfrmMain: (mnuOptions_Click)"},
        {mnuProfileOptions_Click, "User\tfrmMain: (mnuProfileOptions_Click)"},
        {mnuVersionInfo_Click, "User\tfrmMain: (mnuVersionInfo_Click)"},
        {mnuProperty_Click, "User\tfrmMain: (mnuProperty_Click)"},
        {[](AppContext& c, FrmMain& f) { EXPECT_FALSE(mnuStandby_Click(c, f)); }, "User\tfrmMain: (mnuStandby_Click) False"},
        {[](AppContext& c, FrmMain& f) { EXPECT_FALSE(mnuHibernate_Click(c, f)); }, "User\tfrmMain: (mnuHibernate_Click) False"},
    };
    for (const Case& c : cases) {
        c.command(ctx, *frmMain);
        EXPECT_EQ(newLog(), QStringList{QString::fromUtf8(c.line)});
    }
    EXPECT_TRUE(frmMain->isVisible());
}

TEST_F(CommandTest, DebugCommandTogglesTheWindowAndItsMark)
{
    QWidget debugWindow;
    ctx.forms.frmDebug = &debugWindow;
    frmMain->mnuDebug->setChecked(false);
    mnuDebug_Click(ctx, *frmMain);
    EXPECT_TRUE(debugWindow.isVisible());
    EXPECT_TRUE(frmMain->mnuDebug->isChecked());
    mnuDebug_Click(ctx, *frmMain);
    EXPECT_FALSE(debugWindow.isVisible());
    EXPECT_EQ(newLog(), (QStringList{QStringLiteral("User\tfrmMain: (mnuDebug_Click) , -> Checked; True"),
                                     QStringLiteral("User\tfrmMain: (mnuDebug_Click) , -> Checked; False")}));
}

// Out of the task list, a minimised window has no way back but its command: every command that
// shows a window brings it back normal, and the debug item does not hide what cannot be seen.
TEST_F(CommandTest, AMinimisedWindowComesBackNormalWithItsCommand)
{
    QWidget debugWindow;
    ctx.forms.frmDebug = &debugWindow;
    struct Case {
        const char* what;
        std::function<QWidget*()> open;
    };
    const Case cases[] = {
        {"properties", [&] { mnuProperty_Click(ctx, *frmMain); return static_cast<QWidget*>(frmMain.get()); }},
        {"debug window", [&] { mnuDebug_Click(ctx, *frmMain); return &debugWindow; }},
        {"indicator from a second start", [&] { ShowIndicatorOnRequest(ctx, *frmMain); return static_cast<QWidget*>(indicator.get()); }},
    };
    frmMain->mnuDebug->setChecked(false);
    indicator->show();
    for (const Case& c : cases) {
        QWidget* window = c.open();
        ASSERT_TRUE(window->isVisible()) << c.what;
        window->setWindowState(Qt::WindowMinimized);
        ASSERT_TRUE(window->isMinimized());
        EXPECT_EQ(c.open(), window);
        EXPECT_TRUE(window->isVisible()) << c.what;
        EXPECT_FALSE(window->isMinimized()) << c.what;
    }
    EXPECT_TRUE(frmMain->mnuDebug->isChecked());
    // Shown and not minimised, the debug item still hides the window.
    mnuDebug_Click(ctx, *frmMain);
    EXPECT_FALSE(debugWindow.isVisible());
    EXPECT_FALSE(frmMain->mnuDebug->isChecked());
}

TEST_F(CommandTest, LongRunInformationShowsAHiddenIndicator)
{
    indicator->show();
    mnuIndicator_Click(ctx, *frmMain);
    ASSERT_FALSE(indicator->isVisible());
    mnuShowLongRunInfo_Click(ctx, *frmMain);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_FALSE(frmMain->mnuIndicator->isChecked());
    EXPECT_FALSE(frmMain->mnuShowTopMost->isEnabled());
}

TEST(LayerAlpha, BytesFromPercent)
{
    const std::pair<int16_t, uint8_t> cases[] = {{100, 254}, {75, 191}, {50, 127}, {1, 2}, {0, 0}};
    for (const auto& [percent, byte] : cases)
        EXPECT_EQ(LayerAlphaByte(percent), byte) << percent;
}

class TranslucencyTest : public ShellFixture {};

TEST_F(TranslucencyTest, OnOffAndTheAlphaKept)
{
    indicator->show();
    ctx.env.DrawLayered = false;
    ctx.env.LayerAlpha = 100;
    mnuUseLayeredWindow_Click(ctx, *frmMain);
    EXPECT_DOUBLE_EQ(indicator->windowOpacity(), 254 / 255.0);
    EXPECT_DOUBLE_EQ(frmMain->windowOpacity(), 1.0); // only the indicator is made layered
    mnuUseLayeredWindow_Click(ctx, *frmMain);
    EXPECT_DOUBLE_EQ(indicator->windowOpacity(), 1.0);
    // The slider of the options dialog refreshes the alpha directly.
    ctx.env.LayerAlpha = 0;
    EnumWindowsApplyLayered(ctx, 1);
    EXPECT_DOUBLE_EQ(indicator->windowOpacity(), 0.0);
}

TEST_F(TranslucencyTest, PlatformWithoutLayeredWindows)
{
    ctx.PlatformTag = QStringLiteral("Win98");
    indicator->show();
    newLog();
    ctx.env.DrawLayered = false;
    frmMain->mnuUseLayeredWindow->setChecked(false);
    mnuUseLayeredWindow_Click(ctx, *frmMain);
    EXPECT_TRUE(frmMain->mnuUseLayeredWindow->isEnabled());
    EXPECT_TRUE(newLog().isEmpty());

    frmMain->mnuUseLayeredWindow->setChecked(true);
    mnuUseLayeredWindow_Click(ctx, *frmMain);
    EXPECT_FALSE(frmMain->mnuUseLayeredWindow->isChecked());
    EXPECT_FALSE(frmMain->mnuUseLayeredWindow->isEnabled());
    EXPECT_FALSE(ctx.env.DrawLayered);
    EXPECT_DOUBLE_EQ(indicator->windowOpacity(), 1.0);
    EXPECT_TRUE(newLog().isEmpty());
}

TEST_F(TranslucencyTest, TopMostFlagFollowsTheCommandAndActivation)
{
    indicator->show();
    indicator->move(40, 50);
    ctx.env.ShowTopMost = false;
    mnuShowTopMost_Click(ctx, *frmMain);
    EXPECT_TRUE(indicator->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(indicator->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(indicator->isVisible());
    mnuShowTopMost_Click(ctx, *frmMain);
    EXPECT_FALSE(indicator->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->pos(), QPoint(40, 50));
    EXPECT_TRUE(indicator->windowFlags().testFlag(Qt::FramelessWindowHint));

    // Activation puts it back on top while the item is checked.
    frmMain->mnuShowTopMost->setChecked(true);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(indicator.get(), &activate);
    EXPECT_TRUE(indicator->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

class ReplayTest : public ShellFixture {};

TEST_F(ReplayTest, EverySettingAndMarkEndsAsStored)
{
    struct Case {
        bool topMost, tray, longRun, layered, sendToAll, direct, sstp, hotkeys;
        int16_t position;
    };
    const Case cases[] = {
        {true, true, true, true, true, true, true, true, 3},
        {false, false, false, false, false, false, false, false, 0},
        {true, false, true, false, true, false, true, false, 1},
        {false, true, false, true, false, true, false, true, 2},
        {true, true, false, false, true, false, false, true, 3},
    };
    indicator->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EnvSettings& env = ctx.env;
        env.ShowTopMost = c.topMost;
        env.ShowTrayIcon = c.tray;
        env.ShowLongRunInfo = c.longRun;
        env.DrawLayered = c.layered;
        env.SendToAllServer = c.sendToAll;
        env.TryDirectSSTP = c.direct;
        env.UseSSTP = c.sstp;
        env.UseHotkeys = c.hotkeys;
        env.Position = c.position;
        bool hooked = false;
        frmMain->actions.installKeyhook = [&](bool) { hooked = true; };
        frmMain->actions.uninstallKeyhook = [&](bool) { hooked = false; };
        ReplayStoredSettings(ctx, *frmMain);

        EXPECT_EQ(env.ShowTopMost, c.topMost);
        EXPECT_EQ(env.ShowTrayIcon, c.tray);
        EXPECT_EQ(env.ShowLongRunInfo, c.longRun);
        EXPECT_EQ(env.DrawLayered, c.layered);
        EXPECT_EQ(env.SendToAllServer, c.sendToAll);
        EXPECT_EQ(env.TryDirectSSTP, c.direct);
        EXPECT_EQ(env.UseSSTP, c.sstp);
        EXPECT_EQ(env.UseHotkeys, c.hotkeys);
        EXPECT_EQ(env.Position, c.position);
        EXPECT_EQ(frmMain->mnuShowTopMost->isChecked(), c.topMost);
        EXPECT_EQ(frmMain->mnuShowTrayIcon->isChecked(), c.tray);
        EXPECT_EQ(frmMain->mnuShowLongRunInfo->isChecked(), c.longRun);
        EXPECT_EQ(frmMain->mnuUseLayeredWindow->isChecked(), c.layered);
        EXPECT_EQ(frmMain->mnuSendToAllServer->isChecked(), c.sendToAll);
        EXPECT_EQ(frmMain->mnuSSTPProtocolList[0]->isChecked(), c.direct);
        EXPECT_EQ(frmMain->mnuSSTPProtocolList[1]->isChecked(), !c.direct);
        EXPECT_EQ(frmMain->mnuUseSSTP->isChecked(), c.sstp);
        EXPECT_EQ(frmMain->mnuUseHotkey->isChecked(), c.hotkeys);
        for (int16_t i = 0; i < 4; ++i)
            EXPECT_EQ(frmMain->mnuIndicatorPosList[std::size_t(i)]->isChecked(), i == c.position);
        // And what the settings do is in effect.
        EXPECT_EQ(hooked, c.hotkeys);
        EXPECT_EQ(frmMain->trayState.exists, c.tray);
        EXPECT_EQ(indicator->width(), c.longRun ? 333 : 257);
        EXPECT_EQ(indicator->windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.topMost);
        EXPECT_EQ(indicator->windowOpacity() < 1.0, c.layered);
        EXPECT_EQ(frmMain->mnuSSTPProtocol->menuAction()->isEnabled(), c.sstp);
        EXPECT_EQ(frmMain->mnuSendToAllServer->isEnabled(), c.sstp && c.direct);
    }
}

TEST_F(ReplayTest, WithoutLayeredWindowsTheItemEndsUncheckedAndDisabled)
{
    ctx.PlatformTag = QStringLiteral("Win98");
    ctx.env.DrawLayered = false; // the store forces it off on such platforms
    indicator->show();
    ReplayStoredSettings(ctx, *frmMain);
    EXPECT_FALSE(frmMain->mnuUseLayeredWindow->isChecked());
    EXPECT_FALSE(frmMain->mnuUseLayeredWindow->isEnabled());
    EXPECT_DOUBLE_EQ(indicator->windowOpacity(), 1.0);
}

TEST_F(ReplayTest, RunsTheCommandsInStartUpOrder)
{
    indicator->show();
    ReplayStoredSettings(ctx, *frmMain);
    QStringList procedures;
    for (const QString& line : newLog()) {
        if (line.startsWith(QLatin1String("User\tfrmMain: (")))
            procedures << line.section(u'(', 1).section(u')', 0, 0);
    }
    EXPECT_EQ(procedures, (QStringList{QStringLiteral("mnuIndicatorPosList_Click"), QStringLiteral("mnuShowTopMost_Click"),
                                       QStringLiteral("mnuShowTrayIcon_Click"), QStringLiteral("mnuShowLongRunInfo_Click"),
                                       QStringLiteral("mnuUseLayeredWindow_Click"), QStringLiteral("mnuSendToAllServer_Click"),
                                       QStringLiteral("mnuSSTPProtocolList_Click"), QStringLiteral("mnuUseSSTP_Click"),
                                       QStringLiteral("mnuUseHotkey_Click")}));
}

} // namespace
} // namespace nembra
