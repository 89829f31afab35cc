#pragma once

#include <cstdint>

namespace nembra {

class AppContext;

// Loads the keyboard-hook library while UseHotkeys is on. The handle of the new load, -1 when
// nothing had to be loaded (option off, or loaded already), 0 when loading failed. The force flag
// loads whatever UseHotkeys says and leaves KeyhookInstalled as it was.
int32_t InstallKeyhook(AppContext& ctx, bool force);

// Releases the library as often as the process holds it: 0 after a release pass, -1 when nothing
// was loaded. The force flag runs the pass whatever KeyhookInstalled says and leaves it as it was.
int32_t UninstallKeyhook(AppContext& ctx, bool force);

} // namespace nembra
