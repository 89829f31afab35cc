/*
 * Opens the main menu or the LongRun menu on request. The items' visibility is first set from the
 * current settings, then the mode picks the menu and its default item, and frmMain's popMenu
 * callback does the showing. A ProgramError raised on the way is reported through OnErrorProc and
 * does not reach the caller.
 */
#include "shell/PopupMenu.h"

#include "core/AppContext.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "error/ProgramError.h"
#include "shell/FrmMain.h"

#include <QAction>
#include <QMenu>

namespace nembra {

namespace {
const QString kModule = QStringLiteral("mdlCommon");
const QString kProcedure = QStringLiteral("ShowPopupMenu");
} // namespace

void PrepareMenuItems(AppContext& ctx, FrmMain& frmMain)
{
    // The quick options follow the setting at every popup, so a change in the options dialog shows at once.
    QAction* const quickOptions[] = {
        frmMain.mnuOptionSep0, frmMain.mnuShowTrayIcon, frmMain.mnuOptionSep1, frmMain.mnuShowTopMost,
        frmMain.mnuShowLongRunInfo, frmMain.mnuIndicatorPos->menuAction(), frmMain.mnuUseLayeredWindow,
        frmMain.mnuOptionSep2, frmMain.mnuUseSSTP, frmMain.mnuSSTPProtocol->menuAction(), frmMain.mnuOptionSep3,
        frmMain.mnuUseHotkey,
    };
    // A submenu's entry in its parent menu is its menuAction, so the list can treat submenus and
    // plain items alike.
    for (QAction* item : quickOptions)
        item->setVisible(ctx.env.EnableDebugInterface);

    frmMain.mnuLongRun->menuAction()->setVisible(true);
}

void ShowPopupMenu(AppContext& ctx, FrmMain& frmMain, QWidget* owner, int16_t mode)
{
    try {
        WriteLog(ctx, logcat::User, logev::Text, kModule, kProcedure,
                 QStringLiteral("Requested popup menus on mode ") + QString::number(mode) + QStringLiteral(" by user."));

        PrepareMenuItems(ctx, frmMain);

        QMenu* menu = frmMain.mnuMain;
        QAction* defaultItem = nullptr;
        switch (mode) {
        case popupmode::MainWithProperty: defaultItem = frmMain.mnuProperty; break;
        case popupmode::MainWithIndicator: defaultItem = frmMain.mnuIndicator; break;
        case popupmode::LongRun: menu = frmMain.mnuLongRun; break;
        default: break;
        }
        // Set at every popup, null included: after a popup in mode 1, one in mode 0 must not keep
        // mnuProperty as its default item.
        menu->setDefaultAction(defaultItem);
        // With no callback set nothing is shown, and the Completed entry is still written.
        if (frmMain.popMenu)
            frmMain.popMenu(menu, owner);

        WriteLog(ctx, logcat::User, logev::Completed, kModule, kProcedure);
    } catch (const ProgramError& e) {
        OnErrorProc(ctx, e.number(), e.description(), kModule, kProcedure);
    }
}

} // namespace nembra
