#pragma once

#include "platform/Notifications.h"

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

enum class NoticeFallback { Box, Nothing };
enum class NoticePath { Service, Balloon, Box, None };

// Tells the user something without stopping them: through the desktop's notification service,
// else a balloon from the icon where the notification area shows one, else a message box or, for
// what is only for information, nothing.
NoticePath ShowNotice(AppContext& ctx, const DesktopNotice& notice, NoticeFallback withoutTray);

// The program's one-time notices (a refused processor change, another power manager, a sleep
// that failed), by the path above with a message box as the last resort.
void ShowTrayNotice(AppContext& ctx, const QString& title, const QString& text);

// The icon's tip: "Nembra 2", or the charge where the user asked for it.
QString TrayTip(const AppContext& ctx);
// Puts the tip above on the icon, where there is one.
void RefreshTrayTip(AppContext& ctx);

} // namespace nembra
