#pragma once

#include "shell/FrmMain.h"
#include "shell/WindowHelpers.h"

#include <QString>

namespace nembra {

class AppContext;

// The shown one of the dialogs of this kind that frmMain owns. A closed one may wait for its
// deletion a little longer; it no longer counts.
template <typename Form>
Form* VisibleChildForm(FrmMain& frmMain)
{
    for (Form* open : frmMain.findChildren<Form*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (open->isVisible())
            return open;
    }
    return nullptr;
}

// Brings the shown dialog of this kind forward, or opens a new one that goes when it closes.
template <typename Form>
void ShowChildForm(AppContext& ctx, FrmMain& frmMain)
{
    if (Form* open = VisibleChildForm<Form>(frmMain)) {
        ShowNormalAndActive(open);
        return;
    }
    auto* form = new Form(ctx, frmMain, &frmMain);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
}

} // namespace nembra
