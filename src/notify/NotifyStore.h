#pragma once

namespace nembra {

class AppContext;

// [Nembra_2\Notify]: read with the other sections at start, written with them at the exit. A value
// that is no number, out of its range, or a critical level not below the low one falls back to
// its default with a log entry; the stored text is left as it is until the exit writes it back.
void LoadNotifySettings(AppContext& ctx);
void SaveNotifySettings(AppContext& ctx);

} // namespace nembra
