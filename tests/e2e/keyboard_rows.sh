#!/usr/bin/env bash
# Every key of the four playing rows, typed on the X server's US keyboard: the
# scan codes that reach the program must give G2..G5 as the key caps promise,
# and the keys between the black keys (F, J, ', 1, 4, 8, -) nothing.
# Usage: keyboard_rows.sh /path/to/velorin
source "$(dirname "$0")/common.bash"

VELORIN=${1:?usage: keyboard_rows.sh /path/to/velorin}
MIDI_LOG="$WORK/midi.txt"
explain_failure() { [ -f "$MIDI_LOG" ] && "$PY" "$E2E_DIR/midi_log.py" --summary "$MIDI_LOG"; }

# Typed keys are short; no auto-repeat so that only the mapping is judged here.
start_x -ardelay 30000
start_program "$VELORIN" VELORIN_MIDI_LOG="$MIDI_LOG"

# key name (X keysym) and the note it plays; "-" for none.
ROWS=(
  z 43 x 45 c 47 v 48 b 50 n 52 m 53 comma 55 period 57 slash 59
  a 42 s 44 d 46 f - g 49 h 51 j - k 54 l 56 semicolon 58 apostrophe -
  q 60 w 62 e 64 r 65 t 67 y 69 u 71 i 72 o 74 p 76 bracketleft 77 bracketright 79
  1 - 2 61 3 63 4 - 5 66 6 68 7 70 8 - 9 73 0 75 minus - equal 78
)

keys=() expected=()
for ((i = 0; i < ${#ROWS[@]}; i += 2)); do
  keys+=("${ROWS[$i]}")
  note=${ROWS[$((i + 1))]}
  [ "$note" = "-" ] && continue
  expected+=("$(printf '7F%02X90' "$note")" "$(printf '%02X90' "$note")")
done

# One key at a time, each pressed and released before the next.
xdo key --delay 40 "${keys[@]}"
# The last note's release has been sent once the log holds all of them.
poll 10 sh -c "grep -c ' 0x' '$MIDI_LOG' | grep -qx $((${#expected[@]} + 1))"

close_program
[ "$PROGRAM_STATUS" -eq 0 ] || fail "the program ended with status $PROGRAM_STATUS, expected 0"
"$PY" "$E2E_DIR/midi_log.py" "$MIDI_LOG" "${expected[@]}" 7BB0 ||
  fail "the keys of the playing rows do not play their notes (log: $MIDI_LOG)"
echo "PASS"
