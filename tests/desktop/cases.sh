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
