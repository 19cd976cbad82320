#!/usr/bin/env bash
# Smoke test of the Windows build: starts velorin.exe under Wine in a private
# Xvfb, checks that the window comes up maximised with the scene painted, plays
# middle C with the Q key and checks the blue key and note, then closes it.
# Before that, `velorin.exe --version` must answer with one line.
#
# Usage: tests/windows/smoke.sh path/to/velorin.exe
#        tests/windows/smoke.sh --installer path/to/velorin-<version>-setup.exe
# With --installer the installer runs silently, the installed program is
# started through its Start-menu shortcut (so in the shortcut's per-user
# working folder) and checked as above, then the uninstaller runs silently and
# must leave nothing behind but the user's settings.
# The Wine prefix is kept beside the exe (wineprefix/) and made on first use;
# screenshots and logs of a failed run stay in smoke/ beside it (of every run
# with VELORIN_SMOKE_KEEP=1).
set -uo pipefail

installer=""
if [ "${1:-}" = "--installer" ]; then
  installer=1
  shift
fi
exe="$(realpath -m "${1:?usage: smoke.sh [--installer] path/to/velorin.exe}")"
dir="$(dirname "$exe")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
probe="$dir/probe.exe"
work="$dir/smoke${installer:+-installer}"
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
# Whether the process is still a running child of this shell: once it has
# ended its number may belong to any other process (another check's X server).
running_child() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  set -- $stat
  [ "$1" != Z ] && [ "$2" = "$$" ]
}
cleanup() {
  # Everything Wine runs for this prefix was started by this test.
  [ -n "$program_pid" ] && wineserver -k 2>/dev/null
  [ -n "$prefix_incomplete" ] && wineserver -k 2>/dev/null
  [ -n "$xvfb_pid" ] && running_child "$xvfb_pid" && kill "$xvfb_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT
trap 'fail "interrupted"' INT TERM

# A Wine server left from an earlier run would still talk to its old display.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null

# -noreset: the server would start afresh each time its last client left (the
# probe, a Wine process) and refuse whoever connects meanwhile.
Xvfb -displayfd 5 -noreset -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for ((i = 0; i < 100; i++)); do
  [ -s "$work/display" ] && break
  running_child "$xvfb_pid" || fail "Xvfb did not start"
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

if [ -n "$installer" ]; then
  setup="$exe"
  program_dir="$WINEPREFIX/drive_c/Program Files/Velorin"
  users="$WINEPREFIX/drive_c/users"
  # Whatever an earlier run that failed half-way left installed.
  rm -rf "$program_dir"
  find "$users" -maxdepth 4 -type d -path '*/AppData/Roaming/Velorin' -exec rm -rf {} +
  find "$users" -path '*/Start Menu/Programs/Velorin.lnk' -delete
  note "installing silently"
  timeout 120 wine "$setup" /S >"$work/install.log" 2>&1 || fail "the installer failed or took over 120 s"
  wineserver -w
  for f in velorin.exe MAESTRO_.TTF OFL.txt uninstall.exe; do
    [ -f "$program_dir/$f" ] || fail "the installer put no $f into Program Files\\Velorin"
  done
  shortcut=$(find "$users" -path '*/Start Menu/Programs/Velorin.lnk' | head -n 1)
  [ -n "$shortcut" ] || fail "the installer made no Start-menu shortcut"
  start_folder=$(find "$users" -maxdepth 4 -type d -path '*/AppData/Roaming/Velorin' | head -n 1)
  [ -n "$start_folder" ] || fail "the installer made no per-user folder AppData\\Roaming\\Velorin"
  exe="$program_dir/velorin.exe"
fi

# A GUI program answers on the output it was given, which here is a pipe.
version=$(timeout 60 wine "$exe" --version | tr -d '\r')
[[ $version == "Velorin "* ]] && [ "$(wc -l <<<"$version")" -eq 1 ] ||
  fail "velorin.exe --version printed '$version', expected one line 'Velorin <version>'"
note "--version: $version"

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
if [ -n "$installer" ]; then
  # As the Start menu starts it: through the shortcut, in its working folder.
  note "starting the installed velorin.exe through its shortcut"
  (cd "$dir" && exec wine start /wait /unix "$shortcut") >"$work/program.log" 2>&1 &
else
  note "starting velorin.exe"
  (cd "$dir" && exec wine "$exe") >"$work/program.log" 2>&1 &
fi
program_pid=$!

wine "$probe" wait 30 "$(winepath -w "$exe" 2>/dev/null)" | tr -d '\r' >"$work/probe.txt"
cat "$work/probe.txt"
if ! grep -q '^window=1' "$work/probe.txt"; then
  shot startup
  "$python" -c "import sys; sys.path.insert(0, '$here'); import screen; screen.read_xwd('$work/startup.xwd').save_png('$work/startup.png')"
  fail "the main window did not appear within 30 s"
fi
expect scene
if [ -n "$installer" ]; then
  # Wine keeps a process's Unix working folder in step with its Windows one.
  cwd=$(readlink "/proc/$(pgrep -f 'Velorin.velorin\.exe' | head -n 1)/cwd")
  [ "$cwd" = "$start_folder" ] || fail "the shortcut started velorin.exe in $cwd, expected $start_folder"
fi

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
  running_child "$program_pid" || break
  sleep 0.1
done
running_child "$program_pid" && fail "velorin.exe still runs 10 s after its window closed"
wait "$program_pid"
status=$?
[ "$status" -eq 0 ] || fail "velorin.exe ended with exit code $status"
program_pid=""
note "velorin.exe ended with exit code 0"
wineserver -w

if [ -n "$installer" ]; then
  # The user's settings must outlive the program, as after any uninstaller.
  printf 'Default Velocity=100\r\n' >"$start_folder/Velorin.ini"
  note "uninstalling silently"
  timeout 120 wine "$program_dir/uninstall.exe" /S >"$work/uninstall.log" 2>&1 || fail "the uninstaller failed"
  # It runs on from a copy of itself, to be able to delete its own file.
  wineserver -w
  [ -e "$program_dir" ] && fail "the uninstaller left Program Files\\Velorin: $(ls "$program_dir")"
  [ -e "$shortcut" ] && fail "the uninstaller left the Start-menu shortcut"
  left=$(ls "$start_folder" 2>/dev/null | tr '\n' ' ')
  [ "$left" = "Velorin.ini " ] ||
    fail "AppData\\Roaming\\Velorin holds '$left' after the uninstall, expected the settings alone"
  rm -rf "$start_folder"
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velorin' >/dev/null 2>&1 &&
    fail "the uninstaller left Velorin in the list of installed programs"
  wineserver -w
fi
[ -n "${VELORIN_SMOKE_KEEP:-}" ] || rm -rf "$work"
echo "PASS: velorin.exe under Wine${installer:+, installed and uninstalled}"
