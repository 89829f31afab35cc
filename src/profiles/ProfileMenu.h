#pragma once

#include <QString>

#include <cstdint>

namespace nembra {

class AppContext;
class FrmMain;

// Rebuilds the profile items at the end of mnuLongRun from Profiles: one item per profile up to
// the first empty name, or the disabled placeholder when there is none.
void SetProfileMenu(AppContext& ctx, FrmMain& frmMain);

// The caption of mnuProfileList(index) for a profile name, index 1 or more.
QString ProfileMenuCaption(const QString& name, int index);

} // namespace nembra
