#include "app/MenuWiring.h"

#include "about/FrmVersion.h"
#include "power/LongRunModes.h"
#include "shell/FrmMain.h"
#include "shell/MenuCommands.h"

namespace nembra {

void ConnectAppMenuCommands(AppContext& ctx, FrmMain& frmMain)
{
    FrmMain* f = &frmMain;
    AppContext* c = &ctx;
    if (!f->actions.showVersionInfo)
        f->actions.showVersionInfo = [c, f] { ShowVersionDialog(*c, f->timMain); };
    // The placeholder "(PowerProfile 設定なし)" applies element 0 when the tick has enabled it.
    if (!f->mnuProfileList.empty() && f->mnuProfileList[0])
        ConnectMenuItem(ctx, f->mnuProfileList[0], "mnuProfileList_Click", [c] { mnuProfileList_Click(*c, 0); });
}

} // namespace nembra
