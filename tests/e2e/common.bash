# Shared by the end-to-end checks (sourced; not a test of its own, hence not *.sh).
# Starts a private X server, sound server and the program, and cleans up after them
# whatever happens.  Every wait has a deadline; every failure says what was expected,
# what was found, and where the screen shots and logs are kept.

set -uo pipefail

E2E_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
WORK="$(mktemp -d /tmp/velorin-e2e.XXXXXX)"
# Everything started here keeps its runtime files (sound server socket) private.
export XDG_RUNTIME_DIR="$WORK/xdg"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
E2E_PIDS=()
E2E_FAILED=0
SCREEN_W=1280
SCREEN_H=1024

note() { echo "[$(date +%H:%M:%S.%N | cut -c1-12)] $*"; }

fail() {
  E2E_FAILED=1
  echo "FAIL: $*" >&2
  exit 1
}

# Whether a process started here still runs: a child of this shell, not yet
# ended. Only then may it be signalled. Once a child has ended and the shell
# has reaped it, its number is free, and on a busy machine (pid_max 32768,
# builds forking all the time) it soon belongs to another process: the X or
# sound server of a check that runs beside this one, or a compiler.
running_child() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) } # after the command name, which may hold blanks: state, parent, ...
  set -- $stat
  [ "$1" != Z ] && [ "$2" = "$$" ]
}

cleanup() {
  local status=$?
  local i
  [ -n "${E2E_WATCHDOG:-}" ] && running_child "$E2E_WATCHDOG" && kill "$E2E_WATCHDOG" 2>/dev/null
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
    running_child "${E2E_PIDS[$i]}" && kill "${E2E_PIDS[$i]}" 2>/dev/null
  done
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
    stop_pid "${E2E_PIDS[$i]}"
  done
  if [ "$status" -ne 0 ] || [ "$E2E_FAILED" -ne 0 ]; then
    # A check may know more about why (e.g. what the program sent so far).
    declare -F explain_failure >/dev/null && explain_failure >&2
    for f in "$WORK"/*.log; do
      [ -s "$f" ] || continue
      echo "--- $f (last 20 lines)" >&2
      tail -n 20 "$f" >&2
    done
  fi
  # The logs' ends are printed above; a failed check keeps its folder (logs,
  # screens, recordings) only when asked to, or /tmp fills up on a machine
  # that runs the checks often.
  if [ -n "${VELORIN_KEEP_E2E:-}" ] && { [ "$status" -ne 0 ] || [ "$E2E_FAILED" -ne 0 ]; }; then
    echo "Logs and screens kept in $WORK" >&2
  else
    rm -rf "$WORK"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'fail "interrupted, or over the time limit of $E2E_LIMIT s"' INT TERM

# Ends the check cleanly well before ctest's own timeout would kill it and leave
# its servers behind. (Short sleeps, so that stopping the watchdog stops it at once.)
E2E_LIMIT=${E2E_LIMIT:-240}
(for ((i = 0; i < E2E_LIMIT * 10; i++)); do sleep 0.1; done; kill -TERM $$) &
E2E_WATCHDOG=$!

# Waits up to 3 s for a process started here to end after it was asked to,
# then kills it; returns once it is gone, so that the next check never meets
# this one's servers still shutting down.
stop_pid() {
  local pid=$1 n
  for ((n = 0; n < 60; n++)); do
    running_child "$pid" || break
    sleep 0.05
  done
  running_child "$pid" && kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

# poll SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds or time is up.
poll() {
  local tries=$(($1 * 20)) n
  shift
  for ((n = 0; n < tries; n++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

find_python() {
  local p
  for p in /usr/bin/python3 python3; do
    if command -v "$p" >/dev/null && "$p" -c "import numpy" 2>/dev/null; then
      PY=$p
      return
    fi
  done
  fail "no Python 3 with numpy (Debian: python3-numpy; scripts/deps.sh test installs it)"
}

need_tools() {
  local t missing=()
  for t in "$@"; do
    command -v "$t" >/dev/null || missing+=("$t")
  done
  [ ${#missing[@]} -eq 0 ] || fail "missing tools: ${missing[*]} (run: bash scripts/deps.sh test)"
}

# Xvfb on a display number it picks itself; its frame buffer is the file $FB.
# Arguments go to Xvfb (e.g. -ardelay 30000 keeps a held key from repeating).
# -noreset: by default the server starts afresh whenever its last client leaves,
# and refuses the clients that connect meanwhile; the readiness probe and every
# xdotool call while the program starts are such last clients, and the program
# then "could not connect to display" (19 of 300 connections lost in a test of
# clients coming while others leave; none with -noreset).
start_x() {
  need_tools Xvfb xdotool
  mkdir -p "$WORK/fb"
  exec 5>"$WORK/display"
  Xvfb -displayfd 5 -noreset -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -fbdir "$WORK/fb" -nolisten tcp "$@" \
    >"$WORK/xvfb.log" 2>&1 &
  E2E_PIDS+=($!)
  exec 5>&-
  poll 10 grep -q '[0-9]' "$WORK/display" || fail "Xvfb did not start within 10 s"
  export DISPLAY=":$(head -n1 "$WORK/display" | tr -dc '0-9')"
  FB="$WORK/fb/Xvfb_screen0"
  poll 10 timeout 5 xdotool getmouselocation || fail "Xvfb on $DISPLAY does not answer"
  note "X server on $DISPLAY"
}

# openbox as the window manager: it decorates, maximises and focuses windows as a
# desktop's does (set before start_program, whose size check then allows for the frame).
start_wm() {
  need_tools openbox xprop xwininfo
  mkdir -p "$WORK/home"
  HOME="$WORK/home" openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
  E2E_PIDS+=($!)
  poll 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "openbox did not take the screen within 10 s"
  E2E_WM=openbox
  note "window manager: openbox"
}

# A sound server of our own with a null sink named "test" as the default:
# pulseaudio (the default) or pipewire (with pipewire-pulse and WirePlumber, as
# Debian 12's desktops run it). Clients reach either through $XDG_RUNTIME_DIR.
start_sound() {
  local server=${1:-pulseaudio}
  need_tools pactl parec
  mkdir -p "$WORK/home"
  unset PULSE_SERVER
  case "$server" in
    pulseaudio)
      HOME="$WORK/home" pulseaudio --daemonize=no -n --exit-idle-time=-1 --disable-shm=no \
        --load="module-native-protocol-unix auth-anonymous=1" \
        --load="module-null-sink sink_name=test" --load=module-always-sink \
        >"$WORK/pulseaudio.log" 2>&1 &
      E2E_PIDS+=($!)
      ;;
    pipewire) start_pipewire ;;
    *) fail "unknown sound server '$server' (pulseaudio or pipewire)" ;;
  esac
  poll 10 default_sink_is_test || fail "$server did not offer the sink 'test' within 10 s"
  note "$server in $XDG_RUNTIME_DIR, null sink 'test'"
}

default_sink_is_test() { timeout 5 pactl info 2>/dev/null | grep -qx 'Default Sink: test'; }

# PipeWire with private configuration and state, no D-Bus and no desktop session
# (tests/support/sound_servers.h starts the same for the C++ tests).
start_pipewire() {
  need_tools pipewire pipewire-pulse wireplumber
  local config="$WORK/config"
  mkdir -p "$config/pipewire/pipewire.conf.d" "$config/wireplumber/main.lua.d" \
    "$config/wireplumber/bluetooth.lua.d" "$WORK/state"
  cat >"$config/pipewire/pipewire.conf.d/50-null-sink.conf" <<'EOF_CONF'
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "test"
             media.class = Audio/Sink object.linger = true audio.position = [ FL FR ] } }
]
EOF_CONF
  # WirePlumber without D-Bus: no device reservation, no portal, no Bluetooth
  # (the file names sort before Debian's 90-).
  printf '%s\n' 'alsa_monitor.properties["alsa.reserve"] = false' \
    'default_access.properties["enable-flatpak-portal"] = false' >"$config/wireplumber/main.lua.d/51-headless.lua"
  echo 'bluez_monitor.enabled = false' >"$config/wireplumber/bluetooth.lua.d/51-headless.lua"
  local env=(env -u DBUS_SESSION_BUS_ADDRESS -u PIPEWIRE_REMOTE HOME="$WORK/home" XDG_CONFIG_HOME="$config"
    XDG_STATE_HOME="$WORK/state")
  "${env[@]}" pipewire >"$WORK/pipewire.log" 2>&1 &
  E2E_PIDS+=($!)
  poll 10 test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "pipewire did not open its socket within 10 s"
  # Made first: else pipewire-pulse races a polling pactl over creating it, and exits.
  mkdir -p -m 700 "$XDG_RUNTIME_DIR/pulse"
  "${env[@]}" pipewire-pulse >"$WORK/pipewire-pulse.log" 2>&1 &
  E2E_PIDS+=($!)
  "${env[@]}" wireplumber >"$WORK/wireplumber.log" 2>&1 &
  E2E_PIDS+=($!)
}

# Records what the null sink plays, as raw s16le mono at 48 kHz, into $1 until stop_recording.
# A short latency: parec loses what it still buffers when it is stopped.
start_recording() {
  parec --latency-msec=20 --device=test.monitor --format=s16le --rate=48000 --channels=1 \
    >"$1" 2>"$WORK/parec.log" &
  RECORDER_PID=$!
  E2E_PIDS+=($RECORDER_PID)
  # Recording has begun once the first samples arrive; remember when, and how
  # many there were, to place later samples in time.
  poll 5 test -s "$1" || fail "parec records nothing from test.monitor"
  RECORDING_NS=$(date +%s%N)
  RECORDING_SAMPLES=$(($(stat -c %s "$1") / 2))
}

stop_recording() {
  running_child "$RECORDER_PID" && kill -INT "$RECORDER_PID" 2>/dev/null
  stop_pid "$RECORDER_PID"
}

# start_program BINARY [VAR=VALUE...]: starts it in its own working directory and
# waits for its window and its first paint; sets WID, WX, WY, WW, WH and the layout.
start_program() {
  local binary=$1
  shift
  [ -x "$binary" ] || fail "the program '$binary' does not exist or is not executable"
  binary=$(realpath "$binary") # it runs from a directory of its own
  mkdir -p "$WORK/run"
  # A message box would wait for a click nobody makes: the layer logs it instead.
  MESSAGEBOX_LOG="$WORK/messageboxes.txt"
  (cd "$WORK/run" && exec env VELORIN_MESSAGEBOX_LOG="$MESSAGEBOX_LOG" "$@" "$binary") \
    >"$WORK/velorin.log" 2>&1 &
  PROGRAM_PID=$!
  E2E_PIDS+=($PROGRAM_PID)
  WID=""
  local n
  for ((n = 0; n < 150; n++)); do
    running_child "$PROGRAM_PID" || fail "the program ended before showing a window"
    WID=$(timeout 5 xdotool search --onlyvisible --name '^Velorin' 2>/dev/null | head -n1)
    [ -n "$WID" ] && break
    sleep 0.1
  done
  [ -n "$WID" ] || fail "no visible window named Velorin* within 15 s"
  read_geometry
  if [ -n "${E2E_WM:-}" ]; then
    # The window manager maximises it in its own time, below its title bar.
    for ((n = 0; n < 100; n++)); do
      [ "$WW" -eq "$SCREEN_W" ] && [ "$WH" -gt $((SCREEN_H - 100)) ] && [ $((WY + WH)) -le "$SCREEN_H" ] && break
      sleep 0.05
      read_geometry
    done
  fi
  note "window $WID at $WX,$WY size ${WW}x$WH: W=$KW KL=$KL KT=$KT (screen y)"
  if [ -n "${E2E_WM:-}" ]; then
    [ "$WW" -eq "$SCREEN_W" ] && [ "$WH" -gt $((SCREEN_H - 100)) ] && [ $((WY + WH)) -le "$SCREEN_H" ] ||
      fail "the window is ${WW}x$WH, expected it maximised under $E2E_WM's title bar"
  else
    # No window manager: the program must have made itself as large as the screen.
    [ "$WW" -eq "$SCREEN_W" ] && [ "$WH" -eq "$SCREEN_H" ] ||
      fail "the window is ${WW}x$WH, expected the whole screen, ${SCREEN_W}x$SCREEN_H (maximised)"
  fi
  # The first paint has drawn the keyboard: white C2 and F4, black C#2 and F#4.
  expect 10 "first paint of the keyboard" \
    "px:$(col_mid 0),$((KT + 140))=FFFFFF" "px:$(black_mid 1),$((KT + 50))=000000" \
    "px:$(col_mid 17),$((KT + 140))=FFFFFF" "px:$(black_mid 18),$((KT + 50))=000000"
  # The music font lies beside the program: starting must not complain about it.
  if [ -s "$MESSAGEBOX_LOG" ]; then
    fail "the program showed message boxes at start: $(cat "$MESSAGEBOX_LOG")"
  fi
  timeout 5 xdotool mousemove --sync "$((WX + WW / 2))" "$((WY + WH / 3))" >/dev/null 2>&1
  timeout 5 xdotool windowfocus --sync "$WID" >/dev/null 2>&1 ||
    fail "the window did not take the keyboard focus"
}

read_geometry() {
  local info
  info=$(timeout 5 xdotool getwindowgeometry --shell "$WID") || fail "xdotool cannot read window $WID's geometry"
  WX=$(sed -n 's/^X=//p' <<<"$info")
  WY=$(sed -n 's/^Y=//p' <<<"$info")
  WW=$(sed -n 's/^WIDTH=//p' <<<"$info")
  WH=$(sed -n 's/^HEIGHT=//p' <<<"$info")
  if [ -n "${E2E_WM:-}" ]; then
    # Under a reparenting window manager xdotool counts the frame twice; the
    # server's own absolute position is right.
    info=$(timeout 5 xwininfo -id "$WID") || fail "xwininfo cannot read window $WID"
    WX=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    WY=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  fi
  # The layout hangs from the client area's bottom edge, which is the window's
  # (a menu bar takes its height from the top), and spans its full width.
  KW=$((WW / 35))
  BK=$((2 * KW / 3))
  KL=$(((WW - 35 * KW) / 2))
  KT=$((WY + WH - 180))
}

# Screen x of white column c's left edge, of its middle, and of the middle of the
# black key whose right-hand white neighbour is column c.
col_x() { echo $((WX + KL + $1 * KW)); }
col_mid() { echo $((WX + KL + $1 * KW + KW / 2)); }
black_mid() { echo $((WX + KL + $1 * KW - KW / 3 + BK / 2)); }

# expect SECONDS LABEL CHECK...: see e2e.py; the screen is kept if it fails.
SHOT=0
expect() {
  local seconds=$1 label=$2
  shift 2
  SHOT=$((SHOT + 1))
  "$PY" "$E2E_DIR/e2e.py" expect "$FB" --timeout "$seconds" --label "$label" \
    --save "$WORK/screen-$SHOT.png" "$@" || fail "$label (screen: $WORK/screen-$SHOT.png)"
}

# Presses a computer key while keeping it down; XTEST goes to the focused window.
key_down() { timeout 5 xdotool keydown --delay 0 "$1" || fail "xdotool keydown $1"; }
key_up() { timeout 5 xdotool keyup --delay 0 "$1" || fail "xdotool keyup $1"; }
# Every X client call is bounded: a wedged server must fail the check, not hang it.
xdo() { timeout 5 xdotool "$@" || fail "xdotool $*"; }

# Closes the window as a close box does and waits for the program to end.
close_program() {
  timeout 10 "$PY" "$E2E_DIR/e2e.py" close "$WID" || fail "could not ask the window to close"
  local n
  for ((n = 0; n < 100; n++)); do
    running_child "$PROGRAM_PID" || break
    sleep 0.1
  done
  if running_child "$PROGRAM_PID"; then
    fail "the program still runs 10 s after its window was asked to close"
  fi
  wait "$PROGRAM_PID"
  PROGRAM_STATUS=$?
  note "program ended with status $PROGRAM_STATUS"
}

find_python
