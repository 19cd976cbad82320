"""What the compositor checks ask of weston and of the keyboard.

  weston.py views SCENE_GRAPH
      The toplevel windows in a dump of weston's scene graph (weston-debug
      scene-graph), topmost first, one line each:
        KIND PID X0 Y0 X1 Y1 OX0 OY0 OX1 OY1 TITLE
      KIND is "wayland" (an xdg_toplevel or xdg_popup, whose TITLE is
      "-popup-") or "x11" (a window of XWayland; "-transient-" for one that
      weston's window manager gives no name);
      X0.. is the surface's rectangle on the output, OX0.. its opaque part
      (the window without its shadow or decoration where the client says so).
  weston.py keydelay LOG KEY PRESS RELEASE [--rounds N]
      Presses and releases KEY (an X key name) N times through XTEST on the
      X server weston takes its input from ($DISPLAY), and times each press
      and release until the program's MIDI log gains the line PRESS or
      RELEASE.  Prints the medians in milliseconds: "press P release R".

Every position is in the output's logical pixels, as the program sees them.
"""

import ctypes
import ctypes.util
import os
import re
import statistics
import sys
import time

VIEW = re.compile(r"^\s*View \d+ \(role ([^,]*), PID (\d+), surface ID \d+, (.*), 0x[0-9a-f]+\):$")
POSITION = re.compile(r"^\s*position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)$")
OPAQUE = re.compile(r"^\s*\[opaque: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)\]$")
TOPLEVEL = re.compile(r"^top-level window '(.*?)'( of |$)")


def parse_views(text):
    """Toplevel views in the order the dump lists them (topmost first per layer)."""
    views, current = [], None
    for line in text.splitlines():
        m = VIEW.match(line)
        if m:
            current = None
            role, pid, description = m.groups()
            title = TOPLEVEL.match(description)
            # XWayland's windows have no role of the shell's: weston's own
            # window manager frames them.
            if title and role in ("xdg_toplevel", "(null)"):
                kind = "wayland" if role == "xdg_toplevel" else "x11"
                current = {"kind": kind, "pid": int(pid), "title": title.group(1)}
            elif role == "xdg_popup":  # a pop-up has no title of its own
                current = {"kind": "wayland", "pid": int(pid), "title": "-popup-"}
            elif role == "(null)" and description == "[no description available]" and pid != "0":
                # weston's window manager names no transient X window
                current = {"kind": "x11", "pid": int(pid), "title": "-transient-"}
            if current:
                views.append(current)
            continue
        if not current:
            continue
        m = POSITION.match(line)
        if m:
            current["rect"] = [int(v) for v in m.groups()]
            current["opaque"] = list(current["rect"])
            continue
        m = OPAQUE.match(line)
        if m:
            current["opaque"] = [int(v) for v in m.groups()]
        elif "not opaque" in line and "rect" in current:
            current["opaque"] = None
    return [v for v in views if "rect" in v]


def command_views(path):
    with open(path) as f:
        views = parse_views(f.read())
    for v in views:
        opaque = v["opaque"] or v["rect"]
        print(v["kind"], v["pid"], *v["rect"], *opaque, v["title"])
    return 0


def open_display():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("FAIL: cannot open the X display weston reads its input from")
    return x11, xtst, display


def wait_for_line(path, start, line, deadline_s=2.0):
    """Seconds until `line` appears in the file past byte `start`, or None."""
    t0 = time.perf_counter()
    while time.perf_counter() - t0 < deadline_s:
        with open(path, "rb") as f:
            f.seek(start)
            if any(l.split()[1:2] == [line.encode()] for l in f.read().splitlines() if l.strip()):
                return time.perf_counter() - t0
        time.sleep(0.0002)
    return None


def command_keydelay(log, key, press, release, rounds):
    x11, xtst, display = open_display()
    code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(key.encode()))
    presses, releases = [], []
    for _ in range(rounds):
        for down, line, times in ((1, press, presses), (0, release, releases)):
            start = os.path.getsize(log)
            xtst.XTestFakeKeyEvent(display, code, down, 0)
            x11.XSync(display, 0)  # the X server has it: weston's turn from here
            took = wait_for_line(log, start, line)
            if took is None:
                print(f"FAIL: no '{line}' in {log} within 2 s of the key going {'down' if down else 'up'}")
                xtst.XTestFakeKeyEvent(display, code, 0, 0)
                x11.XSync(display, 0)
                return 1
            times.append(took * 1000)
            # Held well short of the compositor's repeat delay, then a pause.
            time.sleep(0.12)
    print("press %.1f release %.1f" % (statistics.median(presses), statistics.median(releases)))
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "views":
        return command_views(argv[2])
    if len(argv) >= 6 and argv[1] == "keydelay":
        rounds = int(argv[7]) if len(argv) == 8 and argv[6] == "--rounds" else 8
        return command_keydelay(argv[2], argv[3], argv[4], argv[5], rounds)
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
