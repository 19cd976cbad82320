"""Reads the note of the note reading test off the screen, as a user would.

  read_note.py FB X0 KT KL KW
      X0: screen x of the test staff's left end; KT: screen y of the keyboard's
      top edge; KL, KW: screen x of the keyboard's left edge and the width of a
      white key.  Prints the MIDI note and the screen point of its key:
      "NOTE X Y".  Exits 1 when no note stands on the test staff.

The staff and ledger lines lie on known rows and are left out; what ink is left
right of the clefs is the note head and, left of it, its sharp or flat.  The
head's centre gives the natural note; with an accidental, the test writes C and
D sharp and G, A and B flat, so the accidental's kind follows from the natural.
"""

import sys

import numpy as np

sys.path.insert(0, __file__.rsplit("/", 1)[0])
import e2e  # noqa: E402

NATURALS = [0, 2, 4, 5, 7, 9, 11]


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


def main():
    fb, x0, kt, kl, kw = sys.argv[1], *map(int, sys.argv[2:6])
    img = e2e.read_screen(fb).astype(int)
    dark = img.sum(axis=2) < 3 * 128
    # The staff's right end on the bottom treble line gives the segment width.
    row = kt - 462 + 70
    xs = np.nonzero(dark[row - 1:row + 2, x0:x0 + 400].any(axis=0))[0]
    runs = np.split(xs, np.nonzero(np.diff(xs) > 2)[0] + 1)
    segment = (runs[0][-1] + 1) // 2 if len(xs) else 60
    lines = [kt - 462 + 70 - 12 * k for k in range(5)] + [kt - 371 + 70 - 12 * k for k in range(5)]
    lines += [kt + d + 70 for d in (-359, -347, -441, -521, -533)]
    top, bottom = kt - 540, kt - 260
    left, right = x0 + segment - 4, x0 + 2 * segment + 80
    ink = dark[top:bottom, left:right].copy()
    for y in lines:
        ink[max(0, y - 2 - top):y + 3 - top, :] = False
    cols = np.nonzero(ink.any(axis=0))[0]
    if len(cols) == 0:
        sys.exit(1)
    clusters = np.split(cols, np.nonzero(np.diff(cols) > 2)[0] + 1)
    head = clusters[-1]
    # The head is the widest part: rows of a flat's stem or a ledger line's
    # stray ends beside it are narrower.
    widths = ink[:, head[0]:head[-1] + 1].sum(axis=1)
    rows = np.nonzero(widths >= 0.5 * widths.max())[0]
    centre = top + (rows[0] + rows[-1]) / 2
    ys = note_y(kt)
    whites = [n for n in range(36, 85) if n % 12 in NATURALS]
    natural = min(whites, key=lambda n: abs(ys[n] - 250 + 70 - centre))
    note = natural
    if len(clusters) > 1:
        note += 1 if natural % 12 in (0, 2) else -1
    # Where to click its key: the lower half of a white key, the middle of a black one.
    column = lambda n: (n - 36) // 12 * 7 + NATURALS.index(n % 12)
    if note % 12 in NATURALS:
        x, y = kl + column(note) * kw + kw // 2, kt + 130
    else:
        x, y = kl + column(note + 1) * kw - kw // 3 + (2 * kw // 3) // 2, kt + 50
    print(note, x, y)


if __name__ == "__main__":
    main()
