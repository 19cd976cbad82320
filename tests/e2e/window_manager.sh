#!/usr/bin/env bash
# The program under an X11 window manager that decorates its windows, as on an
# X11 desktop and through XWayland, where the desktop's compositor is the X
# window manager. VELORIN_E2E_WM picks it: openbox (the default, light enough
# for the test command), mutter (GNOME's) or kwin (KDE's), each run directly on
# the private Xvfb, or mutter-xwayland: mutter as GNOME's session runs it, a
# Wayland compositor nested in the Xvfb (whose input it takes) with the program
# on its XWayland. Checks: the main window is first shown at its maximised
# size, and where the window manager tells its frame in advance, has no other
# size from the moment it is made (no window manager can show it smaller
# first); the instrument list's outer frame stands where the program asks for
# it, under the menu bar at the left edge and down to the bottom of the client
# area, and takes the keys; the About box (Alt, Left, Left, Return as on
# Windows) stands over the middle of the window; Exit ends the program.
# KWin tells no frame in advance and shows the window at another size first:
# that run fails.
# Usage: window_manager.sh /path/to/velorin
source "$(dirname "$0")/common.bash"

VELORIN=$(realpath "${1:?usage: window_manager.sh /path/to/velorin}")
WM=${VELORIN_E2E_WM:-openbox}
MIDI_LOG="$WORK/midi.txt"
SIZES="$WORK/sizes.txt"
find_python

start_wm() {
  mkdir -p "$WORK/home"
  # Nothing of the user's: a home and configuration of its own.
  local env=(HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config")
  if [ "$WM" != openbox ]; then
    # mutter and KWin want a session bus: one of the check's own, ended with it
    # (dbus-run-session would leave its daemon behind when it is killed).
    need_tools dbus-daemon
    dbus-daemon --session --nofork --print-address=3 3>"$WORK/bus" >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    poll 5 test -s "$WORK/bus" || fail "no session bus within 5 s"
    env+=(DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$WORK/bus")")
  fi
  case "$WM" in
    openbox) need_tools openbox; env "${env[@]}" openbox >"$WORK/wm.log" 2>&1 & ;;
    mutter) need_tools mutter
      env "${env[@]}" mutter --x11 --replace --sm-disable >"$WORK/wm.log" 2>&1 & ;;
    kwin) need_tools kwin_x11
      env "${env[@]}" kwin_x11 --replace >"$WORK/wm.log" 2>&1 & ;;
    mutter-xwayland) need_tools mutter Xwayland
      env "${env[@]}" MUTTER_DEBUG_DUMMY_MODE_SPECS="${SCREEN_W}x$SCREEN_H" \
        mutter --nested --wayland --wayland-display=velorin-mutter >"$WORK/wm.log" 2>&1 & ;;
    *) fail "unknown window manager '$WM' (openbox, mutter, kwin or mutter-xwayland)" ;;
  esac
  E2E_PIDS+=($!)
  if [ "$WM" = mutter-xwayland ]; then
    # Keys and the pointer go to the Xvfb, which mutter's output fills; the
    # program and the questions about its windows go to XWayland.
    poll 20 grep -q 'Using public X11 display' "$WORK/wm.log" || fail "mutter started no XWayland within 20 s"
    export DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$WORK/wm.log" | head -n1)
    export XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* | head -n1)
  fi
  wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
  poll 20 wm_ready || fail "$WM did not start within 20 s"
  # (mutter and KWin set the check window before they manage new windows)
  sleep 1
  note "$WM runs"
}

# The outer frame of a client window: its rectangle on the screen widened by
# the frame the window manager says it drew (_NET_FRAME_EXTENTS).
outer_frame() {
  local ext l r t b x y w h
  read -r x y w h <<<"$(client_rect "$1")"
  [ -n "$h" ] || return 1
  ext=$(timeout 5 xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  [ -n "$ext" ] || return 1
  IFS=, read -r l r t b <<<"$ext"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# A client window's rectangle on the screen. (xdotool's getwindowgeometry
# counts the offset in a window manager's frame twice.)
client_rect() {
  timeout 5 xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { if (h != "") print x, y, w, h }'
}

need_tools Xvfb xdotool xprop xwininfo
start_x
INPUT_DISPLAY=$DISPLAY
start_wm
xdo() { DISPLAY=$INPUT_DISPLAY timeout 5 xdotool "$@" || fail "xdotool $*"; }
"$PY" "$E2E_DIR/x11_sizes.py" "$SIZES" &
E2E_PIDS+=($!)
poll 5 grep -q ready "$SIZES" || fail "the size watcher did not start"

mkdir -p "$WORK/run"
(cd "$WORK/run" && exec env HOME="$WORK/home" VELORIN_MIDI_LOG="$MIDI_LOG" "$VELORIN") \
  >"$WORK/velorin.log" 2>&1 &
PROGRAM_PID=$!
E2E_PIDS+=($PROGRAM_PID)
WID=""
for ((n = 0; n < 150; n++)); do
  running_child "$PROGRAM_PID" || fail "the program ended before showing a window"
  WID=$(timeout 5 xdotool search --onlyvisible --name '^Velorin$' 2>/dev/null | head -n1)
  [ -n "$WID" ] && break
  sleep 0.1
done
[ -n "$WID" ] || fail "no visible window named Velorin within 15 s"
read -r WX WY WW WH <<<"$(client_rect "$WID")"
[ -n "$WH" ] || fail "cannot read the window's geometry"
KW=$((WW / 35)) BK=$((2 * KW / 3)) KL=$(((WW - 35 * KW) / 2)) KT=$((WY + WH - 180))
expect 10 "first paint of the keyboard" \
  "px:$(col_mid 0),$((KT + 140))=FFFFFF" "px:$(black_mid 1),$((KT + 50))=000000" \
  "px:$(col_mid 34),$((KT + 140))=FFFFFF"
read -r fx fy fw fh <<<"$(outer_frame "$WID")"
note "main window: client $WX,$WY ${WW}x$WH, frame $fx,$fy ${fw}x$fh"
[ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((fx + fw)) -le "$SCREEN_W" ] && [ $((fy + fh)) -le "$SCREEN_H" ] &&
  [ "$fw" -ge $((SCREEN_W - 8)) ] && [ $((fy + fh)) -ge $((SCREEN_H - 8)) ] ||
  fail "the window is not maximised: frame $fx,$fy ${fw}x$fh on the ${SCREEN_W}x$SCREEN_H screen"

# ---- The main window is on the screen at its maximised size from the first.
# A window manager that tells its frame in advance (_NET_REQUEST_FRAME_EXTENTS)
# lets the program make it at that size: then it never had another.
sleep 0.5
note "main window's sizes: $(awk -v w="$WID" '$2 == w { printf "%s %sx%s; ", $1, $3, $4 }' "$SIZES")"
grep -q "^shown $WID " "$SIZES" || fail "the size watcher did not see the main window shown"
other=$(awk -v w="$WID" -v s="$WW $WH" '$1 == "shown" && $2 == w && $3 " " $4 != s' "$SIZES")
[ -z "$other" ] || fail "the main window was first shown at another size than its maximised ${WW}x$WH: $other"
if xprop -root _NET_SUPPORTED | grep -q _NET_REQUEST_FRAME_EXTENTS; then
  other=$(awk -v w="$WID" -v s="$WW $WH" '$2 == w && $3 " " $4 != s' "$SIZES")
  [ -z "$other" ] || fail "the main window had another size than its maximised ${WW}x$WH: $(tr '\n' ';' <<<"$other")"
fi

# ---- The instrument list (Alt+I). The program asks for x 0, y its caption and
# menu bar's height, width 240, as tall as the client area: outside, the top of
# the client area (the first white row under the menu bar) to its bottom.
CT=$("$PY" -c "
import sys; sys.path.insert(0, '$E2E_DIR'); import e2e
img = e2e.read_screen('$FB'); x = $WX + $WW - 3
print(next(y for y in range($WY, $WY + 200) if tuple(img[y, x]) == (255, 255, 255)))")
xdo key --clearmodifiers alt+i
LID=""
for ((n = 0; n < 100; n++)); do
  LID=$(timeout 5 xdotool search --onlyvisible --name '^Instruments$' 2>/dev/null | head -n1)
  [ -n "$LID" ] && outer_frame "$LID" >/dev/null && break
  sleep 0.05
done
[ -n "$LID" ] || fail "no instrument list within 5 s"
# Placed, and perhaps placed again once the window manager's frame is known.
list_in_place() {
  read -r lx ly lw lh <<<"$(outer_frame "$LID")"
  [ "$lx" -eq 0 ] && [ "$ly" -eq "$CT" ] && [ "$lw" -eq 240 ] && [ $((ly + lh)) -eq $((WY + WH)) ]
}
for ((n = 0; n < 40; n++)); do
  list_in_place && break
  sleep 0.05
done
note "instrument list: frame $lx,$ly ${lw}x$lh (client $(client_rect "$LID"), frame $(xprop -id "$LID" _NET_FRAME_EXTENTS | sed -n "s/.*= *//p")); the client area spans $WX,$CT..$((WY + WH))"
list_in_place || fail "the instrument list's frame is at $lx,$ly ${lw}x$lh, asked for 0,$CT 240x$((WY + WH - CT))"
xdo key Down Return
poll 5 grep -q '^-1 0x1C0$' "$MIDI_LOG" || fail "Down and Enter in the instrument list did not choose program 1"

# ---- About: Alt alone, Left to the system menu, Left to About, Return.
xdo key alt
xdo key Left Left Return
BID=""
for ((n = 0; n < 100; n++)); do
  BID=$(timeout 5 xdotool search --onlyvisible --name '^Velorin$' 2>/dev/null | grep -v "^$WID\$" | head -n1)
  [ -n "$BID" ] && outer_frame "$BID" >/dev/null && break
  sleep 0.05
done
[ -n "$BID" ] || fail "Alt, Left, Left, Return did not open the About box"
sleep 0.3
read -r bx by bw bh <<<"$(outer_frame "$BID")"
dx=$((bx + bw / 2 - (fx + fw / 2))) dy=$((by + bh / 2 - (fy + fh / 2)))
note "About box: frame $bx,$by ${bw}x$bh, its centre $dx,$dy from the window's"
# Over the middle of the window it names as its owner (Qt centres it there,
# the window manager may move it: mutter natively on Wayland puts it at 50,50).
[ "${dx#-}" -le $((fw / 4)) ] && [ "${dy#-}" -le $((fh / 4)) ] || fail "the About box is not over the middle of the window"
xdo key Return

# ---- Exit from the menu ends the program.
xdo key --clearmodifiers alt+e
for ((n = 0; n < 100; n++)); do
  running_child "$PROGRAM_PID" || break
  sleep 0.1
done
running_child "$PROGRAM_PID" && fail "the program still runs 10 s after Exit"
echo "PASS"
