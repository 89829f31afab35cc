#pragma once

namespace nembra {

class AppContext;

// Reads every setting once at start-up and decides whether the first-run dialog is due.
void LoadEnv(AppContext& ctx);
// Writes every setting once, at the orderly exit.
void SaveEnv(AppContext& ctx);

} // namespace nembra
