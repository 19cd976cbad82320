"""Looks and listens for the end-to-end checks.

Screens come straight from Xvfb's frame buffer file (started with -fbdir), an
XWD image the server draws into, so a check sees what is on the screen without
any screenshot tool.  Sound comes as raw signed 16-bit mono samples recorded
from the null sink's monitor.

  e2e.py expect FB [--timeout S] [--save PNG] [--label TEXT] CHECK...
      Polls the screen until every CHECK holds, or prints each one that does
      not with what it found and saves the screen as PNG.  A CHECK is
        px:X,Y=RRGGBB                     the pixel has exactly this colour
        count:X0,Y0,X1,Y1=RRGGBB>=N       at least N pixels of the rectangle
        count:X0,Y0,X1,Y1=RRGGBB<=N       at most N pixels of the rectangle
      (count allows each channel TOL=48 off; X1, Y1 excluded).
  e2e.py png FB OUT.png
  e2e.py pitch RAW --rate R --expect HZ [--tolerance 0.02]
  e2e.py gaps RAW --rate R --from S --to S
  e2e.py onset RAW --rate R
      Seconds from the first sample to the first 10 ms block above -40 dBFS.
  e2e.py tone OUT.wav --freq HZ --secs S [--rate R]
  e2e.py close WINDOW
      Asks the window to close as a window manager's close box does
      (WM_DELETE_WINDOW); there is no window manager to do it.
"""

import argparse
import ctypes
import ctypes.util
import math
import os
import re
import struct
import sys
import time
import wave
import zlib

import numpy as np

COUNT_TOLERANCE = 48


def read_screen(path):
    """The frame buffer as an H x W x 3 array of red, green, blue."""
    with open(path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, version = fields[0], fields[1]
    depth, width, height = fields[3], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask, ncolors = fields[14], fields[15], fields[16], fields[19]
    if version != 7 or bits_per_pixel != 32 or depth < 24:
        sys.exit(f"e2e.py: {path}: expected a 24-bit XWD frame buffer, found version {version}, "
                 f"depth {depth}, {bits_per_pixel} bits per pixel")
    offset = header_size + 12 * ncolors
    dtype = "<u4" if byte_order == 0 else ">u4"
    words = np.frombuffer(data, dtype=dtype, count=height * bytes_per_line // 4, offset=offset)
    words = words.reshape(height, bytes_per_line // 4)[:, :width]

    def channel(mask):
        shift = (mask & -mask).bit_length() - 1
        return ((words & mask) >> shift).astype(np.uint8)

    image = np.dstack([channel(red_mask), channel(green_mask), channel(blue_mask)])
    # A compositor at output scale N: checks give logical positions, and the
    # top-left device pixel of each logical one stands for it.
    scale = int(os.environ.get("E2E_SCREEN_SCALE", "1") or 1)
    return image[::scale, ::scale] if scale > 1 else image


def write_png(image, path):
    height, width, _ = image.shape
    raw = b"".join(b"\x00" + image[y].tobytes() for y in range(height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def hex_colour(rgb):
    return "%02X%02X%02X" % tuple(int(v) for v in rgb)


CHECK_PATTERNS = [
    (re.compile(r"^px:(-?\d+),(-?\d+)=([0-9A-Fa-f]{6})$"), "px"),
    (re.compile(r"^count:(-?\d+),(-?\d+),(-?\d+),(-?\d+)=([0-9A-Fa-f]{6})(>=|<=)(\d+)$"), "count"),
]


def parse_check(text):
    for pattern, kind in CHECK_PATTERNS:
        m = pattern.match(text)
        if m:
            return kind, m.groups()
    sys.exit(f"e2e.py: cannot read the check '{text}'")


def colour_of(text):
    return np.array([int(text[i:i + 2], 16) for i in (0, 2, 4)], dtype=np.int32)


def evaluate(image, kind, args):
    """(holds, what was found) for one check on one screen."""
    height, width, _ = image.shape
    if kind == "px":
        x, y, want = int(args[0]), int(args[1]), args[2].upper()
        if not (0 <= x < width and 0 <= y < height):
            return False, "outside the screen"
        found = hex_colour(image[y, x])
        return found == want, f"colour {found}"
    x0, y0, x1, y1 = (int(v) for v in args[:4])
    want, relation, limit = colour_of(args[4]), args[5], int(args[6])
    x0, x1 = max(0, min(x0, x1)), min(width, max(x0, x1))
    y0, y1 = max(0, min(y0, y1)), min(height, max(y0, y1))
    region = image[y0:y1, x0:x1].astype(np.int32)
    close = np.all(np.abs(region - want) <= COUNT_TOLERANCE, axis=2)
    n = int(close.sum())
    holds = n >= limit if relation == ">=" else n <= limit
    return holds, f"{n} such pixels"


def command_expect(opts):
    checks = [(text, *parse_check(text)) for text in opts.checks]
    deadline = time.monotonic() + opts.timeout
    while True:
        image = read_screen(opts.fb)
        results = [(text, *evaluate(image, kind, args)) for text, kind, args in checks]
        if all(holds for _, holds, _ in results):
            return 0
        if time.monotonic() >= deadline:
            break
        time.sleep(0.03)
    print(f"FAIL: {opts.label}: after {opts.timeout:.1f} s the screen does not show what was expected")
    for text, holds, found in results:
        if not holds:
            print(f"  expected {text}, found {found}")
    if opts.save:
        write_png(image, opts.save)
        print(f"  screen saved as {opts.save}")
    return 1


def read_samples(path):
    data = np.fromfile(path, dtype="<i2").astype(np.float64) / 32768.0
    return data


def fundamental(samples, rate):
    """The lowest strong spectral peak: a piano's fundamental, not its brightest partial."""
    window = np.hanning(len(samples))
    spectrum = np.abs(np.fft.rfft(samples * window))
    freqs = np.fft.rfftfreq(len(samples), 1.0 / rate)
    band = (freqs >= 40) & (freqs <= 4000)
    spectrum = np.where(band, spectrum, 0.0)
    top = spectrum.max()
    # Local maxima at least 15 % of the strongest one, lowest first.
    peaks = [i for i in range(1, len(spectrum) - 1)
             if spectrum[i] >= 0.15 * top and spectrum[i] >= spectrum[i - 1] and spectrum[i] >= spectrum[i + 1]]
    i = peaks[0]
    a, b, c = np.log(spectrum[i - 1:i + 2] + 1e-12)
    shift = 0.5 * (a - c) / (a - 2 * b + c) if (a - 2 * b + c) != 0 else 0.0
    return (i + shift) * rate / len(samples)


def loud_part(samples, rate, threshold=0.01):
    """Start and end (sample indexes) of the part above the threshold in 10 ms blocks."""
    block = rate // 100
    n = len(samples) // block
    if n == 0:
        return None
    rms = np.sqrt(np.mean(samples[:n * block].reshape(n, block) ** 2, axis=1))
    loud = np.nonzero(rms >= threshold)[0]
    if len(loud) == 0:
        return None
    return loud[0] * block, (loud[-1] + 1) * block


def command_pitch(opts):
    samples = read_samples(opts.raw)
    peak = float(np.max(np.abs(samples))) if len(samples) else 0.0
    part = loud_part(samples, opts.rate)
    if part is None:
        print(f"FAIL: no sound recorded: {len(samples)} samples ({len(samples) / opts.rate:.2f} s), "
              f"peak level {peak:.4f} of full scale; expected a note of {opts.expect:.1f} Hz")
        return 1
    start, end = part
    # Up to one second from the onset, skipping the first 50 ms of hammer noise.
    first = start + opts.rate // 20
    last = min(end, first + opts.rate)
    if last - first < opts.rate // 4:
        print(f"FAIL: the note lasted only {(end - start) / opts.rate * 1000:.0f} ms; too short to measure")
        return 1
    # A pitch per quarter second, so that one glitch in the sound cannot move it.
    size, hop = opts.rate // 4, opts.rate // 8
    pitches = [fundamental(samples[at:at + size], opts.rate) for at in range(first, last - size + 1, hop)]
    found = float(np.median(pitches))
    error = abs(found - opts.expect) / opts.expect
    level = 20 * math.log10(max(peak, 1e-9))
    verdict = "ok" if error <= opts.tolerance else "FAIL"
    print(f"{verdict}: fundamental {found:.2f} Hz (median of {len(pitches)} windows, "
          f"{min(pitches):.1f} to {max(pitches):.1f}), expected {opts.expect:.2f} Hz "
          f"(off by {error * 100:.2f} %, allowed {opts.tolerance * 100:.1f} %); "
          f"peak {level:.1f} dBFS, sound from {start / opts.rate:.3f} s to {end / opts.rate:.3f} s")
    return 0 if error <= opts.tolerance else 1


def command_gaps(opts):
    """Fails when the sound drops out (a 5 ms stretch of near silence) inside the given span."""
    samples = read_samples(opts.raw)
    part = loud_part(samples, opts.rate)
    if part is None:
        print("FAIL: no sound recorded")
        return 1
    start = part[0] + int(opts.start * opts.rate)
    end = part[0] + int(opts.end * opts.rate)
    if end > len(samples):
        print(f"FAIL: the recording ends {(end - len(samples)) / opts.rate:.3f} s before the span to check")
        return 1
    block = opts.rate // 200
    n = (end - start) // block
    peaks = np.max(np.abs(samples[start:start + n * block].reshape(n, block)), axis=1)
    quiet = np.nonzero(peaks < 1e-3)[0]
    if len(quiet):
        at = (start + quiet[0] * block) / opts.rate
        print(f"FAIL: the sound drops out: {len(quiet)} silent 5 ms blocks while the key is held, "
              f"the first at {at:.3f} s of the recording")
        return 1
    print(f"ok: no drop-out over {(end - start) / opts.rate:.2f} s of the held note")
    return 0


def command_onset(opts):
    part = loud_part(read_samples(opts.raw), opts.rate)
    if part is None:
        print("none")
        return 1
    print(f"{part[0] / opts.rate:.3f}")
    return 0


def command_tone(opts):
    t = np.arange(int(opts.secs * opts.rate)) / opts.rate
    # A decaying tone with overtones, louder than its fundamental at 2f: like a piano.
    wave_ = np.exp(-t * 1.5) * (0.3 * np.sin(2 * np.pi * opts.freq * t)
                                + 0.4 * np.sin(4 * np.pi * opts.freq * t)
                                + 0.1 * np.sin(6 * np.pi * opts.freq * t))
    with wave.open(opts.out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(opts.rate)
        w.writeframes((wave_ * 32767).astype("<i2").tobytes())
    return 0


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def open_x11():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("FAIL: cannot open the X display")
    return x11, display


def command_close(opts):
    x11, display = open_x11()
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = opts.window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, opts.window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)
    return 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("expect")
    p.add_argument("fb")
    p.add_argument("checks", nargs="+")
    p.add_argument("--timeout", type=float, default=5.0)
    p.add_argument("--save")
    p.add_argument("--label", default="screen check")
    p = sub.add_parser("png")
    p.add_argument("fb")
    p.add_argument("out")
    p = sub.add_parser("pitch")
    p.add_argument("raw")
    p.add_argument("--rate", type=int, default=48000)
    p.add_argument("--expect", type=float, required=True)
    p.add_argument("--tolerance", type=float, default=0.02)
    p = sub.add_parser("gaps")
    p.add_argument("raw")
    p.add_argument("--rate", type=int, default=48000)
    p.add_argument("--from", dest="start", type=float, required=True)
    p.add_argument("--to", dest="end", type=float, required=True)
    p = sub.add_parser("onset")
    p.add_argument("raw")
    p.add_argument("--rate", type=int, default=48000)
    p = sub.add_parser("tone")
    p.add_argument("out")
    p.add_argument("--freq", type=float, required=True)
    p.add_argument("--secs", type=float, default=1.0)
    p.add_argument("--rate", type=int, default=48000)
    p = sub.add_parser("close")
    p.add_argument("window", type=lambda v: int(v, 0))
    opts = parser.parse_args()
    if opts.command == "expect":
        return command_expect(opts)
    if opts.command == "png":
        write_png(read_screen(opts.fb), opts.out)
        return 0
    if opts.command == "pitch":
        return command_pitch(opts)
    if opts.command == "gaps":
        return command_gaps(opts)
    if opts.command == "onset":
        return command_onset(opts)
    if opts.command == "close":
        return command_close(opts)

    return command_tone(opts)


if __name__ == "__main__":
    sys.exit(main())
