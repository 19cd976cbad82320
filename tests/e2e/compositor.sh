#!/usr/bin/env bash
# A new user on a Wayland desktop: the program in weston, natively or through
# XWayland (VELORIN_E2E_SESSION=wayland|xwayland) and at output scale 1 or 2
# (VELORIN_E2E_SCALE). Input comes as real keyboard and pointer events of the
# compositor. Checks: the window maximised and painted (sharp at scale 2), its
# icon in the title bar; Q
# sounds and draws C4; a click plays C6; a key's release reaches the MIDI
# output as soon as its press does; the About box has a title bar; the
# instrument list opens under the menu bar, takes the keys and gives them back;
# the chord panel's button and a triad; Exit by keyboard or mouse, or the close
# box, ends the program with All Notes Off.
# Usage: compositor.sh /path/to/velorin
source "$(dirname "$0")/common.bash"
source "$E2E_DIR/weston.bash"

VELORIN=${1:?usage: compositor.sh /path/to/velorin}
MIDI_LOG="$WORK/midi.txt"
explain_failure() {
  [ -f "$WORK/scene.txt" ] && program_views >&2
  [ -f "$MIDI_LOG" ] && "$PY" "$E2E_DIR/midi_log.py" --summary "$MIDI_LOG"
}
BLUE=0000FF WHITE=FFFFFF

# All Notes Off, then the output reset (which silences all 16 channels itself)
# and closed: the last words of the log.
exit_silences() {
  grep -v '^-1 0x7BB[1-9A-F]$' "$MIDI_LOG" | tail -n 4 | tr '\n' ' ' |
    grep -q '^-1 0x7BB0 -1 reset -1 0x7BB0 -1 close $' ||
    fail "the program did not end with All Notes Off (the log ends: $(tail -n 3 "$MIDI_LOG" | tr '\n' ' '))"
}

# wait_logged LINE [COUNT]: until the MIDI log holds LINE COUNT times (default 1).
wait_logged() {
  local n
  for ((n = 0; n < 100; n++)); do
    [ "$(grep -c "^-1 $1\$" "$MIDI_LOG")" -ge "${2:-1}" ] && return 0
    sleep 0.05
  done
  return 1
}

start_weston
start_in_weston "$VELORIN" VELORIN_MIDI_LOG="$MIDI_LOG"

[ "$SCALE" -eq 1 ] || check_sharp

# ---- Run from the build tree, with no desktop entry installed for its app id,
# the window still shows its icon where the platform draws one: natively in
# the title bar Qt decorates. (weston's window manager draws no X window's icon.)
if [ "$SESSION" = wayland ]; then
  coloured=$("$PY" -c "
import sys; sys.path.insert(0, '$E2E_DIR'); import e2e
img = e2e.read_screen('$FB').astype(int)
box = img[$WY - 28:$WY - 2, $WX:$WX + 30]
print(int((box.max(axis=2) - box.min(axis=2) > 40).sum()))")
  [ "$coloured" -ge 100 ] || fail "no icon at the left of the title bar ($coloured coloured pixels)"
fi

# ---- Q is C4: the key blue and its note on the staff, then white again.
C4=$(col_x 14)
key_down q
expect 5 "Q held: the C4 key blue, its note on middle C's ledger line" \
  "px:$((C4 + KW / 3)),$((KT + 140))=$BLUE" "count:$((C4 - 4)),$((KT - 131)),$((C4 + KW + 4)),$((KT - 113))=$BLUE>=15"
key_up q
expect 5 "Q released: C4 white again" "px:$((C4 + KW / 3)),$((KT + 140))=$WHITE"
wait_logged 0x7F3C90 && wait_logged 0x3C90 || fail "Q did not send C4's note-on and its release"

# ---- The mouse: a click on C6 (column 28), looked at right of the pointer.
C6=$(col_x 28)
pointer_to "$((C6 + 3))" "$((KT + 115))"
xdo mousedown 1
expect 5 "button held on C6: the key blue" "px:$((C6 + KW - 5)),$((KT + 140))=$BLUE"
xdo mouseup 1
expect 5 "button released: C6 white" "px:$((C6 + KW - 5)),$((KT + 140))=$WHITE"
wait_logged 0x7F5490 && wait_logged 0x5490 2 || fail "the click on C6 did not press and release it"

# ---- A release must not wait for a repeat that the compositor's client
# library would have marked as one: its delay is the press's, give or take.
delays=$(DISPLAY=$OUTER_DISPLAY "$PY" "$E2E_DIR/weston.py" keydelay "$MIDI_LOG" w 0x7F3E90 0x3E90) ||
  fail "W's presses and releases: $delays"
read -r _ press _ release <<<"$delays"
note "W: median delay of the press $press ms, of the release $release ms"
awk -v p="$press" -v r="$release" 'BEGIN { exit !(r <= p + 5) }' ||
  fail "a key's release reaches the MIDI output $release ms after it happens, its press $press ms (more than 5 ms apart)"

# ---- About: the last item of the menu bar, chosen by keyboard (Alt, Left to the
# system menu, Left, Enter, as on Windows).
xdo key alt
xdo key Left Left Return
about=""
for ((n = 0; n < 100; n++)); do
  about=$(program_views | awk -v w="$WW" '$NF == "Velorin" && $7 - $5 < w / 2' | head -n1)
  # (listed a moment before its first frame: wait for the decoration)
  [ -n "$about" ] && read -r ax0 ay0 ax1 ay1 aox0 aoy0 aox1 aoy1 _ <<<"$about" && [ $((aoy0 - ay0)) -ge 20 ] && break
  sleep 0.05
done
[ -n "$about" ] || fail "no About box in the compositor's scene within 5 s"
read -r ax0 ay0 ax1 ay1 aox0 aoy0 aox1 aoy1 _ <<<"$about"
note "About box: surface $ax0,$ay0..$ax1,$ay1, window $aox0,$aoy0..$aox1,$aoy1"
# A title bar: the decoration draws above the box's own contents.
[ $((aoy0 - ay0)) -ge 20 ] ||
  fail "the About box has no title bar (its surface begins $((aoy0 - ay0)) px above its contents)"
# On the output, whole. (Where: weston's desktop shell puts every new
# toplevel, owned or not, at a place of its choosing; desktops that centre a
# dialog on its owner do so from the owner the box names.)
[ "$ax0" -ge 0 ] && [ "$ay0" -ge 0 ] && [ "$ax1" -le $((SCREEN_W / SCALE)) ] && [ "$ay1" -le $((SCREEN_H / SCALE)) ] ||
  fail "the About box at $ax0,$ay0..$ax1,$ay1 is not whole on the output"
xdo key Return
for ((n = 0; n < 100; n++)); do
  [ "$(program_views | wc -l)" -eq 1 ] && break
  sleep 0.05
done
[ "$(program_views | wc -l)" -eq 1 ] || fail "the About box did not go with Enter"

# ---- The instrument list (Alt+I): under the menu bar at the window's left
# edge, as the program places it; Down and Enter choose the next program, and
# the keys are the window's again once the list has gone.
CT=$("$PY" -c "
import sys; sys.path.insert(0, '$E2E_DIR'); import e2e
img = e2e.read_screen('$FB'); x = $WX + $WW - 3
print(next(y for y in range($WY, $WY + 200) if tuple(img[y, x]) == (255, 255, 255)))")
# Held as a hand holds them: weston grants a pop-up its keyboard grab only for
# the serial of its latest key event, and xdotool's release, sent at once,
# could come before the program's request.
key_down alt
key_down i
# A view is listed a moment before the compositor has placed it.
list_placed() {
  [ "$SESSION" = xwayland ] ||
    { [ $((lx0 - WX)) -ge -2 ] && [ $((lx0 - WX)) -le 2 ] && [ $((ly0 - CT)) -ge -2 ] && [ $((ly0 - CT)) -le 2 ]; }
}
list=""
for ((n = 0; n < 100; n++)); do
  list=$(program_views | awk '$NF == "Instruments" || $NF == "-popup-" || $NF == "-transient-"' | head -n1)
  [ -n "$list" ] && read -r _ _ _ _ lx0 ly0 lx1 ly1 _ <<<"$list" && list_placed && break
  sleep 0.05
done
key_up i
key_up alt
[ -n "$list" ] || fail "no instrument list in the compositor's scene within 5 s"
note "instrument list at $lx0,$ly0..$lx1,$ly1; the client area begins at $WX,$CT"
# (Through XWayland, weston's window manager places the X window itself.)
list_placed || fail "the instrument list stands at $lx0,$ly0, expected it under the menu bar at $WX,$CT"
xdo key Down Return
for ((n = 0; n < 100; n++)); do
  grep -q '^-1 0x1C0$' "$MIDI_LOG" && break
  sleep 0.05
done
grep -q '^-1 0x1C0$' "$MIDI_LOG" || fail "Down and Enter in the instrument list did not choose program 1"
for ((n = 0; n < 100; n++)); do
  program_views | grep -q ' Instruments$\| -popup-$\| -transient-$' || break
  sleep 0.05
done
program_views | grep -q ' Instruments$\| -popup-$\| -transient-$' && fail "the instrument list did not go after Enter"
before=$(grep -c '^-1 0x7F3C90$' "$MIDI_LOG")
xdo key q
for ((n = 0; n < 100; n++)); do
  [ "$(grep -c '^-1 0x7F3C90$' "$MIDI_LOG")" -gt "$before" ] && break
  sleep 0.05
done
[ "$(grep -c '^-1 0x7F3C90$' "$MIDI_LOG")" -gt "$before" ] || fail "Q after the instrument list closed did not sound C4"

# ---- The chord panel (Alt+C), its button by the mouse, and Q as a C major
# triad. Its buttons stand where the layout puts them at full size only.
if [ "$SCALE" -eq 1 ]; then
  P=$((WY + WH - CT - 470))
  [ "$P" -gt 252 ] && P=252
  xdo key --clearmodifiers alt+c
  expect 5 "the chord panel's buttons are shown" "count:$((WX + P + 50)),$CT,$((WX + P + 305)),$((CT + 270))=000000>=200"
  click_at "$((WX + P + 50 + 90))" "$((CT + 30 + 15))" # "Major Triad"
  pointer_to "$((WX + WW - 40))" "$((CT + 300))"
  key_down q
  expect 5 "Q with a major triad: C4, E4 and G4 blue" "px:$(col_mid 14),$((KT + 130))=$BLUE" \
    "px:$(col_mid 16),$((KT + 130))=$BLUE" "px:$(col_mid 18),$((KT + 130))=$BLUE"
  key_up q
  wait_logged 0x7F4390 && wait_logged 0x4390 || fail "Q with a major triad did not sound and release G4"
  xdo key --clearmodifiers alt+c
  expect 5 "the chord panel is hidden again" "count:$((WX + P + 50)),$CT,$((WX + P + 305)),$((CT + 270))=000000<=0"
  xdo key --clearmodifiers alt+c
  click_at "$((WX + P + 50 + 90))" "$((CT + 15))" # "No Chord": single notes again
  xdo key --clearmodifiers alt+c
  pointer_to "$((WX + WW - 40))" "$((CT + 300))"

  # ---- The note reading test (Alt+N): its note read off the screen and
  # played by a click on its key moves the test on; Alt+S stops it.
  read_note() { "$PY" "$E2E_DIR/read_note.py" "$@" "$FB" "$((WX + P + 325))" "$KT" "$((WX + KL))" "$KW"; }
  xdo key --clearmodifiers alt+n
  poll 5 read_note || fail "no note on the test staff"
  ink=$(read_note --ink)
  staff_moved() { [ "$(read_note --ink)" != "$ink" ]; }
  mapfile -t tries < <(read_note | head -n 3)
  moved=0
  for try in "${tries[@]}"; do
    read -r _ cx cy <<<"$try"
    click_at "$cx" "$cy"
    pointer_to "$((WX + WW - 40))" "$((CT + 300))"
    poll 2 staff_moved && moved=1 && break
  done
  [ "$moved" -eq 1 ] || fail "playing the note the test shows (or its neighbours) did not move the test on"
  xdo key --clearmodifiers alt+s
fi

# ---- The end: Exit by keyboard (natively), by the mouse on the menu bar (at
# scale 2), or the close box of the window's frame (through XWayland, drawn by
# weston's window manager); each ends the program and silences every note.
if [ "$SESSION" = xwayland ]; then
  read -r _ _ _ _ _ oy0 ox1 _ _ <<<"$(program_views | awk '$NF == "Velorin"' | head -n1)"
  click_at "$((ox1 - 15))" "$((oy0 - 15))"
  how="its close box"
elif [ "$SCALE" -ne 1 ]; then
  click_at "$((WX + 15))" "$(((WY + CT) / 2))"
  how="Exit clicked"
else
  xdo key alt+e
  how="Exit"
fi
wait_program_end "$how"
[ "$PROGRAM_STATUS" -eq 0 ] || fail "the program ended with status $PROGRAM_STATUS, expected 0"
exit_silences
echo "PASS"
