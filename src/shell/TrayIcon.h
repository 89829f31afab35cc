#pragma once

#include <QString>

namespace nembra {

class AppContext;
class FrmMain;

namespace traymode {
constexpr int Add = 0;
constexpr int Modify = 1;
constexpr int Delete = 2;
} // namespace traymode

// The icon's three mouse messages, as the handler receives them.
namespace traymsg {
constexpr int LeftButtonUp = 514;
constexpr int LeftButtonDoubleClick = 515;
constexpr int RightButtonUp = 517;
} // namespace traymsg

// The tip the icon always carries, and the picture it starts with (five lit marks).
inline const QString kTrayTip = QStringLiteral("Nembra 2");
constexpr int kDefaultTrayPicture = 14;

// Adds, changes or removes the notification-area icon, by the rules of ShowTrayIcon, the indicator's
// visibility and force. `pictureIndex` names a picture of frmMain's store.
void UpdateTrayIcon(AppContext& ctx, FrmMain& frmMain, int pictureIndex, const QString& tip, int mode, bool force);

// Whether the desktop has a notification area for the icon (without a desktop layer, as in tests, it has).
bool TrayAvailable(AppContext& ctx);

// Tells the user something once, without stopping them: a balloon from the icon where the
// notification area shows one, else a message box.
void ShowTrayNotice(AppContext& ctx, const QString& title, const QString& text);

} // namespace nembra
