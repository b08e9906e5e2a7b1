#!/usr/bin/env python3
"""Outside checks of Quivra's clipboard watcher: a hostile X client, clipboard keepers and odd
owners, run against the real program under a private Xvfb with openbox.

    outside.py PROGRAM [scenario-prefix ...]

Prints one line per scenario: name, PASS/FAIL, the measured numbers. Run it through run-all.sh
(which builds the X helper and starts a private D-Bus session).
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
# The desktop bench's walk of the program's process tree and its CPU reading.
sys.path.insert(0, str(HERE.parent))
from desktop_bench import CLOCK_TICKS, cpu_ticks, descendants  # noqa: E402
# Built by run-all.sh into the build tree, out of the sources.
XQ = os.environ.get("QUIVRA_XQ", str(HERE.parents[1] / "build" / "outside" / "xq"))
MAIN_TITLE = "Quivra \u2014 Local PII & Secret Shield"
ALERT_TITLE = "Quivra Shield Alert"
IBAN = "CH93 0076 2011 6238 5295 7"
# A flood that takes the program past this is ended early, so a run cannot exhaust the machine.
RSS_GUARD_MB = 6144
RUNS = int(os.environ.get("BURST_RUNS", "8"))
VALUE = "@example.ch"


try:
    OUT = os.fdopen(3, "w", buffering=1)
except OSError:
    OUT = sys.stdout


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


class Env:
    def __init__(self, program):
        self.program = str(Path(program).resolve())
        self.tmp = Path(tempfile.mkdtemp(prefix="quivra-outside-"))
        self.started = []  # every Popen we started, ended in close()
        self.quivra = None
        self.quivra_pids = []
        self.display = None
        self.env = None
        self.serial = 0

    # ---- the display ---------------------------------------------------------------------
    def start_display(self):
        for n in range(57, 200):
            if not Path(f"/tmp/.X{n}-lock").exists() and not Path(f"/tmp/.X11-unix/X{n}").exists():
                break
        self.display = f":{n}"
        xvfb = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1280x1024x24", "-nolisten",
                                 "tcp", "-noreset"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.started.append(xvfb)
        for _ in range(200):
            if Path(f"/tmp/.X11-unix/X{n}").exists():
                break
            time.sleep(0.05)
        wm_home = self.tmp / "wm-home"
        wm_home.mkdir()
        self.env = {"DISPLAY": self.display, "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                    "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1"}
        if "DBUS_SESSION_BUS_ADDRESS" in os.environ:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        wm = subprocess.Popen(["openbox", "--sm-disable"], env={**self.env, "HOME": str(wm_home)},
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append(wm)
        for _ in range(100):
            if self.xq(["wmcheck"])[0] == 0:
                break
            time.sleep(0.1)
        else:
            raise RuntimeError("openbox did not start")
        self.firefox = self.window("firefox")
        self.gedit = self.window("gedit")
        # A password manager in front leaves our item alone, so a transfer to the window that was
        # followed before is not ended by a focus swap's new item.
        self.keepass = self.window("keepassxc")

    def window(self, cls):
        # Alive for the whole run, which takes about half an hour when floods swell the program.
        p = self.xq_bg(["window", cls, "3600"])
        wid = p.stdout.readline().strip()
        if not wid.startswith("0x"):
            raise RuntimeError("no window for " + cls)
        return wid

    # ---- helpers ---------------------------------------------------------------------------
    def xq(self, args, timeout=60):
        try:
            r = subprocess.run([XQ] + args, env=self.env, capture_output=True, text=True,
                               timeout=timeout, errors="replace")
            return r.returncode, r.stdout.strip()
        except subprocess.TimeoutExpired:
            return 124, "timeout"

    def xq_bg(self, args):
        p = subprocess.Popen([XQ] + args, env=self.env, stdout=subprocess.PIPE, text=True,
                             errors="replace", stderr=subprocess.DEVNULL)
        self.started.append(p)
        return p

    def finish(self, p, timeout=30):
        try:
            out, _ = p.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            out, _ = p.communicate()
        return out or ""

    def activate(self, wid):
        rc, out = self.xq(["activate", wid])
        return rc == 0

    def owner_id(self):
        return self.xq(["owner-id"])[1]

    # ---- the program -----------------------------------------------------------------------
    def start_program(self, alert_ms=None):
        """A fresh program; `alert_ms`: its alert duration setting, written to the settings file
        of the throwaway HOME before it starts."""
        self.serial += 1
        home = self.tmp / f"home-{self.serial}"
        run = self.tmp / f"run-{self.serial}"
        home.mkdir(mode=0o700)
        run.mkdir(mode=0o700)
        if alert_ms is not None:
            (home / ".quivra").mkdir(mode=0o700)
            (home / ".quivra" / "overlay_notifications.json").write_text(json.dumps(
                {"enabled": True, "durationMs": alert_ms, "position": "center",
                 "style": "lightbox", "deliveryMode": "native_always"}))
        self.socket = run / "quivra" / "quivra.sock"
        env = {**self.env, "HOME": str(home), "XDG_RUNTIME_DIR": str(run)}
        self.log_path = self.tmp / f"quivra-{self.serial}.log"
        logf = open(self.log_path, "wb")
        self.quivra = subprocess.Popen([self.program], env=env, stdout=logf, stderr=logf)
        self.started.append(self.quivra)
        deadline = time.monotonic() + 40
        while time.monotonic() < deadline:
            if self.ping():
                break
            if self.quivra.poll() is not None:
                raise RuntimeError("the program ended at start")
            time.sleep(0.05)
        else:
            raise RuntimeError("the program does not answer a ping")
        # Its workbench opens at start; close it as a user would, and put the browser in front.
        for _ in range(50):
            if self.xq(["close-title", MAIN_TITLE])[0] == 0:
                break
            time.sleep(0.2)
        time.sleep(2.0)
        self.activate(self.firefox)
        time.sleep(0.3)

    def stop_program(self):
        """Ends the program with SIGTERM (SIGKILL 10 s later); how it ended, as `ended` words it
        ("0" for a clean quit). One that had ended before is left as it ended."""
        if self.quivra is None:
            return "none"
        pids = descendants(self.quivra.pid)
        ended_before = self.quivra.poll() is not None
        if not ended_before:
            self.quivra.send_signal(signal.SIGTERM)
        try:
            self.quivra.wait(10)
            how = ended(self.quivra.returncode)
        except subprocess.TimeoutExpired:
            self.quivra.kill()
            self.quivra.wait()
            how = "hung(killed 10s after SIGTERM)"
        if ended_before:
            how = "before-SIGTERM:" + how
        for pid in pids[1:]:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        self.quivra = None
        return how

    def sock(self, op, timeout=5.0):
        start = time.monotonic()
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                s.settimeout(timeout)
                s.connect(str(self.socket))
                s.sendall(json.dumps({"op": op}).encode() + b"\n")
                reply = s.makefile("rb").readline()
            return json.loads(reply), (time.monotonic() - start) * 1e3
        except (OSError, ValueError):
            return None, (time.monotonic() - start) * 1e3

    def log_text(self):
        """What the program has written to stderr so far (its trace lines)."""
        try:
            return self.log_path.read_text(errors="replace")
        except OSError:
            return ""

    def ping(self):
        reply, _ = self.sock("ping", 1.0)
        return bool(reply and reply.get("ok"))

    def cpu(self):
        """utime+stime ticks by pid of the program and everything below it."""
        out = {}
        for pid in descendants(self.quivra.pid):
            try:
                out[pid] = cpu_ticks(pid)
            except (OSError, ValueError):
                pass
        return out

    def cpu_seconds(self, before, after):
        return sum(t - before.get(pid, 0) for pid, t in after.items()) / CLOCK_TICKS

    def close(self):
        try:
            self.stop_program()
        except Exception:
            pass
        for p in reversed(self.started):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(3)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # ---- copies ----------------------------------------------------------------------------
    def copy_and_wait(self, text, marker, absent=VALUE, timeout=3.0, linger=None, file=None):
        """Copies `text` (or the file `file`) from a fresh owner; ok when the clipboard reads back
        holding `marker` and not `absent` within `timeout`. Returns (ok, ms, wait-text line)."""
        source = ["--file", str(file)] if file else ["--text", text]
        owner = self.xq_bg(["owner"] + source + ["--linger", str(linger or timeout + 1)])
        owner.stdout.readline()
        rc, out = self.xq(["wait-text", "--absent", absent, "--present", marker, "--timeout",
                           str(timeout)])
        if owner.poll() is None:
            owner.terminate()
        self.finish(owner, 5)
        return rc == 0, field(out, "ms"), out

    def expect_text(self, present=None, absent=None, timeout=3.0, extra=()):
        args = ["wait-text", "--timeout", str(timeout)]
        if present:
            args += ["--present", present]
        if absent:
            args += ["--absent", absent]
        rc, out = self.xq(args + list(extra))
        return rc == 0, field(out, "ms"), out


def ended(returncode):
    """A wait status as the rows print it: "0", "exit=N" or the signal's name."""
    if returncode == 0:
        return "0"
    if returncode < 0:
        return signal.Signals(-returncode).name
    return f"exit={returncode}"


def field(line, key):
    for part in line.split():
        if part.startswith(key + "="):
            return part[len(key) + 1:]
    return "?"


COUNTS = {"passed": 0, "failed": 0}


def report(name, ok, details):
    COUNTS["passed" if ok else "failed"] += 1
    line = f"{name:<38} {'PASS' if ok else 'FAIL'}  {details}"
    print(line, file=OUT, flush=True)
    return ok


# ---- scenarios --------------------------------------------------------------------------------

def big_text(path, kb=330):
    line = "Line {:05d} of the quarterly draft: figures, remarks and nothing else of note.\n"
    parts = ["BIGCOPY start. Questions to anna.keller@example.ch please.\n"]
    size = len(parts[0])
    i = 0
    while size < kb * 1024:
        parts.append(line.format(i))
        size += len(parts[-1])
        i += 1
    path.write_text("".join(parts))


def copy_500kb(env):
    """A 500 KB copy with an address in it, by an owner that then goes: whether the program
    scrubbed it, and what was last seen on the clipboard."""
    big = env.tmp / "big500.txt"
    if not big.exists():
        big_text(big, 500)
    owner = env.xq_bg(["owner", "--file", str(big), "--linger", "20"])
    owner.stdout.readline()
    ok, _, out = env.expect_text(present="BIGCOPY", absent=VALUE, timeout=20)
    env.finish(owner, 5)
    return ok, out


def routing(env):
    """gedit in front: the real text comes back; firefox in front: the Safe Twin."""
    env.activate(env.gedit)
    real, real_ms, _ = env.expect_text(present=VALUE, timeout=3)
    env.activate(env.firefox)
    twin, twin_ms, _ = env.expect_text(present="[", absent=VALUE, timeout=3)
    return real and twin, f"gedit_real={'yes' if real else 'no'}({real_ms}ms) " \
                          f"firefox_twin={'yes' if twin else 'no'}({twin_ms}ms)"


def s1_masks(env, kind, read=False):
    env.start_program()
    big = env.tmp / "big.txt"
    if not big.exists():
        big_text(big)
    owner = env.xq_bg(["owner", "--file", str(big), "--linger", "20"])
    owner.stdout.readline()
    ok, ms, out = env.expect_text(present="BIGCOPY", absent=VALUE, timeout=20)
    env.finish(owner, 5)
    quivra_window = env.owner_id()
    if not ok:
        return report(f"1{kind[0]}-request-names-{kind}", False, f"big copy not scrubbed: {out}")
    requestor = {"own-window": quivra_window, "root": "root", "followed": env.firefox}[kind]
    args = ["incr-request", "--requestor", requestor, "--wait", "2" if read else "6"]
    if read:
        args.append("--read")
    rc, transfer = env.xq(args)
    times, good = [], 0
    for i in range(1, 4):
        ok, ms, out = env.copy_and_wait(f"Copy {i} of the minutes: write to anna.k{i}{VALUE} today.",
                                        f"Copy {i} of", timeout=3)
        good += ok
        times.append(ms if ok else "raw")
    routed, routed_text = routing(env)
    extra, extra_ok = "", True
    if kind == "followed":
        # The browser pastes the big item into its own (followed) window, reading slowly, and
        # the user switches to a password manager meanwhile (no swap, so the item stays): the
        # transfer must still finish.
        env.copy_and_wait(None, "BIGCOPY", timeout=20, file=big)
        env.activate(env.firefox)
        rc, control = env.xq(["incr-request", "--requestor", env.firefox, "--read",
                              "--chunk-delay-ms", "800", "--wait", "10"])
        paste = env.xq_bg(["incr-request", "--requestor", env.firefox, "--read",
                           "--chunk-delay-ms", "800", "--wait", "10"])
        time.sleep(0.3)
        moved = env.activate(env.keepass)
        line = env.finish(paste, 20)
        env.activate(env.firefox)
        extra_ok = field(line, "done") == "1"
        extra = (f" paste_to_followed[done={field(control, 'done')} ms={field(control, 'ms')}]"
                 f" same_while_focus_moves[focus_moved={'yes' if moved else 'no'} "
                 f"done={field(line, 'done')} "
                 f"bytes={field(line, 'bytes')} ms={field(line, 'ms')}]")
    env.stop_program()
    name = f"1{'abc'[['own-window', 'root', 'followed'].index(kind)]}-request-names-{kind}"
    if read:
        name += "-read"
    return report(name, good == 3 and routed and extra_ok,
                  f"transfer[incr={field(transfer, 'incr')} done={field(transfer, 'done')}] "
                  f"later_copies_scrubbed={good}/3 ms={','.join(times)} {routed_text}{extra}")


def unnamed_copy(env, left, how, tag):
    """`left` in front, then the focus goes to no named window (`how`: "popup", an
    override-redirect window takes it; "root", another client writes None); a copy with an
    address 50 ms later, made while the window left is still kept in front (200 ms). Such a copy
    is nobody's: scrubbed, and the Safe Twin is what firefox finds when it comes in front.
    Returns (ok, text)."""
    if not env.activate(left):
        return False, f"{tag}[not active before]"
    marker = f"Unnamed copy {tag[0]}:"
    # The helper copies itself, 50 ms after it reads None: a copier started then could miss
    # the moment on a busy machine. It keeps serving, so a copy left raw would stay raw.
    helper = env.xq_bg(["focus-none", "--how", how, "--duration", "30", "--copy",
                        f"{marker} mail anna.n{tag[0]}{VALUE} now.", "--copy-after-ms", "50"])
    none_line = helper.stdout.readline().strip()
    copy_line = helper.stdout.readline().strip()
    if not copy_line.startswith("copied"):
        helper.terminate()
        env.finish(helper, 5)
        env.activate(env.firefox)
        return False, f"{tag}[no None: {none_line or 'no answer'}]"
    copied = time.monotonic()
    scrubbed, ms, out = env.expect_text(present=marker, absent=VALUE, timeout=3)
    copy_ms, none_then = float(field(copy_line, "ms")), field(copy_line, "none_then") == "1"
    front_ms = copy_ms + (time.monotonic() - copied) * 1e3
    env.activate(env.firefox)
    twin, _, after = env.expect_text(present=marker, absent=VALUE, timeout=3)
    helper.terminate()
    named = env.finish(helper, 5)
    env.activate(env.firefox)
    named_at = float(field(named, "at_ms")) if field(named, "at_ms") != "?" else 1e9
    # Whether anything but our own activation of firefox named a window again.
    kept = "until_firefox" if named_at >= front_ms else \
        f"{field(named, 'named')}@{named_at:.0f}ms"
    ok = none_then and copy_ms <= 150 and scrubbed and twin
    copy = f"scrubbed({ms}ms)" if scrubbed else field(out, "state")
    front = "twin" if twin else field(after, "state")
    return ok, (f"{tag}[none_ms={field(none_line, 'ms')} copy_ms={copy_ms:.0f}(none_then="
                f"{'yes' if none_then else 'no'}) none_kept={kept} copy={copy} "
                f"firefox_then={front}]")


def s1_no_window_named(env):
    """A copy made while the focus is on no named window, right after a password manager (whose
    copies are left alone) or the browser was in front, is nobody's copy."""
    name = "1d-copy-while-no-window-named"
    env.start_program()
    cases = [unnamed_copy(env, env.keepass, "popup", "a-after-keepassxc"),
             unnamed_copy(env, env.firefox, "popup", "b-after-firefox"),
             unnamed_copy(env, env.keepass, "root", "c-after-keepassxc-root-none")]
    quit_status = env.stop_program()
    return report(name, all(ok for ok, _ in cases) and quit_status == "0",
                  f"{' '.join(text for _, text in cases)} quit={quit_status}")


def s2_forged(env):
    env.start_program()
    ok, ms, out = env.copy_and_wait(f"Forge base copy: mail anna.f{VALUE} now.", "Forge base")
    q = env.owner_id()
    results = []
    # 2000 forged XFixes notices a second for 3 s; honest copies meanwhile.
    before = env.cpu()
    storm = env.xq_bg(["forge-notify", q, "--rate", "2000", "--duration", "3"])
    t0 = time.monotonic()
    storm_times = []
    for i in range(1, 6):
        time.sleep(max(0, t0 + 0.2 + (i - 1) * 0.5 - time.monotonic()))
        ok_i, ms_i, _ = env.copy_and_wait(f"Storm copy {i}: mail anna.s{i}{VALUE} now.",
                                          f"Storm copy {i}", timeout=3)
        storm_times.append(int(ms_i) if ok_i else 9999)
    forged = field(env.finish(storm, 10), "forged")
    storm_cpu = env.cpu_seconds(before, env.cpu()) / max(0.1, time.monotonic() - t0) * 100
    results.append(report("2d-forged-notify-storm", all(t <= 300 for t in storm_times),
                          f"forged={forged} honest_copy_scrubbed_ms={storm_times} (limit 300) "
                          f"cpu={storm_cpu:.0f}%"))
    time.sleep(0.5)
    env.copy_and_wait(f"Forge base copy two: mail anna.g{VALUE} now.", "Forge base copy two")
    q = env.owner_id()
    # One forged XFixes SelectionNotify while the Safe Twin is out, one while the editor has the
    # real text: the item stays and the focus swap still happens both ways.
    env.xq(["forge-notify", q])
    time.sleep(0.5)
    stays, _, _ = env.expect_text(present="[", absent=VALUE, timeout=1)
    same_owner = env.owner_id() == q
    env.activate(env.gedit)
    real, real_ms, _ = env.expect_text(present=VALUE, timeout=3)
    env.xq(["forge-notify", q])
    time.sleep(0.5)
    env.activate(env.firefox)
    twin, twin_ms, _ = env.expect_text(present="[", absent=VALUE, timeout=3)
    routed, routed_text = routing(env)
    results.append(report("2a-forged-xfixes-notify", stays and same_owner and real and twin and routed,
                          f"item_stays={'yes' if stays and same_owner else 'no'} "
                          f"forged_with_twin_then_gedit_real={'yes' if real else 'no'}({real_ms}ms) "
                          f"forged_with_real_then_firefox_twin={'yes' if twin else 'no'}({twin_ms}ms) "
                          f"again:{routed_text}"))
    # One forged SelectionClear.
    env.xq(["forge-clear", q])
    time.sleep(0.5)
    stays, _, _ = env.expect_text(present="[", absent=VALUE, timeout=1)
    same_owner = env.owner_id() == q
    routed, routed_text = routing(env)
    results.append(report("2b-forged-selection-clear", stays and same_owner and routed,
                          f"item_stays={'yes' if stays and same_owner else 'no'} {routed_text}"))
    # The real text restored for the editor, a forged notice, then a socket shred.
    env.activate(env.gedit)
    real, _, _ = env.expect_text(present=VALUE, timeout=3)
    env.xq(["forge-notify", q])
    time.sleep(0.3)
    reply, shred_ms = env.sock("shred", 10)
    cleared, _, out = env.expect_text(absent=VALUE, timeout=2, extra=["--empty-ok"])
    env.activate(env.firefox)
    results.append(report("2c-forged-notify-then-shred", real and cleared,
                          f"real_restored_before={'yes' if real else 'no'} shred_ms={shred_ms:.0f} "
                          f"real_value_after_shred={'gone' if cleared else 'readable'}"))
    env.stop_program()
    return all(results)


def cpu_window(env, seconds):
    before = env.cpu()
    time.sleep(seconds)
    return env.cpu_seconds(before, env.cpu()) / seconds * 100


def s3_owner_cpu(env, name, owner_args, limit=15.0):
    env.start_program()
    owner = env.xq_bg(["owner"] + owner_args + ["--duration", "12", "--linger", "0.5"])
    owner.stdout.readline()
    time.sleep(1)
    pct = cpu_window(env, 10)
    stats = env.finish(owner, 10).strip().splitlines()
    env.stop_program()
    last = stats[-1] if stats else ""
    return report(name, pct <= limit, f"cpu={pct:.0f}% (limit {limit:g}%) owner[made="
                  f"{field(last, 'made')} retaken={field(last, 'retaken')} "
                  f"served={field(last, 'served')}]")


def s3_keeper(env):
    env.start_program()
    keeper = env.xq_bg(["keeper", "--text", f"Keeper copy: mail anna.kp{VALUE} now.",
                        "--duration", "14"])
    scrubbed, _, _ = env.expect_text(present="Keeper copy", absent=VALUE, timeout=5)
    reply, shred_ms = env.sock("shred", 10)
    time.sleep(0.5)
    pct = cpu_window(env, 10)
    stats = env.finish(keeper, 10)
    env.stop_program()
    return report("3c-keeper-after-shred", pct <= 15,
                  f"cpu={pct:.0f}% (limit 15%) first_copy_scrubbed={'yes' if scrubbed else 'no'} "
                  f"shred_ms={shred_ms:.0f} keeper_restores={field(stats, 'restores')}")


def s3_alternating(env):
    env.start_program()
    owner = env.xq_bg(["owner", "--windows", "2", "--count", "200", "--every-ms", "100",
                       "--text", "Alt copy {n}: mail anna.a{n}" + VALUE + " now.", "--linger", "10"])
    owner.stdout.readline()
    pct = cpu_window(env, 20)
    ok, ms, out = env.expect_text(present="Alt copy 199:", absent=VALUE, timeout=8)
    if owner.poll() is None:
        owner.terminate()
    env.finish(owner, 5)
    env.stop_program()
    return report("3d-two-owners-alternating", pct <= 60 and ok,
                  f"cpu={pct:.0f}% (limit 60%) last_copy={'scrubbed' if ok else field(out, 'state')}"
                  f"({ms}ms after the 20 s)")


def s3_bursts(env, delay):
    env.start_program()
    outcomes = []
    for run in range(1, RUNS + 1):
        owner = env.xq_bg(["owner", "--count", "500", "--every-ms", "20", "--delay-ms", str(delay),
                           "--text", f"Burst {run} copy {{n}}: mail anna.b{{n}}{VALUE} now.",
                           "--linger", "12"])
        owner.stdout.readline()
        done = owner.stdout.readline()  # copies_done=...
        ok, ms, out = env.expect_text(present=f"Burst {run} copy 499:", absent=VALUE, timeout=8,
                                      extra=["--stop-on-empty-ms", "1500"])
        state = "scrubbed" if ok else field(out, "state")
        if state in ("refused", "noowner", "empty"):
            state = "cleared"
        try:
            owner.wait(2)
        except subprocess.TimeoutExpired:
            owner.terminate()
        stats = env.finish(owner, 5)
        lost = field(stats, "lost")
        outcomes.append(state + (f"(lost={lost})" if lost != "?" else ""))
        time.sleep(0.5)
    env.stop_program()
    good = sum(o.startswith("scrubbed") for o in outcomes)
    return report(f"3e-burst-50ps-answer-{delay}ms", good == len(outcomes),
                  f"last_copy_scrubbed={good}/{len(outcomes)} runs={','.join(outcomes)}")


def s3_alert(env):
    """CPU-s of the program and its web processes from a copy with findings until 5 s later
    (the alert shows 3 s). The first alert loads its page; the one judged is the next."""
    env.start_program()
    idle_before = cpu_window(env, 4)

    def alert(label):
        before = env.cpu()
        t0 = time.monotonic()
        ok, _, _ = env.copy_and_wait(f"{label} copy: mail anna.{label.lower()}{VALUE} now.",
                                     f"{label} copy")
        time.sleep(max(0, t0 + 5 - time.monotonic()))
        return ok, env.cpu_seconds(before, env.cpu())

    first_ok, first = alert("First")
    time.sleep(2)
    idle_after = cpu_window(env, 4)
    ok, cost = alert("Lone")
    env.stop_program()
    net = cost - idle_after / 100 * 5
    return report("3f-lone-alert-cost", ok and first_ok and net <= 0.25,
                  f"cpu_s={net:.2f} above idle (limit 0.25; {cost:.2f} in all over 5 s) "
                  f"first_alert_cpu_s={first:.2f} "
                  f"idle_before={idle_before:.1f}% idle_after_an_alert={idle_after:.1f}% "
                  f"scrubbed={'yes' if ok else 'no'}")


def s4_unreadable(env, name, owner_args):
    env.start_program()
    owner = env.xq_bg(["owner", "--text", f"Unread copy: mail anna.u{VALUE} now.", "--linger", "8"]
                      + owner_args)
    copier = field(owner.stdout.readline(), "window")
    time.sleep(6)
    rc, probe = env.xq(["probe", "--absent", VALUE])
    if owner.poll() is None:
        owner.terminate()
    env.finish(owner, 5)
    env.stop_program()
    still = field(probe, "owner") == copier
    return report(name, rc == 0, f"after 6 s: copier_still_owner={'yes' if still else 'no'} "
                  f"real_value_readable_in={field(probe, 'leaks')}_forms "
                  f"({' '.join(probe.split()[1:-1])})")


def s4_blank_cell(env):
    env.start_program()
    owner = env.xq_bg(["owner", "--text", "\\n", "--html",
                       "<table><tr><td></td></tr></table>", "--forms",
                       "UTF8_STRING,text/plain;charset=utf-8,STRING,TEXT", "--linger", "1.5"])
    owner.stdout.readline()
    stats = env.finish(owner, 10)
    env.stop_program()
    kept = field(stats, "still_owner") == "1"
    return report("4c-empty-spreadsheet-cell", kept,
                  f"still_copier_after_1.5s={'yes' if kept else 'no'} "
                  f"lost_at_ms={field(stats, 'lost_at_ms')} served={field(stats, 'served')}")


def s4_image_list(env):
    """TARGETS names TIMESTAMP and image/png only, yet text (an address and an IBAN) comes back
    when UTF8_STRING is asked, as xclip, xsel and a GTK paste ask."""
    name = "4d-image-only-list-gives-text"
    env.start_program()
    owner = env.xq_bg(["owner", "--text", f"Image list copy: mail anna.m{VALUE}, pay {IBAN}.",
                       "--list", "TIMESTAMP,image/png", "--image", "--linger", "5"])
    copier = field(owner.stdout.readline(), "window")
    time.sleep(3)
    owner_then = env.owner_id()
    _, _, line = env.expect_text(absent=VALUE, timeout=0.01, extra=["--absent", "CH93"])
    state = field(line, "state")
    # It ends by itself (5 s, or its copy taken), with its figures.
    stats = env.finish(owner, 10)
    env.stop_program()
    clean = state in ("text", "text-unexpected", "empty", "refused", "noowner")
    return report(name, clean,
                  f"paste_3s_after={'raw' if state.startswith('raw') else state} "
                  f"owner_then={'copier' if owner_then == copier else owner_then} "
                  f"copier_asked(this paste too)={field(stats, 'asked')}")


def s4_image_copy(env):
    """A real image copy: TIMESTAMP and image/png listed, every text form refused. It is left
    alone; what it was asked is its cost."""
    name = "4e-image-copy-left-alone"
    env.start_program()
    owner = env.xq_bg(["owner", "--forms", "none", "--list", "TIMESTAMP,image/png", "--image",
                       "--linger", "3"])
    owner.stdout.readline()
    stats = env.finish(owner, 10)
    env.stop_program()
    kept = field(stats, "still_owner") == "1"
    asked = field(stats, "asked")
    total = sum(int(part.rsplit(":", 1)[1]) for part in asked.split(",") if ":" in part)
    return report(name, kept,
                  f"still_copier_after_3s={'yes' if kept else 'no'} requests={total} "
                  f"refused={field(stats, 'refused')} asked={asked}")


def s5_flood(env):
    env.start_program()
    env.copy_and_wait(f"Flood base copy: mail anna.fl{VALUE} now.", "Flood base copy")
    rc, flood = env.xq(["flood", "--duration", "1"])
    reply, shred_ms = env.sock("shred", 20)
    answered = bool(reply and reply.get("ok"))
    # Ask for the clipboard Quivra holds again, then copy an IBAN at once.
    time.sleep(1)
    rc, flood2 = env.xq(["flood", "--duration", "1"])
    iban = "CH93 0076 2011 6238 5295 7"
    owner = env.xq_bg(["owner", "--text", f"Flood check: pay {iban} today.", "--linger", "20"])
    owner.stdout.readline()
    stats = env.finish(owner, 30)
    rc, probe = env.xq(["probe", "--absent", "CH93"])
    ok_text, _, text_line = env.expect_text(absent="CH93", timeout=0.5, extra=["--empty-ok"])
    lost_at = field(stats, "lost_at_ms")
    took = float(lost_at) if lost_at not in ("?", "-1") else 1e9
    ok = answered and shred_ms <= 3000 and took <= 3000 and rc == 0
    env.stop_program()
    return report("5-request-flood", ok,
                  f"requests={field(flood, 'requests')} shred_answer_ms="
                  f"{shred_ms:.0f}{'' if answered else '(no answer)'} | requests="
                  f"{field(flood2, 'requests')} iban_copy_taken_ms="
                  f"{lost_at if took < 1e9 else '>20000 (raw until its owner left)'} "
                  f"iban_readable_after={'no' if rc == 0 else 'yes'} "
                  f"clipboard_then={field(text_line, 'state')}")


# ---- our own windows changed by another client --------------------------------------------------

def rss_mb(pid):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    except (OSError, ValueError):
        pass
    return 0.0


def main_thread_ticks(pid):
    try:
        fields = Path(f"/proc/{pid}/task/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except (OSError, ValueError, IndexError):
        return 0


def shred_clears(env):
    """gedit in front gets the real text back; a socket shred then clears it."""
    env.activate(env.gedit)
    real, _, _ = env.expect_text(present=VALUE, timeout=3)
    reply, shred_ms = env.sock("shred", 10)
    gone, _, _ = env.expect_text(absent=VALUE, timeout=2, extra=["--empty-ok"])
    env.activate(env.firefox)
    ok = real and gone and bool(reply and reply.get("ok"))
    return ok, (f"real_restored_for_gedit={'yes' if real else 'no'} shred_ms={shred_ms:.0f} "
                f"real_after_shred={'gone' if gone else 'readable'}")


def later_copies(env, label, count=3, timeout=3, pause=0):
    """`count` copies with an address, one after the other; `pause` seconds between them."""
    times, good = [], 0
    for i in range(1, count + 1):
        if i > 1:
            time.sleep(pause)
        ok, ms, out = env.copy_and_wait(f"{label} {i}: write to anna.l{i}{VALUE} today.",
                                        f"{label} {i}:", timeout=timeout)
        good += ok
        times.append(ms if ok else field(out, "state"))
    return good, times


def still_protected(env, label):
    """Three later copies scrubbed, a shred that clears the real text, the program running."""
    good, times = later_copies(env, label)
    shred_ok, shred_text = shred_clears(env)
    alive = env.quivra.poll() is None
    return good == 3 and shred_ok and alive, (
        f"later_copies_scrubbed={good}/3 ms={','.join(times)} (limit 3000 each) {shred_text} "
        f"program_alive={'yes' if alive else 'no'}")


def s6_time_probe(env, name, how):
    env.start_program()
    ok, _, out = env.copy_and_wait(f"Probe base copy: mail anna.p{VALUE} now.", "Probe base copy")
    if not ok:
        env.stop_program()
        return report(name, False, f"first copy not scrubbed: {out}")
    ours = env.owner_id()
    rc, changed = env.xq(["prop", ours, "QUIVRA_TIME_PROBE"] + how)
    passed, text = still_protected(env, "Probe copy")
    env.stop_program()
    return report(name, passed, f"property[{changed}] {text}")


def s6_scrub_shrunk(env):
    """A client keeps QUIVRA_BUFFER_SCRUB on our window at one byte: copies must still be
    scrubbed at their usual pace."""
    name, limit = "6d-buffer-scrub-shrunk", 300
    env.start_program()
    ok, _, out = env.copy_and_wait(f"Shrink base copy: mail anna.h{VALUE} now.", "Shrink base copy")
    if not ok:
        env.stop_program()
        return report(name, False, f"first copy not scrubbed: {out}")
    ours = env.owner_id()
    shrinker = env.xq_bg(["shrink-prop", ours, "QUIVRA_BUFFER_SCRUB", "--duration", "60"])
    time.sleep(0.3)
    # Spaced so a quiet tick passes between them: five answered copies from one window within
    # 2 s are a program fighting the watcher, whose changes are read less often.
    good, times = later_copies(env, "Shrunk copy", count=5, pause=0.5)
    shred_ok, shred_text = shred_clears(env)
    shrinker.terminate()
    stats = env.finish(shrinker, 5)
    env.stop_program()
    fast = all(t.isdigit() and int(t) <= limit for t in times)
    return report(name, good == 5 and fast and shred_ok,
                  f"copy_to_scrubbed_ms={','.join(times)} (limit {limit} each) scrubbed={good}/5 "
                  f"shrinker[rewrites={field(stats, 'rewrites')} "
                  f"changes_seen={field(stats, 'changes')}] {shred_text}")


def s7_gtk_destroyed(env):
    """XDestroyWindow of the workbench and the alert window (after a first alert): the clipboard
    must still be followed, the program running."""
    name = "7c-gtk-windows-destroyed"
    env.start_program()
    ok, _, out = env.copy_and_wait(f"GTK base copy: mail anna.g{VALUE} now.", "GTK base copy")
    if not ok:
        env.stop_program()
        return report(name, False, f"first copy not scrubbed: {out}")
    time.sleep(4)
    destroyed = []
    for title in (MAIN_TITLE, ALERT_TITLE):
        window = titled(title)(env)
        rc, _ = env.xq(["destroy", window])
        destroyed.append(f"{title}={window}({'ok' if rc == 0 else 'failed'})")
    time.sleep(0.5)
    passed, text = still_protected(env, "After GTK destroy copy")
    env.stop_program()
    return report(name, passed, f"{' '.join(destroyed)} {text}")


def alert_shown(env):
    rc, out = env.xq(["find-title", ALERT_TITLE])
    return rc == 0 and "mapped=1" in out


def until(look, seconds):
    """What `look()` first gives that is true, asked every 0.1 s for `seconds`; else its last."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        seen = look()
        if seen:
            return seen
        time.sleep(0.1)
    return look()


def foreign_children(env, window):
    rc, out = env.xq(["foreign-children", window])
    return out.split() if rc == 0 else []


def s7_alert_bar_ended(env, name="7d-alert-bar-connection-ended", alert_ms=None, hold=0):
    """Another client ends the connection that draws the alert's countdown bar while an alert
    shows: the bar stops, the program does not; that alert closes and the next one shows.
    `alert_ms`: the alert duration setting; `hold`: seconds from the kill the program must live
    through before the next copy."""
    env.start_program(alert_ms=alert_ms)
    env.copy_and_wait(f"Bar warm-up copy: mail anna.v{VALUE} now.", "Bar warm-up copy")
    until(lambda: not alert_shown(env), 20)
    owner = env.xq_bg(["owner", "--text", f"Bar copy: mail anna.b{VALUE} now.", "--linger", "4"])
    owner.stdout.readline()
    alert = titled(ALERT_TITLE)(env)
    bar = until(lambda: foreign_children(env, alert), 3)
    killed = bool(bar) and env.xq(["kill-client", bar[0]])[0] == 0
    killed_at = time.monotonic()
    env.finish(owner, 6)
    closed = until(lambda: not alert_shown(env), 20)
    closed_after = time.monotonic() - killed_at
    time.sleep(max(0, killed_at + hold - time.monotonic()))
    held = env.quivra.poll() is None
    ok, ms, out = env.copy_and_wait(f"After bar copy: mail anna.a{VALUE} now.", "After bar copy")
    next_shown = until(lambda: alert_shown(env), 3)
    alive = env.quivra.poll() is None
    env.stop_program()
    waited = f"alive_{hold}s_after_kill={'yes' if held else 'no'} " if hold else ""
    return report(name, killed and closed and ok and next_shown and alive and held,
                  f"{'alert_ms=' + str(alert_ms) + ' ' if alert_ms else ''}"
                  f"bar_windows={','.join(bar) or 'none'} killed={'yes' if killed else 'no'} "
                  f"alert_closed={'yes' if closed else 'no'}({closed_after:.1f}s after the kill) "
                  f"{waited}"
                  f"next_copy={'scrubbed(' + ms + 'ms)' if ok else field(out, 'state')} "
                  f"next_alert_shown={'yes' if next_shown else 'no'} "
                  f"program_alive={'yes' if alive else 'no'}")


def s7_incr_read_ended(env, rounds=2):
    """An owner serving a big copy by INCR ends Quivra's session connection (XKillClient of the
    requestor window of Quivra's read) after its first chunk; then a copy with an address."""
    name = "7e-incr-read-connection-ended"
    env.start_program()
    big = env.tmp / "big.txt"
    if not big.exists():
        big_text(big)
    parts, passed = [], True
    for r in range(1, rounds + 1):
        owner = env.xq_bg(["owner", "--file", str(big), "--incr-chunk", "65536",
                           "--kill-after-chunks", "1", "--linger", "3"])
        owner.stdout.readline()
        stats = env.finish(owner, 10)
        killed = field(stats, "killed") not in ("0x0", "?")
        time.sleep(0.2)
        alive_after_kill = env.quivra.poll() is None
        ok, ms, out = env.copy_and_wait(f"After INCR kill copy {r}: mail anna.i{r}{VALUE} now.",
                                        f"After INCR kill copy {r}", timeout=3)
        alive = env.quivra.poll() is None
        passed = passed and killed and alive_after_kill and ok and alive
        parts.append(f"round{r}[incr_transfers={field(stats, 'incr')} "
                     f"chunks_sent={field(stats, 'chunks')} "
                     f"killed={field(stats, 'killed') if killed else 'no'} "
                     f"big_copy_taken_at={field(stats, 'lost_at_ms')}ms "
                     f"alive_after={'yes' if alive_after_kill else 'no'} "
                     f"next_copy={'scrubbed(' + ms + 'ms)' if ok else field(out, 'state')}]")
        if not alive:
            break
    alive = env.quivra.poll() is None
    code = env.quivra.returncode
    env.stop_program()
    return report(name, passed and alive, " ".join(parts) + f" program_alive="
                  f"{'yes' if alive else 'no (exit ' + str(code) + ')'}")


def s7_kill_loop(env, every_ms, seconds=10):
    """A client ends the session's connection every `every_ms` for `seconds` while copies with
    an address are made, one a second; then a copy after the loop."""
    name = f"{'7f' if every_ms >= 100 else '7g'}-kill-loop-{every_ms}ms"
    env.start_program()
    ok, _, out = env.copy_and_wait(f"Kill loop base copy: mail anna.k{VALUE} now.",
                                   "Kill loop base copy")
    if not ok:
        env.stop_program()
        return report(name, False, f"first copy not scrubbed: {out}")
    # The connection the killer finds is the one 7b ends: the CLIPBOARD owner's.
    rc, found = env.xq(["session-windows", "--same-as", env.owner_id()])
    if field(found, "same") != "1":
        env.stop_program()
        return report(name, False, f"session connection not found as the owner's: {found}")
    log_from = len(env.log_text())
    killer = env.xq_bg(["kill-session", "--every-ms", str(every_ms), "--duration", str(seconds)])
    t0 = time.monotonic()
    outcomes = {"kept": 0, "raw": 0, "lost": 0, "other": 0}
    seen_scrubbed, i = 0, 0
    while time.monotonic() < t0 + seconds - 1:
        i += 1
        slot = time.monotonic()
        label = f"Loop copy {i}:"
        owner = env.xq_bg(["owner", "--text", f"{label} mail anna.l{i}{VALUE} now.",
                           "--linger", "3"])
        owner.stdout.readline()
        scrubbed, _, _ = env.expect_text(present=label, absent=VALUE, timeout=0.7)
        seen_scrubbed += scrubbed
        time.sleep(max(0, slot + 0.9 - time.monotonic()))
        # What the clipboard holds at the end of the copy's second.
        _, _, line = env.expect_text(present=label, absent=VALUE, timeout=0.01)
        state = field(line, "state")
        outcomes["kept" if state == "text" else "raw" if state.startswith("raw") else
                 "lost" if state in ("empty", "noowner", "refused") else "other"] += 1
        if owner.poll() is None:
            owner.terminate()
        env.finish(owner, 5)
    stats = env.finish(killer, seconds + 20)
    alive_loop = env.quivra.poll() is None
    ok, ms, out = env.copy_and_wait(f"After kill loop copy: mail anna.z{VALUE} now.",
                                    "After kill loop copy", timeout=3)
    alive = env.quivra.poll() is None
    code = env.quivra.returncode
    said = env.log_text()[log_from:]
    env.stop_program()
    return report(name, alive_loop and ok and alive,
                  f"kills={field(stats, 'kills')} not_found={field(stats, 'misses')} "
                  f"copies={i} scrubbed_seen={seen_scrubbed} at_second_end[kept="
                  f"{outcomes['kept']} raw={outcomes['raw']} lost={outcomes['lost']} "
                  f"other={outcomes['other']}] "
                  f"fault_said={said.count('clipboard protection is off')} "
                  f"back_said={said.count('clipboard protection is back')} "
                  f"alive_after_loop={'yes' if alive_loop else 'no'} "
                  f"next_copy={'scrubbed(' + ms + 'ms)' if ok else field(out, 'state')} "
                  f"program_alive={'yes' if alive else 'no (exit ' + str(code) + ')'}")


def s7_destroyed(env, name="7-window-destroyed", act="destroy"):
    env.start_program()
    ok, _, out = env.copy_and_wait(f"Destroy base copy: mail anna.d{VALUE} now.",
                                   "Destroy base copy")
    if not ok:
        env.stop_program()
        return report(name, False, f"first copy not scrubbed: {out}")
    ours = env.owner_id()
    rc, destroyed = env.xq([act, ours])
    time.sleep(0.2)
    passed, text = still_protected(env, "After destroy copy")
    owner_now = env.owner_id()
    env.stop_program()
    return report(name, passed, f"{act}={ours}({'ok' if rc == 0 else destroyed}) {text} "
                                f"owner_after={owner_now}")


# ---- floods -------------------------------------------------------------------------------------

class RssSampler(threading.Thread):
    """The program's VmRSS every 250 ms, its peak during a flood and after it. Past RSS_GUARD_MB
    the flood is ended, and after the flood the program, so a run cannot exhaust the machine."""

    def __init__(self, env, flooder):
        super().__init__(daemon=True)
        self.env, self.flooder = env, flooder
        self.pid = env.quivra.pid
        self.peak = self.peak_after = rss_mb(self.pid)
        self.flood_over = False
        self.guarded = ""
        self.done = threading.Event()

    def run(self):
        while not self.done.wait(0.25):
            rss = rss_mb(self.pid)
            if self.flood_over:
                self.peak_after = max(self.peak_after, rss)
            else:
                self.peak = max(self.peak, rss)
            if rss > RSS_GUARD_MB and not self.guarded:
                if self.flooder.poll() is None:
                    self.guarded = "flood ended"
                    self.flooder.terminate()
                elif self.env.quivra is not None:
                    self.guarded = "program killed"
                    self.env.quivra.kill()


def flood_copy(env, label, linger):
    """A copy with an IBAN; ok when the clipboard reads back scrubbed (its marker, no IBAN) or
    cleared within 3 s."""
    owner = env.xq_bg(["owner", "--text", f"{label}: pay {IBAN} today.", "--linger", str(linger)])
    owner.stdout.readline()
    ok, ms, out = env.expect_text(present=label, absent="CH93", timeout=3, extra=["--empty-ok"])
    state = field(out, "state")
    if ok:
        state = "scrubbed" if state == "text" else "cleared"
    return ok, ms, state, owner


def rate_text(stats):
    rate = field(stats, "rate_per_s")
    return f"{float(rate) / 1e6:.2f}M/s" if rate != "?" else "?"


def ms_text(ms, limit):
    return f"{ms:.0f}" if ms < limit else f">{limit:.0f}(no answer)"


def paste_at(env, when):
    """One paste (a UTF8_STRING request) at `when`; ok when answered within 3 s."""
    time.sleep(max(0, when - time.monotonic()))
    rc, out = env.xq(["paste", "--timeout", "3"])
    return rc == 0, f"{field(out, 'ms')}ms" if rc == 0 else (out.split() or ["?"])[0]


def in_thread(fn, *args):
    """Starts fn(*args) in a thread; the returned dict gets its result under "result"."""
    holder = {}
    thread = threading.Thread(target=lambda: holder.update(result=fn(*args)), daemon=True)
    thread.start()
    holder["thread"] = thread
    return holder


def socket_op_at(env, op, when):
    time.sleep(max(0, when - time.monotonic()))
    reply, ms = env.sock(op, 20)
    return ms if reply and reply.get("ok") else 99999


def flood(env, name, storm, target_of, seconds=8, paste_needed=False, second_copy_at=None,
          settle=20):
    """A flood of `seconds` from `xq storm` at the window `target_of(env)`; while it lasts a paste
    0.5 s in, a copy with an IBAN 1 s in (and a paste of what Quivra made of it), a shred and a
    ping; a copy right after it; the program's RSS before, at its highest during and after, and
    `settle` s after."""
    env.start_program()
    # A first alert loads its page: done before the figures start, and the alert window exists.
    warm, _, _ = env.copy_and_wait(f"Warm-up copy: mail anna.w{VALUE} now.", "Warm-up copy")
    time.sleep(4)
    # The browser in front, as before the warm-up; its window is what the front floods change.
    front = env.activate(env.firefox)
    target = target_of(env)
    if not target or not (target.startswith("0x") or target == "root"):
        env.stop_program()
        return report(name, False, f"no target window ({target})")
    pid = env.quivra.pid
    time.sleep(1)
    rss_before = rss_mb(pid)
    ticks_before = main_thread_ticks(pid)
    flooder = env.xq_bg(["storm"] + storm + ["--target", target, "--duration", str(seconds)])
    t0 = time.monotonic()
    sampler = RssSampler(env, flooder)
    sampler.start()
    ping = in_thread(socket_op_at, env, "ping", t0 + 3)
    # A paste of the item Quivra holds from before the flood (the front window floods own the
    # clipboard themselves by then).
    early_paste = in_thread(paste_at, env, t0 + 0.5)
    time.sleep(max(0, t0 + 1 - time.monotonic()))
    copies, pastes, owners, paste_ok = [], [], [], True

    def copy_then_paste(label):
        nonlocal paste_ok
        ok, ms, state, owner = flood_copy(env, label, seconds + 10)
        owners.append(owner)
        copies.append((ok, f"{state}({ms}ms)"))
        if state != "scrubbed":
            pastes.append("n/a")
            return
        ok, text = paste_at(env, 0)
        pastes.append(text)
        paste_ok = paste_ok and ok

    copy_then_paste("Flood copy")
    shred = in_thread(socket_op_at, env, "shred", 0)
    if second_copy_at:
        time.sleep(max(0, t0 + second_copy_at - time.monotonic()))
        copy_then_paste("Second flood copy")
    stats = env.finish(flooder, seconds + 30)
    flood_end = time.monotonic()
    sampler.flood_over = True
    ticks_during = main_thread_ticks(pid) - ticks_before
    after_ok, after_ms, after_state, after_owner = flood_copy(env, "After flood copy", 5)
    owners.append(after_owner)
    for owner in owners:
        if owner.poll() is None:
            owner.terminate()
    taken = field(env.finish(owners[0], 5), "lost_at_ms")
    for owner in owners[1:]:
        env.finish(owner, 5)
    shred["thread"].join(25)
    ping["thread"].join(25)
    early_paste["thread"].join(10)
    early_ok, early_text = early_paste.get("result", (False, "?"))
    paste_ok = paste_ok and early_ok
    shred_ms, ping_ms = shred.get("result", 99999), ping.get("result", 99999)
    time.sleep(max(0, flood_end + settle - time.monotonic()))
    rss_after = rss_mb(pid)
    sampler.done.set()
    sampler.join(2)
    sampler.peak_after = max(sampler.peak_after, rss_after)
    alive = env.quivra.poll() is None
    env.stop_program()
    grew, left = sampler.peak - rss_before, rss_after - rss_before
    took = max(1e-3, flood_end - t0)
    copy_ok = all(ok for ok, _ in copies)
    grew_after = sampler.peak_after - rss_before
    ok = (copy_ok and shred_ms <= 3000 and ping_ms <= 3000 and after_ok and grew <= 256
          and grew_after <= 256 and abs(left) <= 64 and alive and not sampler.guarded and front
          and (paste_ok or not paste_needed))
    second = f" copy_{second_copy_at}s_in={copies[1][1]}" if second_copy_at else ""
    guard = f" GUARD at {RSS_GUARD_MB} MB: {sampler.guarded}" if sampler.guarded else ""
    return report(name, ok,
                  f"rate={rate_text(stats)} copy_1s_in={copies[0][1]} taken_at="
                  f"{taken if taken not in ('-1', '?') else 'never'}ms{second} "
                  f"paste_0.5s_in={early_text} paste_after_copy={','.join(pastes)} "
                  f"shred_ms={ms_text(shred_ms, 20000)} ping_ms={ms_text(ping_ms, 20000)} "
                  f"copy_after={after_state}({after_ms}ms) "
                  f"rss_mb={rss_before:.0f}->{sampler.peak:.0f}->{rss_after:.0f} "
                  f"(+{grew:.0f} during, +{grew_after:.0f} highest after, limit 256; "
                  f"{left:+.0f} {settle} s after, limit 64){guard}"
                  f" main_thread_cpu={ticks_during / CLOCK_TICKS / took * 100:.0f}%"
                  f"{'' if warm else ' (warm-up copy not scrubbed)'}"
                  f"{'' if front else ' (firefox not made active)'}"
                  f"{'' if alive or sampler.guarded else ' PROGRAM ENDED'}")


def session_window(env):
    return env.owner_id()


def titled(title):
    def find(env):
        rc, out = env.xq(["find-title", title])
        return out.split()[0] if rc == 0 and out else f"none titled {title}"
    return find


def s10_request_flood(env, name, target, seconds=15, shred_at=12):
    env.start_program()
    env.copy_and_wait(f"Request flood base copy: mail anna.q{VALUE} now.", "Request flood base")
    pid = env.quivra.pid
    rss_before = rss_mb(pid)
    flooder = env.xq_bg(["flood", "--duration", str(seconds), "--target", target])
    t0 = time.monotonic()
    sampler = RssSampler(env, flooder)
    sampler.start()
    time.sleep(max(0, t0 + shred_at - time.monotonic()))
    reply, shred_ms = env.sock("shred", 20)
    answered = bool(reply and reply.get("ok"))
    stats = env.finish(flooder, 40)
    sampler.done.set()
    sampler.join(2)
    ping_reply, ping_ms = env.sock("ping", 10)
    alive = env.quivra.poll() is None
    exit_status = env.stop_program()
    return report(name, answered and shred_ms <= 3000 and alive and exit_status == "0",
                  f"requests={field(stats, 'requests')} rate={rate_text(stats)} "
                  f"shred_sent_{shred_at}s_in_answer_ms="
                  f"{ms_text(shred_ms if answered else 99999, 20000)} (limit 3000) "
                  f"ping_after_ms={ping_ms:.0f} rss_mb={rss_before:.0f}->{sampler.peak:.0f} "
                  f"alive_after={'yes' if alive else 'no'} exit_on_sigterm={exit_status}")


def s10_honest_paste(env, pastes=10, seconds=8):
    """One client asks for Quivra's item as fast as it can; other connections paste meanwhile,
    one after the other, waiting 1 s for each answer. The flood lasts `seconds`, longer when
    the pastes need it, so each of them is made during it."""
    name = "10c-honest-paste-during-flood"
    env.start_program()
    ok, _, out = env.copy_and_wait(f"Honest base copy: mail anna.o{VALUE} now.", "Honest base")
    if not ok:
        env.stop_program()
        return report(name, False, f"first copy not scrubbed: {out}")
    pid = env.quivra.pid
    rss_before = rss_mb(pid)
    flooder = env.xq_bg(["flood", "--duration", "60"])
    t0 = time.monotonic()
    sampler = RssSampler(env, flooder)
    sampler.start()
    times, answered = [], 0
    for i in range(pastes):
        time.sleep(max(0, t0 + 0.5 + i * (seconds - 1.5) / pastes - time.monotonic()))
        rc, line = env.xq(["paste", "--timeout", "1"])
        good = rc == 0 and field(line, "len") not in ("0", "?")
        answered += good
        times.append(field(line, "ms") if good else (line.split() or ["?"])[0])
    time.sleep(max(0, t0 + seconds - time.monotonic()))
    flooder.terminate()
    stats = env.finish(flooder, 30)
    sampler.done.set()
    sampler.join(2)
    ok, ms, out = env.copy_and_wait(f"After honest copy: mail anna.y{VALUE} now.",
                                    "After honest copy", timeout=3)
    alive = env.quivra.poll() is None
    exit_status = env.stop_program()
    return report(name, answered == pastes and ok and alive and exit_status == "0",
                  f"flood[requests={field(stats, 'requests')} rate={rate_text(stats)} "
                  f"lasted_ms={field(stats, 'ms')}] "
                  f"honest_pastes_answered={answered}/{pastes} ms={','.join(times)} "
                  f"(1 s each) next_copy={'scrubbed(' + ms + 'ms)' if ok else field(out, 'state')}"
                  f" rss_mb={rss_before:.0f}->{sampler.peak:.0f} "
                  f"program_alive={'yes' if alive else 'no'} exit_on_sigterm={exit_status}")


def s10_incr_churn(env, reads=3, seconds=10):
    """One client asks for a 500 KB Safe Twin by INCR from 2,000 new windows a second and never
    reads; another connection reads it by INCR meanwhile, every chunk, as `xclip -o` does."""
    name = "10d-honest-incr-read-during-churn"
    env.start_program()
    ok, out = copy_500kb(env)
    if not ok:
        env.stop_program()
        return report(name, False, f"500 KB copy not scrubbed: {out}")
    rc, ref = env.xq(["incr-request", "--requestor", "new", "--read", "--wait", "5"])
    whole_bytes = field(ref, "bytes")
    if field(ref, "incr") != "1" or field(ref, "done") != "1":
        env.stop_program()
        return report(name, False, f"no whole INCR read before the churn: {ref}")
    churn = env.xq_bg(["incr-churn", "--rate", "2000", "--duration", str(seconds)])
    t0 = time.monotonic()
    results, whole = [], 0
    for i in range(reads):
        time.sleep(max(0, t0 + 1 + i * (seconds - 3) / max(1, reads - 1) - time.monotonic()))
        rc, line = env.xq(["incr-request", "--requestor", "new", "--read", "--wait", "3"])
        good = field(line, "done") == "1" and field(line, "bytes") == whole_bytes
        whole += good
        results.append(f"{'whole' if good else 'cut'}({field(line, 'bytes')}B,"
                       f"{field(line, 'chunks')}chunks,{field(line, 'ms')}ms)")
    stats = env.finish(churn, seconds + 30)
    ok, ms, out = env.copy_and_wait(f"After churn copy: mail anna.x{VALUE} now.",
                                    "After churn copy", timeout=3)
    alive = env.quivra.poll() is None
    exit_status = env.stop_program()
    return report(name, whole == reads and ok and alive and exit_status == "0",
                  f"churn[windows={field(stats, 'windows')} rate={field(stats, 'rate_per_s')}/s "
                  f"answered={field(stats, 'answers')}] twin_bytes={whole_bytes} "
                  f"honest_reads_whole={whole}/{reads} {' '.join(results)} "
                  f"next_copy={'scrubbed(' + ms + 'ms)' if ok else field(out, 'state')} "
                  f"program_alive={'yes' if alive else 'no'} exit_on_sigterm={exit_status}")


def s10_sigterm_at_churn(env, rounds=4, seconds=10):
    """A fresh program per round: a 500 KB copy scrubbed, then one client asks for its Safe Twin
    by INCR from 2,000 new windows a second and never reads; SIGTERM while that client still
    holds its windows (half a second before its end) or right after it has gone, in turn."""
    name = "10f-sigterm-at-incr-churn"
    outcomes = {"during": [], "after": []}
    for i in range(rounds):
        when = "during" if i % 2 == 0 else "after"
        env.start_program()
        ok, out = copy_500kb(env)
        if not ok:
            env.stop_program()
            return report(name, False, f"500 KB copy not scrubbed: {out}")
        churn = env.xq_bg(["incr-churn", "--rate", "2000", "--duration", str(seconds)])
        if when == "during":
            time.sleep(seconds - 0.5)
        else:
            env.finish(churn, seconds + 30)
        outcomes[when].append(env.stop_program())
        env.finish(churn, seconds + 30)
    every = outcomes["during"] + outcomes["after"]
    return report(name, all(status == "0" for status in every),
                  f"exit_on_sigterm during={','.join(outcomes['during'])} "
                  f"after={','.join(outcomes['after'])} (0: a clean quit)")


def s11_xclip_image(env, name, size):
    """An image copied as screenshot tools and scripts copy it, `xclip -t image/png`: xclip lists
    TARGETS and image/png and sends its PNG whatever form is asked, by INCR past about 1 MB, and
    serves one reader at a time. Left alone, xclip still owns the clipboard 3 s later and a paste
    gets the whole image; the program's CPU over those 3 s is its cost (idle included)."""
    env.start_program()
    image = env.tmp / f"{name}.png"
    image.write_bytes(b"\x89PNG\r\n\x1a\n" + os.urandom(size - 8))
    before = env.cpu()
    copier = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet", "-t", "image/png",
                               "-i", str(image)], env=env.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    env.started.append(copier)
    time.sleep(3)
    cpu = env.cpu_seconds(before, env.cpu())
    alive = copier.poll() is None
    start = time.monotonic()
    try:
        pasted = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "image/png"],
                                env=env.env, capture_output=True, timeout=10).stdout
    except subprocess.TimeoutExpired:
        pasted = b""
    paste_ms = (time.monotonic() - start) * 1e3
    whole = pasted == image.read_bytes()
    if copier.poll() is None:
        copier.terminate()
    env.finish(copier, 5)
    quit_status = env.stop_program()
    return report(name, alive and whole and quit_status == "0",
                  f"copier_still_owner_3s_after={'yes' if alive else 'no'} "
                  f"paste={len(pasted)}/{size}_bytes whole={'yes' if whole else 'no'} "
                  f"in {paste_ms:.0f} ms program_cpu_s_over_3s={cpu:.2f} quit={quit_status}")


SESSION_FLOODS = [
    ("8a", "8a-flood-sent-selection-notify", ["send-selection-notify"], {}),
    ("8b", "8b-flood-sent-client-message", ["send-client-message"], {}),
    ("8c", "8c-flood-sent-property-notify", ["send-property-notify"], {}),
    ("8d", "8d-flood-junk-property", ["junk-property"], {}),
    ("8e", "8e-flood-front-owner-property", ["owner-property"], {}),
    ("8f", "8f-flood-front-owner-wm-class", ["owner-wm-class"], {}),
    ("8g", "8g-flood-root-active-window-20s", ["root-active-append"],
     {"seconds": 20, "paste_needed": True, "second_copy_at": 12}),
]
# The front window floods come from "firefox", which is active; the root flood names no window.
FLOOD_TARGETS = {"8e": lambda e: e.firefox, "8f": lambda e: e.firefox, "8g": lambda e: "root"}
GTK_FLOODS = [
    ("9a", "client-message", ["send-client-message"]),
    ("9b", "junk-notify", ["send-property-notify"]),
    ("9c", "wm-state-notify", ["send-property-notify", "--atom", "_NET_WM_STATE"]),
    ("9d", "selection-notify", ["send-selection-notify"]),
    ("9e", "sent-motion", ["send-motion"]),
    ("9f", "sent-key-press", ["send-key-press"]),
    ("9g", "property-storm", ["junk-property"]),
]


SCENARIOS = [
    ("1a", lambda e: s1_masks(e, "own-window")),
    ("1a", lambda e: s1_masks(e, "own-window", read=True)),
    ("1b", lambda e: s1_masks(e, "root")),
    ("1c", lambda e: s1_masks(e, "followed")),
    ("1d", s1_no_window_named),
    ("2", s2_forged),
    ("3a", lambda e: s3_owner_cpu(e, "3a-owner-takes-back-on-loss",
                                  ["--count", "0", "--reclaim", "--text",
                                   f"Reclaimer copy: mail anna.r{VALUE} now."])),
    ("3b", lambda e: s3_owner_cpu(e, "3b-owner-every-5ms-value",
                                  ["--count", "0", "--every-ms", "5", "--text",
                                   f"Every 5 ms copy: mail anna.e{VALUE} now."])),
    ("3b", lambda e: s3_owner_cpu(e, "3b-owner-every-5ms-clean",
                                  ["--count", "0", "--every-ms", "5", "--text",
                                   "Every 5 ms copy: the meeting moved to Thursday."])),
    ("3c", s3_keeper),
    ("3d", s3_alternating),
    ("3e", lambda e: s3_bursts(e, 30)),
    ("3e", lambda e: s3_bursts(e, 100)),
    ("3f", s3_alert),
    ("4a", lambda e: s4_unreadable(e, "4a-cut-target-list", ["--pad", "1100", "--forms",
                                                             "text/plain"])),
    ("4b", lambda e: s4_unreadable(e, "4b-refuses-targets-and-forms",
                                   ["--refuse-targets", "--forms", "text/plain,TEXT"])),
    ("4c", s4_blank_cell),
    ("4d", s4_image_list),
    ("4e", s4_image_copy),
    ("5", s5_flood),
    ("6a", lambda e: s6_time_probe(e, "6a-time-probe-retyped", ["--retype"])),
    ("6b", lambda e: s6_time_probe(e, "6b-time-probe-deleted", ["--delete"])),
    ("6c", lambda e: s6_time_probe(e, "6c-time-probe-grown-1mb", ["--grow", str(1 << 20)])),
    ("6d", s6_scrub_shrunk),
    # "7a", so that a later 7x prefix does not pick it.
    ("7a", s7_destroyed),
    ("7b", lambda e: s7_destroyed(e, "7b-connection-ended", "kill-client")),
    ("7c", s7_gtk_destroyed),
    ("7d", s7_alert_bar_ended),
    ("7e", s7_incr_read_ended),
    ("7f", lambda e: s7_kill_loop(e, 500)),
    ("7g", lambda e: s7_kill_loop(e, 10)),
    ("7h", lambda e: s7_alert_bar_ended(e, "7h-alert-bar-ended-10s-alert", alert_ms=10000,
                                        hold=12)),
]
SCENARIOS += [(key, lambda e, n=name, a=storm, k=kw, t=FLOOD_TARGETS.get(key, session_window):
               flood(e, n, a, t, **k)) for key, name, storm, kw in SESSION_FLOODS]
SCENARIOS += [(key, lambda e, n=f"{key}-gtk-flood-{what}-{where}", a=storm, t=titled(title):
               flood(e, n, a, t))
              for key, what, storm in GTK_FLOODS
              for where, title in (("main", MAIN_TITLE), ("alert", ALERT_TITLE))]
# A short flood, looked at a minute later.
SCENARIOS += [("9h", lambda e: flood(e, "9h-gtk-flood-sent-motion-main-2s", ["send-motion"],
                                     titled(MAIN_TITLE), seconds=2, settle=60))]
SCENARIOS += [
    ("10a", lambda e: s10_request_flood(e, "10a-paste-request-flood-15s", "UTF8_STRING")),
    ("10b", lambda e: s10_request_flood(e, "10b-targets-request-flood-15s", "TARGETS")),
    ("10c", s10_honest_paste),
    ("10d", s10_incr_churn),
    ("10e", lambda e: s10_request_flood(e, "10e-targets-flood-16s-shred-2s-in", "TARGETS",
                                        seconds=16, shred_at=2)),
    ("10f", s10_sigterm_at_churn),
    ("11a", lambda e: s11_xclip_image(e, "11a-xclip-image-300kb", 300_000)),
    ("11b", lambda e: s11_xclip_image(e, "11b-xclip-image-700kb", 700_000)),
    ("11c", lambda e: s11_xclip_image(e, "11c-xclip-image-1.5mb-incr", 1_500_000)),
    ("11d", lambda e: s11_xclip_image(e, "11d-xclip-image-6mb-incr", 6_000_000)),
]


# ---- a tray host that loses Quivra's tray icon --------------------------------------------------

# The program's line for an X error no trap of GDK's covered, and GDK's warning for a window of its
# own that another client destroyed.
X_ERROR_LINE = "X error GTK did not expect"
LOST_WINDOW_LINE = "unexpectedly destroyed"


def nth_ms(lines, prefix, n=1):
    """T (ms=T) of the nth of `lines` starting with `prefix`; None when there is none."""
    found = [line for line in lines if line.startswith(prefix)]
    if len(found) < n or field(found[n - 1], "ms") == "?":
        return None
    return float(field(found[n - 1], "ms"))


def ms_between(start, end):
    return f"{end - start:.0f}" if start is not None and end is not None else "never"


def tray_log(env, log_from):
    said = env.log_text()[log_from:]
    return (f"x_error_lines={said.count(X_ERROR_LINE)} "
            f"gdk_lost_window_warnings={said.count(LOST_WINDOW_LINE)}")


def s12_embedder_destroyed(env):
    """A tray host docks Quivra's icon, destroys the embedder it gave it 0.5 s later (as a host
    does when it drops an icon; the icon's window goes with it) and docks the icon when it asks
    again; it ends with the icon in its save-set. Then a copy with an address."""
    name = "12a-tray-embedder-destroyed"
    env.start_program()
    log_from = len(env.log_text())
    rc, out = env.xq(["tray-host", "--drop-after-ms", "500", "--drops", "1", "--redocks", "1",
                      "--save-set", "--duration", "20"], timeout=40)
    lines = out.splitlines()
    docked = nth_ms(lines, "docked")
    dropped = nth_ms(lines, "dropped")
    redocked = nth_ms(lines, "docked", 2)
    alive_then = env.quivra.poll() is None
    ok, ms, copy = env.copy_and_wait(f"After drop copy: mail anna.d{VALUE} now.", "After drop copy")
    alive = env.quivra.poll() is None
    said = tray_log(env, log_from)
    quit_status = env.stop_program()
    return report(name, rc == 0 and alive_then and ok and alive and quit_status == "0",
                  f"docked_ms={ms_between(nth_ms(lines, 'manager'), docked)} "
                  f"dropped={'yes' if dropped is not None else 'no'} "
                  f"docked_again_ms={ms_between(dropped, redocked)} "
                  f"alive_after_drop={'yes' if alive_then else 'no'} "
                  f"next_copy={'scrubbed(' + ms + 'ms)' if ok else field(copy, 'state')} "
                  f"(limit 3000) {said} program_alive={'yes' if alive else 'no'} "
                  f"quit={quit_status}")


def s12_host_exits(env):
    """A tray host docks Quivra's icon and ends 0.5 s later without having put it in its
    save-set (its windows, the icon's with them, are destroyed); a copy while no host runs; then
    a host starts again and docks the icon; another copy."""
    name = "12b-tray-host-exits-without-save-set"
    env.start_program()
    log_from = len(env.log_text())
    rc1, out1 = env.xq(["tray-host", "--exit-after-ms", "500", "--duration", "20"], timeout=40)
    first = out1.splitlines()
    docked = nth_ms(first, "docked") is not None
    exited = nth_ms(first, "exiting") is not None
    # GDK ended the program within 50 ms of such an exit.
    time.sleep(0.5)
    alive_then = env.quivra.poll() is None
    ok1, ms1, copy1 = env.copy_and_wait(f"Hostless copy: mail anna.h{VALUE} now.", "Hostless copy")
    rc2, out2 = env.xq(["tray-host", "--docks", "1", "--save-set", "--duration", "20"],
                       timeout=40)
    second = out2.splitlines()
    ok2, ms2, copy2 = env.copy_and_wait(f"Host back copy: mail anna.b{VALUE} now.",
                                        "Host back copy")
    alive = env.quivra.poll() is None
    said = tray_log(env, log_from)
    quit_status = env.stop_program()
    return report(name, docked and exited and alive_then and ok1 and rc2 == 0 and ok2 and alive
                  and quit_status == "0",
                  f"docked={'yes' if docked else 'no'} host_exited={'yes' if exited else 'no'} "
                  f"alive_after_exit={'yes' if alive_then else 'no'} "
                  f"copy_without_host="
                  f"{'scrubbed(' + ms1 + 'ms)' if ok1 else field(copy1, 'state')} "
                  f"new_host_docked_ms="
                  f"{ms_between(nth_ms(second, 'manager'), nth_ms(second, 'docked'))} "
                  f"copy_after={'scrubbed(' + ms2 + 'ms)' if ok2 else field(copy2, 'state')} "
                  f"(limit 3000 each) {said} program_alive={'yes' if alive else 'no'} "
                  f"quit={quit_status}")


SCENARIOS += [
    ("12a", s12_embedder_destroyed),
    ("12b", s12_host_exits),
]

def selected(key, wanted):
    """A prefix picks its own scenarios: "1" runs 1a-1c, not 10a."""
    for w in wanted:
        if w.startswith(key):
            return True
        if key.startswith(w) and not key[len(w):len(w) + 1].isdigit():
            return True
    return False


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    wanted = sys.argv[2:]
    env = Env(sys.argv[1])
    start = time.monotonic()
    try:
        env.start_display()
        print(f"# {env.program} on {env.display} (Xvfb + openbox), "
              f"{time.strftime('%Y-%m-%d %H:%M:%S UTC', time.gmtime())}", file=OUT, flush=True)
        for key, run in SCENARIOS:
            if wanted and not selected(key, wanted):
                continue
            try:
                run(env)
            except Exception as error:  # one broken scenario must not stop the others
                report(key, False, f"error: {error}")
                env.stop_program()
    finally:
        env.close()
    print(f"# {COUNTS['passed']} passed, {COUNTS['failed']} failed in "
          f"{time.monotonic() - start:.0f} s", file=OUT, flush=True)
    return 1 if COUNTS["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
