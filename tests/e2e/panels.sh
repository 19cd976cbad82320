#!/usr/bin/env bash
# A new user tries the three panels through the real menu bar and the real
# buttons: the chord panel (a major triad in first inversion on C4, heard and
# seen), the key panel (B flat major: its key signature, then its scale shown
# on the keyboard without a sound), and the note reading test (a note on its
# own staff, cleared when the test is stopped).
# Usage: panels.sh /path/to/velorin
source "$(dirname "$0")/common.bash"

VELORIN=${1:?usage: panels.sh /path/to/velorin}
MIDI_LOG="$WORK/midi.txt"
explain_failure() { [ -f "$MIDI_LOG" ] && "$PY" "$E2E_DIR/midi_log.py" --summary "$MIDI_LOG"; }

start_x
start_program "$VELORIN" VELORIN_MIDI_LOG="$MIDI_LOG"

BLUE=0000FF BLACK=000000

# The client area starts below the menu bar: the first white row at the window's right edge.
CT=$("$PY" -c "
import sys; sys.path.insert(0, '$E2E_DIR'); import e2e
img = e2e.read_screen('$FB'); x = $WX + $WW - 3
print(next(y for y in range($WY, $WY + 200) if tuple(img[y, x]) == (255, 255, 255)))")
[ -n "$CT" ] || fail "could not find the top of the client area"
P=252 # PanelSize: the client area is more than 722 pixels high
note "client area from y $CT"

# Dark pixels in a box, to compare the screen before and after.
dark_count() {
  "$PY" -c "
import sys; sys.path.insert(0, '$E2E_DIR'); import e2e
img = e2e.read_screen('$FB').astype(int)
print(int((img[$2:$4, $1:$3].sum(axis=2) < 3 * 100).sum()))"
}

# The last N messages sent, as the log writes them.
sent_last() { grep -v 'open\|reset\|close' "$MIDI_LOG" | tail -n "$1" | awk '{print $2}' | tr '\n' ' '; }
expect_sent() { # LABEL MESSAGE...
  local label=$1 want got n
  shift
  want="$*"
  for ((n = 0; n < 40; n++)); do
    got=$(sent_last $#)
    [ "${got% }" = "$want" ] && return 0
    sleep 0.05
  done
  fail "$label: the last messages sent are '${got% }', expected '$want'"
}
sent_count() { grep -vc 'open\|reset\|close' "$MIDI_LOG"; }

# A command of the menu bar, by its mnemonic, as the keyboard user chooses it.
menu() { xdo key --clearmodifiers "alt+$1"; }
# Xvfb draws the pointer into the screen: it goes back to an empty corner after each click.
click() {
  xdo mousemove --sync "$1" "$2" click 1
  xdo mousemove --sync "$((WX + WW - 40))" "$((CT + 300))"
}
key_px() { echo "px:$(col_mid "$1"),$((KT + 130))=$2"; }
black_px() { echo "px:$(black_mid "$1"),$((KT + 50))=$2"; }

# ---- Chord panel: "Play a &Chord" (and "Hide &Chords").
CHORDS="$((WX + P + 50)),$CT,$((WX + P + 305)),$((CT + 270))"
expect 3 "no panel at start" "count:$CHORDS=$BLACK<=0"
menu c
expect 5 "the chord panel's labelled buttons are shown" "count:$CHORDS=$BLACK>=200"
click "$((WX + P + 50 + 90))" "$((CT + 30 + 15))"   # "Major Triad    "
click "$((WX + P + 185 + 60))" "$((CT + 60 + 15))"  # "1st Inversion"
# The push gave the keyboard back: Q plays at once, C4 with E and G an octave lower.
key_down q
expect 5 "Q with a major triad in first inversion: C4, E3 and G3 blue" \
  "$(key_px 14 $BLUE)" "$(key_px 9 $BLUE)" "$(key_px 11 $BLUE)" "$(key_px 10 FFFFFF)"
expect_sent "Q pressed" 0x7F3C90 0x7F3490 0x7F3790
key_up q
expect_sent "Q released" 0x3C90 0x3490 0x3790
expect 5 "Q released: the three keys white again" "$(key_px 14 FFFFFF)" "$(key_px 9 FFFFFF)"
menu c
expect 5 "the chord panel is hidden again" "count:$CHORDS=$BLACK<=0"
# The chosen chord stays in force; back to a single note for what follows.
menu c
click "$((WX + P + 50 + 90))" "$((CT + 15))"        # "No Chord       "
menu c

# ---- Key panel: "Show &Keys", then B flat major (key 10, at 10 o'clock).
FLAT1="$((WX + KL + 40)),$((KT - 236 + 40)),$((WX + KL + 40 + 14)),$((KT - 236 + 80))"
before=$(dark_count ${FLAT1//,/ })
menu k
click "$((WX + 17 + 25))" "$((CT + 64 + 15))"
for ((n = 0; n < 40; n++)); do
  after=$(dark_count ${FLAT1//,/ })
  [ "$after" -gt $((before + 15)) ] && break
  sleep 0.05
done
[ "$after" -gt $((before + 15)) ] ||
  fail "B flat major: no flat drawn on B of the treble staff ($before dark pixels before, $after after)"
note "key signature: $before -> $after dark pixels at the first flat"

# "Show Scale": the seven notes of B flat major from Bb4 (70) drawn blue, nothing sounded.
count_before=$(sent_count)
click "$((WX + 91 + 60))" "$((CT + 126 + 15))"
expect 5 "the B flat major scale drawn on the keyboard" \
  "$(black_px 20 $BLUE)" "$(key_px 21 $BLUE)" "$(key_px 22 $BLUE)" "$(black_px 23 $BLUE)" \
  "$(key_px 24 $BLUE)" "$(key_px 25 $BLUE)" "$(key_px 26 $BLUE)" "$(key_px 23 FFFFFF)"
sleep 0.3
[ "$(sent_count)" -eq "$count_before" ] || fail "showing the scale sounded something: $(sent_last 3)"
click "$((WX + 91 + 60))" "$((CT + 126 + 15))"
expect 5 "scale switched off: the keys white and black again" \
  "$(black_px 20 $BLACK)" "$(key_px 21 FFFFFF)" "$(key_px 26 FFFFFF)"
menu k

# ---- Note reading test: "&Note Reading Test", then "&Stop Note Reading".
X0=$((WX + P + 325))
read_note() { "$PY" "$E2E_DIR/read_note.py" "$@" "$FB" "$X0" "$KT" "$((WX + KL))" "$KW"; }
# Plays a note by a mouse click on its drawn key (pressed and released) and
# waits until its release has been sent.
play_note() { # NOTE X Y
  local release n
  release=$(printf '0x%X90' "$1")
  click "$2" "$3"
  for ((n = 0; n < 100; n++)); do
    [ "$(sent_last 1)" = "$release " ] && return 0
    sleep 0.05
  done
  fail "clicking the key of note $1 at $2,$3 did not send its release $release (last sent: $(sent_last 2))"
}
# Waits up to 1.5 s for the test staff to show something other than INK.
staff_changes() {
  local until=$(($(date +%s%N) + 1500000000))
  while :; do
    [ "$(read_note --ink)" != "$1" ] && return 0
    [ "$(date +%s%N)" -lt "$until" ] || return 1
    sleep 0.05
  done
}
menu n
# Each round reads the note, then plays the notes it could be, the reading
# first, until the test draws its next note: a wrong note leaves the test where
# it is, so a misreading costs a try, not the check.  A reading that is more
# than a little off fails.
ROUNDS=4 FIRST_RIGHT=0
for ((round = 1; round <= ROUNDS; round++)); do
  poll 5 read_note || fail "no note on the test staff (round $round)"
  mapfile -t tries < <(read_note)
  ink=$(read_note --ink)
  hit=0
  for ((t = 0; t < ${#tries[@]} && hit == 0; t++)); do
    read -r cand cx cy <<<"${tries[t]}"
    play_note "$cand" "$cx" "$cy"
    staff_changes "$ink" && hit=$((t + 1))
  done
  if [ "$hit" -eq 0 ]; then
    "$PY" "$E2E_DIR/e2e.py" png "$FB" "$WORK/note-$round.png"
    fail "round $round: none of the notes ${tries[*]%% *} advanced the test (screen: $WORK/note-$round.png)"
  fi
  note "round $round: read ${tries[0]%% *}, the test advanced on try $hit (note ${cand})"
  [ "$hit" -le 3 ] || fail "round $round: the note read, ${tries[0]%% *}, was $((hit - 1)) tries off the note shown, $cand"
  [ "$hit" -eq 1 ] && FIRST_RIGHT=$((FIRST_RIGHT + 1))
done
poll 5 read_note || fail "no new note on the test staff after the last right note"
note "note reading: the first reading was right in $FIRST_RIGHT of $ROUNDS rounds"
menu s # "&Stop Note Reading"
X0END=$((X0 + 120))
expect 5 "stopping the test clears its staff" "count:$X0,$((KT - 521)),$X0END,$((KT - 262))=$BLACK<=0"

close_program
[ "$PROGRAM_STATUS" -eq 0 ] || fail "the program ended with status $PROGRAM_STATUS, expected 0"
echo "PASS"
