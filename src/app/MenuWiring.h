#pragma once

namespace nembra {

class AppContext;
class FrmMain;

// The menu items whose commands live in a part above the shell: the version dialog (about) and
// the profile placeholder (power). Wired here, so the shell includes neither.
void ConnectAppMenuCommands(AppContext& ctx, FrmMain& frmMain);

} // namespace nembra
