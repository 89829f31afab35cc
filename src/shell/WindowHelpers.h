#pragma once

#include <cstdint>
#include <initializer_list>

class QLineEdit;
class QPushButton;
class QWidget;

namespace nembra {

class AppContext;
class FrmMain;

// Makes one of a form's buttons its default (Enter) and the others not; null entries are skipped.
void SetDefaultButton(std::initializer_list<QPushButton*> buttons, QPushButton* chosen);

// Shows one of the program's windows normal and active, also when the window manager minimised
// it: most of them are out of the task list, so nothing else would bring them back.
void ShowNormalAndActive(QWidget* window);

// True when another of the program's windows than `except` is on screen and not minimised.
bool OtherWindowOnScreen(const QWidget* except);

// How many pixels a line edit lacks to show its whole text in its font; 0 when it fits.
int LineEditShortfall(const QLineEdit* box);

// Widens a fixed-size form by `extra` pixels at the line x = `from` (form coordinates): what lies
// right of it moves, what spans it grows; pictures keep their size.
void WidenForm(QWidget* form, int from, int extra);

// Centres a form on the primary screen.
void CenterForm(QWidget* form);

namespace zorder {
constexpr int16_t TopMost = -1;
constexpr int16_t NotTopMost = -2;
} // namespace zorder

// Puts a window into the always-on-top band (-1) or takes it out (-2), keeping its place and size.
void SetTopMostWindow(QWidget* window, int16_t insertAfter);

// Hands the window to the window manager's move loop. False when the system cannot move it for
// us; the caller then follows the pointer itself.
bool DragWindow(QWidget* window);

// The opacity byte of a LayerAlpha percentage: floor(alpha * 2.55), so 100 gives 254.
uint8_t LayerAlphaByte(int16_t layerAlpha);

// Switches a window's translucency on or off.
void SetLayeredStyle(QWidget* window, bool enable);
// Called for each of the program's top-level windows; 1 goes on with the walk, 0 stops it.
int ApplyLayeredProc(AppContext& ctx, QWidget* window, intptr_t lParam);
// Walks the program's top-level windows with ApplyLayeredProc.
void EnumWindowsApplyLayered(AppContext& ctx, intptr_t lParam);

// Menu commands.
void mnuShowTopMost_Click(AppContext& ctx, FrmMain& frmMain);
void mnuUseLayeredWindow_Click(AppContext& ctx, FrmMain& frmMain);

} // namespace nembra
