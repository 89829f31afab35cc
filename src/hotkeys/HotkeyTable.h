#pragma once

namespace nembra {

class AppContext;

// Fill and write the four hotkey slots and UseHotkeys; errors end the program through OnErrorProc.
void LoadHotkeys(AppContext& ctx);
void SaveHotkeys(AppContext& ctx);

} // namespace nembra
