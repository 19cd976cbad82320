"""Screenshots of the X server as `xwd -root` writes them, read without any
imaging library, and saved as PNG when a check fails so the picture can be
looked at."""

import struct
import zlib


class Screen:
    """RGB pixels of one screenshot; pixel(x, y) gives an (r, g, b) tuple."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb  # bytes, 3 per pixel, row after row

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def save_png(self, path):
        raw = b"".join(b"\x00" + self.rgb[3 * self.width * y:3 * self.width * (y + 1)]
                       for y in range(self.height))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            f.write(chunk(b"IEND", b""))


def _shift(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift


def read_xwd(path):
    """Reads a ZPixmap of 24 or 32 bits per pixel, the only kind Xvfb's
    TrueColor screens of depth 24 produce."""
    with open(path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    (header_size, _version, pixmap_format, _depth, width, height, _xoffset, byte_order,
     _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual, red_mask,
     green_mask, blue_mask, _bits_per_rgb, _entries, ncolors) = fields[:20]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError(f"unsupported xwd: format {pixmap_format}, {bits_per_pixel} bits per pixel")
    start = header_size + 12 * ncolors
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    shifts = [_shift(m) for m in (red_mask, green_mask, blue_mask)]
    rgb = bytearray(3 * width * height)
    # The usual layout is little-endian 32-bit pixels with masks ff0000/ff00/ff:
    # bytes B, G, R, X. Take that fast path; anything else goes pixel by pixel.
    fast = (step == 4 and order == "little" and (red_mask, green_mask, blue_mask)
            == (0xFF0000, 0xFF00, 0xFF))
    for y in range(height):
        row = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        out = 3 * width * y
        if fast:
            rgb[out:out + 3 * width:3] = row[2::4]
            rgb[out + 1:out + 3 * width:3] = row[1::4]
            rgb[out + 2:out + 3 * width:3] = row[0::4]
            continue
        for x in range(width):
            value = int.from_bytes(row[x * step:(x + 1) * step], order)
            for c, (mask, shift) in enumerate(zip((red_mask, green_mask, blue_mask), shifts)):
                rgb[out + 3 * x + c] = (value & mask) >> shift
    return Screen(width, height, bytes(rgb))
