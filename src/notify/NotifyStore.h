#pragma once

#include <cstdint>

namespace nembra {

class AppContext;

// [Nembra_2\Notify]: read with the other sections at start, written with them at the exit. A value
// that is no number, out of its range, or a critical level not below the low one falls back to
// its default with a log entry; the stored text is left as it is until the exit writes it back.
void LoadNotifySettings(AppContext& ctx);
void SaveNotifySettings(AppContext& ctx);

// The action at the critical level. When the store names none, logind is asked what it offers the
// first time the action is needed, not at start: the question loads the D-Bus libraries and can
// take up to its bound, which an idle run never needs. An exit writes the key only once it is known.
int16_t CriticalActionOf(AppContext& ctx);

} // namespace nembra
