#pragma once

namespace nembra {

class AppContext;

// The only orderly end: release the hook library, write the settings, remove the icon, save the log.
[[noreturn]] void OnExitProc(AppContext& ctx);

// Gives the layers below the commands only this layer can carry out (the exit command: log the
// user's request, then OnExitProc).
void InstallAppCommands(AppContext& ctx);

// A request from outside to end (a signal, the session ending); an error on its way out ends with
// exit code 1 and no box to wait on. While the error handler runs the
// records may be half loaded, so then only the log is saved. Before the settings are loaded the
// request waits for them (Main picks it up), so the store is never overwritten with defaults.
void RequestTermination(AppContext& ctx);

} // namespace nembra
