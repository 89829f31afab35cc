#pragma once

#include <QString>

#include <cstdint>

namespace nembra {

class AppContext;

// Fills the twelve script tables anew.
void MakeSakuraScript(AppContext& ctx);

// A line drawn at random from the table of the power state (-1 mains, anything else battery) and
// the event (0 power source changed, 1 to 5 battery at 100 %, 80 %, 60 %, 40 %, 20 %); empty for
// another event or an empty entry. Builds the tables first when they do not exist yet.
QString GetRandomSakuraScript(AppContext& ctx, int16_t power, int16_t event);

} // namespace nembra
