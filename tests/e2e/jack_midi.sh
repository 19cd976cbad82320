#!/usr/bin/env bash
# A MIDI keyboard on a real transport: a private JACK server (dummy driver) and
# a client whose output port is the program's input device 0. Notes played on
# it must sound with the raised velocity and be drawn while held; clock and
# system exclusive bytes must change nothing; when the JACK server stops, the
# program plays on; it exits cleanly.
# Usage: jack_midi.sh /path/to/velorin /path/to/jack_peer
source "$(dirname "$0")/common.bash"

VELORIN=${1:?usage: jack_midi.sh /path/to/velorin /path/to/jack_peer}
PEER=${2:?usage: jack_midi.sh /path/to/velorin /path/to/jack_peer}
MIDI_LOG="$WORK/midi.txt"
explain_failure() { [ -f "$MIDI_LOG" ] && "$PY" "$E2E_DIR/midi_log.py" --summary "$MIDI_LOG"; }
find_python
source "$E2E_DIR/jack.bash"

start_jack
JACKD=${E2E_PIDS[-1]}
start_peer
start_x
start_program "$VELORIN" VELORIN_MIDI_LOG="$MIDI_LOG"
peer wait-connected
poll 10 grep -q '^connected' "$WORK/peer.log" || fail "the program did not connect to the keyboard port peer:keys"

BLUE=0000FF WHITE=FFFFFF
C4=$(col_x 14)
E4=$(col_x 16)

peer send 90 3C 64
expect 5 "C4 held on the MIDI keyboard: its key blue" "px:$((C4 + KW / 3)),$((KT + 140))=$BLUE"
peer send F8
peer send F0 7E 7F 09 01 F7
peer send 91 40 64
peer send B0 07 64
peer send 90 40 70
expect 5 "E4 played too: both keys blue" \
  "px:$((C4 + KW / 3)),$((KT + 140))=$BLUE" "px:$((E4 + KW / 3)),$((KT + 140))=$BLUE"
peer send 83 3C 40
peer send 90 40 00
expect 5 "both released: keys white again" \
  "px:$((C4 + KW / 3)),$((KT + 140))=$WHITE" "px:$((E4 + KW / 3)),$((KT + 140))=$WHITE"

# The JACK server stops (a desktop's session ends it, its control program is
# quit): the program plays on with the computer keyboard and still ends cleanly.
note "stopping the JACK server"
kill "$JACKD"
stop_pid "$JACKD"
sleep 1
running_child "$PROGRAM_PID" || { wait "$PROGRAM_PID"; fail "the program ended with status $? when the JACK server stopped"; }
key_down w
expect 5 "W held after the JACK server stopped: D4 blue" "px:$(($(col_x 15) + KW / 2)),$((KT + 140))=$BLUE"
key_up w

close_program
[ "$PROGRAM_STATUS" -eq 0 ] || fail "the program ended with status $PROGRAM_STATUS, expected 0"

# Velocity 100 plays 125 and 112 plays 127; the note-off on channel 4 releases
# C4; the channel-2 note-on, the controller, the clock and the system exclusive
# message play nothing; W plays D4 with the server gone; closing silences
# everything (0x7BB0).
"$PY" "$E2E_DIR/midi_log.py" "$MIDI_LOG" 7D3C90 7F4090 3C90 4090 7F3E90 3E90 7BB0 ||
  fail "the MIDI messages sent are not those played (log: $MIDI_LOG)"
echo "PASS"
