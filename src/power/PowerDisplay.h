#pragma once

#include "power/SystemPower.h"

#include <cstdint>

namespace nembra {

class AppContext;
class FrmIndicator;
class FrmMain;

// What the battery half of a tick hands back to the tick.
struct PowerFigures {
    int16_t powerSource = 0; // 1 mains, 0 otherwise
    int16_t percent = 0;     // 0..100, -1 unknown
    int16_t gradLevel = 0;   // 0..5
    int16_t acLine = -1;     // as read: 0 offline, 1 online, -1 unknown
    int16_t flag = -1;
    int16_t remaining = -1;  // seconds
    int16_t fullTime = -1;   // seconds
};

// Reads the power status and writes the battery texts, pictures and fonts of the indicator and of
// the properties window. Runs inside the tick, under its error rule.
PowerFigures UpdatePowerDisplay(AppContext& ctx, FrmMain& frmMain, FrmIndicator& frmIndicator);
// The same for a reading the tick already took.
PowerFigures UpdatePowerDisplay(FrmMain& frmMain, FrmIndicator& frmIndicator, const PowerInputs& in);

} // namespace nembra
