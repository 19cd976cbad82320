"""A player's long session through the X server: seeded random real input.

Drives the running program with XTEST at a few tens of events a second: note
keys held and overlapping, mouse clicks and glissandos on the drawn keyboard,
button releases outside the window, menus from the keyboard (volume,
accidental, the panels, the reading test, the instrument list, Alt alone),
clicks on panel buttons, a second window taking the focus, and the window
unmaximised and maximised again. Every key and button it presses it releases
again. Then it lets everything go and judges what the program did:

  - every note-on in the MIDI log has a later note-off;
  - memory, file descriptors and threads stay flat after the warm-up;
  - the program's CPU time stands still once nothing sounds.

  soak.py --seed S --seconds N --pid PID --log MIDI_LOG --window WID
          --geometry X,Y,W,H --client-top CT [--events OUT] [--rss-growth-mb M]

A failure prints the seed (run again with it to replay the same input) and,
for each note left sounding, the input around the moment it began.
"""

import argparse
import ctypes
import ctypes.util
import os
import random
import sys
import time

import e2e
import midi_log

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XCreateSimpleWindow.restype = ctypes.c_ulong
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x11.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
x11.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]
x11.XFree.argtypes = [ctypes.c_void_p]
# A window can go between listing the tree and asking for its attributes;
# Xlib's default handler would end the process for that BadWindow.
XErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
IGNORE_X_ERRORS = XErrorHandler(lambda display, error: 0)
x11.XSetErrorHandler.argtypes = [XErrorHandler]
x11.XSetErrorHandler.restype = ctypes.c_void_p


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


# The note keys of the four rows (G2..G5), by their X key names.
NOTE_KEYS = list("zxcvbnm") + ["comma", "period", "slash"] + list("sdghjl") + ["semicolon"] + \
    list("qwertyuiop") + ["bracketleft", "bracketright"] + list("2356790") + ["equal"]
# Panel buttons, client coordinates of their middles (the panel is 252 pixels).
KEY_BUTTONS = [(x + 25, y + 15) for x, y in
               [(126, 0), (189, 17), (235, 63), (252, 126), (235, 189), (189, 235), (126, 252), (63, 235),
                (17, 189), (0, 126), (17, 63), (63, 17)]] + [(91 + 60, 126 + 15)]
# The session chooses among the first instruments of the list only.
INSTRUMENTS = 4
# Qt's highlight of a menu bar entry (Fusion style).
BAR_HIGHLIGHT = (48, 140, 198)
CHORD_BUTTONS = [(302 + 67, 30 * i + 15) for i in range(9)] + \
    [(437 + 60, y + 15) for y in (30, 60, 90, 150)]


class Driver:
    def __init__(self, args):
        self.dpy = x11.XOpenDisplay(None)
        if not self.dpy:
            sys.exit("soak.py: cannot open the display")
        x11.XSetErrorHandler(IGNORE_X_ERRORS)
        self.random = random.Random(args.seed)
        self.args = args
        self.wx, self.wy, self.ww, self.wh = args.geometry
        self.ct = args.client_top
        self.kt = self.wy + self.wh - 180
        self.kw = self.ww // 35
        self.kl = self.wx + (self.ww - 35 * self.kw) // 2
        self.keys_down = set()
        self.button_down = False
        self.keys_shown = self.chords_shown = False
        self.other_window = 0
        self.unmaximised = False
        self.bar_kept_keyboard = 0
        self.nothing_opened = 0  # menus or lists that did not show within a second
        self.events = []  # (time, MIDI log lines then, what)
        self.log_lines = 0
        self.start = time.monotonic()
        self.record = open(args.events, "w") if args.events else None

    # ---- the X server's side
    def code(self, name):
        return x11.XKeysymToKeycode(self.dpy, x11.XStringToKeysym(name.encode()))

    def key(self, name, down):
        xtst.XTestFakeKeyEvent(self.dpy, self.code(name), 1 if down else 0, 0)
        x11.XSync(self.dpy, 0)

    def tap(self, *names):
        for n in names:
            self.key(n, True)
        for n in reversed(names):
            self.key(n, False)

    # Esc, Esc as a player types them: the second a moment after the first.
    def escape_twice(self):
        self.tap("Escape")
        time.sleep(self.random.uniform(0.06, 0.2))
        self.tap("Escape")

    def move(self, x, y):
        xtst.XTestFakeMotionEvent(self.dpy, -1, int(x), int(y), 0)
        x11.XSync(self.dpy, 0)

    def button(self, down):
        xtst.XTestFakeButtonEvent(self.dpy, 1, 1 if down else 0, 0)
        x11.XSync(self.dpy, 0)
        self.button_down = down

    # The windows on the screen now: (override-redirect, width, height) of each
    # mapped child of the root. Qt's pop-up menus are override-redirect; the
    # instrument list is a managed window of its own.
    def mapped_windows(self):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        x11.XQueryTree(self.dpy, x11.XDefaultRootWindow(self.dpy), ctypes.byref(root), ctypes.byref(parent),
                       ctypes.byref(children), ctypes.byref(count))
        found = []
        for i in range(count.value):
            attributes = WindowAttributes()
            if x11.XGetWindowAttributes(self.dpy, children[i], ctypes.byref(attributes)) and \
                    attributes.map_state == 2:  # IsViewable
                found.append((attributes.override_redirect, attributes.width, attributes.height))
        if children:
            x11.XFree(children)
        return found

    # Waits until a pop-up menu (or, with managed, one more managed window than
    # before: the instrument list) is on the screen; False after a second.
    def wait_for_window(self, managed=False, before=0):
        for _ in range(40):
            windows = self.mapped_windows()
            if managed and sum(1 for w in windows if not w[0]) > before:
                return True
            if not managed and any(w[0] and w[1] > 20 and w[2] > 20 for w in windows):
                return True
            time.sleep(0.025)
        self.nothing_opened += 1
        self.note("nothing opened within a second")
        return False

    def managed_count(self):
        return sum(1 for w in self.mapped_windows() if not w[0])

    def root_message(self, window, atom, data):
        event = ClientMessage(type=33, send_event=1, display=self.dpy, window=window,
                              message_type=x11.XInternAtom(self.dpy, atom.encode(), 0), format=32)
        for i, value in enumerate(data):
            event.data[i] = value
        mask = (1 << 19) | (1 << 20)  # SubstructureNotify | SubstructureRedirect
        x11.XSendEvent(self.dpy, x11.XDefaultRootWindow(self.dpy), 0, mask, ctypes.byref(event))
        x11.XSync(self.dpy, 0)

    def note(self, what):
        try:
            with open(self.args.log) as f:
                self.log_lines = sum(1 for _ in f)
        except OSError:
            self.log_lines = 0
        self.events.append((time.monotonic(), self.log_lines, what))
        if self.record:
            self.record.write(f"{self.events[-1][0] - self.start:.3f} {self.log_lines} {what}\n")
            self.record.flush()

    # ---- the player's moves
    def key_x(self, column):
        return self.kl + column * self.kw + self.kw // 2

    def press_note(self):
        free = [k for k in NOTE_KEYS if k not in self.keys_down]
        if free and len(self.keys_down) < 6:
            k = self.random.choice(free)
            self.key(k, True)
            self.keys_down.add(k)
            self.note(f"key down {k}")

    def release_note(self):
        if self.keys_down:
            k = self.random.choice(sorted(self.keys_down))
            self.key(k, False)
            self.keys_down.discard(k)
            self.note(f"key up {k}")

    def mouse_press(self):
        if self.button_down:
            return self.mouse_release()
        x = self.key_x(self.random.randrange(35)) + self.random.randint(-self.kw // 2, self.kw // 2 - 1)
        y = self.kt + self.random.randint(5, 145)
        self.move(x, y)
        self.button(True)
        self.note(f"button down at {x},{y}")

    def glide(self):
        if not self.button_down:
            return self.mouse_press()
        x = self.key_x(self.random.randrange(35))
        y = self.kt + self.random.randint(-40, 190)
        steps = self.random.randint(2, 8)
        for _ in range(steps):
            self.move(x, y)
            x += self.random.randint(-self.kw, self.kw)
            time.sleep(0.005)
        self.note(f"glide to {x},{y}")

    def mouse_release(self):
        if not self.button_down:
            return self.mouse_press()
        where = self.random.choice(["here", "here", "title bar", "far right"])
        if where == "title bar":
            self.move(self.wx + self.ww // 2, max(0, self.wy - 8))
        elif where == "far right":
            self.move(self.wx + self.ww - 2, self.ct + 5)
        self.button(False)
        self.note(f"button up ({where})")

    def menu(self):
        choice = self.random.choice(["volume", "accidental", "keys", "chords", "test", "instrument", "alt alone",
                                     "volume bar"])
        # A mnemonic that is also a held note key would come as a repeat and
        # leave Alt alone, the bar in keyboard mode on "&Exit", where the Return
        # meant for the menu would end the program.
        for mnemonic in "vcni":
            if mnemonic in self.keys_down:
                self.key(mnemonic, False)
                self.keys_down.discard(mnemonic)
                self.note(f"key up {mnemonic}")
        # Down and Return go only where a pop-up or the list is known to be
        # open: on the bar itself they would choose its first entry, "&Exit".
        if choice == "volume":
            self.tap("Alt_L", "v")
            opened = self.wait_for_window()
            self.pause(0.1, 0.4)
            self.maybe_release_during()
            if opened and self.random.random() < 0.5:
                self.tap(*(["Down"] * self.random.randint(0, 7)), "Return")
            else:
                self.escape_twice()
        elif choice == "volume bar":
            self.tap("Alt_L", "v")
            self.pause(0.08, 0.2)
            self.tap("Escape")  # the bar keeps the keyboard
            self.pause(0.05, 0.3)
            self.maybe_release_during()
            self.tap("Escape")
        elif choice == "accidental":
            self.tap("Alt_L", "a")
            opened = self.wait_for_window()
            self.pause(0.1, 0.3)
            self.maybe_release_during()
            if opened:
                self.tap(self.random.choice(["Down", "Up"]), "Return")
            else:
                self.escape_twice()
        elif choice == "keys":
            self.tap("Alt_L", "k")
            self.keys_shown = not self.keys_shown
        elif choice == "chords":
            self.tap("Alt_L", "c")
            self.chords_shown = not self.chords_shown
        elif choice == "test":
            self.tap("Alt_L", "n")
        elif choice == "instrument":
            managed = self.managed_count()
            self.tap("Alt_L", "i")
            opened = self.wait_for_window(managed=True, before=managed)
            self.pause(0.2, 0.5)
            self.maybe_release_during()
            # Among the first few instruments: each new one loads its samples
            # once, which the warm-up should have seen.
            if opened and self.random.random() < 0.3:
                self.tap("Home", *(["Down"] * self.random.randint(0, INSTRUMENTS - 1)), "Return")
            else:
                self.tap("Escape")
        elif choice == "alt alone":
            self.key("Alt_L", True)
            self.pause(0.02, 0.2)
            self.maybe_release_during()
            self.key("Alt_L", False)
            self.pause(0.05, 0.2)
            self.tap("Escape")
        self.note(f"menu {choice}")
        self.settle_menu()

    # Every menu action ends with the menus closed. Should the bar still show
    # an entry highlighted (in keyboard mode, a pop-up open, or only a stale
    # highlight), a player's next letter might choose a command by its
    # mnemonic ("&Exit" among them): Esc again, and the count is reported.
    def settle_menu(self):
        if not self.args.fb:
            return
        for attempt in range(4):
            time.sleep(0.15)
            row = e2e.read_screen(self.args.fb)[self.ct - 14, self.wx:self.wx + 800]
            if ((row == BAR_HIGHLIGHT).all(axis=1)).sum() < 20:
                return
            if attempt == 0:
                self.bar_kept_keyboard += 1
                self.note("the bar shows an entry highlighted: Esc again")
            self.tap("Escape")

    def maybe_release_during(self):
        if self.keys_down and self.random.random() < 0.6:
            self.release_note()
        if self.button_down and self.random.random() < 0.3:
            self.button(False)
            self.note("button up (during)")

    def panel_button(self):
        buttons = (KEY_BUTTONS if self.keys_shown else []) + (CHORD_BUTTONS if self.chords_shown else [])
        if not buttons or self.button_down:
            return self.press_note()
        x, y = self.random.choice(buttons)
        self.move(self.wx + x, self.ct + y)
        self.button(True)
        self.note(f"button down on panel {x},{y}")
        self.pause(0.02, 0.3)
        self.maybe_release_during()
        if self.button_down:
            self.button(False)
        self.note("button up on panel")

    def other_window_focus(self):
        if self.other_window:
            x11.XDestroyWindow(self.dpy, self.other_window)
            x11.XSync(self.dpy, 0)
            self.other_window = 0
            self.note("second window closed")
            return
        root = x11.XDefaultRootWindow(self.dpy)
        self.other_window = x11.XCreateSimpleWindow(self.dpy, root, 200, 200, 300, 200, 1, 0, 0xFFFFFF)
        x11.XStoreName(self.dpy, self.other_window, b"another program")
        x11.XMapRaised(self.dpy, self.other_window)
        x11.XSync(self.dpy, 0)
        self.note("second window opened")

    def resize(self):
        # _NET_WM_STATE: 0 remove, 1 add, both maximised directions at once.
        horz = x11.XInternAtom(self.dpy, b"_NET_WM_STATE_MAXIMIZED_HORZ", 0)
        vert = x11.XInternAtom(self.dpy, b"_NET_WM_STATE_MAXIMIZED_VERT", 0)
        self.unmaximised = not self.unmaximised
        self.root_message(self.args.window, "_NET_WM_STATE", [0 if self.unmaximised else 1, horz, vert, 1])
        self.note("unmaximised" if self.unmaximised else "maximised")
        time.sleep(0.3)

    def pause(self, low, high):
        time.sleep(self.random.uniform(low, high))

    def step(self):
        kind = self.random.choices(
            [self.press_note, self.release_note, self.mouse_press, self.glide, self.mouse_release, self.menu,
             self.panel_button, self.other_window_focus, self.resize],
            [30, 26, 6, 6, 6, 7, 5, 2, 1])[0]
        # Glides and panel clicks want the window where it was measured.
        if self.unmaximised and kind in (self.mouse_press, self.glide, self.panel_button):
            kind = self.resize
        kind()
        self.pause(0.01, 0.07)

    # Every kind of thing once before the figures are taken: what the program
    # (and Qt under it) sets up lazily, such as the thread pool that the
    # instrument list starts, belongs to the warm-up.
    def tour(self):
        for letters in ("i", "v", "a"):
            self.tap("Alt_L", letters)
            time.sleep(0.3)
            self.escape_twice()
            self.settle_menu()
        for letter in ("k", "c", "n"):
            self.tap("Alt_L", letter)
            time.sleep(0.2)
            self.tap("Alt_L", letter)
            self.settle_menu()
        self.other_window_focus()
        time.sleep(0.3)
        self.other_window_focus()
        # The instruments the session chooses from, each played once: their
        # samples are loaded as they are first chosen.
        for downs in reversed(range(INSTRUMENTS)):
            managed = self.managed_count()
            self.tap("Alt_L", "i")
            if not self.wait_for_window(managed=True, before=managed):
                self.tap("Escape")
                continue
            time.sleep(0.1)
            self.tap("Home", *(["Down"] * downs), "Return")
            self.settle_menu()
            for k in ("z", "q", "bracketright"):
                self.tap(k)
        self.note("tour of the menus, panels, focus and instruments done")

    def let_go(self):
        for k in sorted(self.keys_down):
            self.key(k, False)
        self.keys_down.clear()
        if self.button_down:
            self.button(False)
        if self.other_window:
            self.other_window_focus()
        if self.unmaximised:
            self.resize()
        self.escape_twice()
        self.settle_menu()
        self.note("everything let go")


def proc_figures(pid):
    status = open(f"/proc/{pid}/status").read()
    field = {line.split(":")[0]: line.split(":")[1].strip() for line in status.splitlines() if ":" in line}
    return {"rss_kb": int(field["VmRSS"].split()[0]), "threads": int(field["Threads"]),
            "fds": len(os.listdir(f"/proc/{pid}/fd"))}


def thread_names(pid):
    names = []
    for task in sorted(os.listdir(f"/proc/{pid}/task")):
        try:
            names.append(open(f"/proc/{pid}/task/{task}/comm").read().strip())
        except OSError:
            pass
    return ", ".join(names)


def descriptors(pid):
    targets = []
    for fd in sorted(os.listdir(f"/proc/{pid}/fd"), key=int):
        try:
            targets.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
        except OSError:
            pass
    return ", ".join(targets)


def cpu_ticks(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def keys_down_in_server(dpy):
    keymap = ctypes.create_string_buffer(32)
    x11.XQueryKeymap(dpy, keymap)
    return [i * 8 + b for i, byte in enumerate(keymap.raw) for b in range(8) if byte & (1 << b)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--window", type=lambda v: int(v, 0), required=True)
    parser.add_argument("--geometry", type=lambda v: [int(n) for n in v.split(",")], required=True)
    parser.add_argument("--client-top", type=int, required=True)
    parser.add_argument("--events")
    parser.add_argument("--fb", help="the X server's frame buffer file, to see the menu bar")
    parser.add_argument("--warm-up", type=float, default=None, help="seconds before the figures count")
    parser.add_argument("--rss-growth-mb", type=float, default=8.0)
    args = parser.parse_args()

    driver = Driver(args)
    warm_up = args.warm_up if args.warm_up is not None else min(120.0, args.seconds / 2)
    start = driver.start
    interval = max(10.0, min(60.0, args.seconds / 10))
    base, samples, warm = None, [], {}
    driver.tour()
    while time.monotonic() - start < args.seconds:
        driver.step()
        if not os.path.exists(f"/proc/{args.pid}/status"):
            print(f"FAIL: the program ended during the session (seed {args.seed}); the last input:")
            for t, lines, what in driver.events[-15:]:
                print(f"      {t - start:8.3f} s  [log {lines:6d}]  {what}")
            return 1
        elapsed = time.monotonic() - start
        # The sound output's thread and descriptors come and go with its
        # stream: a leak is more at the end than the most seen while warming up.
        figures = proc_figures(args.pid)
        if elapsed < warm_up:
            warm = {k: max(v, warm.get(k, 0)) for k, v in figures.items()}
        elif base is None:
            base = dict(warm, rss_kb=figures["rss_kb"])
        if not samples or elapsed - samples[-1][0] >= interval:
            samples.append((elapsed, proc_figures(args.pid)))
    driver.let_go()
    time.sleep(1.0)
    problems = []
    down = keys_down_in_server(driver.dpy)
    if down:
        problems.append(f"the X server still has keys down: keycodes {down}")

    events = midi_log.read_events(args.log)
    stuck = midi_log.sounding(events)
    for channel, note in stuck:
        began = max(i for i, (_, w) in enumerate(events)
                    if w.startswith("0x") and int(w, 16) & 0xF0 == 0x90 and (int(w, 16) >> 8) & 0x7F == note
                    and (int(w, 16) >> 16) & 0x7F and int(w, 16) & 0x0F == channel)
        index = next((i for i, e in enumerate(driver.events) if e[1] > began), len(driver.events))
        window = driver.events[max(0, index - 4):index + 12]
        problems.append(f"note {note} (channel {channel + 1}) left sounding; it began at MIDI log line {began + 1}, "
                        "around this input:\n" + "\n".join(
                            f"      {t - start:8.3f} s  [log {lines:6d}]  {what}" for t, lines, what in window))

    # Idle: the release tails die away, then the program's CPU time stands still.
    time.sleep(2.0)
    before = cpu_ticks(args.pid)
    time.sleep(3.0)
    idle_ticks = cpu_ticks(args.pid) - before
    end = proc_figures(args.pid)
    if idle_ticks > 1:
        problems.append(f"idle with nothing sounding, the program used {idle_ticks * 10} ms of CPU in 3 s")
    if base:
        for what, name in (("fds", "file descriptors"), ("threads", "threads")):
            if end[what] > base[what]:
                problems.append(f"{name}: at most {base[what]} while warming up, {end[what]} at the end "
                                f"(threads now: {thread_names(args.pid)}; descriptors: {descriptors(args.pid)})")
        growth = (end["rss_kb"] - base["rss_kb"]) / 1024
        if growth > args.rss_growth_mb:
            problems.append(f"memory grew by {growth:.1f} MB after warm-up ({base['rss_kb'] // 1024} -> "
                            f"{end['rss_kb'] // 1024} MB), more than {args.rss_growth_mb} MB")

    kinds = {}
    for _, _, what in driver.events:
        k = " ".join(what.split()[:2])
        kinds[k] = kinds.get(k, 0) + 1
    notes_on = sum(1 for _, w in events if w.startswith("0x") and int(w, 16) & 0xF0 == 0x90 and int(w, 16) >> 16)
    print(f"seed {args.seed}: {len(driver.events)} inputs in {args.seconds:.0f} s, {notes_on} note-ons, "
          f"idle {idle_ticks * 10} ms of CPU in 3 s")
    print("  memory (MB)/threads/descriptors: " + ", ".join(
        f"{t:.0f} s {f['rss_kb'] / 1024:.1f}/{f['threads']}/{f['fds']}" for t, f in samples + [(
            time.monotonic() - start, end)]))
    if driver.bar_kept_keyboard:
        print(f"  the menu bar showed an entry highlighted after the menu closed {driver.bar_kept_keyboard} times "
              "(Esc again)")
    if driver.nothing_opened:
        print(f"  a menu or the instrument list did not show within a second {driver.nothing_opened} times")
    print("  inputs: " + ", ".join(f"{k} {n}" for k, n in sorted(kinds.items())))
    if problems:
        for p in problems:
            print(f"FAIL: {p}")
        print(f"  replay: the same input with --seed {args.seed}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
