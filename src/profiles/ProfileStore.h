#pragma once

namespace nembra {

class AppContext;

// Fill and write Profiles, UseDefault and ProfileSetting; errors end the program through OnErrorProc.
void LoadProfile(AppContext& ctx);
void SaveProfile(AppContext& ctx);

} // namespace nembra
