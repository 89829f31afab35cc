# The dialogs on a real desktop, driven by the keyboard as their captions promise.

first_run_window() { xdotool search --onlyvisible --name "Nembra XP の初期設定" 2>/dev/null | head -1 | grep .; }
no_first_run_window() { ! first_run_window >/dev/null; }
options_window() { xdotool search --onlyvisible --name "Nembra XP のオプション" 2>/dev/null | head -1 | grep .; }
no_options_window() { ! options_window >/dev/null; }
# The splash: the program's frameless window of the splash's size.
splash_window() {
  local id
  for id in $(xdotool search --onlyvisible --class nembra 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$WIDTH" -ge 300 ] && [ "$HEIGHT" -ge 200 ] && [ "$HEIGHT" -le 300 ] || continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q SPLASH && { echo "$id"; return 0; }
  done
  return 1
}

# Starts the program from a copy of its folder without waiting for the indicator.
launch_program() {
  mkdir -p "$WORK/bin"
  cp "$NEMBRA_BIN/nembra" "$NEMBRA_BIN"/lib*.so "$WORK/bin/"
  env NEMBRA_LONGRUN_BACKEND=model "$@" "$WORK/bin/nembra" >"$WORK/app.log" 2>&1 &
  APP=$!
}

skips_taskbar() { net_wm_state "$1" | grep -q _NET_WM_STATE_SKIP_TASKBAR; }

# Gives a window the keyboard and waits until it has it: keys sent before are lost on a busy machine.
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
focus_window() {
  xdotool windowactivate "$1" 2>/dev/null || true
  wait_until 100 is_active "$1" || fail "window $1 did not get the keyboard"
  sleep 0.2
}

# The program's open menus: its override-redirect windows.
menu_count() {
  local id n=0
  for id in $(xdotool search --onlyvisible --class nembra 2>/dev/null); do
    HEIGHT=0
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null || true)"
    # Taller than the strip; the options submenu holds two items only.
    [ "$HEIGHT" -gt 30 ] || continue
    xwininfo -id "$id" 2>/dev/null | grep -q "Override Redirect State: yes" && n=$((n + 1))
  done
  echo "$n"
}
menus_open() { [ "$(menu_count)" -ge "$1" ]; }

# A new user's first start: the welcome dialog in place of the splash, answered with the keys; the
# choices come up with the program, reach the store at the orderly end, and the next start asks no more.
case_first_run_dialog_by_keyboard() {
  start_desktop
  start_trayer
  rm -f "$XDG_CONFIG_HOME/Sorvel Components.ini"
  launch_program
  wait_until 150 first_run_window || fail "no first-run dialog"
  local dialog
  dialog=$(first_run_window)
  indicator_hidden || fail "the indicator came up before the first-run dialog was answered"
  splash_window >/dev/null && fail "the splash stayed on screen under the first-run dialog"
  skips_taskbar "$dialog" || fail "the first-run dialog is in the task list: $(net_wm_state "$dialog")"
  focus_window "$dialog"
  # 開発用インタフェース on, LongRun情報 off, 右下; then Enter is "継続(&A) >".
  xdotool key --clearmodifiers alt+d
  xdotool key --clearmodifiers alt+l
  xdotool key --clearmodifiers alt+3
  sleep 0.2
  xdotool key Return
  wait_until 100 no_first_run_window || fail "Enter did not close the first-run dialog"
  INDICATOR=$(indicator_window) || fail "no indicator after the first-run dialog"
  # Bottom right, as chosen (the panel of trayer along the bottom takes its height).
  geometry "$INDICATOR"
  [ $((X + WIDTH)) -ge $((SCREEN_W - 2)) ] || fail "indicator not at the right edge: x $X width $WIDTH"
  [ "$Y" -gt $((SCREEN_H / 2)) ] || fail "indicator not at the bottom: y $Y"
  sleep 0.5
  stop_program
  local store
  store=$(store_text)
  for line in 'Nembra_2=2.00.0001' 'EnableDebugInterface=True' 'ShowLongRunInfo=False' 'Position=3' 'ShowTrayIcon=True'; do
    grep -qx "$line" <<<"$store" || fail "store lacks $line: $store"
  done
  grep -a -q 'frmConfigulation: (UpdateEnv) Operation completed.' "$WORK"/bin/AutoSaved_*.log || fail "no UpdateEnv in the log"
  rm -f "$WORK"/bin/AutoSaved_*.log

  # The version is recorded: the next start shows no dialog.
  start_program
  sleep 1
  no_first_run_window || fail "the first-run dialog came again"
  stop_program
  ! grep -a -q 'frmConfigulation' "$WORK"/bin/AutoSaved_*.log || fail "the second start loaded the first-run dialog"
}

# The end of the session while the first-run dialog is open keeps its choices and ends in order.
case_first_run_dialog_at_session_end() {
  start_desktop
  rm -f "$XDG_CONFIG_HOME/Sorvel Components.ini"
  launch_program
  wait_until 150 first_run_window || fail "no first-run dialog"
  focus_window "$(first_run_window)"
  xdotool key --clearmodifiers alt+2
  sleep 0.2
  stop_program
  store_text | grep -qx 'Position=2' || fail "the dialog's choice was lost: $(store_text)"
  store_text | grep -qx 'Nembra_2=2.00.0001' || fail "no installed version: $(store_text)"
}

# The options dialog from the indicator's menu with the keys; Ctrl+Tab goes to the indicator tab,
# Alt+T turns "常に手前に表示する(&T)" off and Enter is "OK".
case_options_dialog_by_keyboard() {
  start_desktop
  start_trayer
  write_store
  start_program
  geometry "$INDICATOR"
  # The menu button, then オプション(&O) and オプションの設定(&O)...
  click_at $((X + 17)) $((Y + 11))
  wait_until 100 menus_open 1 || fail "no menu from the menu button"
  xdotool key o
  wait_until 100 menus_open 2 || fail "no options submenu"
  xdotool key o
  wait_until 100 options_window || fail "no options dialog"
  local dialog
  dialog=$(options_window)
  skips_taskbar "$dialog" || fail "the options dialog is in the task list: $(net_wm_state "$dialog")"
  focus_window "$dialog"
  xdotool key --clearmodifiers ctrl+Tab
  sleep 0.2
  xdotool key --clearmodifiers alt+t
  sleep 0.2
  xdotool key Return
  wait_until 100 no_options_window || fail "Enter did not close the options dialog"
  net_wm_state "$INDICATOR" | grep -q _NET_WM_STATE_ABOVE && fail "the indicator stayed on top"
  stop_program
  store_text | grep -qx 'ShowTopMost=False' || fail "store lacks ShowTopMost=False: $(store_text)"
}
