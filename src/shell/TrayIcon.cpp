#include "shell/TrayIcon.h"

#include "core/AppContext.h"
#include "shell/FrmMain.h"

#include <QSystemTrayIcon>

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
            frmMain.trayIcon()->hide();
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

} // namespace nembra
