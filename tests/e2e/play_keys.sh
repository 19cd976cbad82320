#!/usr/bin/env bash
# A new user plays the real program in a real X server: Q (C4), 2 (C#4), Z (G2),
# Q and Z together, a mouse click on C6 and a slide from C4 to D4 with the
# button held, then closes the window.  Checks the
# screen at the positions the layout gives, the MIDI messages sent, in order,
# and a clean exit that silences every note.
# Usage: play_keys.sh /path/to/velorin
source "$(dirname "$0")/common.bash"

VELORIN=${1:?usage: play_keys.sh /path/to/velorin}
MIDI_LOG="$WORK/midi.txt" # explained by explain_failure, not tailed with the *.log files
explain_failure() { [ -f "$MIDI_LOG" ] && "$PY" "$E2E_DIR/midi_log.py" --summary "$MIDI_LOG"; }

start_x
start_program "$VELORIN" VELORIN_MIDI_LOG="$MIDI_LOG"

BLUE=0000FF WHITE=FFFFFF BLACK=000000 GREY=808080

# Where a whole note's head lands: 70 px below the note's y (the glyph's cell top).
head_box() { # x0 x1 note_y_from_KT -> a rectangle around the head
  echo "$1,$((KT + $3 + 70 - 9)),$2,$((KT + $3 + 70 + 9))"
}

# ---- Nothing pressed: no blue on the staff or the keys (the labels of the top
# computer-keyboard rows are blue by design, just above and below the keys).
NO_BLUE=("count:$((WX + KL)),$((KT - 330)),$((WX + KL + 35 * KW)),$((KT - 24))=$BLUE<=0"
  "count:$((WX + KL)),$KT,$((WX + KL + 35 * KW)),$((KT + 150))=$BLUE<=0")
expect 3 "nothing drawn pressed at start" "${NO_BLUE[@]}"

# ---- Q is C4: column 14, the blue key, and a blue note on middle C's ledger line.
C4=$(col_x 14)
C4_HEAD=$(head_box "$((C4 - 4))" "$((C4 + KW + 4))" -192)
key_down q
expect 5 "Q held: C4 key blue with the C#4 key black over it, note on the ledger line" \
  "px:$((C4 + KW / 3)),$((KT + 140))=$BLUE" "px:$((C4 + 3)),$((KT + 50))=$BLUE" \
  "px:$(black_mid 15),$((KT + 50))=$BLACK" \
  "count:$C4_HEAD=$BLUE>=15" \
  "count:$C4,$((KT - 125)),$((C4 + KW)),$((KT - 119))=$GREY>=4"
# Held past the auto-repeat delay: repeated key-downs must not sound again.
sleep 1
key_up q
expect 5 "Q released: C4 white again, its note gone" \
  "px:$((C4 + KW / 3)),$((KT + 140))=$WHITE" "count:$C4_HEAD=$BLUE<=0"

# ---- 2 is C#4: the black key right of C4, a sharp and note on C4's place.
CS4=$(col_x 15)
CS4_NOTE="$((CS4 - KW / 3 - 30)),$((KT - 135)),$((CS4 + 4)),$((KT - 109))"
key_down 2
expect 5 "2 held: C#4 key blue, '#w' on middle C's place" \
  "px:$(black_mid 15),$((KT + 50))=$BLUE" "px:$((C4 + KW / 3)),$((KT + 140))=$WHITE" \
  "count:$CS4_NOTE=$BLUE>=20"
key_up 2
expect 5 "2 released: C#4 black again, no note" \
  "px:$(black_mid 15),$((KT + 50))=$BLACK" "count:$CS4_NOTE=$BLUE<=0"

# ---- Z is G2: column 4, its letter G in the gap between the staves, note on the bass staff.
G2=$(col_x 4)
G2_HEAD=$(head_box "$((G2 - 4))" "$((G2 + KW + 4))" -122)
G2_LETTER="$G2,$((KT - 139)),$((G2 + KW)),$((KT - 139 + 30))"
key_down z
expect 5 "Z held: G2 key blue, letter G, note on the bottom bass line" \
  "px:$((G2 + KW / 2)),$((KT + 140))=$BLUE" "px:$(black_mid 4),$((KT + 50))=$BLACK" \
  "count:$G2_HEAD=$BLUE>=15" "count:$G2_LETTER=$BLUE>=8"
key_up z
expect 5 "Z released: G2 white, letter and note gone" \
  "px:$((G2 + KW / 2)),$((KT + 140))=$WHITE" "count:$G2_HEAD=$BLUE<=0" \
  "count:$G2_LETTER=$BLUE<=0"

# ---- Q and Z together; releasing Q wipes the band and must draw G2 again.
key_down q
key_down z
expect 5 "Q and Z held: both keys blue" \
  "px:$((C4 + KW / 3)),$((KT + 140))=$BLUE" "px:$((G2 + KW / 2)),$((KT + 140))=$BLUE"
key_up q
expect 5 "Q released while Z is held: C4 white, G2 and its note still blue" \
  "px:$((C4 + KW / 3)),$((KT + 140))=$WHITE" "count:$C4_HEAD=$BLUE<=0" \
  "px:$((G2 + KW / 2)),$((KT + 140))=$BLUE" "count:$G2_HEAD=$BLUE>=15"
key_up z
expect 5 "Z released: nothing blue" "${NO_BLUE[@]}"

# ---- A click on C6 (column 28, beyond the computer keyboard), in the lower half,
# near its left edge: Xvfb draws the pointer into the screen, right of and below
# its hot spot, so the key is looked at on its right.
C6=$(col_x 28)
C6_HEAD=$(head_box "$((C6 - 4))" "$((C6 + KW + 4))" -284)
xdo mousemove --sync "$((C6 + 3))" "$((KT + 115))"
xdo mousedown 1
expect 5 "button held on C6: key blue, note two ledger lines above the treble staff" \
  "px:$((C6 + KW - 5)),$((KT + 140))=$BLUE" "px:$(black_mid 29),$((KT + 50))=$BLACK" \
  "count:$C6_HEAD=$BLUE>=15" \
  "count:$C6,$((KT - 205)),$((C6 + KW)),$((KT - 199))=$GREY>=4"
xdo mouseup 1
expect 5 "button released: C6 white, no note" \
  "px:$((C6 + KW - 5)),$((KT + 140))=$WHITE" "${NO_BLUE[@]}"

# ---- A glissando: the button goes down on C4 and the pointer slides onto D4.
D4=$(col_x 15)
xdo mousemove --sync "$((C4 + 3))" "$((KT + 115))"
xdo mousedown 1
expect 5 "button held on C4" "px:$((C4 + KW - 5)),$((KT + 140))=$BLUE"
xdo mousemove --sync "$((D4 + 3))" "$((KT + 115))"
expect 5 "slid onto D4: D4 blue, C4 white" \
  "px:$((D4 + KW - 5)),$((KT + 140))=$BLUE" "px:$((C4 + KW - 5)),$((KT + 140))=$WHITE"
xdo mouseup 1
expect 5 "button released on D4: nothing blue" "${NO_BLUE[@]}"

close_program
[ "$PROGRAM_STATUS" -eq 0 ] || fail "the program ended with status $PROGRAM_STATUS, expected 0"

# ---- Every message, in order. Note-ons have velocity 127 (DefaultVelocity);
# releases are note-ons with velocity 0; a click with no chord selected releases
# the clicked note before pressing it, and so does the slide onto a new key after
# releasing the old one; closing silences everything (0x7BB0).
"$PY" "$E2E_DIR/midi_log.py" "$MIDI_LOG" \
  7F3C90 3C90 7F3D90 3D90 7F2B90 2B90 7F3C90 7F2B90 3C90 2B90 5490 7F5490 5490 \
  3C90 7F3C90 3C90 3E90 7F3E90 3E90 7BB0 ||
  fail "the MIDI messages sent are not those played (log: $MIDI_LOG)"
echo "PASS"
