#!/usr/bin/env bash
# The real program with its default output, the built-in synthesizer, playing
# through a real sound server into a null sink: holding Q must sound C4
# (261.63 Hz) and holding Y A4 (440 Hz), each without drop-outs while held.
# Usage: [VELORIN_E2E_SOUND_SERVER=pulseaudio|pipewire] sound.sh /path/to/velorin
# Through PipeWire drop-outs are reported, not judged: tests/sound_server judges
# them there beside a probe of the scheduler, which tells a stall of this busy
# machine from the synthesizer's fault; here both checks would fail together
# (seen at load 5: 2 in 10 runs of each server).
source "$(dirname "$0")/common.bash"

VELORIN=${1:?usage: sound.sh /path/to/velorin}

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
  local key=$1 name=$2 hz=$3 raw="$WORK/$2.raw"
  start_recording "$raw"
  sleep 0.2
  local pressed_ns
  pressed_ns=$(date +%s%N)
  key_down "$key"
  sleep 1.5
  key_up "$key"
  sleep 0.3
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
    [ "$SERVER" = pipewire ] || fail "$name (key $key) has drop-outs while held (recording: $raw)"
    note "$name (key $key) dropped out while held through PipeWire: reported, not judged (see above)"
  fi
}

# The first note wakes the synthesizer's stream, new since start-up or stopped
# since its idle delay: it must sound whole as much as the notes after it.
play q C4 261.63
play y A4 440.00

close_program
[ "$PROGRAM_STATUS" -eq 0 ] || fail "the program ended with status $PROGRAM_STATUS, expected 0"
echo "PASS"
