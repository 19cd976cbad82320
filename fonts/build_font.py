#!/usr/bin/python3
"""Builds MAESTRO_.TTF, Velorin's music font, from the Emmentaler glyphs of
Debian's lilypond-fonts and a few plain rectangles.

    /usr/bin/python3 fonts/build_font.py [output.ttf]

Needs python3-fonttools and lilypond-fonts. The result is the same file byte
for byte on every run: fixed timestamps, no random data, sorted tables.

The program draws every glyph with a text call whose y is the top of the
character cell, and relies on one relation: at 48 pixels per em the glyph's
reference line (its origin) lies 70 pixels below that y, and a staff space is
12 pixels. Hence 2400 units per em (50 units per pixel), an ascent of 3500 and
a staff space of 600 units. Edges of the drawn lines sit on whole pixels so
that they render crisp with or without antialiasing.
"""

import glob
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

SOURCE_PATTERN = "/usr/share/lilypond/*/fonts/otf/emmentaler-20.otf"

UPEM = 2400
PX = UPEM // 48          # units per pixel at the program's 48-pixel em
SPACE = 12 * PX          # one staff space
ASCENT = 70 * PX
DESCENT = 34 * PX        # keeps the opaque cell of the test staff above the back buffer
LINE = PX                # staff and ledger lines: one pixel row above, one below the line

# Emmentaler-20 has 1000 units per em for a 20 pt staff, so a staff space is 250 units.
SOURCE_SPACE = 250
SCALE = SPACE / SOURCE_SPACE
# Full-size clefs are wider than the program leaves before its key signature
# (first accidental at 40 pixels); at 88 % they keep a clear gap.
CLEF_SCALE = SCALE * 0.88

# 1 Jan 2026 00:00 UTC in seconds since 1904, for head.created and head.modified.
TIMESTAMP = 3850070400

VERSION = "Version 1.000"
FAMILY = "Maestro"
COPYRIGHT = ("Copyright (c) 1996-2017 The LilyPond authors (lilypond.org). "
             "Copyright (c) 2026 The Velorin authors.")
LICENSE = ("This Font Software is licensed under the SIL Open Font License, "
           "Version 1.1. This license is available with a FAQ at: "
           "https://openfontlicense.org")
LICENSE_URL = "https://openfontlicense.org"


def rectangles_glyph(rects):
    """A glyph made of axis-aligned rectangles (x0, y0, x1, y1), clockwise."""
    pen = TTGlyphPen(None)
    for x0, y0, x1, y1 in rects:
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    return pen.glyph()


def converted_glyph(source_glyphs, name, scale, dx, dy=0):
    """A source glyph scaled about its origin, moved by dx, dy and turned from
    cubic (CFF, counter-clockwise) into quadratic (glyf, clockwise) outlines."""
    pen = TTGlyphPen(None)
    quadratic = Cu2QuPen(pen, max_err=1.0, reverse_direction=True)
    source_glyphs[name].draw(TransformPen(quadratic, (scale, 0, 0, scale, dx, dy)))
    return pen.glyph()


def source_bounds(source_glyphs, name, scale):
    from fontTools.pens.boundsPen import BoundsPen
    pen = BoundsPen(source_glyphs)
    source_glyphs[name].draw(TransformPen(pen, (scale, 0, 0, scale, 0, 0)))
    return pen.bounds


def staff_line_rect(k, left, right):
    """Staff line k (0 = bottom line on the reference line), one pixel row on
    each side of its height, as a 2-pixel pen drawn along it would cover."""
    y = k * SPACE
    return (left, y - LINE, right, y + LINE)


def build_glyphs(source_glyphs):
    """Returns {name: (glyph, advance)} and {char code: name}."""
    glyphs = {}
    codes = {}

    glyphs[".notdef"] = (rectangles_glyph([]), 600)
    glyphs["space"] = (rectangles_glyph([]), 600)
    codes[0x20] = "space"

    # "=": five staff lines, 60 pixels wide. The lines reach one pixel into the
    # next segment: antialiased renderers otherwise leave a faint seam at joins.
    staff_width = 60 * PX
    glyphs["staff"] = (rectangles_glyph(
        [staff_line_rect(k, 0, staff_width + PX) for k in range(5)]), staff_width)
    codes[0x3D] = "staff"

    # "\": a bar line from the bottom line to the top line of one staff. Drawn one
    # pixel left of the staff, it covers the staff's first pixel column too.
    glyphs["barline"] = (rectangles_glyph(
        [(0, -LINE, 2 * PX, 4 * SPACE + LINE)]), 3 * PX)
    codes[0x5C] = "barline"

    # "w": the whole note, its head centred on the reference line, centred in an
    # advance of 25 pixels (about the width of the letters written above keys).
    head_x0, _, head_x1, _ = source_bounds(source_glyphs, "noteheads.s0", SCALE)
    note_advance = 25 * PX
    note_dx = (note_advance - (head_x1 - head_x0)) / 2 - head_x0
    glyphs["wholenote"] = (converted_glyph(source_glyphs, "noteheads.s0", SCALE, note_dx),
                           note_advance)
    codes[0x77] = "wholenote"
    head_left = head_x0 + note_dx

    # "#" and "b" are drawn as "#w" and "bw": the note's head must land where
    # the program puts the note's ledger lines, so the accidental hangs mostly
    # left of its origin and only a small advance separates it from the head.
    # Its ink ends about two pixels before the head's.
    for name, source, advance in (("sharp", "accidentals.sharp", 7 * PX),
                                  ("flat", "accidentals.flat", 4 * PX)):
        _, _, x1, _ = source_bounds(source_glyphs, source, SCALE)
        dx = advance + head_left - 2 * PX - x1
        glyphs[name] = (converted_glyph(source_glyphs, source, SCALE, dx), advance)
    codes[0x23] = "sharp"
    codes[0x62] = "flat"

    # "&" and "?": the clefs with their reference lines (G and F) on the origin.
    for name, source, code in (("trebleclef", "clefs.G", 0x26),
                               ("bassclef", "clefs.F", 0x3F)):
        x0, _, x1, _ = source_bounds(source_glyphs, source, CLEF_SCALE)
        dx = 2 * PX - x0
        advance = int(round((x1 + dx) / PX)) * PX + 2 * PX
        glyphs[name] = (converted_glyph(source_glyphs, source, CLEF_SCALE, dx), advance)
        codes[code] = name

    # "_": a ledger line segment. "__" drawn one note head width right of a note
    # (the note reading test) covers the heads of "w", "#w" and "bw" there with a
    # few pixels to spare: each segment starts 10 pixels in and reaches 10 pixels
    # past its 18-pixel advance (plus one pixel of overlap against a seam), so
    # two of them make one line from 10 to 47 pixels.
    ledger_advance = 18 * PX
    glyphs["ledger"] = (rectangles_glyph(
        [(10 * PX, -LINE, 11 * PX + ledger_advance, LINE)]), ledger_advance)
    codes[0x5F] = "ledger"

    return glyphs, codes


def build_font(source_path):
    source_glyphs = TTFont(source_path).getGlyphSet()
    glyphs, codes = build_glyphs(source_glyphs)
    order = [".notdef", "space", "staff", "trebleclef", "bassclef", "barline",
             "sharp", "flat", "wholenote", "ledger"]

    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupHead(unitsPerEm=UPEM, created=TIMESTAMP, modified=TIMESTAMP,
                 fontRevision=1.0)
    fb.setupGlyphOrder(order)
    # The program asks for a symbol character set: Windows then maps each byte c
    # to U+F000 + c in the (3,0) cmap. The Macintosh cmap carries the bytes.
    fb.setupCharacterMap({0xF000 + c: n for c, n in codes.items()})
    fb.setupGlyf({n: glyphs[n][0] for n in order})
    metrics = {}
    for n in order:
        glyph = glyphs[n][0]
        glyph.recalcBounds(fb.font["glyf"])
        lsb = glyph.xMin if glyph.numberOfContours else 0
        metrics[n] = (glyphs[n][1], lsb)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    fb.setupNameTable({
        "copyright": COPYRIGHT,
        "familyName": FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": "Velorin: Maestro Regular: 1.000",
        "fullName": FAMILY,
        "version": VERSION,
        "psName": FAMILY,
        "description": "Music symbols for Velorin, drawn from the LilyPond "
                       "project's music font glyphs.",
        "licenseDescription": LICENSE,
        "licenseInfoURL": LICENSE_URL,
    }, windows=True, mac=True)
    symbol_names(fb.font["name"])
    fb.setupOS2(
        version=4, usWeightClass=400, usWidthClass=5, fsType=0,
        achVendID="NONE", fsSelection=0x40,  # regular
        sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
        usWinAscent=ASCENT, usWinDescent=DESCENT,
        ulUnicodeRange1=0, ulUnicodeRange2=0, ulUnicodeRange3=0, ulUnicodeRange4=0,
        ulCodePageRange1=1 << 31,  # symbol character set
        ulCodePageRange2=0,
        sxHeight=2 * SPACE, sCapHeight=4 * SPACE,
        usDefaultChar=0, usBreakChar=0x20, usMaxContext=0,
        usFirstCharIndex=0xF000 + min(codes), usLastCharIndex=0xF000 + max(codes))
    fb.setupPost(keepGlyphNames=True)
    add_symbol_cmaps(fb.font, codes)
    fb.font["head"].macStyle = 0
    return fb.font


def symbol_names(name_table):
    """Windows expects the names of a symbol font under encoding 0 (symbol),
    matching its cmap, rather than encoding 1 (Unicode)."""
    for record in name_table.names:
        if record.platformID == 3 and record.platEncID == 1:
            record.platEncID = 0
    name_table.names.sort(key=lambda r: (r.platformID, r.platEncID, r.langID, r.nameID))


def add_symbol_cmaps(font, codes):
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
    symbol = CmapSubtable.newSubtable(4)
    symbol.platformID, symbol.platEncID, symbol.language = 3, 0, 0
    symbol.cmap = {0xF000 + c: n for c, n in sorted(codes.items())}
    mac = CmapSubtable.newSubtable(6)
    mac.platformID, mac.platEncID, mac.language = 1, 0, 0
    mac.cmap = {c: n for c, n in sorted(codes.items())}
    # Only the symbol and Macintosh tables: a Unicode (3,1) table would make
    # Windows treat the font as a text font and substitute it.
    font["cmap"].tables = [mac, symbol]


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else "MAESTRO_.TTF"
    sources = sorted(glob.glob(SOURCE_PATTERN))
    if not sources:
        sys.exit("build_font.py: emmentaler-20.otf not found; install lilypond-fonts")
    font = build_font(sources[-1])
    font.recalcTimestamp = False
    font.save(output)


if __name__ == "__main__":
    main()
