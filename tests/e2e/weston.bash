# The program in a real Wayland compositor (sourced after common.bash): weston,
# Debian's reference compositor, with its X11 backend in a private Xvfb. Its
# headless backend has no seat; through the X11 backend, xdotool's input on
# the Xvfb arrives as real Wayland keyboard and pointer events, and the Xvfb's
# frame buffer ($FB) shows what weston composes.
#
# SESSION is how the program meets the compositor: "wayland" (a native client,
# no DISPLAY), "xwayland" (an X client of weston's XWayland and its window
# manager); SCALE is the output scale (1 or 2). Positions in checks are in
# logical pixels: at scale 2 e2e.py reads every other pixel of the screen.

SESSION=${VELORIN_E2E_SESSION:-wayland}
SCALE=${VELORIN_E2E_SCALE:-1}
WESTON_SOCKET=velorin-weston

weston_views() { # the toplevel views, one a line (see weston.py)
  timeout 5 env WAYLAND_DISPLAY="$WESTON_SOCKET" weston-debug scene-graph >"$WORK/scene.txt" 2>/dev/null
  "$PY" "$E2E_DIR/weston.py" views "$WORK/scene.txt"
}

weston_ready() { weston_views >/dev/null && grep -q 'panel for output' "$WORK/scene.txt"; }

start_weston() {
  need_tools weston weston-debug
  start_x
  OUTER_DISPLAY=$DISPLAY
  # Nothing of the user's: no animations (a screen read mid-zoom), a plain
  # background, no screen lock, no on-screen keyboard.
  cat >"$WORK/weston.ini" <<'EOF_INI'
[core]
idle-time=0
[shell]
background-color=0xff203040
animation=none
close-animation=none
startup-animation=none
focus-animation=none
locking=false
[input-method]
path=
EOF_INI
  local args=(--backend=x11-backend.so --use-pixman --idle-time=0 --debug --socket="$WESTON_SOCKET"
    --config="$WORK/weston.ini" --width=$((SCREEN_W / SCALE)) --height=$((SCREEN_H / SCALE)) --scale="$SCALE")
  [ "$SESSION" = xwayland ] && args+=(--xwayland)
  weston "${args[@]}" >"$WORK/weston.log" 2>&1 &
  E2E_PIDS+=($!)
  poll 10 test -S "$XDG_RUNTIME_DIR/$WESTON_SOCKET" || fail "weston did not open its socket within 10 s"
  poll 10 weston_ready || fail "weston's desktop shell did not show its panel within 10 s"
  if [ "$SESSION" = xwayland ]; then
    poll 10 grep -q 'xserver listening on display' "$WORK/weston.log" || fail "weston started no XWayland"
    XWAYLAND_DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$WORK/weston.log" | head -n1)
  fi
  export E2E_SCREEN_SCALE=$SCALE
  if [ "$SESSION" = xwayland ]; then
    # What weston's window manager hears from X clients, to tell whether the
    # program asks for a geometry of its own once its window is managed.
    env WAYLAND_DISPLAY="$WESTON_SOCKET" weston-debug xwm-wm-x11 >"$WORK/xwm.txt" 2>&1 &
    E2E_PIDS+=($!)
  fi
  note "weston on $WESTON_SOCKET (scale $SCALE, $SESSION${XWAYLAND_DISPLAY:+ on $XWAYLAND_DISPLAY})"
}

# The program's environment for the session: Qt picks its platform as it
# would on a desktop where both are offered.
session_env() {
  case "$SESSION" in
    wayland) echo "-u DISPLAY WAYLAND_DISPLAY=$WESTON_SOCKET QT_QPA_PLATFORM=wayland" ;;
    xwayland) echo "-u WAYLAND_DISPLAY DISPLAY=$XWAYLAND_DISPLAY QT_QPA_PLATFORM=xcb" ;;
  esac
}

# The program's views: "X0 Y0 X1 Y1 OX0 OY0 OX1 OY1 TITLE" lines of its PID
# (XWayland's windows carry the X server's PID: all of its views).
program_views() {
  if [ "$SESSION" = wayland ]; then
    weston_views | awk -v pid="$PROGRAM_PID" '$1 == "wayland" && $2 == pid { $1 = $2 = ""; print substr($0, 3) }'
  else
    weston_views | awk '$1 == "x11" { $1 = $2 = ""; print substr($0, 3) }'
  fi
}

# The frame of the window titled $1 (menu bar and client area, without the
# decoration): WX, WY, WW, WH. Natively the opaque part of its surface is
# exactly that; an X window is framed by weston's window manager, and the
# X server knows its size.
window_rect() {
  local line x0 y0 x1 y1
  line=$(program_views | awk -v t="$1" '$NF == t' | head -n1)
  [ -n "$line" ] || return 1
  read -r _ _ _ _ x0 y0 x1 y1 _ <<<"$line"
  if [ "$SESSION" = wayland ]; then
    WX=$x0 WY=$y0 WW=$((x1 - x0)) WH=$((y1 - y0))
  else
    local xid info
    xid=$(DISPLAY=$XWAYLAND_DISPLAY timeout 5 xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n1)
    [ -n "$xid" ] || return 1
    info=$(DISPLAY=$XWAYLAND_DISPLAY timeout 5 xdotool getwindowgeometry --shell "$xid") || return 1
    WW=$(sed -n 's/^WIDTH=//p' <<<"$info")
    WH=$(sed -n 's/^HEIGHT=//p' <<<"$info")
    WX=$((x0 + (x1 - x0 - WW) / 2)) WY=$((y0 + (y1 - y0 - WH) / 2))
    XID=$xid
  fi
}

# start_in_weston BINARY [VAR=VALUE...]: starts the program as the session
# has it, waits for its window, and checks that it fills the work area (the
# output below weston's panel) and that its first paint drew the keyboard.
# Message boxes are real here (no VELORIN_MESSAGEBOX_LOG).
start_in_weston() {
  local binary
  binary=$(realpath "$1")
  shift
  mkdir -p "$WORK/run"
  # shellcheck disable=SC2046
  (cd "$WORK/run" && exec env $(session_env) "$@" "$binary") >"$WORK/velorin.log" 2>&1 &
  PROGRAM_PID=$!
  E2E_PIDS+=($PROGRAM_PID)
  # Maximised: as wide as the output, its bottom near the output's (weston's
  # frames take a few pixels); the panel takes 32 pixels at the top. A window
  # of XWayland is seen a moment where it was mapped before weston places it.
  local n sw=$((SCREEN_W / SCALE)) sh=$((SCREEN_H / SCALE))
  WW=""
  for ((n = 0; n < 150; n++)); do
    running_child "$PROGRAM_PID" || fail "the program ended before showing a window"
    window_rect Velorin && maximised "$sw" "$sh" && break
    sleep 0.1
  done
  [ -n "$WW" ] || fail "no window titled Velorin in weston's scene within 15 s"
  maximised "$sw" "$sh" || fail "the window is ${WW}x$WH at $WX,$WY, expected it maximised on the ${sw}x$sh output"
  layout_from_rect
  note "window at $WX,$WY size ${WW}x$WH: W=$KW KL=$KL KT=$KT"
  expect 10 "first paint of the keyboard" \
    "px:$(col_mid 0),$((KT + 140))=FFFFFF" "px:$(black_mid 1),$((KT + 50))=000000" \
    "px:$(col_mid 17),$((KT + 140))=FFFFFF" "px:$(black_mid 18),$((KT + 50))=000000" \
    "px:$(col_mid 34),$((KT + 140))=FFFFFF"
  pointer_to "$((WX + WW / 2))" "$((WY + WH / 3))"
  # A window manager refuses a geometry it did not choose, silently: after
  # such a request Qt believes in a size the window does not have.
  if [ "$SESSION" = xwayland ] && grep -q "XCB_CONFIGURE_REQUEST (window $XID)" "$WORK/xwm.txt"; then
    fail "the program asked weston's window manager for a geometry of its own: $(grep -m1 "XCB_CONFIGURE_REQUEST (window $XID)" "$WORK/xwm.txt")"
  fi
}

maximised() { [ "$WW" -ge $(($1 - 16)) ] && [ $((WY + WH)) -ge $(($2 - 8)) ] && [ "$WY" -ge 0 ] && [ "$WY" -le 100 ]; }

layout_from_rect() {
  KW=$((WW / 35))
  BK=$((2 * KW / 3))
  KL=$(((WW - 35 * KW) / 2))
  KT=$((WY + WH - 180))
}

# The pointer to a logical position: weston's output fills the Xvfb screen.
pointer_to() { xdo mousemove --sync "$(($1 * SCALE))" "$(($2 * SCALE))"; }
click_at() {
  pointer_to "$1" "$2"
  xdo click 1
}

# Waits for the program to end by itself (after Exit or the close box).
wait_program_end() {
  local n
  for ((n = 0; n < 100; n++)); do
    running_child "$PROGRAM_PID" || break
    sleep 0.1
  done
  running_child "$PROGRAM_PID" && fail "the program still runs 10 s after $1"
  wait "$PROGRAM_PID"
  PROGRAM_STATUS=$?
  note "program ended with status $PROGRAM_STATUS"
}

# At output scale 2 the program must draw at the output's resolution, not be
# stretched by the compositor: key edges stay hard (white, grey outline, black,
# nothing between), and the letters under the keys have detail finer than a logical
# pixel (2 x 2 device blocks that are not one colour).
check_sharp() {
  local verdict
  verdict=$(E2E_SCREEN_SCALE=1 "$PY" -c "
import sys; sys.path.insert(0, '$E2E_DIR'); import e2e, numpy as np
img = e2e.read_screen('$FB').astype(int)
y = 2 * ($KT + 50)
edge = img[y, 2 * $(col_mid 0):2 * $(black_mid 1) + 1]
soft = int(sum(1 for p in edge if not all(c in (0, 128, 255) for c in p)))
band = img[2 * ($KT + 150):2 * ($KT + 178), 2 * ($WX + $KL):2 * ($WX + $KL + 34 * $KW)]
blocks = band.reshape(band.shape[0] // 2, 2, band.shape[1] // 2, 2, 3)
fine = int((blocks.max(axis=(1, 3)) != blocks.min(axis=(1, 3))).any(axis=2).sum())
print(soft, fine)")
  read -r soft fine <<<"$verdict"
  note "at scale $SCALE: $soft soft pixels on a key edge, $fine letter blocks finer than a logical pixel"
  [ "${soft:-1}" -eq 0 ] && [ "${fine:-0}" -ge 20 ] ||
    fail "the program is not drawn sharp at scale $SCALE ($soft soft pixels on a key edge, $fine fine blocks)"
}
