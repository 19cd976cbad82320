#!/usr/bin/env bash
# Takes packaging/screenshot.png, the picture the README and the AppStream
# metadata show, from the real program: built from this tree, started in a
# private X server (1280 x 800, no window manager, so no title bar), the chord
# panel shown through the menu bar, a major triad in first inversion chosen and
# C4 held on the computer keyboard. Run it again whenever the window changes.
# Usage: bash scripts/screenshot.sh [output.png]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$here/packaging/screenshot.png}")"
cd "$here"
bash scripts/deps.sh test >/dev/null
bash scripts/build.sh velorin >/dev/null

# The end-to-end checks' own set-up: every wait bounded, everything cleaned up.
# Their commands report failure themselves, as `fail`.
set +e
source "$here/tests/e2e/common.bash"
SCREEN_W=1280
SCREEN_H=800

start_x -nocursor # no pointer drawn into the picture
start_program "$here/build/velorin" VELORIN_MIDI_LOG="$WORK/midi.txt"

# The client area starts below the menu bar: the first white row at the window's right edge.
CT=$("$PY" -c "
import sys; sys.path.insert(0, '$E2E_DIR'); import e2e
img = e2e.read_screen('$FB'); x = $WX + $WW - 3
print(next(y for y in range($WY, $WY + 200) if tuple(img[y, x]) == (255, 255, 255)))")
P=252 # the panels' width beside the staff at this height
click() { xdo mousemove --sync "$1" "$2" click 1; }

xdo key --clearmodifiers alt+c                      # Play a Chord
expect 5 "the chord panel is shown" "count:$((WX + P + 50)),$CT,$((WX + P + 305)),$((CT + 270))=000000>=200"
click "$((WX + P + 50 + 90))" "$((CT + 30 + 15))"   # Major Triad
click "$((WX + P + 185 + 60))" "$((CT + 60 + 15))"  # 1st Inversion
key_down q
expect 5 "C4 with E3 and G3 drawn pressed" "px:$(col_mid 14),$((KT + 130))=0000FF" \
  "px:$(col_mid 9),$((KT + 130))=0000FF" "px:$(col_mid 11),$((KT + 130))=0000FF"
sleep 0.3 # the menu bar and the buttons settle after the clicks
"$PY" -c "
import sys; sys.path.insert(0, '$E2E_DIR'); import e2e
img = e2e.read_screen('$FB')
e2e.write_png(img[$WY:$WY + $WH, $WX:$WX + $WW].copy(), '$out')"
key_up q
close_program
note "wrote $out"
