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
