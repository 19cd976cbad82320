#!/usr/bin/env bash
# A player's session of real input through the X server (tests/e2e/soak.py),
# with openbox and a real sound server: no note left sounding, memory, threads
# and descriptors flat, idle once nothing sounds, nothing said on standard error.
# Usage: soak.sh /path/to/velorin
#   VELORIN_SOAK_SECONDS (default 90) and VELORIN_SOAK_SEED (default: from the
#   clock, printed) choose the session; a failing seed replays the same input.
SECONDS_TO_PLAY=${VELORIN_SOAK_SECONDS:-90}
E2E_LIMIT=$((${SECONDS_TO_PLAY%.*} + 120))
source "$(dirname "$0")/common.bash"

VELORIN=${1:?usage: soak.sh /path/to/velorin}
SEED=${VELORIN_SOAK_SEED:-$(($(date +%s) % 100000))}
MIDI_LOG="$WORK/midi.txt"
explain_failure() { [ -f "$MIDI_LOG" ] && "$PY" "$E2E_DIR/midi_log.py" --summary "$MIDI_LOG" | cut -c1-2000; }

# No auto-repeat: a held note key repeating into an open menu would choose
# items by their mnemonics (Exit among them), which no player does on purpose.
start_x -ardelay 1000000
start_wm
start_sound
start_program "$VELORIN" VELORIN_MIDI_LOG="$MIDI_LOG" VELORIN_MIDI_LOG_PLAY=1

CT=$("$PY" -c "
import sys; sys.path.insert(0, '$E2E_DIR'); import e2e
img = e2e.read_screen('$FB'); x = $WX + $WW - 3
print(next(y for y in range($WY, $WY + 200) if tuple(img[y, x]) == (255, 255, 255)))")
[ -n "$CT" ] || fail "could not find the top of the client area"

note "seed $SEED, $SECONDS_TO_PLAY s"
(cd "$E2E_DIR" && "$PY" soak.py --seed "$SEED" --seconds "$SECONDS_TO_PLAY" --pid "$PROGRAM_PID" \
  --log "$MIDI_LOG" --window "$WID" --geometry "$WX,$WY,$WW,$WH" --client-top "$CT" --fb "$FB" \
  --events "$WORK/inputs.txt" ${VELORIN_SOAK_ARGS:-}) || fail "the session with seed $SEED (inputs: $WORK/inputs.txt)"

running_child "$PROGRAM_PID" || fail "the program ended during the session"
if grep -q . "$WORK/velorin.log"; then
  fail "the program said something on standard error: $(head -n 5 "$WORK/velorin.log")"
fi
close_program
