"""Reads the note of the note reading test off the screen, as a user would.

  read_note.py FB X0 KT KL KW
      X0: screen x of the test staff's left end; KT: screen y of the keyboard's
      top edge; KL, KW: screen x of the keyboard's left edge and the width of a
      white key.  Prints the notes to try, one a line, as the MIDI note and the
      screen point of its key: "NOTE X Y".  The note read comes first, then its
      neighbours a semitone or a staff step away, in case the reading is one
      off.  Exits 1 when no note stands on the test staff.
  read_note.py --ink FB X0 KT KL KW
      Prints a digest of the ink on the test staff: it changes when a new note
      is drawn, and only then.

The staff and ledger lines lie on known rows and are left out; what ink is left
right of the clefs is the note head and, left of it, its sharp or flat.  The
head's centre gives the natural note; with an accidental, the test writes C and
D sharp and G, A and B flat, so the accidental's kind follows from the natural.
"""

import hashlib
import sys

import numpy as np

sys.path.insert(0, __file__.rsplit("/", 1)[0])
import e2e  # noqa: E402

NATURALS = [0, 2, 4, 5, 7, 9, 11]
WHITES = [n for n in range(36, 85) if n % 12 in NATURALS]


def note_y(kt):
    """y of each note's glyph cell on the main staff, as the program lays it out."""
    ys, y = {}, kt - 98
    step_above = [0, 6, 0, 6, 6, 0, 6, 0, 6, 0, 6, 6]
    for n in range(36, 96):
        if n == 60:
            y -= 10
        if n == 62:
            y -= 8
        ys[n] = y
        y -= step_above[n % 12]
    return ys


def key_point(note, kt, kl, kw):
    """Where to click a note's key: the lower half of a white key, the middle of a black one."""
    def column(n):
        return (n - 36) // 12 * 7 + NATURALS.index(n % 12)
    if note % 12 in NATURALS:
        return kl + column(note) * kw + kw // 2, kt + 130
    # A black key stands on the left edge of the white key above it.
    return kl + column(note + 1) * kw - kw // 3 + (2 * kw // 3) // 2, kt + 50


def staff_box(dark, x0, kt):
    """The part of the test staff right of the clefs, where the note stands."""
    # The staff's right end on the bottom treble line gives the segment width.
    row = kt - 462 + 70
    xs = np.nonzero(dark[row - 1:row + 2, x0:x0 + 400].any(axis=0))[0]
    runs = np.split(xs, np.nonzero(np.diff(xs) > 2)[0] + 1)
    segment = (runs[0][-1] + 1) // 2 if len(xs) else 60
    return kt - 540, kt - 260, x0 + segment - 4, x0 + 2 * segment + 80


def read_head(dark, x0, kt):
    """The natural note of the head's staff position, and whether an accidental stands before it."""
    top, bottom, left, right = staff_box(dark, x0, kt)
    lines = [kt - 462 + 70 - 12 * k for k in range(5)] + [kt - 371 + 70 - 12 * k for k in range(5)]
    lines += [kt + d + 70 for d in (-359, -347, -441, -521, -533)]
    ink = dark[top:bottom, left:right].copy()
    for y in lines:
        ink[max(0, y - 2 - top):y + 3 - top, :] = False
    cols = np.nonzero(ink.any(axis=0))[0]
    if len(cols) == 0:
        return None
    clusters = np.split(cols, np.nonzero(np.diff(cols) > 2)[0] + 1)
    head = clusters[-1]
    # The head is the widest part: rows of a flat's stem or a ledger line's
    # stray ends beside it are narrower.
    widths = ink[:, head[0]:head[-1] + 1].sum(axis=1)
    rows = np.nonzero(widths >= 0.5 * widths.max())[0]
    centre = top + (rows[0] + rows[-1]) / 2
    ys = note_y(kt)
    natural = min(WHITES, key=lambda n: abs(ys[n] - 250 + 70 - centre))
    return natural, len(clusters) > 1


def written(natural, accidental):
    """The note the test means by a head and an accidental: it writes only C and D sharp and G, A and B flat."""
    if accidental and natural % 12 in (0, 2):
        return natural + 1
    if accidental and natural % 12 in (7, 9, 11):
        return natural - 1
    return natural


def candidates(natural, accidental):
    i = WHITES.index(natural)
    note = written(natural, accidental)
    steps = [written(WHITES[j], accidental) for j in (i - 1, i + 1) if 0 <= j < len(WHITES)]
    tries = [note, note - 1, note + 1, note - 2, note + 2] + steps
    return [n for k, n in enumerate(tries) if 36 <= n <= 84 and n not in tries[:k]]


def main():
    args = sys.argv[1:]
    ink_only = args[0] == "--ink"
    if ink_only:
        args = args[1:]
    fb, x0, kt, kl, kw = args[0], *map(int, args[1:5])
    dark = e2e.read_screen(fb).sum(axis=2) < 3 * 128
    if ink_only:
        top, bottom, left, right = staff_box(dark, x0, kt)
        print(hashlib.sha1(np.packbits(dark[top:bottom, x0:right]).tobytes()).hexdigest())
        return
    read = read_head(dark, x0, kt)
    if read is None:
        sys.exit(1)
    for note in candidates(*read):
        print(note, *key_point(note, kt, kl, kw))


if __name__ == "__main__":
    main()
