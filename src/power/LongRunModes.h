#pragma once

#include <QString>

#include <cstdint>

namespace nembra {

class AppContext;
class FrmIndicator;
class FrmMain;

// The four preset modes, by the number the companion library knows them by.
namespace longrunmode {
constexpr int16_t Performance = 1;
constexpr int16_t Economy = 2;
constexpr int16_t Max = 3;
constexpr int16_t Min = 4;
constexpr int16_t UserRange = 5; // a PowerProfile's range is active
} // namespace longrunmode

// Menu commands of the four modes: switch the library to the mode; the next tick moves the checks.
void mnuLongRunPerformance_Click(AppContext& ctx, FrmMain& frmMain);
void mnuLongRunEconomy_Click(AppContext& ctx, FrmMain& frmMain);
void mnuLongRunMax_Click(AppContext& ctx, FrmMain& frmMain);
void mnuLongRunMin_Click(AppContext& ctx, FrmMain& frmMain);

// Sets the LongRun range of PowerProfile `index`. Errors end the program through OnErrorProc.
void ChangeProfile(AppContext& ctx, int16_t index);
// Menu command of the PowerProfile item `index`.
void mnuProfileList_Click(AppContext& ctx, int16_t index);

// Applies the default of `source` (0 battery, 1 mains) unless it has been applied already.
void ApplyPowerSourceDefault(AppContext& ctx, FrmMain& frmMain, int16_t source);
// The power source or the charge changed: the gradation is painted again in the same tick.
void OnChangePowerStatus(AppContext& ctx, int16_t source, int16_t lastSource, int16_t percent, int16_t lastPercent);
// The active LongRun range in MHz; 0 to 0 on a machine with other than two or three steps.
void GetCurrentRange(AppContext& ctx, int32_t minClock, int32_t maxClock, int32_t& low, int32_t& high);
// Checks the PowerProfile items whose range is the active one.
void CheckProfileMenu(AppContext& ctx, FrmMain& frmMain, int32_t minClock, int32_t maxClock);

// After a LongRun_ChangeMode or LongRun_ChangeSetting that answered `result`: a refusal is logged
// once per kind and told to the user once per kind; the caller goes on as if it had been taken.
void NoteRefusedChange(AppContext& ctx, int32_t result);
// Takes in the answer of a change the privileged helper has been working on, at the tick.
void NoteHelperAnswer(AppContext& ctx);
// After a change of ours: a limit the kernel holds other than asked (a firmware cap, a clamp) is
// logged once.
void NoteHeldLimits(AppContext& ctx);
// At every eighth tick: a limit another program or the firmware changed is logged and told once,
// and the CPU tab, while it shows, gets what was asked beside what is held.
void LookAtLimits(AppContext& ctx, FrmMain& frmMain);
// The log's text for a kind of refusal (ctx.notices.lastRefusal, 6 while the helper works); empty for 0.
QString RefusalReason(int32_t kind);
// At start, once: another tool managing the processor is logged and told to the user.
void NoticeProcessorConflicts(AppContext& ctx);

// Connects the poll timer to the tick and the four mode items to their commands.
void ConnectPowerCommands(AppContext& ctx, FrmMain& frmMain, FrmIndicator& frmIndicator);

} // namespace nembra
