"""Checks a screenshot of velorin.exe at the positions the layout computes from
the client size.

    check_scene.py PROBE_REPORT SCREENSHOT.xwd STAGE [--save FILE.png]

PROBE_REPORT is what `probe.exe wait` printed: where Windows put the client
area, its size, and the window state. STAGE says what the screen should show:
  scene     the window maximised, the grand staff and the keyboard, nothing pressed
  pressed   Q held: the C4 key (white column 14) blue and a blue whole note on
            middle C's ledger line above it
  released  Q let go: C4 white again and its note gone
Prints one line per check; exits 1 if any fails (saving the screen as PNG).
"""

import argparse
import sys

from screen import read_xwd

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
BLUE = (0, 0, 255)
GRAY = (128, 128, 128)
BLACK_KEY_OFFSETS = (2, 5, 11, 14, 17)  # thirds of a white key: C#, D#, F#, G#, A#
C4_COLUMN = 14


def read_report(path):
    report = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            key, sep, value = line.strip().partition("=")
            if sep:
                report[key] = value
    return report


def numbers(report, key):
    return [int(v) for v in report[key].split()]


class Checker:
    def __init__(self, screen, origin):
        self.screen = screen
        self.ox, self.oy = origin
        self.failures = 0

    def check(self, ok, what, found=""):
        print(("ok    " if ok else "FAIL  ") + what + ("" if ok else f": found {found}"))
        if not ok:
            self.failures += 1

    def at(self, x, y):
        """Pixel at client coordinates."""
        return self.screen.pixel(self.ox + x, self.oy + y)

    def colour_at(self, x, y, colour, what):
        found = self.at(x, y)
        self.check(found == colour, f"{what} at client ({x}, {y}) is {colour}", found)

    def count(self, x0, x1, y0, y1, test):
        return sum(1 for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)
                   if (p := self.at(x, y)) is not None and test(p))


def dark(p):
    return max(p) < 100


def bluish(p):
    return p[2] >= 200 and p[0] <= 80 and p[1] <= 80


class Layout:
    """The keyboard and staff positions for one client size."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.W = width // 35
        self.BK = 2 * self.W // 3
        self.KL = (width % 35) // 2
        self.KT = height - 180

    def column_x(self, c):
        return self.KL + c * self.W

    def black_keys(self):
        for octave in range(5):
            x0 = self.KL + 7 * self.W * octave
            for k in BLACK_KEY_OFFSETS:
                yield x0 + (k * self.W) // 3


def check_maximised(c, report):
    sw, sh = numbers(report, "screen")
    left, top, right, bottom = numbers(report, "window_rect")
    cw, ch = numbers(report, "client_size")
    ox, oy = numbers(report, "client_origin")
    c.check(report.get("zoomed") == "1", "the window is maximised (IsZoomed)", report.get("zoomed"))
    c.check(right - left >= sw and bottom - top >= sh,
            f"the window covers the {sw} x {sh} screen", f"{right - left} x {bottom - top} at ({left}, {top})")
    c.check(cw == sw and oy + ch >= sh - 2, "the client area spans the screen width and reaches its bottom",
            f"{cw} x {ch} at ({ox}, {oy})")
    c.check(report.get("icon101") == "1", "the exe holds the program's icon, resource 101",
            report.get("icon101"))
    c.check(report.get("other_windows") == "0", "no message box or other window is open",
            report.get("other_windows"))


def check_keyboard(c, lay, pressed_column=None):
    # Just below the black keys and above the letters: every white key's interior.
    y = lay.KT + 104
    for col in range(35):
        colour = BLUE if col == pressed_column else WHITE
        found = c.at(lay.column_x(col) + lay.W // 2, y)
        if found != colour:
            c.check(False, f"white column {col} is {colour} at client y {y}", found)
            break
    else:
        c.check(True, f"all 35 white keys at KT+104 (KT {lay.KT}, W {lay.W}, KL {lay.KL})"
                + (f", column {pressed_column} blue" if pressed_column is not None else " white"))
    # The grey outline between neighbouring white keys (pen 2 wide, centred on the edge).
    missing = [col for col in range(1, 35)
               if GRAY not in (c.at(lay.column_x(col) - 1, lay.KT + 125), c.at(lay.column_x(col), lay.KT + 125))]
    c.check(not missing, "grey outlines between the white keys", f"none at columns {missing[:5]}")
    for i, x in enumerate(lay.black_keys()):
        y = lay.KT + 50
        inside = [c.at(x + 2, y), c.at(x + lay.BK // 2, y), c.at(x + lay.BK - 3, y), c.at(x + 2, lay.KT + 97)]
        outside = [c.at(x - 3, y), c.at(x + lay.BK + 2, y), c.at(x + lay.BK // 2, lay.KT + 104)]
        if any(p != BLACK for p in inside) or BLACK in outside:
            c.check(False, f"black key {i}: black from x {x} to {x + lay.BK}, KT to KT+100",
                    f"{inside} inside, {outside} just outside")
            break
    else:
        c.check(True, f"all 25 black keys at x0 + (k*W)/3, {lay.BK} wide, KT..KT+100")
    # Above the keyboard, the strip where no key reaches is not black.
    c.check(c.at(lay.column_x(5) + lay.W // 2, lay.KT - 3) != BLACK, "nothing black just above the keyboard",
            c.at(lay.column_x(5) + lay.W // 2, lay.KT - 3))


def check_staves(c, lay):
    # Sample across the staff rows, away from the clefs and the letters beside the staff.
    xs = list(range(120, lay.width - 60, 47))
    for name, bottom in (("treble", lay.KT - 142), ("bass", lay.KT - 51)):
        for line in range(5):
            y = bottom - 12 * line
            hits = sum(1 for x in xs if any(dark(c.at(x, y + d)) for d in (-1, 0, 1)))
            gap = sum(1 for x in xs if dark(c.at(x, y - 6)))
            ok = hits >= 0.9 * len(xs) and gap <= 0.1 * len(xs)
            c.check(ok, f"{name} staff line {line + 1} at KT{y - lay.KT:+d} (white between the lines)",
                    f"dark at {hits} of {len(xs)} x positions, {gap} dark in the space above")


def check_c4_note(c, lay, present):
    x = lay.column_x(C4_COLUMN)
    y = lay.KT - 122
    # A step of the staff is 6 pixels: look two steps either side so that a
    # note on the wrong line or space is found, and told apart by its centre.
    blue = [(px, py) for py in range(y - 14, y + 15) for px in range(x - 10, x + lay.W + 10)
            if (p := c.at(px, py)) is not None and bluish(p)]
    if present:
        cx = sum(p[0] for p in blue) / len(blue) if blue else None
        cy = sum(p[1] for p in blue) / len(blue) if blue else None
        ok = len(blue) >= 15 and abs(cy - y) <= 2 and x <= cx < x + lay.W
        c.check(ok, f"a blue whole note centred on middle C's line (KT-122) over column {C4_COLUMN}",
                f"{len(blue)} blue pixels" + (f" centred at ({cx:.1f}, KT{cy - lay.KT:+.1f})" if blue else ""))
        ledger = [c.at(x + 2, y + d) for d in (-1, 0, 1)]
        c.check(GRAY in ledger, "its grey ledger line at KT-122", ledger)
    else:
        c.check(not blue, f"no blue note over column {C4_COLUMN}", f"{len(blue)} blue pixels")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("report")
    p.add_argument("screenshot")
    p.add_argument("stage", choices=("scene", "pressed", "released"))
    p.add_argument("--save", help="PNG written when a check fails")
    opts = p.parse_args()

    report = read_report(opts.report)
    screen = read_xwd(opts.screenshot)
    c = Checker(screen, numbers(report, "client_origin"))
    lay = Layout(*numbers(report, "client_size"))

    if opts.stage == "scene":
        check_maximised(c, report)
        check_keyboard(c, lay)
        check_staves(c, lay)
        check_c4_note(c, lay, present=False)
    elif opts.stage == "pressed":
        check_keyboard(c, lay, pressed_column=C4_COLUMN)
        # C#4, drawn again over the blue key's top right corner.
        c.colour_at(lay.column_x(C4_COLUMN) + (2 * lay.W) // 3 + lay.BK // 2, lay.KT + 50, BLACK, "C#4")
        check_c4_note(c, lay, present=True)
    else:
        check_keyboard(c, lay)
        check_c4_note(c, lay, present=False)

    if c.failures and opts.save:
        screen.save_png(opts.save)
        print(f"screen saved as {opts.save}")
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
