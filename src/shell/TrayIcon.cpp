#include "shell/TrayIcon.h"

#include "core/AppContext.h"
#include "shell/FrmMain.h"

#include "platform/DesktopShell.h"
#include "platform/MessageBoxes.h"

#include <QSystemTrayIcon>
#include <QTimer>

namespace nembra {

void UpdateTrayIcon(AppContext& ctx, FrmMain& frmMain, int pictureIndex, const QString& tip, int mode, bool force)
{
    TrayIconState& tray = frmMain.trayState;
    const bool indicatorVisible = ctx.forms.frmIndicator && ctx.forms.frmIndicator->isVisible();
    switch (mode) {
    case traymode::Delete:
        if (ctx.env.ShowTrayIcon && !force)
            return;
        if (tray.exists) {
            tray.exists = false;
            // The command may run inside the tray's own handler (a menu the host drew, a click):
            // the icon goes once that has returned, unless it was wanted back meanwhile.
            QSystemTrayIcon* icon = frmMain.trayIcon();
            QTimer::singleShot(0, icon, [&tray, icon] {
                if (!tray.exists)
                    icon->hide();
            });
        }
        return;
    case traymode::Add:
    case traymode::Modify:
        if (!ctx.env.ShowTrayIcon && indicatorVisible && !force)
            return;
        // The shell refuses to add an icon twice or to change one it does not have.
        if ((mode == traymode::Add) == tray.exists)
            return;
        if (pictureIndex != tray.pictureIndex && pictureIndex >= 0 && pictureIndex < FrmMain::kPictureCount)
            frmMain.trayIcon()->setIcon(frmMain.imgIndicator[std::size_t(pictureIndex)]);
        if (tip != tray.tip)
            frmMain.trayIcon()->setToolTip(tip);
        tray.pictureIndex = pictureIndex;
        tray.tip = tip;
        if (!tray.exists) {
            tray.exists = true;
            frmMain.trayIcon()->show();
        }
        return;
    default:
        return;
    }
}

bool TrayAvailable(AppContext& ctx)
{
    return !ctx.platform.desktop || ctx.platform.desktop->trayAvailable();
}

void ShowTrayNotice(AppContext& ctx, const QString& title, const QString& text)
{
    auto* frmMain = qobject_cast<FrmMain*>(ctx.forms.frmMain.data());
    if (frmMain && frmMain->trayState.exists && TrayAvailable(ctx) && QSystemTrayIcon::supportsMessages()) {
        frmMain->trayIcon()->showMessage(title, text, QSystemTrayIcon::Information, 15000);
        return;
    }
    // Left open without waiting: a notice may come out of the tick, which goes on meanwhile.
    if (ctx.platform.messages)
        ctx.platform.messages->notice(text, MsgIcon::Information, title);
}

} // namespace nembra
