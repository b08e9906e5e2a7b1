#!/usr/bin/env python3
"""The desktop program's own cost, measured on the real program under Xvfb in a throwaway HOME.

One run: launch -> the companion socket answers a ping; the quick-paste shortcut -> its window on
screen; idle CPU of the program and its WebKit processes with every window hidden; their memory
(PSS) at idle; the CPU one alert costs them, from a copy with an e-mail address until the alert
window has come and gone. Prints a targets table and, for the idle window, which threads still
woke up.

    bench/desktop_bench.py [--program build/release/desktop/main/quivra_desktop] [--idle 60]
                           [--window-manager openbox] [--compositor xcompmgr]
"""

import argparse
import ctypes
import ctypes.util
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
MAIN_TITLE = b"Quivra \xe2\x80\x94 Local PII & Secret Shield"
HUD_TITLE = b"Quivra Quick-Paste HUD"
ALERT_TITLE = b"Quivra Shield Alert"

# (name, limit, unit): a measured value meets its target when it is at most the limit.
TARGETS = [
    ("launch -> socket answers a ping", 1000, "ms"),
    ("quick-paste shortcut -> window on screen", 150, "ms"),
    ("idle CPU, windows hidden", 0.5, "% of a core"),
    ("memory at idle (PSS)", 200, "MB"),
    ("one alert (copy with findings), median", 0.25, "CPU-s"),
]


class Display:
    """Enough of Xlib, through ctypes, to find windows by title, read their map state and ask
    them to close as a title bar's close button would."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5), ("pad", ctypes.c_char * 96)]

    class Attributes(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                    ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                    ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                    ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                    ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                    ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                    ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                    ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                    ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                    ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                    ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]

    IS_VIEWABLE = 2
    ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

    def __init__(self, name):
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler.restype = ctypes.c_void_p
        x.XSetErrorHandler.argtypes = [self.ERROR_HANDLER]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xext = ctypes.CDLL(ctypes.util.find_library("Xext"))
        shape_args = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.POINTER(ctypes.c_int)] * 3 + [
            ctypes.POINTER(ctypes.c_uint)] * 2 + [ctypes.POINTER(ctypes.c_int)] * 3 + [
            ctypes.POINTER(ctypes.c_uint)] * 2
        xext.XShapeQueryExtents.argtypes = shape_args
        self.x = x
        self.xext = xext
        # A window may go between listing it and reading it (BadWindow); Xlib's default handler
        # would end the whole run, leaving the program and its display behind.
        self._ignore_errors = self.ERROR_HANDLER(lambda display, event: 0)
        x.XSetErrorHandler(self._ignore_errors)
        self.display = x.XOpenDisplay(name.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + name)
        self.root = x.XDefaultRootWindow(self.display)
        self.net_wm_name = x.XInternAtom(self.display, b"_NET_WM_NAME", 0)

    def close(self):
        self.x.XCloseDisplay(self.display)

    def _children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
            return []
        found = [children[i] for i in range(count.value)]
        if children:
            self.x.XFree(children)
        return found

    def _title(self, window):
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        items, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self.x.XGetWindowProperty(self.display, window, self.net_wm_name, 0, 256, 0, 0,
                                     ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(items),
                                     ctypes.byref(after), ctypes.byref(data)) != 0 or not data:
            return None
        title = ctypes.string_at(data, items.value)
        self.x.XFree(data)
        return title

    def find(self, title):
        pending = [self.root]
        while pending:
            window = pending.pop()
            if self._title(window) == title:
                return window
            pending.extend(self._children(window))
        return None

    def viewable(self, window):
        attributes = self.Attributes()
        if not self.x.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return False
        return attributes.map_state == self.IS_VIEWABLE

    def shown(self, window):
        """Viewable and not veiled: a window waiting for its page is cut to a pixel (this
        measures on a screen without a compositor)."""
        if not self.viewable(window):
            return False
        shaped, clip_shaped = ctypes.c_int(), ctypes.c_int()
        ints = [ctypes.c_int() for _ in range(4)]
        sizes = [ctypes.c_uint() for _ in range(4)]
        self.xext.XShapeQueryExtents(
            self.display, window, ctypes.byref(shaped), ctypes.byref(ints[0]),
            ctypes.byref(ints[1]), ctypes.byref(sizes[0]), ctypes.byref(sizes[1]),
            ctypes.byref(clip_shaped), ctypes.byref(ints[2]), ctypes.byref(ints[3]),
            ctypes.byref(sizes[2]), ctypes.byref(sizes[3]))
        return not shaped.value or sizes[0].value > 1

    def ask_to_close(self, window):
        event = self.ClientMessage()
        event.type = 33  # ClientMessage
        event.window = window
        event.message_type = self.x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = self.x.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        self.x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.display)


def wait_for(predicate, timeout, step=0.002):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-noreset",
         "-nolisten", "tcp"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        raise RuntimeError("Xvfb did not start")
    return server, ":" + number


def ping(path):
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as peer:
            peer.settimeout(1)
            peer.connect(str(path))
            peer.sendall(b'{"op":"ping"}\n')
            reply = peer.makefile("rb").readline()
        return json.loads(reply).get("ok") is True
    except (OSError, ValueError):
        return False


def descendants(root_pid):
    """The program and every process below it (WebKit's web and network processes, and any
    sandbox helper between them)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        parents.setdefault(int(fields[1]), []).append(int(entry))
    found, pending = [], [root_pid]
    while pending:
        pid = pending.pop()
        found.append(pid)
        pending.extend(parents.get(pid, []))
    return found


# The kernel keeps 15 characters of a process name.
WEBKIT_PROCESSES = ("WebKitWebProces", "WebKitNetworkPr")


def program_processes(root_pid, timeout=10):
    """The program's process tree once it holds each WebKit process it must have; the tree is
    walked again until then, as WebKit starts them after the program. Fails loudly rather than
    measure a tree without them."""
    deadline = time.monotonic() + timeout
    while True:
        pids = descendants(root_pid)
        names = {process_name(pid) for pid in pids}
        missing = [name for name in WEBKIT_PROCESSES if name not in names]
        if not missing:
            return pids
        if time.monotonic() >= deadline:
            raise RuntimeError("the program's tree has no " + " or ".join(missing) +
                               f" after {timeout:g} s: " + ", ".join(
                                   f"{pid} {process_name(pid)}" for pid in pids))
        time.sleep(0.1)


def process_name(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def cpu_ticks(pid):
    """utime + stime of the whole process (all its threads)."""
    stat = Path(f"/proc/{pid}/stat").read_text()
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def thread_wakeups(pid):
    """Context switches by thread: each one is a wake-up of that thread (or its preemption)."""
    counts = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return counts
    for tid in tasks:
        try:
            status = Path(f"/proc/{pid}/task/{tid}/status").read_text()
            name = Path(f"/proc/{pid}/task/{tid}/comm").read_text().strip()
        except OSError:
            continue
        switches = 0
        for line in status.splitlines():
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                switches += int(line.split()[1])
        counts[(pid, int(tid))] = (name, switches)
    return counts


def pss_kb(pid):
    """Proportional set size: (total, anonymous, file-backed) in kB. Pages of shared libraries
    are split among every process on the machine that maps them, so the file-backed part falls
    when other WebKit programs run beside it."""
    values = {}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            name, _, rest = line.partition(":")
            if name in ("Pss", "Pss_Anon", "Pss_File", "Pss_Shmem"):
                values[name] = int(rest.split()[0])
    except OSError:
        pass
    return (values.get("Pss", 0), values.get("Pss_Anon", 0),
            values.get("Pss_File", 0) + values.get("Pss_Shmem", 0))


def measure_idle(root_pid, seconds):
    pids = program_processes(root_pid)
    ticks_before = {pid: cpu_ticks(pid) for pid in pids}
    switches_before = {}
    for pid in pids:
        switches_before.update(thread_wakeups(pid))
    time.sleep(seconds)
    if set(program_processes(root_pid)) != set(pids):
        raise RuntimeError("the program's processes changed during the idle window")
    ticks = 0
    for pid in pids:
        try:
            ticks += cpu_ticks(pid) - ticks_before[pid]
        except OSError:
            pass  # gone meanwhile; its time is lost, not counted twice
    wakeups = {}
    for pid in pids:
        for key, (name, switches) in thread_wakeups(pid).items():
            if key not in switches_before:
                continue
            owner = "quivra" if pid == root_pid else process_name(pid)
            thread = "main thread" if key[1] == pid else name
            label = f"{owner}/{thread}"
            wakeups[label] = wakeups.get(label, 0) + switches - switches_before[key][1]
    cpu_percent = 100.0 * ticks / CLOCK_TICKS / seconds
    return cpu_percent, {k: v / seconds for k, v in wakeups.items() if v > 0}


def tree_cpu_seconds(root_pid):
    """utime + stime of the program and every process below it, in seconds."""
    ticks = 0
    for pid in descendants(root_pid):
        try:
            ticks += cpu_ticks(pid)
        except OSError:
            pass
    return ticks / CLOCK_TICKS


def measure_alert(x, env, root_pid, index):
    """CPU-s of one copy with findings: the scrub, the alert window coming up with its card and
    countdown, and going again. None when no alert came and went."""
    program_processes(root_pid)
    before = tree_cpu_seconds(root_pid)
    copied = time.monotonic()
    text = f"Please write to anna.meier{index}@example.ch about the contract."
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), env=env,
                   check=True)
    alert = wait_for(lambda: (lambda w: w if w is not None and x.viewable(w) else None)(
        x.find(ALERT_TITLE)), 5, step=0.005)
    if alert is None:
        return None
    shown = time.monotonic() - copied
    if not wait_for(lambda: not x.viewable(alert), 20, step=0.01):
        return None
    # Work the hiding still causes (the page's last frame, the program's answers).
    time.sleep(0.5)
    return tree_cpu_seconds(root_pid) - before, shown


def take_screenshot(display, path):
    subprocess.run(["import", "-display", display, "-window", "root", str(path)],
                   stderr=subprocess.DEVNULL, check=False)


def run(args):
    home = Path(tempfile.mkdtemp(prefix="quivra-desktop-bench-"))
    runtime = home / "run"
    runtime.mkdir(mode=0o700)
    xvfb, display = start_xvfb()
    env = {"HOME": str(home), "XDG_RUNTIME_DIR": str(runtime), "DISPLAY": display,
           "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
           "NO_AT_BRIDGE": "1"}
    socket_path = runtime / "quivra" / "quivra.sock"
    results = {}
    program = None
    x = None
    helpers = []
    try:
        # The pointer off the alert's place: its tooltip would be a window of its own.
        subprocess.run(["xdotool", "mousemove", "0", "0"], env=env, check=False)
        for command in (args.window_manager, args.compositor):
            if command:
                helpers.append(subprocess.Popen(command.split(), env=env,
                                                stdout=subprocess.DEVNULL,
                                                stderr=subprocess.DEVNULL))
        if helpers:
            time.sleep(1)
        started = time.monotonic()
        program = subprocess.Popen([args.program], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL if not args.verbose else None)
        shots = sorted(args.screenshots_at) if args.screenshots else []

        def shoot_due():
            while shots and time.monotonic() - started >= shots[0]:
                take_screenshot(display, Path(args.screenshots) / f"launch-{shots.pop(0):05.2f}s.png")

        def answered():
            shoot_due()
            return ping(socket_path)

        if wait_for(answered, 30, step=0.005):
            results[TARGETS[0][0]] = (time.monotonic() - started) * 1e3
        while shots:
            shoot_due()
            time.sleep(0.02)

        x = Display(display)
        main = wait_for(lambda: x.find(MAIN_TITLE), 10, step=0.05)
        # Let the pages finish loading before anything is timed.
        time.sleep(args.settle)

        # The quick-paste window: shortcut pressed through the X test extension, then on screen
        # with its page. Its X window may not exist before its first showing.
        pressed = time.monotonic()
        subprocess.run(["xdotool", "key", "ctrl+shift+h"], env=env, check=False)
        hud = wait_for(lambda: (lambda w: w if w is not None and x.shown(w) else None)(
            x.find(HUD_TITLE)), 2, step=0.001)
        if hud is not None:
            results[TARGETS[1][0]] = (time.monotonic() - pressed) * 1e3
            if args.screenshots:
                take_screenshot(display, Path(args.screenshots) / "quick-paste.png")
            x.ask_to_close(hud)
            wait_for(lambda: not x.viewable(hud), 2)

        if main is not None:
            x.ask_to_close(main)
            wait_for(lambda: not x.viewable(main), 5)
        time.sleep(args.settle)

        cpu, wakeups = measure_idle(program.pid, args.idle)
        results[TARGETS[2][0]] = cpu
        memory = {pid: pss_kb(pid) for pid in program_processes(program.pid)}
        unread = [str(pid) for pid, kb in memory.items() if not kb[0]]
        if unread:
            raise RuntimeError("no memory figure for process " + ", ".join(unread))
        results[TARGETS[3][0]] = sum(kb[0] for kb in memory.values()) / 1024

        print(f"Idle window: {args.idle:.0f} s, windows hidden\n")
        print("Memory at idle (PSS)               total      anon      file")
        for pid, (total, anon, file) in sorted(memory.items(), key=lambda item: -item[1][0]):
            if total:
                name = "quivra" if pid == program.pid else process_name(pid)
                print(f"  {name:<24} {total / 1024:8.1f} MB {anon / 1024:6.1f} MB "
                      f"{file / 1024:6.1f} MB")
        print("\nWake-ups at idle (context switches per second, by process/thread)")
        for label, rate in sorted(wakeups.items(), key=lambda item: -item[1]):
            if rate >= 0.05:
                print(f"  {label:<48} {rate:8.2f}/s")

        # The first alert after launch also pays the page's one-time work (its first card, its
        # fonts); it is shown apart, and the target is the median of the alerts after it.
        print("\nAlerts (CPU-s of the program and its WebKit processes, copy -> alert gone)")
        costs = []
        for index in range(args.alerts + 1):
            measured = measure_alert(x, env, program.pid, index)
            if measured is None:
                print(f"  alert {index}: no alert window came and went")
                break
            cost, shown = measured
            print(f"  {'first after launch' if index == 0 else f'alert {index}':<20} "
                  f"{cost:6.2f} CPU-s, on screen {shown * 1e3:5.0f} ms after the copy")
            if index > 0:
                costs.append(cost)
            time.sleep(1)
        if costs and len(costs) == args.alerts:
            results[TARGETS[4][0]] = sorted(costs)[len(costs) // 2]
    finally:
        if x is not None:
            x.close()
        if program is not None:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        for helper in helpers:
            helper.terminate()
            helper.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)

    print("\nTargets")
    all_met = True
    for name, limit, unit in TARGETS:
        value = results.get(name)
        met = value is not None and value <= limit
        all_met = all_met and met
        shown = f"{value:10.2f}" if value is not None else "   no value"
        print(f"  {'ok' if met else 'MISS':<4} {name:<48} {shown} {unit}, at most {limit:g}")
    print("All targets met." if all_met else "Some targets were missed.")
    return 0 if all_met else 1


def main():
    root = Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=str(root / "build/release/desktop/main/quivra_desktop"))
    parser.add_argument("--idle", type=float, default=60, help="seconds of the idle window")
    parser.add_argument("--settle", type=float, default=5,
                        help="seconds to wait after launch and after hiding the windows")
    parser.add_argument("--screenshots", help="a folder for screenshots taken during launch")
    parser.add_argument("--screenshots-at", type=float, nargs="*",
                        default=[0.3, 0.6, 1.0, 1.5, 2.5, 4.0], help="seconds after launch")
    parser.add_argument("--alerts", type=int, default=5,
                        help="alerts measured after the first one")
    parser.add_argument("--window-manager", help="a window manager to run on the display, e.g. openbox")
    parser.add_argument("--compositor", help="a compositing manager to run on the display, e.g. xcompmgr")
    parser.add_argument("--verbose", action="store_true", help="show the program's own output")
    args = parser.parse_args()
    if args.screenshots:
        Path(args.screenshots).mkdir(parents=True, exist_ok=True)
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
