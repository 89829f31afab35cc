# The program on a real X server, as a user has it: Xvfb, openbox, a private session bus, a panel.
# Sourced by each case; everything it starts lives in one temporary folder and ends with the case.
set -euo pipefail

: "${NEMBRA_BIN:?the folder of the built program}"
# Under AddressSanitizer: the xcb keymap library hands strndup a counted, unterminated name, which
# the strict string checks take for an overflow before a program's own code runs. Every program a
# case starts on the X server goes without those checks.
[ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/nembra-desktop-XXXXXX")
PIDS=()
APP=""
SCREEN_W=1024
SCREEN_H=600
PANEL_H=32

cleanup() {
  local status=$?
  if [ -n "$APP" ] && kill -0 "$APP" 2>/dev/null; then
    kill -TERM "$APP" 2>/dev/null || true
    wait "$APP" 2>/dev/null || true
  fi
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    kill "${PIDS[$i]}" 2>/dev/null || true
  done
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    wait "${PIDS[$i]}" 2>/dev/null || true
  done
  end_bus_services
  if [ "$status" -ne 0 ] && [ -f "$WORK/app.log" ]; then
    echo "--- program output:" >&2
    tail -n 40 "$WORK/app.log" >&2 || true
  fi
  # A service that outlived the bus may still be writing its files; a leftover folder is
  # reported, never turned into the case's result.
  for i in 1 2 3 4 5; do
    rm -rf "$WORK" 2>/dev/null && break
    sleep 0.2
  done
  [ ! -e "$WORK" ] || echo "warning: could not remove $WORK" >&2
  exit "$status"
}

# Services the session bus started (xfconfd for xfwm4, the accessibility bus) carry the marker the
# bus was given and outlive it; they end with the case, before its folder goes.
BUS_MARK="NEMBRA_DESKTOP_BUS=$WORK"
bus_services() {
  grep -lzxF "$BUS_MARK" /proc/[0-9]*/environ 2>/dev/null | sed 's|^/proc/\([0-9]*\)/environ$|\1|' || true
}
end_bus_services() {
  local pids i
  pids=$(bus_services)
  [ -n "$pids" ] || return 0
  # shellcheck disable=SC2086
  kill -TERM $pids 2>/dev/null || true
  for ((i = 0; i < 30; i++)); do
    [ -n "$(bus_services)" ] || return 0
    sleep 0.1
  done
  # shellcheck disable=SC2046
  kill -KILL $(bus_services) 2>/dev/null || true
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Polls `condition` (a command) every 0.1 s for up to `tenths` tenths of a second.
wait_until() {
  local tenths=$1
  shift
  local i
  for ((i = 0; i < tenths; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

has_wm() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"; }

# X server, session bus, window manager; a fresh home for everything that asks for one.
start_desktop() {
  export HOME="$WORK/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_STATE_HOME="$HOME/.local/state" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$WORK/run"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset WAYLAND_DISPLAY SESSION_MANAGER QT_QPA_PLATFORM
  # The Japanese titles are looked up and read by the tools in a UTF-8 locale, whatever ours is.
  unset LANGUAGE LC_CTYPE LC_MESSAGES
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  # The server picks a display no one else uses and tells it. Xvfb has one fixed monitor;
  # Xtigervnc (X_SERVER=vnc) can change its size and be split into monitors with xrandr.
  if [ "${X_SERVER:-xvfb}" = vnc ]; then
    command -v Xtigervnc >/dev/null || { echo "SKIP: Xtigervnc is not installed (scripts/setup installs it)"; exit 77; }
    Xtigervnc -displayfd 3 -geometry "${SCREEN_W}x${SCREEN_H}" -depth 24 -SecurityTypes None -rfbport -1 -nolisten tcp \
      3>"$WORK/display" >"$WORK/x.log" 2>&1 &
  else
    Xvfb -displayfd 3 -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
  fi
  PIDS+=($!)
  wait_until 100 test -s "$WORK/display" || fail "the X server did not start"
  export DISPLAY=":$(head -1 "$WORK/display")"
  env "$BUS_MARK" dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" --print-address=4 4>"$WORK/bus" 2>"$WORK/bus.log" &
  PIDS+=($!)
  wait_until 100 test -s "$WORK/bus" || fail "no session bus"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
  case "${WM:-openbox}" in
    openbox)
      # A window mapped while the window manager is still starting stays unmapped: openbox runs
      # its startup command once it manages windows.
      openbox --startup "touch $WORK/wm-ready" >/dev/null 2>&1 &
      PIDS+=($!)
      wait_until 150 test -e "$WORK/wm-ready" || fail "openbox did not start"
      wait_until 50 has_wm || fail "openbox did not start"
      ;;
    xfwm4)
      command -v xfwm4 >/dev/null || { echo "SKIP: xfwm4 is not installed (scripts/setup installs it)"; exit 77; }
      xfwm4 --compositor=off >"$WORK/wm.log" 2>&1 &
      PIDS+=($!)
      wait_until 150 has_wm || fail "xfwm4 did not start"
      # It reads its settings and takes the screen a moment after it says it runs.
      sleep 1
      ;;
    none) ;;
  esac
}

# Splits the screen into two monitors side by side, the primary (`w1` x `h1`) on the left; needs
# X_SERVER=vnc. The program's screen is then the primary monitor.
split_monitors() {
  local w1=$1 h1=$2 w2=$3 h2=$4
  xrandr --setmonitor primary-left "$w1/270x$h1/170+0+0" VNC-0 >/dev/null || fail "xrandr could not make the left monitor"
  xrandr --setmonitor right "$w2/270x$h2/170+$w1+0" none >/dev/null || fail "xrandr could not make the right monitor"
  xrandr --output VNC-0 --primary
  [ "$(xrandr --listmonitors | head -1)" = "Monitors: 2" ] || fail "not two monitors: $(xrandr --listmonitors)"
  SCREEN_W=$w1
  SCREEN_H=$h1
}

workarea_height() { xprop -root _NET_WORKAREA | sed -n 's/.*= *[0-9]*, *[0-9]*, *[0-9]*, *\([0-9]*\).*/\1/p'; }
workarea_reduced() { local h; h=$(workarea_height); [ -n "$h" ] && [ "$h" -lt "$SCREEN_H" ]; }

# An XEmbed notification area along an edge (bottom or top), PANEL_H high, on a monitor (0 the
# first); TRAYER is its process.
start_trayer() {
  local edge=${1:-bottom} monitor=${2:-0}
  trayer --edge "$edge" --height "$PANEL_H" --SetDockType true --SetPartialStrut true --widthtype percent --width 100 \
    --transparent false --monitor "$monitor" >"$WORK/trayer.log" 2>&1 &
  TRAYER=$!
  PIDS+=($TRAYER)
  wait_until 100 workarea_reduced || fail "trayer reserved no room: $(cat "$WORK/trayer.log")"
}
stop_trayer() {
  kill "$TRAYER" 2>/dev/null || true
  wait "$TRAYER" 2>/dev/null || true
}

sni_watcher() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
    string:org.kde.StatusNotifierWatcher | grep -q "boolean true"
}

# A bottom xfce4-panel, PANEL_H high, with a task list and its status tray (a StatusNotifierItem host).
start_xfce_panel() {
  local conf="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
  mkdir -p "$conf"
  cat >"$conf/xfce4-panel.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="false"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=512;y=584"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="$PANEL_H"/>
      <property name="mode" type="uint" value="0"/>
      <property name="autohide-behavior" type="uint" value="0"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="2"/>
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="tasklist">
      <property name="include-all-workspaces" type="bool" value="true"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
XML
  xfce4-panel --disable-wm-check >"$WORK/panel.log" 2>&1 &
  PIDS+=($!)
  wait_until 150 workarea_reduced || fail "xfce4-panel reserved no room"
  wait_until 150 sni_watcher || fail "xfce4-panel's tray registered no StatusNotifierWatcher"
}

# A second panel, along the left edge and `width` wide, with only a task list: xfce4-panel in its
# vertical mode (no tray, so it can stand beside trayer's).
start_xfce_left_panel() {
  local width=$1 conf="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
  mkdir -p "$conf"
  cat >"$conf/xfce4-panel.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=5;x=0;y=300"/>
      <property name="mode" type="uint" value="1"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="$width"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="tasklist"/>
  </property>
</channel>
XML
  xfce4-panel --disable-wm-check >"$WORK/panel.log" 2>&1 &
  PIDS+=($!)
  wait_until 150 workarea_moved_right || fail "xfce4-panel reserved no room on the left"
}
workarea_left() { xprop -root _NET_WORKAREA | sed -n 's/.*= *\([0-9]*\),.*/\1/p'; }
workarea_moved_right() { local x; x=$(workarea_left); [ -n "$x" ] && [ "$x" -gt 0 ]; }

# Writes the store the program reads: a matching installed version (no first-run dialog) and the
# lines given, section headers included.
write_store() {
  mkdir -p "$XDG_CONFIG_HOME"
  { printf '[Installed Version]\nNembra_2=2.00.0001\n'; printf '%s\n' "$@"; } >"$XDG_CONFIG_HOME/Sorvel Components.ini"
}
store_text() { cat "$XDG_CONFIG_HOME/Sorvel Components.ini"; }

# The program from a copy of its folder (its logs go beside it); extra environment in "$@". A first
# argument --no-locale starts it with no locale at all, as `env -i` would.
start_program() {
  local unset=()
  if [ "${1:-}" = --no-locale ]; then
    unset=(-u LANG -u LANGUAGE -u LC_ALL -u LC_CTYPE -u LC_MESSAGES)
    shift
  fi
  # A home that never ran the program would get the first-run dialog before the indicator.
  [ -e "$XDG_CONFIG_HOME/Sorvel Components.ini" ] || write_store
  mkdir -p "$WORK/bin"
  cp "$NEMBRA_BIN/nembra" "$NEMBRA_BIN"/lib*.so "$WORK/bin/"
  env "${unset[@]}" NEMBRA_LONGRUN_BACKEND=model "$@" "$WORK/bin/nembra" >"$WORK/app.log" 2>&1 &
  APP=$!
  INDICATOR=$(indicator_window) || fail "no indicator on screen"
}

program_alive() { kill -0 "$APP" 2>/dev/null; }

# Running, not only not yet reaped.
program_running() { [ -r "/proc/$APP/stat" ] && ! sed 's/.*) //' "/proc/$APP/stat" | grep -q '^Z'; }
program_ended() { ! program_running; }

# Ends the program by SIGTERM; it must end in order (exit 0), and soon.
stop_program() {
  program_alive || fail "the program is gone (crashed?)"
  kill -TERM "$APP"
  if ! wait_until 200 program_ended; then
    kill -KILL "$APP" 2>/dev/null || true
    wait "$APP" 2>/dev/null || true
    APP=""
    fail "the program did not end within 20 s of SIGTERM"
  fi
  local status=0
  wait "$APP" || status=$?
  APP=""
  [ "$status" -eq 0 ] || fail "the program ended with $status"
}

saved_logs() { ls "$WORK/bin" | grep -c '^AutoSaved_.*\.log$' || true; }

# The indicator: the program's window one strip high (22 px, 33 at scale 1.5, 44 at scale 2).
find_indicator() {
  local id
  for id in $(xdotool search --onlyvisible --class nembra 2>/dev/null); do
    # The splash is mapped during start-up and may be gone by the time we look at it.
    HEIGHT=""
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    [ -n "$HEIGHT" ] || continue
    # Far wider than high: a menu of two items is as high as the strip at twice the scale.
    if { [ "$HEIGHT" -eq 22 ] || [ "$HEIGHT" -eq 33 ] || [ "$HEIGHT" -eq 44 ]; } && [ "$WIDTH" -gt $((HEIGHT * 6)) ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
indicator_window() {
  local i
  for ((i = 0; i < 150; i++)); do
    find_indicator && return 0
    program_alive || return 1
    sleep 0.1
  done
  return 1
}
indicator_shown() { find_indicator >/dev/null; }
indicator_hidden() { ! find_indicator >/dev/null; }

# Sets X, Y, WIDTH, HEIGHT of a window (the client area, on the root).
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
}

net_wm_state() { xprop -id "$1" _NET_WM_STATE; }

# The program's tray icon: its small window inside the panel.
tray_icon() {
  local id
  for id in $(xdotool search --onlyvisible --class nembra 2>/dev/null); do
    Y=0 HEIGHT=0
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    if [ "$Y" -ge $((SCREEN_H - PANEL_H)) ] && [ "$HEIGHT" -le "$PANEL_H" ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

no_tray_icon() { ! tray_icon >/dev/null; }

# A popup menu of the program on screen: an override-redirect window of its own, taller than a strip.
program_menu() {
  local id
  for id in $(xdotool search --onlyvisible --class nembra 2>/dev/null); do
    HEIGHT=0
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    [ "$HEIGHT" -gt 60 ] || continue
    xwininfo -id "$id" | grep -q "Override Redirect State: yes" && { echo "$id"; return 0; }
  done
  return 1
}
no_program_menu() { ! program_menu >/dev/null; }

properties_window() { xdotool search --onlyvisible --name "Nembra XP のプロパティ" 2>/dev/null | head -1 | grep .; }

# The top of the bottom panel: where the desktop's work area ends.
panel_top() { workarea_height; }

# The centre of the program's icon as a panel draws it itself (StatusNotifierItem): found on screen by
# the dark outline of its picture.
sni_icon_center() {
  local top
  top=$(panel_top)
  import -window root -crop "${SCREEN_W}x$((SCREEN_H - top))+0+$top" +repage "$WORK/panel.png" 2>/dev/null || return 1
  convert "$WORK/panel.png" txt:- 2>/dev/null | grep -i '#0B1A33' | sed 's/^\([0-9]*\),\([0-9]*\):.*/\1 \2/' \
    | awk -v top="$top" '{x += $1; y += $2; n++} END {if (n == 0) exit 1; printf "%d %d\n", x / n, top + y / n}'
}
sni_icon_shown() { sni_icon_center >/dev/null; }

click_at() {
  local x=$1 y=$2 button=${3:-1}
  xdotool mousemove "$x" "$y"
  sleep 0.1
  xdotool click "$button"
}
