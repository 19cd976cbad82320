"""Windows as the judge of the layer.

The probe (probe.cpp) is built twice: against the layer, and with mingw-w64
for Windows, run here under Wine. Both run in one private Xvfb, one after the
other, and get the same real input from xdotool, scenario by scenario; after
each step the lines their window procedures logged are compared. Every
difference must be listed in the accepted file with its reason, or the check
fails.

  judge.py --layer PROBE --windows PROBE.EXE --accepted FILE
           [--only NAME[,NAME...]] [--keep DIR] [--side layer|windows]

--keep DIR keeps each run's raw log there; --side runs one side alone and
prints its normalised log (for writing a new scenario).

The accepted file holds entries of one line each, every one after the comment
lines that give its reason:

  # why the difference is harmless or intended
  SCENARIO STEP SIDE REGEX

SCENARIO and STEP may be '*'; STEP is the step's number (0 is the start), or
several numbers joined by commas;
SIDE is 'windows' or 'layer'. The normalised lines of that side that REGEX
finds (re.search) are left out of that step's comparison.
"""

import argparse
import difflib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN = (1280, 1024)

# Scenarios: a name and its steps, each step a list of actions. The probe's
# menu bar, by position: 0 Exit, 1 Instrument, 2 Output Device (pop-up),
# 3 Default Key Volume (pop-up), 4 Accidental (pop-up), 5 Show Keys, 6 Play a
# Chord, 7 Note Reading Test, 8 About. Mnemonics: E I O V A K C N A.
# Every scenario ends with the window manager's close.
SCENARIOS = [
    ("keys", [
        ["key q"],
        ["keydown q", "keydown w", "keyup q", "keyup w"],
        ["hold q 1.2"],
        ["key shift+q"],
        ["key ctrl+q"],
        ["key Left"],
        ["key KP_Divide"],
        ["key space", "key Return", "key Escape"],
        ["key alt+q"],
        ["key q"],
    ]),
    ("menu_mnemonics", [
        # A command chosen from a pop-up, then the key of its mnemonic.
        ["key alt+v"], ["key Down"], ["key Return"], ["key v"], ["key v"],
        # The first item of a pop-up opened from the keyboard is highlighted.
        ["key alt+v"], ["key Return"], ["key q"],
        ["key alt+v"], ["key Down Down Down Down"], ["key Return"], ["key q"],
        # Esc closes the pop-up, a second Esc leaves the bar.
        ["key alt+a"], ["key Escape"], ["key Escape"], ["key a"],
        # A mnemonic that is a command on the bar.
        ["key alt+k"], ["key k"],
        ["key alt+o"], ["key Escape"], ["key Escape"], ["key o"],
        ["key alt+d"], ["key d"],
    ]),
    ("menu_bar_keys", [
        # F10 and Alt alone reach the bar; arrows move along it and into pop-ups.
        ["key F10"], ["key Right"], ["key Right"], ["key Down"], ["key Return"], ["key q"],
        ["key alt"], ["key Escape"], ["key q"],
        ["key alt"], ["key alt"], ["key q"],
        ["key alt+v"], ["key Right"], ["key Return"], ["key q"],
        ["key alt+v"], ["key Left"], ["key Left"], ["key Escape"], ["key Escape"], ["key q"],
        ["key F10"], ["key Right"], ["key Right"], ["key Right"], ["key Right"], ["key Right"], ["key Return"],
        ["key q"],
        # The system menu is a stop between the first item and the last: Alt,
        # Left, Left is on About, whose box Return closes again.
        ["key alt"], ["key Left"], ["key Left"], ["key Return"], ["key Return"], ["key q"],
    ]),
    ("menu_mouse", [
        ["click bar:3"], ["click popup:3"], ["key q"],
        ["click bar:4"], ["click bar:4"], ["key q"],
        ["click bar:2"], ["key Escape"], ["key q"],
        ["click bar:5"], ["key q"],
        ["click bar:4"], ["key Down"], ["key Return"], ["key q"],
    ]),
    ("buttons", [
        ["click button1"], ["key q"],
        ["dblclick button2"], ["key q"],
        ["down button1"], ["move client:20,400"], ["up client:20,400"], ["key space"], ["key q"],
        ["click client:20,400"], ["key q"],
    ]),
    ("list_box", [
        ["key alt+i"], ["key Down"], ["key Down"], ["key Return"], ["key q"],
        ["key alt+i"], ["key Escape"], ["key q"],
        ["key alt+i"], ["key alt+i"], ["key Escape"], ["key q"],
        ["click bar:1"], ["key Down"], ["key Return"], ["key q"],
        # Page Down and Page Up move by the list's page.
        ["key alt+i"], ["key Next"], ["key Return"], ["key q"],
        ["key alt+i"], ["key Next"], ["key Next"], ["key Prior"], ["key Return"], ["key q"],
    ]),
    ("mouse", [
        ["move client:600,500"],
        ["click client:600,500"],
        ["click client:600,500 3"],
        ["dblclick client:610,500"],
        ["down client:600,500", "move client:640,520", "move client:700,600", "up client:700,600"],
        # A drag that leaves the client area for the menu bar: no capture is set.
        ["down client:600,100", "move bar:5", "move client:600,100", "up client:600,100"],
        ["key shift+Left"],
    ]),
    ("message_box", [
        ["click bar:8"], ["key q"], ["key Return"], ["key q"],
        ["keydown q", "click bar:8"], ["keyup q"], ["key Return"], ["key q"],
    ]),
    # After a choice by mouse the bar is as before: hovering opens nothing, and
    # a click opens the pop-up rather than closing it at once.
    ("menu_mouse_after_choice", [
        ["click bar:3"], ["click popup:3"], ["down bar:4", "sleep 0.15", "up bar:4"], ["key Escape"], ["key Escape"],
        ["click bar:3"], ["click popup:3"], ["move bar:4"], ["click bar:4"], ["key Escape"],
    ]),
    ("close_keys", [
        ["key alt+F4"],
    ]),
]


def log(message):
    print(f"[{time.strftime('%H:%M:%S')}] {message}", flush=True)


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr, flush=True)
    sys.exit(1)


class Xvfb:
    def __init__(self, work, name):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
             "-nolisten", "tcp"], pass_fds=[write], stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(work, f"xvfb-{name}.log"), "w"))
        os.close(write)
        number = b""
        deadline = time.time() + 10
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            fail("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait()


def xdotool(display, *args):
    subprocess.run(["xdotool", *args], check=True, env=dict(os.environ, DISPLAY=display))


class Run:
    """One probe run: its process, its log and where its parts are."""

    def __init__(self, side, command, cwd, env):
        self.side = side
        self.display = env["DISPLAY"]
        self.cwd = cwd
        self.log_path = os.path.join(cwd, "probe.log")
        for name in ("probe.log", "probe.geometry"):
            if os.path.exists(os.path.join(cwd, name)):
                os.remove(os.path.join(cwd, name))
        self.process = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(cwd, "stderr.log"), "w"),
                                        start_new_session=True)
        self.taken = 0
        self.pointer = None
        self.geometry = self.wait_for_geometry()

    def wait_for_geometry(self):
        path = os.path.join(self.cwd, "probe.geometry")
        deadline = time.time() + 60
        while not os.path.exists(path):
            if time.time() > deadline or self.process.poll() is not None:
                fail(f"the {self.side} probe showed no window (see {self.cwd}/stderr.log)")
            time.sleep(0.05)
        places = {}
        with open(path) as f:
            for line in f:
                words = line.split()
                name = " ".join(words[:-4])
                places[name] = tuple(int(v) for v in words[-4:])
        return places

    def text(self):
        try:
            with open(self.log_path, encoding="latin-1") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def settle(self, quiet=0.3, longest=6.0):
        """Waits until the log has been still for `quiet` seconds, and returns
        the lines added since the last call."""
        start = time.time()
        size, since = -1, time.time()
        while time.time() - start < longest:
            now = len(self.text())
            if now != size:
                size, since = now, time.time()
            elif time.time() - since >= quiet:
                break
            time.sleep(0.05)
        text = self.text()
        added = text[self.taken:]
        complete = added.rfind("\n") + 1
        self.taken += complete
        return [line.rstrip("\r") for line in added[:complete].splitlines()]

    def point(self, target):
        """Screen coordinates of a target: client:X,Y, bar:N (its middle),
        popup:N (the first item of the pop-up under bar item N), buttonN."""
        if target.startswith("client:"):
            x, y = (int(v) for v in target[7:].split(","))
            left, top = self.geometry["client"][:2]
            return left + x, top + y
        if target.startswith("bar:") or target.startswith("popup:"):
            kind, index = target.split(":")
            left, top, right, bottom = self.geometry[f"bar {index}"]
            if kind == "bar":
                return (left + right) // 2, (top + bottom) // 2
            return left + 15, bottom + 10
        left, top, right, bottom = self.geometry[target]
        return (left + right) // 2, (top + bottom) // 2

    def main_window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Probe$"],
                               capture_output=True, text=True, env=dict(os.environ, DISPLAY=self.display)).stdout.split()
        return found[0] if found else None

    def act(self, action):
        words = action.split()
        verb = words[0]
        if verb in ("key", "keydown", "keyup"):
            xdotool(self.display, verb, "--delay", "60", *words[1:])
        elif verb == "hold":
            xdotool(self.display, "keydown", words[1])
            time.sleep(float(words[2]))
            xdotool(self.display, "keyup", words[1])
        elif verb in ("click", "dblclick", "down", "up", "move"):
            x, y = self.point(words[1])
            button = words[2] if len(words) > 2 else "1"
            # xdotool's --sync waits for a motion, which a move to where the
            # pointer already is never makes.
            if (x, y) != self.pointer:
                xdotool(self.display, "mousemove", "--sync", str(x), str(y))
                self.pointer = (x, y)
            if verb == "click":
                xdotool(self.display, "click", button)
            elif verb == "dblclick":
                xdotool(self.display, "click", "--repeat", "2", "--delay", "80", button)
            elif verb == "down":
                xdotool(self.display, "mousedown", button)
            elif verb == "up":
                xdotool(self.display, "mouseup", button)
        elif verb == "sleep":
            time.sleep(float(words[1]))
        elif verb == "close":
            window = self.main_window()
            if window:
                python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
                subprocess.run([python, os.path.join(HERE, "..", "e2e", "e2e.py"), "close", window],
                               check=True, env=dict(os.environ, DISPLAY=self.display))
        else:
            fail(f"unknown action '{action}'")
        time.sleep(0.05)

    def finish(self):
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
            return False
        return True


def normalise(lines, step):
    """What is compared: painting only at the start (afterwards the layer keeps
    a window's pixels where Windows asks for them again), one line for a run of
    identical mouse moves, sizes or key repeats."""
    out = []
    for line in lines:
        words = line.split()
        if len(words) < 2:
            continue
        if step > 0 and words[1] in ("WM_PAINT", "WM_ERASEBKGND"):
            continue
        if out and line == out[-1] and words[1] in ("WM_MOUSEMOVE", "WM_SIZE"):
            continue
        # A held key's repeats, with the characters they bring, however many came.
        if "prev=1 up=0" in line and line in out[-3:]:
            continue
        out.append(line)
    return out


class Accepted:
    def __init__(self, path):
        self.entries = []
        reason = []
        with open(path) as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\n")
                if not line.strip():
                    reason = []
                    continue
                if line.startswith("#"):
                    reason.append(line)
                    continue
                parts = line.split(None, 3)
                if len(parts) != 4 or parts[2] not in ("windows", "layer") or not reason:
                    fail(f"{path}:{number}: expected 'SCENARIO STEP SIDE REGEX' after a reason")
                self.entries.append({"scenario": parts[0], "step": parts[1], "side": parts[2],
                                     "regex": re.compile(parts[3]), "line": number, "used": False})

    def filter(self, scenario, step, side, lines):
        kept = list(lines)
        for e in self.entries:
            if e["side"] != side or e["scenario"] not in ("*", scenario) \
                    or (e["step"] != "*" and str(step) not in e["step"].split(",")):
                continue
            found = [i for i, line in enumerate(kept) if e["regex"].search(line)]
            if found:
                e["used"] = True
            kept = [line for i, line in enumerate(kept) if i not in found]
        return kept


def wine_environment(exe, env):
    env = dict(env)
    env.update(WINEPREFIX=os.path.join(os.path.dirname(exe), "wineprefix"), WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    return env


def prepare_wine(exe, env, work):
    """The prefix tests/windows/smoke.sh makes, made the same way if missing."""
    prefix = env["WINEPREFIX"]
    if os.path.exists(os.path.join(prefix, ".velorin-ready")):
        return
    log(f"creating the Wine prefix {prefix}")
    shutil.rmtree(prefix, ignore_errors=True)
    with open(os.path.join(work, "wineboot.log"), "w") as out:
        subprocess.run(["wineboot", "--init"], env=env, stdout=out, stderr=out, timeout=180, check=True)
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f"],
                       env=env, stdout=out, stderr=out, check=True)
        fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
        for font in os.listdir("/usr/share/wine/fonts"):
            shutil.copy(os.path.join("/usr/share/wine/fonts", font), fonts)
        subprocess.run(["wineserver", "-w"], env=env)
    open(os.path.join(prefix, ".velorin-ready"), "w").close()


def run_scenario(side, command, env, work, name, steps):
    cwd = os.path.join(work, f"{name}-{side}")
    os.makedirs(cwd, exist_ok=True)
    # The pointer rests away from everything the scenarios touch.
    display = env["DISPLAY"]
    xdotool(display, "mousemove", "--sync", str(SCREEN[0] - 40), str(SCREEN[1] - 40))
    run = Run(side, command, cwd, env)
    # Without a window manager the keyboard follows the pointer: rest it on the client area.
    x, y = run.point("client:900,700")
    xdotool(display, "mousemove", "--sync", str(x), str(y))
    run.pointer = (x, y)
    logs = [run.settle(quiet=0.8)]
    for step in steps + [["close"]]:
        for action in step:
            run.act(action)
        logs.append(run.settle())
    if not run.finish():
        logs[-1].append(f"probe still-running after close")
    return logs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--layer", required=True)
    parser.add_argument("--windows", required=True)
    parser.add_argument("--accepted", required=True)
    parser.add_argument("--only")
    parser.add_argument("--keep")
    parser.add_argument("--side", choices=["layer", "windows"])
    opts = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "wine", "wineserver"):
        if not shutil.which(tool):
            fail(f"{tool} is not installed (bash scripts/deps.sh test)")
    for path in (opts.layer, opts.windows):
        if not os.path.exists(path):
            fail(f"{path} does not exist: build it (scripts/build.sh, scripts/build-windows.sh)")
    accepted = Accepted(opts.accepted)
    scenarios = SCENARIOS
    if opts.only:
        wanted = opts.only.split(",")
        scenarios = [s for s in SCENARIOS if s[0] in wanted]
    work = opts.keep or tempfile.mkdtemp(prefix="judge-")
    os.makedirs(work, exist_ok=True)
    sides = [opts.side] if opts.side else ["windows", "layer"]
    # Each side has an X server of its own and runs beside the other.
    servers = {side: Xvfb(work, side) for side in sides}
    base = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME")}
    envs = {side: dict(base, DISPLAY=servers[side].display, QT_QPA_PLATFORM="xcb") for side in sides}
    if "windows" in envs:
        envs["windows"] = wine_environment(os.path.abspath(opts.windows), envs["windows"])
    commands = {"layer": [os.path.abspath(opts.layer)], "windows": ["wine", os.path.abspath(opts.windows)]}
    results = {side: {} for side in sides}
    errors = []

    def run_side(side):
        try:
            if side == "windows":
                prepare_wine(opts.windows, envs[side], work)
                # One server for every run: a Wine process then starts in a fraction of a second.
                subprocess.run(["wineserver", "-p", "60"], env=envs[side])
            for name, steps in scenarios:
                results[side][name] = run_scenario(side, commands[side], envs[side], work, name, steps)
        except BaseException as error:  # reported once both sides are done
            errors.append(f"{side}: {error!r}")

    threads = [threading.Thread(target=run_side, args=(side,)) for side in sides]
    try:
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        if "windows" in sides:
            subprocess.run(["wineserver", "-k"], env=envs["windows"], stderr=subprocess.DEVNULL)
        for server in servers.values():
            server.stop()
        if not opts.keep:
            shutil.rmtree(work, ignore_errors=True)
    if errors:
        fail("; ".join(errors))
    differing = 0
    for name, steps in scenarios:
        if opts.side:
            for number, lines in enumerate(results[opts.side][name]):
                print(f"-- {name} step {number}")
                for line in normalise(lines, number):
                    print(f"   {line}")
            continue
        scenario_differs = False
        for number in range(len(steps) + 2):
            theirs = accepted.filter(name, number, "windows", normalise(results["windows"][name][number], number))
            ours = accepted.filter(name, number, "layer", normalise(results["layer"][name][number], number))
            if theirs == ours:
                continue
            scenario_differs = True
            title = "start" if number == 0 else "close" if number == len(steps) + 1 else \
                "; ".join(steps[number - 1])
            print(f"DIFFERS: {name} step {number} ({title})")
            for line in difflib.unified_diff(theirs, ours, "windows", "layer", lineterm="", n=2):
                print(f"   {line}")
        differing += scenario_differs
        log(f"{name}: {'differs' if scenario_differs else 'agrees'}")
    if opts.side:
        return 0
    if not opts.only:
        for e in accepted.entries:
            if not e["used"]:
                print(f"note: accepted difference on line {e['line']} was not seen in this run")
    print(f"differential: {len(scenarios) - differing} scenarios agree with Windows, {differing} differ")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
