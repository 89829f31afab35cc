#pragma once

namespace nembra {

class AppContext;
class FrmMain;

// The start-up sequence; returns when the program is ready and the message loop takes over.
void Main(AppContext& ctx);

// frmMain, loaded by its first use: the first-run dialog's position command or the profile menu.
FrmMain& LoadFrmMain(AppContext& ctx);

// The startup log's line naming the system.
void LogTargetSystem(AppContext& ctx);

} // namespace nembra
