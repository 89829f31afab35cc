#pragma once

#include <cstdint>
#include <functional>

class QAction;

namespace nembra {

class AppContext;
class FrmIndicator;
class FrmMain;

// The commands of the main menu on frmMain. The on/off commands invert their setting, set their
// check mark from it and apply it; a caller applying a wanted value v sets the setting (and the
// mark) to not v first and then runs the command.
void mnuProperty_Click(AppContext& ctx, FrmMain& frmMain);
void mnuOptions_Click(AppContext& ctx, FrmMain& frmMain);
void mnuDebug_Click(AppContext& ctx, FrmMain& frmMain);
void mnuShowLongRunInfo_Click(AppContext& ctx, FrmMain& frmMain);
void mnuUseSSTP_Click(AppContext& ctx, FrmMain& frmMain);
void mnuSSTPProtocolList_Click(AppContext& ctx, FrmMain& frmMain, int16_t index);
void mnuSendToAllServer_Click(AppContext& ctx, FrmMain& frmMain);
void mnuUseHotkey_Click(AppContext& ctx, FrmMain& frmMain);
// Standby and hibernation return what they log: whether the machine slept.
bool mnuStandby_Click(AppContext& ctx, FrmMain& frmMain);
bool mnuHibernate_Click(AppContext& ctx, FrmMain& frmMain);
void mnuProfileOptions_Click(AppContext& ctx, FrmMain& frmMain);
void mnuVersionInfo_Click(AppContext& ctx, FrmMain& frmMain);

// The notification-area icon on and off, and the indicator hidden or shown (the icon stands in
// for a hidden indicator).
void mnuShowTrayIcon_Click(AppContext& ctx, FrmMain& frmMain);
void mnuIndicator_Click(AppContext& ctx, FrmMain& frmMain);
// One of the icon's mouse messages (514 left click, 515 left double-click, 517 right click).
void TrayIconMessage(AppContext& ctx, FrmMain& frmMain, int message);

// A second start of the program: the running one shows its indicator, hidden or not.
void ShowIndicatorOnRequest(AppContext& ctx, FrmMain& frmMain);

// Runs command on a click of item, with frmMain's error trap; procedure names it in the log.
void ConnectMenuItem(AppContext& ctx, QAction* item, const char* procedure, std::function<void()> command);

// Connects every menu item this subsystem owns and the icon's messages to their commands.
void ConnectShellCommands(AppContext& ctx, FrmMain& frmMain, FrmIndicator& frmIndicator);

// Brings every stored setting into effect through its command, in start-up order.
void ReplayStoredSettings(AppContext& ctx, FrmMain& frmMain);

} // namespace nembra
