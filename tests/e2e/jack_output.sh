#!/usr/bin/env bash
# A synthesizer on a real transport: a private JACK server (dummy driver) and a
# client whose input port "sink" is the output device chosen in Velorin.ini.
# What reaches it: the instrument at open, a note-on and a velocity-0 note-off
# for each computer key played, and All Notes Off when the program ends. Then
# the sink goes away while a note sounds into it: the program plays on and
# still ends with status 0.
# Usage: jack_output.sh /path/to/velorin /path/to/jack_peer /path/to/midi_outputs
source "$(dirname "$0")/common.bash"

VELORIN=${1:?usage: jack_output.sh /path/to/velorin /path/to/jack_peer /path/to/midi_outputs}
PEER=${2:?usage: jack_output.sh /path/to/velorin /path/to/jack_peer /path/to/midi_outputs}
OUTPUTS=${3:?usage: jack_output.sh /path/to/velorin /path/to/jack_peer /path/to/midi_outputs}
SINK="$WORK/sink.txt"
explain_failure() { [ -f "$SINK" ] && { echo "--- what reached peer:sink"; cat "$SINK"; }; }
source "$E2E_DIR/jack.bash"

start_jack
start_peer
[ -x "$OUTPUTS" ] || fail "midi_outputs '$OUTPUTS' is not built"
"$OUTPUTS" >"$WORK/outputs.txt" 2>"$WORK/outputs.log" || fail "midi_outputs could not list the output devices"
DEVICE=$(awk -F '\t' '$2 == "peer:sink" { print $1; exit }' "$WORK/outputs.txt")
[ -n "$DEVICE" ] || fail "peer:sink is not among the output devices: $(tr '\n\t' '; ' <"$WORK/outputs.txt")"
note "peer:sink is output device $DEVICE"
mkdir -p "$WORK/run"
printf 'Output Device=%d\r\nDefault Velocity=127\r\n' "$DEVICE" >"$WORK/run/Velorin.ini"

# The peer writes what its sink received whenever it reads a command.
sink_holds() {
  peer sleep 10
  [ "$(grep -c -x "$1" "$SINK")" -ge "${2:-1}" ]
}
wait_sink() { # LINE [COUNT] LABEL
  poll 10 sink_holds "$1" "${3:+$2}" || fail "${3:-$2}: '$1' did not reach peer:sink within 10 s"
}

start_x
start_program "$VELORIN"
wait_sink "C0 00" "the instrument (Acoustic Grand Piano) sent at open"
key_down q
wait_sink "90 3C 7F" "Q pressed: C4 at the default velocity"
key_up q
wait_sink "90 3C 00" "Q released: C4 off"
key_down 2
wait_sink "90 3D 7F" "2 pressed: C#4"
key_up 2
wait_sink "90 3D 00" "2 released: C#4 off"
close_program
[ "$PROGRAM_STATUS" -eq 0 ] || fail "the program ended with status $PROGRAM_STATUS, expected 0"
wait_sink "B0 7B 00" "All Notes Off at exit"
# The program's own All Notes Off, then the reset before the close silences
# every channel (no note is left sounding for it to turn off one by one).
EXPECTED=$'C0 00\n90 3C 7F\n90 3C 00\n90 3D 7F\n90 3D 00\nB0 7B 00'
for c in 0 1 2 3 4 5 6 7 8 9 A B C D E F; do EXPECTED+=$'\n'"B$c 7B 00"; done
poll 5 sink_holds "BF 7B 00" || fail "the reset at exit did not reach channel 16 of peer:sink"
[ "$(cat "$SINK")" = "$EXPECTED" ] ||
  fail "peer:sink received other messages than expected: $(tr '\n' ';' <"$SINK"), expected $(tr '\n' ';' <<<"$EXPECTED")"

# ---- The sink is unplugged while C4 sounds into it.
# start_program's mousemove --sync to where the pointer already is would wait out its timeout.
xdo mousemove 0 0
start_program "$VELORIN"
BLUE=0000FF WHITE=FFFFFF
C4=$(col_x 14)
wait_sink "C0 00" 2 "the instrument sent at the second open"
key_down q
wait_sink "90 3C 7F" 2 "Q pressed again"
peer close-sink
poll 10 grep -q '^sink closed' "$WORK/peer.log" || fail "jack_peer did not close its sink"
key_up q
expect 5 "Q released after the sink went: C4 white again" "px:$((C4 + KW / 3)),$((KT + 140))=$WHITE"
key_down q
expect 5 "Q pressed into the lost sink: C4 blue, the program plays on" "px:$((C4 + KW / 3)),$((KT + 140))=$BLUE"
key_up q
expect 5 "Q released: C4 white" "px:$((C4 + KW / 3)),$((KT + 140))=$WHITE"
running_child "$PROGRAM_PID" || fail "the program ended after its output device went away"
close_program
[ "$PROGRAM_STATUS" -eq 0 ] || fail "the program ended with status $PROGRAM_STATUS after its output went away, expected 0"
echo "PASS"
