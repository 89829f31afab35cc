# The end-to-end cases; each runs on a desktop of its own (desktop.sh).

# Right-clicks the tray icon and waits for the program's menu.
tray_menu() {
  wait_until 50 tray_icon || fail "no tray icon"
  geometry "$(tray_icon)"
  click_at $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) 3
  wait_until 50 program_menu || fail "no menu from the tray icon"
}

# The program must live on after the command, and end in order with the setting saved.
lives_on_and_saves() {
  local setting=$1
  sleep 0.5
  program_alive || fail "the program died after the tray menu's command"
  stop_program
  store_text | grep -qx "$setting" || fail "store lacks $setting: $(store_text)"
  [ "$(saved_logs)" -eq 1 ] || fail "no AutoSaved log"
}

# Icon off, indicator hidden: the tray's menu brings it back, and the icon goes.
case_tray_menu_shows_indicator() {
  start_desktop
  start_trayer
  write_store '[Nembra_2\General]' 'ShowTrayIcon=False'
  start_program
  geometry "$INDICATOR"
  xdotool mousemove $((X + 5)) $((Y + 11)) click --repeat 2 --delay 80 1
  wait_until 50 indicator_hidden || fail "the grip's double-click left the indicator"
  tray_menu
  # プロパティ, インジケータ
  xdotool key Down Down Return
  wait_until 50 indicator_shown || fail "the indicator did not come back"
  wait_until 50 no_tray_icon || fail "the icon stayed although it is switched off"
  lives_on_and_saves "ShowTrayIcon=False"
}

# Quick options on: the tray's menu turns its own icon off.
case_tray_menu_removes_icon() {
  start_desktop
  start_trayer
  write_store '[Nembra_2\General]' 'ShowTrayIcon=True' 'EnableDebugInterface=True'
  start_program
  tray_menu
  # オプション, then in its submenu オプションの設定, デバッグ ウィンドウ, タスクトレイ アイコンを表示する
  xdotool key Down Down Down Right
  sleep 0.3
  xdotool key Down Down Return
  wait_until 50 no_program_menu || fail "the menu stayed open"
  lives_on_and_saves "ShowTrayIcon=False"
}

# Expected place of the strip in `corner` (0 top left, 1 top right, 2 bottom left, 3 bottom right):
# against the screen's edges, and with its bottom on the bottom panel's top edge when there is one.
# At scale s the program places windows in steps of s pixels: beside a panel edge that falls between
# two steps the strip keeps off the panel by less than a step, and never overlaps it.
check_corner() {
  local corner=$1 bottom_edge=$2 left_edge=${3:-0} scale=${4:-1}
  geometry "$(find_indicator)"
  local where="corner $corner at $X,$Y ${WIDTH}x$HEIGHT (panel top $bottom_edge, left $left_edge, scale $scale)"
  local slack=$((left_edge % scale == 0 ? 0 : scale - 1))
  case $corner in
    0 | 2) [ "$X" -ge "$left_edge" ] && [ "$X" -le $((left_edge + slack)) ] || fail "$where: not against the left edge" ;;
    *) [ $((X + WIDTH)) -eq "$SCREEN_W" ] || fail "$where: not flush with the right edge" ;;
  esac
  slack=$(((bottom_edge - HEIGHT) % scale == 0 ? 0 : scale - 1))
  case $corner in
    0 | 1) [ "$Y" -eq 0 ] || fail "$where: not flush with the top edge" ;;
    *) [ $((Y + HEIGHT)) -le "$bottom_edge" ] && [ $((Y + HEIGHT)) -ge $((bottom_edge - slack)) ] \
      || fail "$where: its bottom does not meet the panel's edge" ;;
  esac
  echo "ok: $where"
}

# Each corner in turn, at the scale factor given.
corners_at_scale() {
  local scale=$1 bottom_edge=$2 left_edge=${3:-0} corner
  for corner in 0 1 2 3; do
    write_store '[Nembra_2\Indicator]' "Position=$corner"
    start_program QT_SCALE_FACTOR="$scale"
    # The window manager has it where the program put it once it stops moving.
    sleep 0.3
    check_corner "$corner" "$bottom_edge" "$left_edge" "$scale"
    stop_program
  done
}

case_corners_beside_bottom_panel() {
  start_desktop
  start_trayer bottom
  local top
  top=$(panel_top)
  [ "$top" -eq $((SCREEN_H - PANEL_H)) ] || fail "panel top at $top"
  corners_at_scale 1 "$top"
  corners_at_scale 2 "$top"
}

# A bottom panel and a left one: each axis docks beside the panel on its own edge.
case_corners_beside_two_panels() {
  start_desktop
  start_trayer bottom
  start_xfce_left_panel 40
  local top left
  top=$(panel_top)
  left=$(workarea_left)
  [ "$top" -eq $((SCREEN_H - PANEL_H)) ] || fail "bottom panel top at $top"
  corners_at_scale 1 "$top" "$left"
  corners_at_scale 2 "$top" "$left"
}

case_corners_without_panel() {
  start_desktop
  corners_at_scale 1 "$SCREEN_H"
  corners_at_scale 2 "$SCREEN_H"
}

# xfce4-panel draws the item's menu itself: it must be the program's, so its first item opens the
# properties window. The indicator is hidden, so the icon is the only way in.
case_sni_right_click_shows_program_menu() {
  start_desktop
  start_xfce_panel
  write_store '[Nembra_2\General]' 'ShowTrayIcon=False'
  start_program
  geometry "$INDICATOR"
  xdotool mousemove $((X + 5)) $((Y + 11)) click --repeat 2 --delay 80 1
  wait_until 50 indicator_hidden || fail "the grip's double-click left the indicator"
  wait_until 50 sni_icon_shown || fail "no icon in xfce4-panel's tray"
  read -r ix iy < <(sni_icon_center)
  click_at "$ix" "$iy" 3
  sleep 0.8
  program_menu >/dev/null && fail "the program popped its own menu up; the host should draw it"
  # プロパティ(&R)
  xdotool key Down Return
  wait_until 50 properties_window || fail "the panel's menu is not the program's: no properties window"
  program_alive || fail "the program died"
  # インジケータ(&I) from the same menu brings the strip back.
  click_at "$ix" "$iy" 3
  sleep 0.8
  xdotool key Down Down Return
  wait_until 50 indicator_shown || fail "インジケータ from the panel's menu did not show the indicator"
  stop_program
}

# A double-click on the icon opens the properties window (indicator shown), on both kinds of tray,
# also after the window was minimised.
double_click_opens_properties() {
  local ix=$1 iy=$2
  # A single click is still the LongRun menu, popped up by the program, once the double-click
  # interval has passed.
  click_at "$ix" "$iy" 1
  wait_until 50 program_menu || fail "a single click on the icon showed no LongRun menu"
  xdotool key Escape
  wait_until 30 no_program_menu || fail "Esc left the menu open"
  xdotool mousemove "$ix" "$iy" click --repeat 2 --delay 60 1
  wait_until 50 properties_window || fail "the double-click opened no properties window"
  sleep 0.6
  program_menu >/dev/null && fail "the double-click also ran the single click's menu"
  local props
  props=$(properties_window)
  xdotool windowminimize --sync "$props"
  wait_until 30 bash -c "! xdotool search --onlyvisible --name 'Nembra XP のプロパティ' | grep -q ." || true
  xdotool mousemove "$ix" "$iy" click --repeat 2 --delay 60 1
  wait_until 50 properties_window || fail "a minimised properties window did not come back"
}

case_xembed_double_click_opens_properties() {
  start_desktop
  start_trayer
  write_store '[Nembra_2\General]' 'ShowTrayIcon=True'
  start_program
  wait_until 50 tray_icon || fail "no tray icon"
  geometry "$(tray_icon)"
  double_click_opens_properties $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  stop_program
}

case_sni_double_click_opens_properties() {
  start_desktop
  start_xfce_panel
  write_store '[Nembra_2\General]' 'ShowTrayIcon=True'
  start_program
  wait_until 50 sni_icon_shown || fail "no icon in xfce4-panel's tray"
  double_click_opens_properties $(sni_icon_center)
  stop_program
}

tooltip_shown() {
  local id
  for id in $(xdotool search --onlyvisible --class nembra 2>/dev/null); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP && return 0
  done
  return 1
}

skips_taskbar() { net_wm_state "$1" | grep -q _NET_WM_STATE_SKIP_TASKBAR; }

case_windows_skip_taskbar() {
  start_desktop
  start_xfce_panel
  start_program
  skips_taskbar "$INDICATOR" || fail "indicator in the task list: $(net_wm_state "$INDICATOR")"
  geometry "$INDICATOR"
  # The power-state icon opens the properties window.
  xdotool mousemove $((X + 98)) $((Y + 11)) click --repeat 2 --delay 80 1
  wait_until 50 properties_window || fail "no properties window"
  local props
  props=$(properties_window)
  skips_taskbar "$props" || fail "properties window in the task list: $(net_wm_state "$props")"
  # The properties window is the active one now; the strip's tips show all the same.
  xdotool mousemove $((X + 17)) $((Y + 11))
  sleep 0.2
  xdotool mousemove $((X + 18)) $((Y + 12))
  wait_until 50 tooltip_shown || fail "no tip over the menu button of the inactive indicator"
  # Neither minimise nor maximise is asked for: the hints offer only move and close.
  local hints
  hints=$(xprop -id "$props" _MOTIF_WM_HINTS | sed 's/.*= //')
  local functions
  functions=$(echo "$hints" | cut -d, -f2 | tr -d ' ')
  [ $((functions & 0x18)) -eq 0 ] || fail "the properties window offers minimise or maximise: $hints"
  xprop -id "$props" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE && fail "the window manager may maximise the properties window"
  # Shown again after a close, both stay out of the list.
  xdotool key --window "$props" Escape
  wait_until 30 bash -c "! xdotool search --onlyvisible --name 'Nembra XP のプロパティ' | grep -q ." || fail "Esc left the window"
  xdotool mousemove $((X + 98)) $((Y + 11)) click --repeat 2 --delay 80 1
  wait_until 50 properties_window || fail "no properties window the second time"
  skips_taskbar "$(properties_window)" || fail "properties window in the task list when shown again"
  stop_program
}

# Without a notification area nothing could bring a hidden indicator back: hiding is refused.
case_hiding_refused_without_tray() {
  start_desktop
  start_program
  geometry "$INDICATOR"
  xdotool mousemove $((X + 5)) $((Y + 11)) click --repeat 2 --delay 80 1
  sleep 1
  indicator_shown || fail "the indicator was hidden with no tray to bring it back"
  # Alt+F4 goes the same way.
  xdotool windowactivate --sync "$INDICATOR" 2>/dev/null || true
  xdotool key alt+F4
  sleep 1
  indicator_shown || fail "Alt+F4 hid the indicator with no tray to bring it back"
  stop_program
  grep -q "Refused; no notification area" "$WORK"/bin/AutoSaved_*.log || fail "the refusal is not in the log"
}

# The indicator hidden in the tray: starting the program again shows it.
case_second_start_shows_hidden_indicator() {
  start_desktop
  start_trayer
  start_program
  geometry "$INDICATOR"
  # Alt+F4 is the indicator command: hidden, the icon takes over.
  xdotool windowactivate --sync "$INDICATOR" 2>/dev/null || true
  xdotool key alt+F4
  wait_until 50 indicator_hidden || fail "Alt+F4 did not hide the indicator"
  wait_until 50 tray_icon || fail "no icon took over from the hidden indicator"
  program_alive || fail "the program ended on Alt+F4"
  env NEMBRA_LONGRUN_BACKEND=model "$WORK/bin/nembra" >"$WORK/second.log" 2>&1 || fail "the second start failed"
  wait_until 50 indicator_shown || fail "the second start did not show the indicator"
  stop_program
}

debug_window() { xdotool search --onlyvisible --name "Nembra XP - デバッグ ウィンドウ" 2>/dev/null | head -1 | grep .; }
no_debug_window() { ! debug_window >/dev/null; }

# Opens the debug window from the indicator's menu: オプション(&O), then デバッグ ウィンドウ(&D).
open_debug_window() {
  local x=$1 y=$2 scale=$3
  xdotool mousemove $((x + 17 * scale)) $((y + 11 * scale)) click 1
  wait_until 50 program_menu || fail "no menu at scale $scale"
  xdotool key o
  sleep 0.3
  xdotool key d
  wait_until 50 debug_window || fail "no debug window at scale $scale"
}

# At the scale given: the debug window stays out of the task list and offers no minimise or
# maximise; the window manager's close only hides it, the program runs on, the menu shows it again.
debug_window_at_scale() {
  local scale=$1
  start_program QT_SCALE_FACTOR="$scale"
  geometry "$INDICATOR"
  local ix=$X iy=$Y
  open_debug_window "$ix" "$iy" "$scale"
  local dbg
  dbg=$(debug_window)
  skips_taskbar "$dbg" || fail "debug window in the task list: $(net_wm_state "$dbg")"
  local functions
  functions=$(xprop -id "$dbg" _MOTIF_WM_HINTS | sed 's/.*= //' | cut -d, -f2 | tr -d ' ')
  [ $((functions & 0x18)) -eq 0 ] || fail "the debug window offers minimise or maximise: $functions"
  xprop -id "$dbg" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE && fail "the window manager may maximise the debug window"
  geometry "$dbg"
  [ "$WIDTH" -eq $((560 * scale)) ] && [ "$HEIGHT" -eq $((424 * scale)) ] || fail "debug window ${WIDTH}x$HEIGHT at scale $scale"
  # openbox's Alt+F4 is the close box's request (WM_DELETE_WINDOW).
  xdotool windowactivate --sync "$dbg" 2>/dev/null || true
  xdotool key alt+F4
  wait_until 30 no_debug_window || fail "the window manager's close left the debug window"
  sleep 0.3
  program_alive || fail "closing the debug window ended the program"
  open_debug_window "$ix" "$iy" "$scale"
  [ "$(debug_window)" = "$dbg" ] || fail "a new debug window instead of the one loaded at start"
  stop_program
}

case_debug_window_close_box_hides_it() {
  start_desktop
  debug_window_at_scale 1
  debug_window_at_scale 2
}

# A private system bus with dbusmock's logind on it; its calls are logged to $WORK/logind.log.
start_logind() {
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$WORK/system_bus" --print-address=5 5>"$WORK/system_bus.addr" 2>/dev/null &
  PIDS+=($!)
  wait_until 100 test -s "$WORK/system_bus.addr" || fail "no system bus for logind"
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WORK/system_bus"
  DBUS_SESSION_BUS_ADDRESS=$DBUS_SYSTEM_BUS_ADDRESS /usr/bin/python3 -m dbusmock --system --template logind \
    -l "$WORK/logind.log" -p '{"CanHibernate": "yes"}' >/dev/null 2>&1 &
  PIDS+=($!)
  wait_until 100 test -e "$WORK/logind.log" || fail "dbusmock's logind did not start"
}

# A notebook's power-supply folder, bound over the system's for the program alone.
write_supply() {
  local percent=$1 online=$2
  mkdir -p "$WORK/power_supply/AC" "$WORK/power_supply/BAT0"
  printf 'Mains\n' >"$WORK/power_supply/AC/type"
  printf '%s\n' "$online" >"$WORK/power_supply/AC/online"
  local b="$WORK/power_supply/BAT0"
  printf 'Battery\n' >"$b/type"
  printf '1\n' >"$b/present"
  printf '%s\n' "$([ "$online" = 1 ] && echo Charging || echo Discharging)" >"$b/status"
  printf '%s\n' "$percent" >"$b/capacity"
  printf '50000000\n' >"$b/energy_full"
  printf '%s\n' $((percent * 500000)) >"$b/energy_now"
  printf '10000000\n' >"$b/power_now"
}

start_program_on_supply() {
  [ -e "$XDG_CONFIG_HOME/Sorvel Components.ini" ] || write_store
  mkdir -p "$WORK/bin"
  cp "$NEMBRA_BIN/nembra" "$NEMBRA_BIN"/lib*.so "$WORK/bin/"
  # Without a private mount namespace (no root, or a root that is not a mount point) the fixture
  # cannot stand in for the kernel's folder: the case cannot run here.
  local refusal
  refusal=$(unshare -m --propagation private sh -c 'mount --bind "$0" /sys/class/power_supply' "$WORK/power_supply" 2>&1) \
    || { echo "SKIP: unshare/mount refused: $refusal"; exit 77; }
  # unshare and sh exec in turn, so the process id is the program's.
  env NEMBRA_LONGRUN_BACKEND=model "$@" unshare -m --propagation private sh -c \
    'mount --bind "$0" /sys/class/power_supply && exec "$1"' "$WORK/power_supply" "$WORK/bin/nembra" >"$WORK/app.log" 2>&1 &
  APP=$!
  INDICATOR=$(indicator_window) || fail "no indicator on screen"
}

countdown_window() { xdotool search --onlyvisible --name "'Nembra 2' - バッテリー残量" 2>/dev/null | head -1 | grep .; }
no_countdown_window() { ! countdown_window >/dev/null; }
hibernate_calls() { grep -c 'Hibernate False' "$WORK/logind.log" || true; }

# Drains the fixture to the critical level and waits for the countdown, which must be on top of
# every other window, the indicator included.
countdown_appears() {
  write_supply 4 0
  wait_until 100 countdown_window || fail "no countdown window at 4 %"
  local w
  w=$(countdown_window)
  net_wm_state "$w" | grep -q _NET_WM_STATE_ABOVE || fail "the countdown is not on top: $(net_wm_state "$w")"
  local top
  top=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/, /\n/g' | tail -1)
  [ $((top)) -eq $((w)) ] || fail "another window ($top) stacks above the countdown ($w)"
  COUNTDOWN=$w
}

# Mains back and charged past the low level: the next discharge is protected again.
recharge() {
  write_supply 60 1
  sleep 1
  write_supply 60 0
  sleep 1
}

# Centre of the countdown's button `n` counted from the right (0 キャンセル, 1 今すぐ実行).
click_countdown_button() {
  local n=$1 scale=${2:-1}
  # Placed by the window manager once it is mapped: wait for it to stand still.
  sleep 0.5
  # The client's own corner on the root (xdotool's geometry counts openbox's frame in twice here).
  local info
  info=$(xwininfo -id "$COUNTDOWN")
  X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/.*Width: *//p' <<<"$info")
  HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$info")
  click_at $((X + WIDTH - scale * (12 + 45 + n * 96))) $((Y + HEIGHT - scale * 24)) 1
}

case_countdown_on_top_by_keyboard_and_mouse() {
  start_desktop
  start_logind
  write_store '[Nembra_2\Notify]' 'CriticalAction=2' 'CountdownSeconds=600'
  write_supply 50 0
  start_program_on_supply
  # Escape cancels, and the same discharge does not bring it back.
  countdown_appears
  xdotool windowactivate --sync "$COUNTDOWN" 2>/dev/null || true
  xdotool key Escape
  wait_until 30 no_countdown_window || fail "Escape left the countdown"
  write_supply 3 0
  sleep 1
  no_countdown_window || fail "a cancelled countdown came back in the same discharge"
  # The mouse on キャンセル.
  recharge
  countdown_appears
  click_countdown_button 0
  wait_until 30 no_countdown_window || fail "a click on キャンセル left the countdown"
  [ "$(hibernate_calls)" -eq 0 ] || fail "cancelled, yet logind was asked to hibernate"
  # The keyboard on 今すぐ実行: the focus starts on キャンセル, Shift+Tab reaches it.
  recharge
  countdown_appears
  xdotool windowactivate --sync "$COUNTDOWN" 2>/dev/null || true
  xdotool key shift+Tab space
  wait_until 30 no_countdown_window || fail "今すぐ実行 by keyboard left the countdown"
  wait_until 50 test "$(hibernate_calls)" -eq 1 || fail "今すぐ実行 did not ask logind: $(cat "$WORK/logind.log")"
  # The mouse on 今すぐ実行.
  recharge
  countdown_appears
  click_countdown_button 1
  wait_until 30 no_countdown_window || fail "a click on 今すぐ実行 left the countdown"
  wait_until 50 test "$(hibernate_calls)" -eq 2 || fail "a click on 今すぐ実行 did not ask logind: $(cat "$WORK/logind.log")"
  stop_program
}

# The program's visible windows, by id, one a line.
program_windows() { xdotool search --onlyvisible --class nembra 2>/dev/null | sort; }

# A window of the program's that was not there before (the balloon), against the list in $1.
new_program_window() { comm -13 "$1" <(program_windows) | grep .; }

# Starts on battery at 50 % with the tray icon up, notes the program's windows in $WORK/before,
# then drains the fixture to 9 %, below the low level.
start_and_drain_to_low() {
  write_supply 50 0
  start_program_on_supply
  wait_until 50 tray_icon || fail "no tray icon"
  sleep 1
  program_windows >"$WORK/before"
  write_supply 9 0
}

# The battery warning with the tray icon up: the tray's balloon where no notification service runs,
# a notification and no balloon where one does.
case_low_battery_warning_takes_the_service_else_the_balloon() {
  start_desktop
  start_trayer
  write_store '[Nembra_2\General]' 'ShowTrayIcon=True'
  start_and_drain_to_low
  wait_until 50 new_program_window "$WORK/before" || fail "no balloon for the low battery without a notification service"
  stop_program

  DBUS_SYSTEM_BUS_ADDRESS="" /usr/bin/python3 -m dbusmock --template notification_daemon -l "$WORK/notify.log" >/dev/null 2>&1 &
  PIDS+=($!)
  wait_until 100 test -e "$WORK/notify.log" || fail "dbusmock's notification service did not start"
  sleep 0.5
  start_and_drain_to_low
  wait_until 50 grep -q 'Notify "Nembra 2"' "$WORK/notify.log" || fail "no notification: $(cat "$WORK/notify.log")"
  sleep 1
  new_program_window "$WORK/before" >/dev/null && fail "a balloon as well as the notification"
  stop_program
}

# Where the strip is now, as "x,y wxh".
placed() {
  geometry "$(find_indicator)"
  echo "$X,$Y ${WIDTH}x$HEIGHT"
}
# Waits until the strip's bottom edge is at `bottom`.
bottom_at() { geometry "$(find_indicator)" && [ $((Y + HEIGHT)) -eq "$1" ]; }

# Two monitors, the panel on the second only: on the primary the strip is flush with its own
# edges, at the bottom and, with the panel along the top, at the top too.
case_corners_two_monitors_panel_on_other() {
  SCREEN_W=2048
  SCREEN_H=800
  X_SERVER=vnc start_desktop
  split_monitors 1024 800 1024 800
  start_trayer bottom 1
  corners_at_scale 1 800
  stop_trayer
  start_trayer top 1
  corners_at_scale 1 800
  # A panel on the primary still counts.
  stop_trayer
  start_trayer bottom 0
  corners_at_scale 1 $((800 - PANEL_H))
}

# A panel started after the program would cover the strip; stopped, it would leave a gap: the
# strip docks again each time, and its menu button still opens the menu.
case_panel_started_and_stopped_while_running() {
  start_desktop
  write_store '[Nembra_2\Indicator]' 'Position=3'
  start_program
  wait_until 30 bottom_at "$SCREEN_H" || fail "not at the bottom edge: $(placed)"
  start_trayer bottom
  wait_until 50 bottom_at $((SCREEN_H - PANEL_H)) || fail "not on the new panel: $(placed)"
  echo "ok: beside the new panel at $(placed)"
  geometry "$(find_indicator)"
  click_at $((X + 17)) $((Y + 11))
  wait_until 50 program_menu || fail "the menu button opened nothing beside the new panel"
  xdotool key Escape
  stop_trayer
  wait_until 50 bottom_at "$SCREEN_H" || fail "not back at the screen edge: $(placed)"
  echo "ok: panel gone, at $(placed)"
  stop_program
}

# Sets the screen's size; the strip must follow to its bottom right corner.
resized_to() {
  local w=$1 h=$2
  xrandr -s "${w}x$h" || fail "xrandr could not make the screen ${w}x$h"
  SCREEN_W=$w
  SCREEN_H=$h
  wait_until 50 bottom_at "$h" || fail "not docked at the bottom of the ${w}x$h screen: $(placed)"
  geometry "$(find_indicator)"
  [ $((X + WIDTH)) -eq "$w" ] || fail "not at the right edge of the ${w}x$h screen: $(placed)"
  echo "ok: ${w}x$h at $(placed)"
}

# The screen shrinks and grows while the program runs: the strip follows its corner.
case_strip_follows_a_screen_resize() {
  SCREEN_H=768
  X_SERVER=vnc start_desktop
  write_store '[Nembra_2\Indicator]' 'Position=3'
  start_program
  wait_until 30 bottom_at 768 || fail "not at the bottom edge: $(placed)"
  resized_to 800 600
  resized_to 1024 768
  stop_program
}

# xfwm4 keeps moves of mapped windows off the screen edges: every corner is exact all the same.
# In its corner exactly, without a panel.
flush_in_corner() {
  geometry "$(find_indicator)" || return 1
  case $1 in
    0 | 2) [ "$X" -eq 0 ] ;;
    *) [ $((X + WIDTH)) -eq "$SCREEN_W" ] ;;
  esac && case $1 in
    0 | 1) [ "$Y" -eq 0 ] ;;
    *) [ $((Y + HEIGHT)) -eq "$SCREEN_H" ] ;;
  esac
}
case_corners_under_xfwm4() {
  SCREEN_H=768
  X_SERVER=vnc WM=xfwm4 start_desktop
  local corner
  for corner in 0 1 2 3; do
    write_store '[Nembra_2\Indicator]' "Position=$corner"
    start_program
    wait_until 30 flush_in_corner "$corner" || fail "corner $corner at $(placed), not flush"
    echo "ok: corner $corner at $(placed)"
    stop_program
  done
  # Moved while mapped: the screen shrinks and the strip docks again.
  start_program
  xrandr -s 800x600 || fail "xrandr could not resize the screen"
  SCREEN_W=800
  SCREEN_H=600
  wait_until 50 flush_in_corner 3 || fail "docked again on the smaller screen at $(placed), not flush"
  echo "ok: moved while mapped to $(placed)"
  stop_program
}

# 640x480 at scale 2 makes the strip (666 px) wider than the screen: in every corner its left end
# with the grip and the menu button stays on screen, and the menu opens.
case_strip_wider_than_the_screen() {
  SCREEN_W=640
  SCREEN_H=480
  start_desktop
  local corner
  for corner in 0 1 2 3; do
    write_store '[Nembra_2\Indicator]' "Position=$corner"
    start_program QT_SCALE_FACTOR=2
    sleep 0.3
    geometry "$(find_indicator)"
    [ "$X" -eq 0 ] || fail "corner $corner: the left end is off screen at $(placed)"
    case $corner in
      0 | 1) [ "$Y" -eq 0 ] || fail "corner $corner at $(placed)" ;;
      *) [ $((Y + HEIGHT)) -eq 480 ] || fail "corner $corner at $(placed)" ;;
    esac
    echo "ok: corner $corner at $(placed)"
    stop_program
  done
  start_program QT_SCALE_FACTOR=2
  geometry "$INDICATOR"
  click_at $((X + 34)) $((Y + 22))
  wait_until 50 program_menu || fail "the menu button opened nothing"
  stop_program
}

# At scale 1.5 the strip is its whole 500x33 (no resize step rounds it to 32) and flush in every
# corner, beside a bottom panel. 1200x600 keeps the screen a whole number of scaled pixels.
case_corners_at_scale_one_and_a_half() {
  SCREEN_W=1200
  SCREEN_H=600
  start_desktop
  start_trayer bottom
  local top corner
  top=$(panel_top)
  for corner in 0 1 2 3; do
    write_store '[Nembra_2\Indicator]' "Position=$corner"
    start_program QT_SCALE_FACTOR=1.5
    sleep 0.5
    local id=$INDICATOR
    geometry "$id"
    [ "$WIDTH" -eq 500 ] && [ "$HEIGHT" -eq 33 ] || fail "strip ${WIDTH}x$HEIGHT at scale 1.5, not 500x33"
    xprop -id "$id" WM_NORMAL_HINTS | grep -q "resize increment" && fail "a fixed-size strip offers a resize step: $(xprop -id "$id" WM_NORMAL_HINTS)"
    case $corner in
      0 | 2) [ "$X" -eq 0 ] || fail "corner $corner at $X,$Y" ;;
      *) [ $((X + WIDTH)) -eq "$SCREEN_W" ] || fail "corner $corner at $X,$Y: not flush right" ;;
    esac
    case $corner in
      0 | 1) [ "$Y" -eq 0 ] || fail "corner $corner at $X,$Y" ;;
      *) [ $((Y + HEIGHT)) -eq "$top" ] || fail "corner $corner at $X,$Y: not on the panel at $top" ;;
    esac
    echo "ok: corner $corner at $X,$Y ${WIDTH}x$HEIGHT (panel top $top)"
    stop_program
  done
}
version_window() { xdotool search --onlyvisible --name "Nembraのバージョン情報" 2>/dev/null | head -1 | grep .; }
options_dialog() { xdotool search --onlyvisible --name "Nembra XP のオプション" 2>/dev/null | head -1 | grep .; }
# Mapped and not iconified by the window manager.
on_screen() { xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable" && ! net_wm_state "$1" | grep -q _NET_WM_STATE_HIDDEN; }
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# Opens the indicator's menu and types the keys of a command.
indicator_command() {
  geometry "$INDICATOR"
  click_at $((X + 17)) $((Y + 11))
  wait_until 50 program_menu || fail "no menu from the indicator"
  local k
  for k in "$@"; do
    xdotool key "$k"
    sleep 0.3
  done
}

# Minimised by the window manager (openbox offers the button), then the same command again: the
# window is back on screen, normal and active.
minimise_and_bring_back() {
  local what=$1 finder=$2
  shift 2
  local id
  id=$($finder) || fail "no $what window"
  xdotool windowminimize --sync "$id"
  wait_until 50 bash -c "! xwininfo -id $id | grep -q IsViewable" || fail "openbox did not minimise the $what window"
  indicator_command "$@"
  wait_until 50 on_screen "$id" || fail "the $what window stayed minimised after its command: $(net_wm_state "$id")"
  wait_until 50 is_active "$id" || fail "the $what window came back but is not active"
  echo "ok: $what back"
}

case_each_window_minimised_comes_back_with_its_command() {
  start_desktop
  start_trayer
  write_store '[Nembra_2\General]' 'EnableDebugInterface=True'
  start_program
  indicator_command r
  wait_until 50 properties_window || fail "no properties window"
  minimise_and_bring_back properties properties_window r
  indicator_command o o
  wait_until 50 options_dialog || fail "no options dialog"
  minimise_and_bring_back options options_dialog o o
  indicator_command a
  wait_until 100 version_window || fail "no version dialog"
  minimise_and_bring_back version version_window a
  indicator_command o d
  wait_until 50 debug_window || fail "no debug window"
  minimise_and_bring_back debug debug_window o d
  stop_program
}

first_run_dialog() { xdotool search --onlyvisible --name "Nembra XP の初期設定" 2>/dev/null | head -1 | grep .; }

# The first-run dialog minimised with nothing else of the program on screen comes back by itself;
# answered, start-up goes on.
case_first_run_dialog_minimised_comes_back() {
  start_desktop
  rm -f "$XDG_CONFIG_HOME/Sorvel Components.ini"
  mkdir -p "$WORK/bin"
  cp "$NEMBRA_BIN/nembra" "$NEMBRA_BIN"/lib*.so "$WORK/bin/"
  env NEMBRA_LONGRUN_BACKEND=model "$WORK/bin/nembra" >"$WORK/app.log" 2>&1 &
  APP=$!
  wait_until 150 first_run_dialog || fail "no first-run dialog"
  local id
  id=$(first_run_dialog)
  xdotool windowminimize "$id"
  sleep 1
  wait_until 50 on_screen "$id" || fail "the first-run dialog stayed minimised: $(net_wm_state "$id")"
  xdotool windowactivate "$id" 2>/dev/null || true
  sleep 0.3
  xdotool key Return
  INDICATOR=$(indicator_window) || fail "no indicator after the first-run dialog"
  stop_program
}

# A Wayland session (GNOME's compositor, headless) with XWayland: the program runs on the X server
# and docks, on top and out of the task list.
case_wayland_session_through_xwayland() {
  command -v mutter >/dev/null && command -v Xwayland >/dev/null \
    || { echo "SKIP: mutter or Xwayland is not installed (scripts/setup installs them)"; exit 77; }
  export HOME="$WORK/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_STATE_HOME="$HOME/.local/state" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$WORK/run"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset DISPLAY WAYLAND_DISPLAY XAUTHORITY SESSION_MANAGER QT_QPA_PLATFORM
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" --print-address=4 4>"$WORK/bus" 2>"$WORK/bus.log" &
  PIDS+=($!)
  wait_until 100 test -s "$WORK/bus" || fail "no session bus"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
  # mutter hands its child the session's variables: WAYLAND_DISPLAY, DISPLAY and the XAUTHORITY
  # file it writes in the runtime folder.
  mutter --wayland --headless --virtual-monitor 1024x768 -- sh -c "env > '$WORK/session.env'; while kill -0 \$PPID 2>/dev/null; do sleep 1; done" \
    >"$WORK/mutter.log" 2>&1 &
  PIDS+=($!)
  wait_until 200 test -s "$WORK/session.env" || fail "mutter did not start: $(tail -5 "$WORK/mutter.log")"
  local name
  for name in WAYLAND_DISPLAY DISPLAY XAUTHORITY; do
    export "$name=$(sed -n "s/^$name=//p" "$WORK/session.env")"
  done
  [ -n "$WAYLAND_DISPLAY" ] && [ -n "$DISPLAY" ] || fail "mutter gave no Wayland or X display"
  SCREEN_W=1024 SCREEN_H=768
  write_store '[Nembra_2\Indicator]' 'Position=3'
  start_program
  sleep 0.5
  geometry "$INDICATOR"
  [ "$X" -eq $((1024 - WIDTH)) ] && [ $((Y + HEIGHT)) -eq 768 ] || fail "not docked bottom right: $(placed)"
  net_wm_state "$INDICATOR" | grep -q _NET_WM_STATE_ABOVE || fail "not on top: $(net_wm_state "$INDICATOR")"
  skips_taskbar "$INDICATOR" || fail "in the task list: $(net_wm_state "$INDICATOR")"
  grep -q "cannot be docked" "$WORK/app.log" && fail "told the user it cannot dock, though XWayland runs"
  echo "ok: through XWayland at $(placed)"
  stop_program
}

# Started without any locale, the program still gives the window manager its Japanese titles in both
# properties: _NET_WM_NAME as UTF-8 and WM_NAME as text a reader in any locale decodes to the same.
case_titles_right_without_locale() {
  start_desktop
  start_program --no-locale
  geometry "$INDICATOR"
  open_debug_window "$X" "$Y" 1
  local dbg title="Nembra XP - デバッグ ウィンドウ"
  dbg=$(debug_window)
  xprop -id "$dbg" _NET_WM_NAME | grep -qF "= \"$title\"" || fail "_NET_WM_NAME: $(xprop -id "$dbg" _NET_WM_NAME)"
  xprop -id "$dbg" WM_NAME | grep -qF "= \"$title\"" || fail "WM_NAME: $(xprop -id "$dbg" WM_NAME)"
  stop_program
}

# The history kept by an earlier run: the restarted program appends to it, and its tab draws it,
# mains periods shaded, on the real display.
case_history_tab_draws_the_kept_file() {
  start_desktop
  local file="$XDG_STATE_HOME/nembra/history.bin"
  mkdir -p "$XDG_STATE_HOME/nembra"
  "$(dirname "${BASH_SOURCE[0]}")/seed-history" "$file"
  local before
  before=$(stat -c %s "$file")
  start_program
  wait_until 50 bash -c "[ \$(stat -c %s '$file') -eq $((before + 24)) ]" || fail "no reading appended: $(stat -c %s "$file") bytes, was $before"
  geometry "$INDICATOR"
  xdotool mousemove $((X + 98)) $((Y + 11)) click --repeat 2 --delay 80 1
  wait_until 50 properties_window || fail "no properties window"
  local props
  props=$(properties_window)
  xdotool windowactivate --sync "$props" 2>/dev/null || true
  xdotool keydown ctrl key Tab keyup ctrl
  sleep 0.5
  import -window "$props" "$WORK/history.png"
  local shaded
  shaded=$(convert "$WORK/history.png" txt:- | grep -ci "#FFE8A0" || true)
  [ "$shaded" -gt 1000 ] || fail "the history tab shows no mains period ($shaded shaded pixels)"
  stop_program
}

# The CJK font files the program has mapped, one a line.
mapped_cjk_files() {
  local file
  for file in $(grep -oE '/[^ ]+\.(ttf|otf|ttc)$' "/proc/$APP/maps" | sort -u); do
    fc-scan --format '%{lang}\n' "$file" 2>/dev/null | tr '|' '\n' | grep -qx ja && echo "$file"
  done
  return 0
}

# Under a Japanese locale fontconfig offers its own Japanese face for every family it lacks; the
# strip, the splash and the properties window still draw in the one CJK face, one font file.
case_one_cjk_face_under_japanese_locale() {
  [ -s "${NEMBRA_LOCALES:-}/ja_JP.UTF-8/LC_CTYPE" ] || { echo "SKIP: no ja_JP.UTF-8 locale was built"; exit 77; }
  command -v fc-scan >/dev/null || { echo "SKIP: fc-scan is not installed"; exit 77; }
  start_desktop
  start_trayer
  write_store '[Nembra_2\General]' 'ShowTrayIcon=True'
  start_program LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 LOCPATH="$NEMBRA_LOCALES"
  wait_until 50 tray_icon || fail "no tray icon"
  geometry "$(tray_icon)"
  double_click_opens_properties $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  sleep 0.5
  local files
  files=$(mapped_cjk_files)
  [ -n "$files" ] || fail "no CJK font mapped: is the Japanese text drawn at all?"
  [ "$(echo "$files" | wc -l)" -eq 1 ] || fail "more than one CJK font mapped: $(echo $files)"
  echo "ok: $files"
  stop_program
}
