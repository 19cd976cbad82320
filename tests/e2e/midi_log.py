"""Checks the MIDI log the program writes with VELORIN_MIDI_LOG set.

Each line is "<device> 0x<HEX>" for a short message, or "<device> open",
"<device> reset", "<device> close"; device -1 is the mapper, the default output.

  midi_log.py LOG MESSAGE...
      The mapper must be opened, get a program change, then exactly MESSAGE...
      (hex, as midiOutShortMsg gets them), be reset and closed, in that order.
      What midiOutReset itself generates after the reset is not looked at.
  midi_log.py --summary LOG
      Prints the events so far, repeats folded, to explain another failure.
  midi_log.py --sounding LOG
      Prints the notes left sounding so far: a note-on with no later note-off
      (a note-on of velocity 0, a note-off, or an All Notes Off on its channel),
      as "channel:note" words; nothing when every note has ended.
"""

import sys


def read_events(path):
    events = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            parts = line.split()
            if not parts:
                continue
            if len(parts) != 2:
                sys.exit(f"FAIL: {path}:{number}: cannot read '{line.rstrip()}'")
            device, what = int(parts[0]), parts[1]
            if what.lower().startswith("0x"):
                what = "0x%X" % int(what, 16)
            events.append((device, what))
    return events


def collapse(items):
    """'a b a b a b c' -> '(a b) x3 c', so that a flood of repeats stays readable."""
    out, i = [], 0
    while i < len(items):
        pair = items[i:i + 2]
        n = 1
        while len(pair) == 2 and items[i + 2 * n:i + 2 * n + 2] == pair:
            n += 1
        if n > 1:
            out.append(f"({pair[0]} {pair[1]}) x{n}")
            i += 2 * n
        else:
            out.append(items[i])
            i += 1
    return " ".join(out)


def sounding(events):
    """The (channel, note) pairs whose last note-on has no later note-off, in order of sounding."""
    on = {}
    for order, (_, what) in enumerate(events):
        if not what.startswith("0x"):
            continue
        message = int(what, 16)
        status, note, velocity = message & 0xFF, (message >> 8) & 0x7F, (message >> 16) & 0x7F
        channel, kind = status & 0x0F, status & 0xF0
        if kind == 0x90 and velocity > 0:
            on[(channel, note)] = order
        elif kind == 0x80 or kind == 0x90:
            on.pop((channel, note), None)
        elif kind == 0xB0 and note == 123:
            on = {k: v for k, v in on.items() if k[0] != channel}
    return [k for k, _ in sorted(on.items(), key=lambda kv: kv[1])]


def main():
    if sys.argv[1] == "--sounding":
        try:
            print(" ".join(f"{c + 1}:{n}" for c, n in sounding(read_events(sys.argv[2]))))
        except OSError:
            pass
        return 0
    if sys.argv[1] == "--summary":
        try:
            print(f"MIDI so far: {collapse([w for _, w in read_events(sys.argv[2])])}")
        except OSError:
            print("MIDI so far: no log")
        return 0
    path, expected = sys.argv[1], ["0x%X" % int(m, 16) for m in sys.argv[2:]]
    try:
        events = read_events(path)
    except OSError as error:
        print(f"FAIL: no MIDI log: {error}")
        return 1
    others = sorted({d for d, _ in events if d != -1})
    if others:
        print(f"FAIL: messages went to devices {others}, expected only the mapper (-1)")
        return 1
    what = [w for _, w in events]
    problems = []
    if not what or what[0] != "open":
        problems.append("the log does not start with the mapper's open")
    first_reset = what.index("reset") if "reset" in what else len(what)
    sent = [w for w in what[:first_reset] if w.startswith("0x")]
    if not sent or (int(sent[0], 16) & 0xF0) != 0xC0:
        problems.append(f"the first message is {sent[0] if sent else 'missing'}, expected a program change (0x..C0)")
    played = sent[1:]
    if played != expected:
        problems.append("the messages played differ:\n"
                        f"    expected: {collapse(expected)}\n"
                        f"    found:    {collapse(played)}")
        if any(played[i:i + 2] == played[i + 2:i + 4] for i in range(0, max(0, len(played) - 3))):
            problems.append("the same note went off and on again and again while its key was held: "
                            "the key's auto-repeat reached the program as releases")
    if first_reset == len(what):
        problems.append("the output was never reset at exit")
    if not what or what[-1] != "close":
        problems.append(f"the output was not closed last (last event: {what[-1] if what else 'none'})")
    if problems:
        for p in problems:
            print(f"FAIL: {p}")
        print(f"  log: {path}")
        return 1
    print(f"ok: MIDI {collapse(what)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
