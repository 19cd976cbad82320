#!/usr/bin/env bash
# A note key let go while something else has the keyboard must still end its
# note. Real keys and clicks through the X server, with openbox as the window
# manager: a key released while a menu is open or the bar is in keyboard mode,
# while Alt is held (with and without an Alt command between), and while the
# mouse button is held on a panel button. After each, nothing may sound once
# every key and button is up, and the same key must play and end again.
# Usage: stuck_notes.sh /path/to/velorin
source "$(dirname "$0")/common.bash"

VELORIN=${1:?usage: stuck_notes.sh /path/to/velorin}
MIDI_LOG="$WORK/midi.txt"
explain_failure() { [ -f "$MIDI_LOG" ] && "$PY" "$E2E_DIR/midi_log.py" --summary "$MIDI_LOG"; }

start_x
start_wm
start_sound
start_program "$VELORIN" VELORIN_MIDI_LOG="$MIDI_LOG"

# The client area starts below the menu bar: the first white row at the window's right edge.
CT=$("$PY" -c "
import sys; sys.path.insert(0, '$E2E_DIR'); import e2e
img = e2e.read_screen('$FB'); x = $WX + $WW - 3
print(next(y for y in range($WY, $WY + 200) if tuple(img[y, x]) == (255, 255, 255)))")
[ -n "$CT" ] || fail "could not find the top of the client area"
P=252 # PanelSize: the client area is more than 722 pixels high

sounding() { "$PY" "$E2E_DIR/midi_log.py" --sounding "$MIDI_LOG"; }
sent_count() { grep -c '0x' "$MIDI_LOG"; }

# Nothing may sound a moment after the last input; the same key then plays
# and ends as usual, so the key is not left half-pressed for the program.
expect_silence() { # LABEL KEY
  local label=$1 key=$2 left
  sleep 0.5
  left=$(sounding)
  [ -z "$left" ] || fail "$label: left sounding (channel:note): $left"
  local before
  before=$(sent_count)
  key_down "$key"
  poll 5 test "$(sent_count)" -gt "$before" || fail "$label: $key does not play again afterwards"
  key_up "$key"
  sleep 0.3
  left=$(sounding)
  [ -z "$left" ] || fail "$label: $key pressed again and released, but left sounding: $left"
  note "ok: $label"
}

wait_on() { # KEY NOTE: until the key's note sounds
  poll 5 sh -c "\"$PY\" '$E2E_DIR/midi_log.py' --sounding '$MIDI_LOG' | grep -qw '1:$2'" ||
    fail "$1 did not sound note $2"
}

menu() { xdo key --clearmodifiers "alt+$1"; }

# Each case plays a key of its own, so that a note left sounding names its case.
# ---- A note key released while a menu has the keyboard.
for popup in "v q 60" "a w 62"; do
  set -- $popup
  key_down "$2"
  wait_on "$2" "$3"
  menu "$1"
  sleep 0.3
  key_up "$2"
  xdo key Escape
  xdo key Escape
  expect_silence "$2 released while the Alt+$1 menu is open" "$2"
done
key_down e
wait_on E 64
menu v
sleep 0.2
xdo key Escape # the bar keeps the keyboard
sleep 0.2
key_up e
xdo key Escape
expect_silence "E released while the bar is in keyboard mode" e

# ---- A note key released while Alt is held.
key_down g
wait_on G 49
xdo keydown Alt_L
sleep 0.2
key_up g
xdo keyup Alt_L
sleep 0.2
xdo key Escape # Alt alone put the bar in keyboard mode
expect_silence "G released while Alt is held" g

key_down h
wait_on H 51
xdo keydown Alt_L
xdo key c # the chord panel
sleep 0.2
key_up h
xdo keyup Alt_L
expect_silence "H released between Alt+C and Alt's release" h
menu c # the chord panel hidden again

# ---- A note key released while the mouse is held on a panel button.
press_button_with() { # LABEL KEY NOTE X Y
  xdo mousemove --sync "$4" "$5"
  key_down "$2"
  wait_on "$2" "$3"
  xdo mousedown 1
  sleep 0.2
  key_up "$2"
  sleep 0.2
  xdo mouseup 1
  xdo mousemove --sync "$((WX + WW - 40))" "$((CT + 300))"
  expect_silence "$1" "$2"
}
menu k
sleep 0.3
press_button_with "R released while the mouse is held on a key button" r 65 "$((WX + 17 + 25))" "$((CT + 64 + 15))"
menu k
menu c
sleep 0.3
press_button_with "T released while the mouse is held on \"No Chord\"" t 67 "$((WX + P + 50 + 90))" "$((CT + 15))"
menu c

close_program
[ "$PROGRAM_STATUS" -eq 0 ] || fail "the program ended with status $PROGRAM_STATUS"
if grep -v '^\[' "$WORK/velorin.log" | grep -q .; then
  fail "the program said something on standard error: $(head -n 5 "$WORK/velorin.log")"
fi
note "no note left sounding"
