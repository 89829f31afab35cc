#pragma once

namespace nembra {

class AppContext;
class FrmIndicator;
class FrmMain;

// One tick of timMain: reads the LongRun state and the power status, writes them into the
// properties window, the indicator and the icon, keeps the LongRun items in step and reacts to a
// change of power source or charge. Ticks never overlap, and none runs while an error is reported.
void TimMain_Timer(AppContext& ctx, FrmMain& frmMain, FrmIndicator& frmIndicator);

} // namespace nembra
