"""Every size an X client's top-level windows have, from their creation on.

  x11_sizes.py OUT

Watches the X server ($DISPLAY) until it is ended and writes one line per
event to OUT, flushed at once:

  create WINDOW WIDTH HEIGHT      a window made on the root (its first size)
  size WINDOW WIDTH HEIGHT        a later size (ConfigureNotify), also once reparented
  map WINDOW WIDTH HEIGHT         mapped itself
  shown WINDOW WIDTH HEIGHT       viewable (it and the window manager's frame
                                  round it mapped): on the screen at this size

A window manager that maps a window at one size and then maximises it shows
the user that first size: a line "map" with it, then "size" lines. Started
before the program, so that no window is made before it listens.
"""

import ctypes
import ctypes.util
import struct
import sys

CREATE_NOTIFY, MAP_NOTIFY, CONFIGURE_NOTIFY = 16, 19, 22
STRUCTURE_NOTIFY, SUBSTRUCTURE_NOTIFY = 1 << 17, 1 << 19
IS_VIEWABLE = 2


def main():
    out = open(sys.argv[1], "w", buffering=1)
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    # A window may be gone before it is watched (a stand-in made and destroyed
    # at once): Xlib's default handler would end the watcher on that error.
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    ignore = handler_type(lambda display, error: 0)
    x11.XSetErrorHandler(ignore)
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("FAIL: cannot open the X display")
    root = x11.XDefaultRootWindow(display)
    x11.XSelectInput(display, root, SUBSTRUCTURE_NOTIFY)
    x11.XSync(display, 0)
    out.write("ready\n")
    sizes = {}
    shown = set()
    # XWindowAttributes: width and height at 8, map_state at 92 on 64-bit systems.
    attributes = ctypes.create_string_buffer(256)
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
    event = ctypes.create_string_buffer(24 * 8)
    while True:
        x11.XNextEvent(display, event)
        kind = struct.unpack_from("i", event, 0)[0]
        # Every event starts with type, serial, send_event and display (32 bytes on
        # 64-bit systems); then the fields below, as Xlib lays them out.
        if kind == CREATE_NOTIFY:
            parent, window, _, _, width, height = struct.unpack_from("LLiiii", event, 32)
            if parent != root:
                continue
            sizes[window] = (width, height)
            x11.XSelectInput(display, window, STRUCTURE_NOTIFY)
            out.write(f"create {window} {width} {height}\n")
        elif kind == CONFIGURE_NOTIFY:
            _, window, _, _, width, height = struct.unpack_from("LLiiii", event, 32)
            if window in sizes and sizes[window] != (width, height):
                sizes[window] = (width, height)
                out.write(f"size {window} {width} {height}\n")
        elif kind == MAP_NOTIFY:
            _, window = struct.unpack_from("LL", event, 32)
            if window in sizes:
                out.write(f"map {window} {sizes[window][0]} {sizes[window][1]}\n")
            # A frame mapped, or a window: which of ours became viewable.
            for watched in list(sizes):
                if watched in shown or not x11.XGetWindowAttributes(display, watched, attributes):
                    continue
                width, height = struct.unpack_from("ii", attributes, 8)
                if struct.unpack_from("i", attributes, 92)[0] == IS_VIEWABLE:
                    shown.add(watched)
                    out.write(f"shown {watched} {width} {height}\n")


if __name__ == "__main__":
    main()
