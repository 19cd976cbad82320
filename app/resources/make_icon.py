#!/usr/bin/python3
"""Draws Velorin's icon: a few piano keys under two beamed notes on a blue tile.

    python3 app/resources/make_icon.py

Writes icon101.png (64 x 64, the window icon on Linux) and velorin.ico (16, 32
and 48 pixels, resource 101 of the Windows build) beside this script, and the
desktop's icons, hicolor/velorin-<size>.png at the icon theme's usual sizes. Plain
Python only (struct, zlib), so the output is the same byte for byte anywhere.
Each size is drawn from the shapes below, not scaled from another size, with
8 x 8 samples per pixel for smooth edges.
"""

import math
import os
import struct
import zlib

SAMPLES = 8
THEME_SIZES = (16, 24, 32, 48, 64, 128, 256)

TILE_TOP = (0x2E, 0x5C, 0xB8)
TILE_BOTTOM = (0x1A, 0x33, 0x6E)
WHITE_KEY = (0xFA, 0xFA, 0xF7)
KEY_GAP = (0x9A, 0xA3, 0xB5)
BLACK_KEY = (0x14, 0x16, 0x1C)
NOTE = (0xFF, 0xD0, 0x4A)

# The keyboard: five white keys C..G with the black keys C#, D# and F#.
KEYS_LEFT, KEYS_RIGHT, KEYS_TOP, KEYS_BOTTOM = 0.12, 0.88, 0.56, 0.88
WHITE_COUNT = 5
BLACK_AFTER = (0, 1, 3)        # a black key right of these white keys
BLACK_WIDTH = 0.60             # of a white key
BLACK_DEPTH = 0.58             # of the keyboard's height


def rounded_rect(x, y, x0, y0, x1, y1, r):
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(x, y, cx, cy, rx, ry, angle):
    c, s = math.cos(angle), math.sin(angle)
    dx, dy = x - cx, y - cy
    u, v = dx * c + dy * s, -dx * s + dy * c
    return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0


def below_line(x, y, x0, y0, x1, y1):
    return y >= y0 + (y1 - y0) * (x - x0) / (x1 - x0)


def colour_at(x, y):
    """The colour of the point (x, y) in the unit square, or None outside the tile."""
    if not rounded_rect(x, y, 0.02, 0.02, 0.98, 0.98, 0.18):
        return None
    t = (y - 0.02) / 0.96
    colour = tuple(round(a + (b - a) * t) for a, b in zip(TILE_TOP, TILE_BOTTOM))

    key_width = (KEYS_RIGHT - KEYS_LEFT) / WHITE_COUNT
    if rounded_rect(x, y, KEYS_LEFT, KEYS_TOP, KEYS_RIGHT, KEYS_BOTTOM, 0.03):
        colour = WHITE_KEY
        offset = (x - KEYS_LEFT) / key_width
        if 0 < offset < WHITE_COUNT and abs(offset - round(offset)) * key_width < 0.008:
            colour = KEY_GAP
        for k in BLACK_AFTER:
            edge = KEYS_LEFT + (k + 1) * key_width
            half = key_width * BLACK_WIDTH / 2
            if abs(x - edge) <= half and y <= KEYS_TOP + (KEYS_BOTTOM - KEYS_TOP) * BLACK_DEPTH:
                colour = BLACK_KEY

    # Two beamed eighth notes: heads, stems rising from their right sides, a beam.
    heads = ((0.33, 0.42), (0.64, 0.36))
    stem_top = (0.11, 0.05)
    for (hx, hy), top in zip(heads, stem_top):
        if ellipse(x, y, hx, hy, 0.095, 0.068, -0.35):
            colour = NOTE
        stem_x = hx + 0.078
        if stem_x - 0.028 <= x <= stem_x and top <= y <= hy:
            colour = NOTE
    left_x, right_x = heads[0][0] + 0.050, heads[1][0] + 0.078
    if left_x <= x <= right_x and below_line(x, y, left_x, stem_top[0], right_x, stem_top[1]) \
            and not below_line(x, y, left_x, stem_top[0] + 0.085, right_x, stem_top[1] + 0.085):
        colour = NOTE
    return colour


def render(size):
    """Rows of (r, g, b, a) tuples, averaged over SAMPLES x SAMPLES points per pixel."""
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size,
                                  (py + (sy + 0.5) / SAMPLES) / size)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            if a:
                row.append((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png_bytes(rows):
    size = len(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib_bytes(rows):
    """A 32-bit icon image: BITMAPINFOHEADER of double height, BGRA rows bottom
    up, then the 1-bit AND mask (set where fully transparent) for old readers."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + pixels + bytes(mask)


def ico_bytes(images):
    count = len(images)
    out = struct.pack("<HHH", 0, 1, count)
    offset = 6 + 16 * count
    data = b""
    for size, image in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
        data += image
    return out + data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "icon101.png"), "wb") as f:
        f.write(png_bytes(render(64)))
    images = [(size, dib_bytes(render(size))) for size in (16, 32, 48)]
    with open(os.path.join(here, "velorin.ico"), "wb") as f:
        f.write(ico_bytes(images))
    os.makedirs(os.path.join(here, "hicolor"), exist_ok=True)
    for size in THEME_SIZES:
        with open(os.path.join(here, "hicolor", "velorin-%d.png" % size), "wb") as f:
            f.write(png_bytes(render(size)))


if __name__ == "__main__":
    main()
