#!/usr/bin/env bash
# The real program with its default output, the built-in synthesizer, playing
# through a real sound server into a null sink: holding Q must sound C4
# (261.63 Hz) and holding Y A4 (440 Hz), each without drop-outs while held.
# Usage: [VELORIN_E2E_SOUND_SERVER=pulseaudio|pipewire] sound.sh /path/to/velorin
#          [jack_peer midi_outputs] /path/to/stall_probe
# A drop-out is judged only when the machine did not stall meanwhile: the probe
# runs beside each held note, and a machine that held real-time work back
# longer than any buffer within the latency goal covers (seen on this VM under
# load: 50-100 ms) breaks any sound up, which says nothing of the program.
# Through PipeWire drop-outs are reported, not judged: tests/sound_server judges
# them there beside the same probe (seen at load 5: 2 in 10 runs of each server).
source "$(dirname "$0")/common.bash"

VELORIN=${1:?usage: sound.sh /path/to/velorin jack_peer midi_outputs /path/to/stall_probe}
PROBE=${4:?usage: sound.sh /path/to/velorin jack_peer midi_outputs /path/to/stall_probe}

# Held keys repeat after 660 ms; what the program makes of that is play_keys.sh's
# business. Here a held key is one note, so the sound can be judged alone.
start_x -ardelay 30000
SERVER=${VELORIN_E2E_SOUND_SERVER:-pulseaudio}
start_sound "$SERVER"
# As a new user starts it: no settings file, no test devices, the default soundfont.
unset VELORIN_MIDI_LOG
start_program "$VELORIN"

# play KEY NAME HZ: holds the computer key for 1.5 s while recording the sink.
play() {
  local key=$1 name=$2 hz=$3 raw="$WORK/$2.raw" stall="$WORK/$2.stall"
  start_recording "$raw"
  "$PROBE" >"$stall" &
  local probe=$!
  E2E_PIDS+=("$probe") # ended by the clean-up if the check fails before its end
  sleep 0.2
  local pressed_ns
  pressed_ns=$(date +%s%N)
  key_down "$key"
  sleep 1.5
  key_up "$key"
  sleep 0.3
  kill -TERM "$probe" && wait "$probe"
  stop_recording
  note "$name: recorded $(($(stat -c %s "$raw") / 2)) samples"
  # A rough figure, not a check: parec hands over samples in 20 ms blocks.
  local onset
  if onset=$("$PY" "$E2E_DIR/e2e.py" onset "$raw"); then
    note "$name: key press to sound about $("$PY" -c "print(round(($onset - $RECORDING_SAMPLES / 48000) * 1000 \
      - ($pressed_ns - $RECORDING_NS) / 1e6))") ms (within about 30 ms)"
  fi
  "$PY" "$E2E_DIR/e2e.py" pitch "$raw" --rate 48000 --expect "$hz" --tolerance 0.02 ||
    fail "$name (key $key) does not sound at $hz Hz (recording: $raw; program output: $WORK/velorin.log)"
  # The note decays but stays well above silence for the first second.
  if ! "$PY" "$E2E_DIR/e2e.py" gaps "$raw" --rate 48000 --from 0.02 --to 1.0; then
    local stalled limit
    read -r stalled limit <"$stall" || fail "the stall probe printed nothing"
    if [ "$SERVER" = pipewire ]; then
      note "$name (key $key) dropped out while held through PipeWire: reported, not judged (see above)"
    elif awk -v s="$stalled" -v l="$limit" 'BEGIN { exit !(s > l) }'; then
      note "$name (key $key) dropped out while the machine held real-time work back for $stalled ms: not judged"
    else
      note "$name (key $key) has drop-outs while held, the machine's longest stall $stalled ms (recording: $raw)"
      return 1
    fi
  fi
}

# held KEY NAME HZ: play, and a drop-out the machine's stalls do not explain
# again from a fresh start of the program, up to three times in all. This
# virtual machine has the server run out of a stream now and then without a
# stall the probe sees (about one held note in ten); a drop-out of the
# program's making comes back each time.
held() {
  local played
  for played in 1 2; do
    play "$@" && return
    note "$2: played once more from a fresh start of the program"
    close_program
    start_program "$VELORIN"
  done
  play "$@" || fail "$2 (key $1) has drop-outs while held, each of three times from a fresh start"
}

# The first note wakes the synthesizer's stream, new since start-up or stopped
# since its idle delay: it must sound whole as much as the notes after it.
held q C4 261.63
held y A4 440.00

close_program
[ "$PROGRAM_STATUS" -eq 0 ] || fail "the program ended with status $PROGRAM_STATUS, expected 0"
echo "PASS"
