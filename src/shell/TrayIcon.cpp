#include "shell/TrayIcon.h"

#include "core/AppContext.h"
#include "shell/FrmMain.h"

#include "platform/DesktopShell.h"
#include "platform/MessageBoxes.h"
#include "platform/Notifications.h"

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
        if (tip != tray.tip || frmMain.trayIcon()->toolTip() != TrayTip(ctx))
            frmMain.trayIcon()->setToolTip(TrayTip(ctx));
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

NoticePath ShowNotice(AppContext& ctx, const DesktopNotice& notice, NoticeFallback withoutTray)
{
    DesktopNotice shown = notice;
    // The service takes plain lines; the program's texts were written with CR LF.
    shown.body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (ctx.platform.notifications && ctx.platform.notifications->notify(shown))
        return NoticePath::Service;
    auto* frmMain = qobject_cast<FrmMain*>(ctx.forms.frmMain.data());
    if (frmMain && frmMain->trayState.exists && TrayAvailable(ctx) && QSystemTrayIcon::supportsMessages()) {
        frmMain->trayIcon()->showMessage(notice.title, notice.body,
                                         notice.urgency == NoticeUrgency::Critical ? QSystemTrayIcon::Critical
                                                                                   : QSystemTrayIcon::Information,
                                         15000);
        return NoticePath::Balloon;
    }
    if (withoutTray == NoticeFallback::Nothing || !ctx.platform.messages)
        return NoticePath::None;
    // Left open without waiting: a notice may come out of the tick, which goes on meanwhile.
    ctx.platform.messages->notice(notice.body,
                                  notice.urgency == NoticeUrgency::Critical ? MsgIcon::Exclamation : MsgIcon::Information,
                                  notice.title);
    return NoticePath::Box;
}

void ShowTrayNotice(AppContext& ctx, const QString& title, const QString& text)
{
    // Each one-time notice is its own kind: a second one does not take the first off the screen.
    ShowNotice(ctx, DesktopNotice{title + u'\n' + text, title, text, NoticeUrgency::Normal}, NoticeFallback::Box);
}

QString TrayTip(const AppContext& ctx)
{
    return ctx.env.Notify.ShowChargeInTip && !ctx.poll.ChargeTip.isEmpty() ? ctx.poll.ChargeTip : kTrayTip;
}

} // namespace nembra

namespace nembra {

void RefreshTrayTip(AppContext& ctx)
{
    auto* frmMain = qobject_cast<FrmMain*>(ctx.forms.frmMain.data());
    if (!frmMain || !frmMain->trayState.exists)
        return;
    const QString tip = TrayTip(ctx);
    if (frmMain->trayIcon()->toolTip() != tip)
        frmMain->trayIcon()->setToolTip(tip);
}

} // namespace nembra
