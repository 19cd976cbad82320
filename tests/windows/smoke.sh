#!/usr/bin/env bash
# Smoke test of the Windows build: starts velorin.exe under Wine in a private
# Xvfb, checks that the window comes up maximised with the scene painted, plays
# middle C with the Q key and checks the blue key and note, then closes it.
#
# Usage: tests/windows/smoke.sh path/to/velorin.exe
# The Wine prefix is kept beside the exe (wineprefix/) and made on first use;
# screenshots and logs of a failed run stay in smoke/ beside it (of every run
# with VELORIN_SMOKE_KEEP=1).
set -uo pipefail

exe="$(realpath -m "${1:?usage: smoke.sh path/to/velorin.exe}")"
dir="$(dirname "$exe")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
probe="$dir/probe.exe"
work="$dir/smoke"
# The screen size can be changed, e.g. to one whose width does not divide into
# white keys of a multiple of 3 pixels (1024: W 29).
SCREEN_W=${VELORIN_SMOKE_WIDTH:-1280}
SCREEN_H=${VELORIN_SMOKE_HEIGHT:-1024}

export WINEPREFIX="$dir/wineprefix" WINEARCH=win64 WINEDEBUG=-all
# No .NET or browser engine: their installers would ask, and nothing needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

note() { echo "[$(date +%H:%M:%S)] $*"; }
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log; do
    [ -s "$f" ] && { echo "--- $f" >&2; tail -n 15 "$f" >&2; }
  done
  [ -d "$work" ] && echo "Screens and logs kept in $work" >&2
  exit 1
}

[ -f "$exe" ] || fail "$exe does not exist: build it with scripts/build-windows.sh"
[ -f "$probe" ] || fail "$probe does not exist: build it with scripts/build-windows.sh"
for tool in wine wineserver wineboot Xvfb xdotool xwd; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (bash scripts/deps.sh windows)"
done
rm -rf "$work"
mkdir -p "$work"

xvfb_pid=""
program_pid=""
prefix_incomplete=""
cleanup() {
  # Everything Wine runs for this prefix was started by this test.
  [ -n "$program_pid" ] && wineserver -k 2>/dev/null
  [ -n "$prefix_incomplete" ] && wineserver -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT
trap 'fail "interrupted"' INT TERM

# A Wine server left from an earlier run would still talk to its old display.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null

Xvfb -displayfd 5 -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for ((i = 0; i < 100; i++)); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not report its display within 10 s"
export DISPLAY=":$(head -n 1 "$work/display")"
note "Xvfb on $DISPLAY, ${SCREEN_W} x ${SCREEN_H}"

if [ ! -f "$WINEPREFIX/.velorin-ready" ]; then
  note "creating the Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  prefix_incomplete=1
  timeout 120 wineboot --init >"$work/wineboot.log" 2>&1 || fail "wineboot --init failed or took over 120 s"
  # Without a window manager Wine would shrink a maximised window to 800 x 600;
  # unmanaged, it places its windows itself.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$work/wineboot.log" 2>&1 \
    || fail "could not set the X11 driver unmanaged"
  # Debian keeps Wine's own fonts outside the prefix; captions and menus need them.
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" || fail "could not copy Wine's fonts"
  wineserver -w
  touch "$WINEPREFIX/.velorin-ready"
  prefix_incomplete=""
  note "prefix ready"
fi

shot() { xwd -root -silent >"$work/$1.xwd" || fail "xwd could not take the screenshot $1"; }
# expect STAGE: takes screenshots until the screen shows what check_scene.py
# expects at STAGE, for up to 10 s (Wine paints a little after the event that
# asks for it, and later still on a busy machine).
expect() {
  local n
  for ((n = 0; n < 30; n++)); do
    shot "$1"
    "$python" "$here/check_scene.py" "$work/probe.txt" "$work/$1.xwd" "$1" >"$work/$1.txt" 2>&1 && break
    sleep 0.3
  done
  "$python" "$here/check_scene.py" "$work/probe.txt" "$work/$1.xwd" "$1" --save "$work/$1.png" \
    || fail "the $1 screen is not what the layout computes (see above)"
}

# The program finds its music font by bare file name in the working directory.
note "starting velorin.exe"
(cd "$dir" && exec wine "$exe") >"$work/program.log" 2>&1 &
program_pid=$!

# The probe sits beside velorin.exe, so the exe's bare name finds it.
wine "$probe" wait 30 velorin.exe | tr -d '\r' >"$work/probe.txt"
cat "$work/probe.txt"
if ! grep -q '^window=1' "$work/probe.txt"; then
  shot startup
  "$python" -c "import sys; sys.path.insert(0, '$here'); import screen; screen.read_xwd('$work/startup.xwd').save_png('$work/startup.png')"
  fail "the main window did not appear within 30 s"
fi
expect scene

read -r ox oy < <(sed -n 's/^client_origin=//p' "$work/probe.txt")
read -r cw ch < <(sed -n 's/^client_size=//p' "$work/probe.txt")
# Keys go to the window under the pointer: rest it on the empty top of the client area.
xdotool mousemove --sync $((ox + cw / 2)) $((oy + 40))
note "holding Q"
xdotool keydown q
expect pressed
xdotool keyup q
expect released

note "closing the window"
wine "$probe" close 20 | tr -d '\r' | grep -q '^closed=1' || fail "the window did not close"
for ((i = 0; i < 100; i++)); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "velorin.exe still runs 10 s after its window closed"
wait "$program_pid"
status=$?
[ "$status" -eq 0 ] || fail "velorin.exe ended with exit code $status"
program_pid=""
note "velorin.exe ended with exit code 0"
wineserver -w
[ -n "${VELORIN_SMOKE_KEEP:-}" ] || rm -rf "$work"
echo "PASS: velorin.exe under Wine"
