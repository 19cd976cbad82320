#!/usr/bin/env bash
# Makes packaging/screenshot.png (shown by the README and, once published, by
# the AppStream metadata) from the real program: the main window with its menu
# bar, the chord panel shown and a C major chord held on Q. Run it again
# whenever the picture changes; it uses the end-to-end checks' private X server.
# Usage: scripts/screenshot.sh [path/to/velorin] [out.png]
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/tests/e2e/common.bash"

VELORIN=${1:-$ROOT/build/velorin}
OUT=${2:-$ROOT/packaging/screenshot.png}
[ -x "$VELORIN" ] || fail "no program at $VELORIN (build it: bash scripts/build.sh velorin)"

start_x
# Its MIDI goes to a log: the picture needs no sound server.
start_program "$VELORIN" VELORIN_MIDI_LOG="$WORK/midi.txt"
CT=$("$PY" -c "
import sys; sys.path.insert(0, '$E2E_DIR'); import e2e
img = e2e.read_screen('$FB'); x = $WX + $WW - 3
print(next(y for y in range($WY, $WY + 200) if tuple(img[y, x]) == (255, 255, 255)))")
P=252 # PanelSize at this window size

xdo key --clearmodifiers alt+c
expect 5 "the chord panel is shown" "count:$((WX + P + 50)),$CT,$((WX + P + 305)),$((CT + 270))=000000>=200"
xdo mousemove --sync "$((WX + P + 50 + 90))" "$((CT + 30 + 15))" click 1 # "Major Triad"
# The pointer rests where it hides nothing (Xvfb draws it into the screen).
xdo mousemove --sync "$((WX + WW - 2))" "$((WY + WH - 2))"
key_down q
expect 5 "C major held: C4, E4 and G4 blue" "px:$(col_mid 14),$((KT + 130))=0000FF" \
  "px:$(col_mid 16),$((KT + 130))=0000FF" "px:$(col_mid 18),$((KT + 130))=0000FF"
"$PY" "$E2E_DIR/e2e.py" png "$FB" "$OUT" || fail "could not write $OUT"
key_up q
close_program
note "wrote $OUT"
