# A private JACK server and the jack_peer client for the end-to-end checks
# (sourced after common.bash).

# jackd1 keeps a machine-wide registry of at most 8 servers and frees the slot
# of a server that died unregistered only when one of the same name starts: the
# name comes from the tests' small pool, held by a lock on fd 8 for the check's life.
start_jack() {
  need_tools jackd flock
  local n
  for ((n = 0; n < 6; n++)); do
    exec 8>"/tmp/.velorin-jack-$n.lock"
    flock -n 8 && break
    exec 8>&-
  done
  [ "$n" -lt 6 ] || fail "every JACK server name of the tests is taken"
  export JACK_DEFAULT_SERVER="velorin-test-$n"
  export JACK_NO_START_SERVER=1
  jackd --no-realtime -d dummy -r 48000 -p 64 >"$WORK/jackd.log" 2>&1 8>&- &
  E2E_PIDS+=($!)
  # The socket appears once the server takes clients.
  poll 10 test -S "/dev/shm/jack-$(id -u)/$JACK_DEFAULT_SERVER/jack_0" ||
    fail "the JACK server $JACK_DEFAULT_SERVER did not start within 10 s"
  note "JACK server $JACK_DEFAULT_SERVER"
}

# jack_peer with its commands on fd 7; what reaches its sink goes to $WORK/sink.txt.
start_peer() {
  [ -x "$PEER" ] || fail "jack_peer '$PEER' is not built"
  mkfifo "$WORK/peer.in"
  "$PEER" "$WORK/sink.txt" <"$WORK/peer.in" >"$WORK/peer.log" 2>&1 8>&- &
  E2E_PIDS+=($!)
  exec 7>"$WORK/peer.in"
  poll 10 grep -q '^ready' "$WORK/peer.log" || fail "jack_peer did not start"
}

peer() { echo "$*" >&7; }
