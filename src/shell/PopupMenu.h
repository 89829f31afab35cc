#pragma once

#include <cstdint>

class QWidget;

namespace nembra {

class AppContext;
class FrmMain;

// Popup modes: the whole menu without and with a default item, or the LongRun submenu alone.
namespace popupmode {
constexpr int16_t Main = 0;
constexpr int16_t MainWithProperty = 1;
constexpr int16_t MainWithIndicator = 2;
constexpr int16_t LongRun = 3;
} // namespace popupmode

// What every popup shows as it opens: the quick options by EnableDebugInterface, the LongRun submenu.
void PrepareMenuItems(AppContext& ctx, FrmMain& frmMain);
// Pops up the menu of `mode` at the pointer on `owner` and returns when it closes.
void ShowPopupMenu(AppContext& ctx, FrmMain& frmMain, QWidget* owner, int16_t mode);

} // namespace nembra
