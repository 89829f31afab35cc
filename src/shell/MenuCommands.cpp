/*
 * Carries out the commands of frmMain's menu and of the tray icon. A click arrives through
 * ConnectMenuItem, which restores the check mark, runs the command and traps ProgramError; tray
 * messages, a second program start and the start-up replay call the same commands directly. The
 * commands share the settings in ctx.env, the menu's check marks and the forms held in ctx.forms,
 * and write a log entry once their work is done. Since the toggles work from the current setting
 * or mark, running one twice undoes it.
 */
#include "shell/MenuCommands.h"

#include "core/AppContext.h"
#include "core/Commands.h"
#include "core/StoreValues.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "error/ProgramError.h"
#include "shell/FrmIndicator.h"
#include "shell/FrmMain.h"
#include "shell/Placement.h"
#include "shell/PopupMenu.h"
#include "shell/TrayIcon.h"
#include "shell/WindowHelpers.h"

#include <QAction>
#include <QMenu>

#include <functional>

namespace nembra {

namespace {

const QString kModule = QStringLiteral("frmMain");

// The procedure text is read as Latin-1, so callers pass plain ASCII names. With no message given,
// an empty string is logged.
void LogCommand(AppContext& ctx, const char* procedure, const QString& message = {})
{
    WriteLog(ctx, logcat::User, logev::Text, kModule, QLatin1String(procedure), message);
}

// Reads the mark at the moment of the call, so a command has to set its mark before building this
// text, or the log would show the old state.
QString CheckMessage(const QAction* item)
{
    return QStringLiteral(", -> Checked; ") + BooleanText(item->isChecked());
}

// Gives null both when the form is absent and when the object is not a FrmIndicator, so callers
// test the result before use.
FrmIndicator* Indicator(AppContext& ctx)
{
    return qobject_cast<FrmIndicator*>(ctx.forms.frmIndicator.data());
}

// Asks the window itself and not the mark of mnuIndicator. Qt also counts a minimised window as
// visible.
bool IndicatorVisible(AppContext& ctx)
{
    return ctx.forms.frmIndicator && ctx.forms.frmIndicator->isVisible();
}

// A command that opens a window of its own, through the hook its part fills in; then the log entry.
void OpenWindow(AppContext& ctx, const std::function<void()>& open, const char* procedure)
{
    // Calling an empty std::function throws std::bad_function_call, which ConnectMenuItem's
    // handler for ProgramError would not catch. An unfilled hook therefore opens nothing, and the
    // command is still logged.
    if (open)
        open();
    LogCommand(ctx, procedure);
}

// Sets an on/off setting and its mark to the opposite of the stored value, so the command brings both back.
void Replay(bool& setting, QAction* item, const std::function<void()>& command)
{
    // With a stored value of true, setting and mark become false, and the command inverts them to
    // true while doing its side effects. Both arguments must be the ones the command itself
    // toggles, otherwise the setting is left inverted.
    const bool stored = setting;
    setting = !stored;
    item->setChecked(!stored);
    command();
}

} // namespace

// Runs a command from a menu item. A check mark belongs to its command, so the mark the menu has
// already flipped is put back before the command decides. An error no one traps ends the program
// here rather than unwinding through the toolkit's event loop.
void ConnectMenuItem(AppContext& ctx, QAction* item, const char* procedure, std::function<void()> command)
{
    // The item is the connection's context, so the connection ends with it. ctx is held by
    // reference and has to outlive the item.
    QObject::connect(item, &QAction::triggered, item, [&ctx, item, procedure, command = std::move(command)](bool checked) {
        // Qt flips a checkable item before it emits triggered, so !checked is the state before the
        // click. setChecked emits toggled but not triggered, so this does not start the command
        // again.
        if (item->isCheckable())
            item->setChecked(!checked);
        try {
            command();
        } catch (const ProgramError& e) {
            OnErrorProc(ctx, e.number(), e.description(), kModule, QLatin1String(procedure));
        }
    });
}

void mnuProperty_Click(AppContext& ctx, FrmMain& frmMain)
{
    frmMain.OpenOnTab(QStringLiteral("tabGeneric"));
    LogCommand(ctx, "mnuProperty_Click");
}

void mnuOptions_Click(AppContext& ctx, FrmMain& frmMain)
{
    OpenWindow(ctx, frmMain.actions.showOptions, "mnuOptions_Click");
}

void mnuDebug_Click(AppContext& ctx, FrmMain& frmMain)
{
    // This toggle has no setting in ctx.env: the mark alone holds the state and decides between
    // hiding and showing.
    QAction* item = frmMain.mnuDebug;
    QWidget* frmDebug = ctx.forms.frmDebug.data();
    // Checked but minimised, the window is not on screen and out of the task list: the command
    // brings it back instead of hiding what cannot be seen.
    if (frmDebug && item->isChecked() && frmDebug->isVisible() && frmDebug->isMinimized()) {
        ShowNormalAndActive(frmDebug);
        LogCommand(ctx, "mnuDebug_Click", CheckMessage(item));
        // Returns before the flip below, so the mark stays checked for a window that is on screen
        // again.
        return;
    }
    if (frmDebug) {
        if (item->isChecked())
            frmDebug->hide();
        else
            ShowNormalAndActive(frmDebug);
    }
    // Flipped even when there is no debug window. It comes after the branch above, which needs the
    // old state.
    item->setChecked(!item->isChecked());
    LogCommand(ctx, "mnuDebug_Click", CheckMessage(item));
}

void mnuShowLongRunInfo_Click(AppContext& ctx, FrmMain& frmMain)
{
    ctx.env.ShowLongRunInfo = !ctx.env.ShowLongRunInfo;
    frmMain.mnuShowLongRunInfo->setChecked(ctx.env.ShowLongRunInfo);
    // The setting is already inverted here, so IndicatorInit runs with the new value in place. The
    // show() that follows also brings up an indicator that was hidden, which is one reason
    // mnuIndicator_Click disables this item while the indicator is hidden.
    if (FrmIndicator* indicator = Indicator(ctx)) {
        indicator->IndicatorInit();
        indicator->show();
    }
    LogCommand(ctx, "mnuShowLongRunInfo_Click", CheckMessage(frmMain.mnuShowLongRunInfo));
}

void mnuUseSSTP_Click(AppContext& ctx, FrmMain& frmMain)
{
    ctx.env.UseSSTP = !ctx.env.UseSSTP;
    QAction* item = frmMain.mnuUseSSTP;
    item->setChecked(ctx.env.UseSSTP);
    const bool on = item->isChecked();
    frmMain.mnuSSTPProtocol->menuAction()->setEnabled(on);
    for (QAction* protocol : frmMain.mnuSSTPProtocolList)
        protocol->setEnabled(on);
    // Needs both conditions: with SSTP on but TryDirectSSTP false the item stays disabled. Only
    // its availability changes; the SendToAllServer setting is kept.
    frmMain.mnuSendToAllServer->setEnabled(on && ctx.env.TryDirectSSTP);
    LogCommand(ctx, "mnuUseSSTP_Click", CheckMessage(item));
}

void mnuSSTPProtocolList_Click(AppContext& ctx, FrmMain& frmMain, int16_t index)
{
    // The index is checked before anything changes, so a bad one throws with settings and marks
    // untouched.
    if (index < 0 || index >= int16_t(frmMain.mnuSSTPProtocolList.size()))
        throw ProgramError(err::ControlArrayElementMissing);
    // Selects instead of toggling: index 0 stores true and index 1 stores false, and choosing the
    // current entry again leaves it chosen. Both marks are written, so exactly one of the two
    // entries is checked afterwards.
    const bool direct = index == 0;
    ctx.env.TryDirectSSTP = direct;
    frmMain.mnuSSTPProtocolList[0]->setChecked(direct);
    frmMain.mnuSSTPProtocolList[1]->setChecked(!direct);
    frmMain.mnuSendToAllServer->setEnabled(direct);
    LogCommand(ctx, "mnuSSTPProtocolList_Click", CheckMessage(frmMain.mnuSSTPProtocolList[std::size_t(index)]));
}

void mnuSendToAllServer_Click(AppContext& ctx, FrmMain& frmMain)
{
    ctx.env.SendToAllServer = !ctx.env.SendToAllServer;
    frmMain.mnuSendToAllServer->setChecked(ctx.env.SendToAllServer);
    LogCommand(ctx, "mnuSendToAllServer_Click", CheckMessage(frmMain.mnuSendToAllServer));
}

void mnuUseHotkey_Click(AppContext& ctx, FrmMain& frmMain)
{
    ctx.env.UseHotkeys = !ctx.env.UseHotkeys;
    QAction* item = frmMain.mnuUseHotkey;
    item->setChecked(ctx.env.UseHotkeys);
    // The hooks are optional. Without one, the setting and the mark still change and only the
    // keyhook call is skipped.
    if (item->isChecked()) {
        if (frmMain.actions.installKeyhook)
            frmMain.actions.installKeyhook(false);
    } else if (frmMain.actions.uninstallKeyhook) {
        frmMain.actions.uninstallKeyhook(false);
    }
    LogCommand(ctx, "mnuUseHotkey_Click", CheckMessage(item));
}

bool mnuStandby_Click(AppContext& ctx, FrmMain& frmMain)
{
    // A missing hook counts as not done, so the command logs and returns false.
    const bool done = frmMain.actions.standby ? frmMain.actions.standby() : false;
    LogCommand(ctx, "mnuStandby_Click", BooleanText(done));
    return done;
}

bool mnuHibernate_Click(AppContext& ctx, FrmMain& frmMain)
{
    const bool done = frmMain.actions.hibernate ? frmMain.actions.hibernate() : false;
    LogCommand(ctx, "mnuHibernate_Click", BooleanText(done));
    return done;
}

void mnuProfileOptions_Click(AppContext& ctx, FrmMain& frmMain)
{
    OpenWindow(ctx, frmMain.actions.showProfileEditor, "mnuProfileOptions_Click");
}

void mnuVersionInfo_Click(AppContext& ctx, FrmMain& frmMain)
{
    OpenWindow(ctx, frmMain.actions.showVersionInfo, "mnuVersionInfo_Click");
}

void mnuShowTrayIcon_Click(AppContext& ctx, FrmMain& frmMain)
{
    ctx.env.ShowTrayIcon = !ctx.env.ShowTrayIcon;
    QAction* item = frmMain.mnuShowTrayIcon;
    item->setChecked(ctx.env.ShowTrayIcon);
    // The icon follows the new mark: on adds it, off deletes it.
    UpdateTrayIcon(ctx, frmMain, kDefaultTrayPicture, kTrayTip, item->isChecked() ? traymode::Add : traymode::Delete, false);
    LogCommand(ctx, "mnuShowTrayIcon_Click", CheckMessage(item));
}

void mnuIndicator_Click(AppContext& ctx, FrmMain& frmMain)
{
    QAction* item = frmMain.mnuIndicator;
    // Items disabled while the indicator is hidden. Among them, mnuShowTrayIcon could delete the
    // icon that stands in for the indicator, and mnuShowLongRunInfo would show the indicator
    // without updating the mark of mnuIndicator.
    QAction* const followers[] = {frmMain.mnuShowTrayIcon, frmMain.mnuShowLongRunInfo, frmMain.mnuShowTopMost};
    if (item->isChecked()) {
        // Without a notification area nothing would be left on screen to bring the indicator back.
        if (!TrayAvailable(ctx)) {
            LogCommand(ctx, "mnuIndicator_Click", QStringLiteral(", Refused; no notification area to take over from the indicator"));
            // Leaves before any change, so the indicator stays up and its mark stays checked.
            return;
        }
        if (ctx.forms.frmIndicator)
            ctx.forms.frmIndicator->hide();
        for (QAction* a : followers)
            a->setEnabled(false);
        // With ShowTrayIcon on, the icon is already there. Otherwise it is added for as long as
        // the indicator is hidden, without touching the setting, so the branch below knows to
        // delete it again.
        if (!ctx.env.ShowTrayIcon)
            UpdateTrayIcon(ctx, frmMain, kDefaultTrayPicture, kTrayTip, traymode::Add, false);
    } else {
        if (!ctx.env.ShowTrayIcon)
            UpdateTrayIcon(ctx, frmMain, kDefaultTrayPicture, kTrayTip, traymode::Delete, false);
        if (ctx.forms.frmIndicator)
            ctx.forms.frmIndicator->show();
        for (QAction* a : followers)
            a->setEnabled(true);
    }
    // The mark is the only record of this state, so it is flipped last, after the branches have
    // used the old value.
    item->setChecked(!item->isChecked());
    LogCommand(ctx, "mnuIndicator_Click", CheckMessage(item));
}

void TrayIconMessage(AppContext& ctx, FrmMain& frmMain, int message)
{
    // Commands called from here bypass ConnectMenuItem. That works because no click has flipped a
    // mark, so they find the current state just as they do after its restoring step.
    switch (message) {
    case traymsg::LeftButtonUp: ShowPopupMenu(ctx, frmMain, &frmMain, popupmode::LongRun); break;
    case traymsg::LeftButtonDoubleClick:
        if (IndicatorVisible(ctx))
            mnuProperty_Click(ctx, frmMain);
        else
            mnuIndicator_Click(ctx, frmMain);
        break;
    case traymsg::RightButtonUp:
        ShowPopupMenu(ctx, frmMain, &frmMain,
                      IndicatorVisible(ctx) ? popupmode::MainWithProperty : popupmode::MainWithIndicator);
        break;
    default: break;
    }
}

void ShowIndicatorOnRequest(AppContext& ctx, FrmMain& frmMain)
{
    // The command is a toggle, so it runs only when the mark is off; with the mark on it would
    // hide the indicator.
    if (!frmMain.mnuIndicator->isChecked())
        mnuIndicator_Click(ctx, frmMain);
    QWidget* indicator = ctx.forms.frmIndicator.data();
    // A minimised indicator still counts as visible and is restored here.
    if (indicator && indicator->isVisible())
        ShowNormalAndActive(indicator);
}

// Call this once, after the menu's items and lists exist. A second call would connect each item
// again, and one click would then run a toggle twice and cancel it.
void ConnectShellCommands(AppContext& ctx, FrmMain& frmMain, [[maybe_unused]] FrmIndicator& frmIndicator)
{
    // The indicator's own gestures call the commands directly; this is the menu's side.
    FrmMain* f = &frmMain;
    AppContext* c = &ctx;
    // Copies the two pointers and the function pointer into the returned lambda, so nothing refers
    // to this function's locals after it returns. The context and the window must outlive the
    // connections.
    const auto bind = [c, f](void (*command)(AppContext&, FrmMain&)) { return [c, f, command] { command(*c, *f); }; };
    ConnectMenuItem(ctx, f->mnuProperty, "mnuProperty_Click", bind(mnuProperty_Click));
    ConnectMenuItem(ctx, f->mnuIndicator, "mnuIndicator_Click", bind(mnuIndicator_Click));
    ConnectMenuItem(ctx, f->mnuOptions, "mnuOptions_Click", bind(mnuOptions_Click));
    ConnectMenuItem(ctx, f->mnuDebug, "mnuDebug_Click", bind(mnuDebug_Click));
    ConnectMenuItem(ctx, f->mnuShowTrayIcon, "mnuShowTrayIcon_Click", bind(mnuShowTrayIcon_Click));
    ConnectMenuItem(ctx, f->mnuShowTopMost, "mnuShowTopMost_Click", bind(mnuShowTopMost_Click));
    ConnectMenuItem(ctx, f->mnuShowLongRunInfo, "mnuShowLongRunInfo_Click", bind(mnuShowLongRunInfo_Click));
    // The index is captured by value, so each entry keeps its own position after the loop ends.
    for (int16_t i = 0; i < int16_t(f->mnuIndicatorPosList.size()); ++i)
        ConnectMenuItem(ctx, f->mnuIndicatorPosList[std::size_t(i)], "mnuIndicatorPosList_Click",
                        [c, f, i] { mnuIndicatorPosList_Click(*c, *f, i); });
    ConnectMenuItem(ctx, f->mnuUseLayeredWindow, "mnuUseLayeredWindow_Click", bind(mnuUseLayeredWindow_Click));
    ConnectMenuItem(ctx, f->mnuUseSSTP, "mnuUseSSTP_Click", bind(mnuUseSSTP_Click));
    for (int16_t i = 0; i < int16_t(f->mnuSSTPProtocolList.size()); ++i)
        ConnectMenuItem(ctx, f->mnuSSTPProtocolList[std::size_t(i)], "mnuSSTPProtocolList_Click",
                        [c, f, i] { mnuSSTPProtocolList_Click(*c, *f, i); });
    ConnectMenuItem(ctx, f->mnuSendToAllServer, "mnuSendToAllServer_Click", bind(mnuSendToAllServer_Click));
    ConnectMenuItem(ctx, f->mnuUseHotkey, "mnuUseHotkey_Click", bind(mnuUseHotkey_Click));
    // Standby and hibernation return bool and so do not fit the void signature that bind takes;
    // the lambdas drop the result.
    ConnectMenuItem(ctx, f->mnuStandby, "mnuStandby_Click", [c, f] { mnuStandby_Click(*c, *f); });
    ConnectMenuItem(ctx, f->mnuHibernate, "mnuHibernate_Click", [c, f] { mnuHibernate_Click(*c, *f); });
    ConnectMenuItem(ctx, f->mnuProfileOptions, "mnuProfileOptions_Click", bind(mnuProfileOptions_Click));
    ConnectMenuItem(ctx, f->mnuVersionInfo, "mnuVersionInfo_Click", bind(mnuVersionInfo_Click));
    ConnectMenuItem(ctx, f->mnuExit, "mnuExit_Click", [c] { ExitCommand(*c); });
    // Tray messages do not pass through ConnectMenuItem, so they need the same trap of their own.
    QObject::connect(f, &FrmMain::trayMessage, f, [c, f](int message) {
        try {
            TrayIconMessage(*c, *f, message);
        } catch (const ProgramError& e) {
            OnErrorProc(*c, e.number(), e.description(), kModule, QStringLiteral("Form_MouseMove"));
        }
    });
}

void ReplayStoredSettings(AppContext& ctx, FrmMain& frmMain)
{
    EnvSettings& env = ctx.env;
    // Takes the stored corner as an index and sets it outright, so it needs no inverting through
    // Replay.
    mnuIndicatorPosList_Click(ctx, frmMain, env.Position);
    Replay(env.ShowTopMost, frmMain.mnuShowTopMost, [&] { mnuShowTopMost_Click(ctx, frmMain); });
    Replay(env.ShowTrayIcon, frmMain.mnuShowTrayIcon, [&] { mnuShowTrayIcon_Click(ctx, frmMain); });
    Replay(env.ShowLongRunInfo, frmMain.mnuShowLongRunInfo, [&] { mnuShowLongRunInfo_Click(ctx, frmMain); });
    const bool layered = env.DrawLayered;
    Replay(env.DrawLayered, frmMain.mnuUseLayeredWindow, [&] { mnuUseLayeredWindow_Click(ctx, frmMain); });
    // Without layered windows the command leaves the setting alone; the inverted value must not
    // stay and be stored at exit.
    env.DrawLayered = layered;
    Replay(env.SendToAllServer, frmMain.mnuSendToAllServer, [&] { mnuSendToAllServer_Click(ctx, frmMain); });
    for (QAction* protocol : frmMain.mnuSSTPProtocolList)
        protocol->setChecked(false);
    // A stored true gives index 0 and false gives index 1, and the command writes the same value
    // back to TryDirectSSTP.
    mnuSSTPProtocolList_Click(ctx, frmMain, env.TryDirectSSTP ? 0 : 1);
    // Has to follow the protocol command, which enables mnuSendToAllServer by the protocol alone.
    // Running last, this one disables it again when SSTP is off.
    Replay(env.UseSSTP, frmMain.mnuUseSSTP, [&] { mnuUseSSTP_Click(ctx, frmMain); });
    // The command runs for a stored off as well, in which case it calls uninstallKeyhook if that
    // hook is filled in.
    Replay(env.UseHotkeys, frmMain.mnuUseHotkey, [&] { mnuUseHotkey_Click(ctx, frmMain); });
}

} // namespace nembra
