"""The editor's commands as a user waits for them, in the real app under Xvfb
and, beside it, in headless Chromium (bench/page/commands.mjs).

Each command is given as input (XTest keys and pointer on the app's window)
and timed from that input to the last frame that reaches the screen in the
canvas's area, as X Damage reports on the window (GTK draws the window with
cairo, each frame a damage of the window's pixels). A command has ended when
the canvas has had no new frame for QUIET_MS and the page has answered F9
(bench/page/probe.js), which it does only once the work queued before it is
done, so frames drawn by work that paused longer than QUIET_MS are counted
too. Frames per second while dragging are damage frames as well, not canvas
draws.

The page is driven only through keys, the pointer and the native side's
entry points (a project opened through a second `tarnwick FILE`, a paste
through the system clipboard); the probe's one read-only state (object and
selection counts, the view's transform, the canvas's place) is all it reads.
"""

import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import benchlib as b

QUIET_MS = 120
# Frames closer than this in time are one frame (a frame's damage comes as
# several rectangles).
FRAME_GAP_MS = 3
DRAG_SECONDS = 2.0
MOTION_HZ = 125

FIXTURES = os.path.join(b.ROOT, "bench", "fixtures", "documents.mjs")
PROBE = os.path.join(b.ROOT, "bench", "page", "probe.js")


# ------------------------------------------------------------- documents

# Where each document's objects are, in page units: a point on one object,
# a band that holds about 200 objects (rubber-band selection), a point inside
# the whole document (to drag everything by), and how many objects a paste
# adds.
DIAGRAM_BOX = lambda i: (40 + (i % 50) * 200, 40 + (i // 50) * 120, 120, 60)  # noqa: E731


def centre(box):
    return (box[0] + box[2] / 2, box[1] + box[3] / 2)


DOCUMENTS = {
    "diagram-2000": {
        "title": "2,000 labelled boxes + 2,000 bound arrows",
        "objects": 6000,
        "one": centre(DIAGRAM_BOX(20 * 50 + 25)),
        "band": ((-200, -200), (40 + 49 * 200 + 140, 40 + 1 * 120 + 80)),
        "band_at": centre(DIAGRAM_BOX(10)),
        "all_at": centre(DIAGRAM_BOX(20 * 50 + 25)),
        "drags": True,
    },
    "objects-10000": {"title": "10,000 objects", "objects": 10000, "all_at": (50, 30), "drags": False},
    "objects-50000": {"title": "50,000 objects", "objects": 50000, "all_at": (50, 30), "drags": False},
}
PASTED = 5000


def make_documents(folder):
    if not os.path.exists(os.path.join(folder, "paste-5000.json")):
        subprocess.run(["node", FIXTURES, folder], cwd=b.ROOT, check=True)
    return folder


# ------------------------------------------------------------------ X side

class Screen:
    """XTest input and the X Damage of one window, on connections of their own."""

    def __init__(self, display_name, window_id):
        from Xlib import X, display as xdisplay
        from Xlib.ext import damage  # noqa: F401  (loads the extension)
        self.X = X
        self.input = xdisplay.Display(display_name)
        self.events = xdisplay.Display(display_name)
        self.window_id = window_id
        window = self.events.create_resource_object("window", window_id)
        if not self.events.has_extension("DAMAGE"):
            raise RuntimeError("the X server has no DAMAGE extension")
        self.events.damage_query_version()
        self.damage = window.damage_create(damage.DamageReportRawRectangles)
        self.events.sync()
        self.notify = self.events.extension_event.DamageNotify
        self.lock = threading.Lock()
        self.rects = []  # (epoch ms, x, y, width, height) in window coordinates
        self.running = True
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.keycodes = {}

    def _read(self):
        connection = self.events
        while self.running:
            try:
                while connection.pending_events():
                    event = connection.next_event()
                    if event.type == self.notify:
                        a = event.area
                        with self.lock:
                            self.rects.append((b.now_ms(), a.x, a.y, a.width, a.height))
                select.select([connection.fileno()], [], [], 0.05)
            except Exception:  # the window went away with the app
                return

    def stop(self):
        self.running = False
        self.reader.join(timeout=1)
        for connection in (self.input, self.events):
            try:
                connection.close()
            except Exception:
                pass

    def window_origin(self):
        window = self.input.create_resource_object("window", self.window_id)
        at = window.translate_coords(self.input.screen().root, 0, 0)
        return -at.x, -at.y

    # -- input
    def keycode(self, name):
        from Xlib import XK
        if name not in self.keycodes:
            self.keycodes[name] = self.input.keysym_to_keycode(XK.string_to_keysym(name))
        return self.keycodes[name]

    def key(self, combo):
        """A key combination such as "Control_L+Shift_L+z"; the epoch ms it was sent."""
        from Xlib.ext import xtest
        codes = [self.keycode(k) for k in combo.split("+")]
        for code in codes:
            xtest.fake_input(self.input, self.X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self.input, self.X.KeyRelease, code)
        self.input.flush()
        return b.now_ms()

    def move(self, x, y):
        from Xlib.ext import xtest
        xtest.fake_input(self.input, self.X.MotionNotify, x=int(round(x)), y=int(round(y)))
        self.input.flush()
        return b.now_ms()

    def button(self, press):
        from Xlib.ext import xtest
        xtest.fake_input(self.input, self.X.ButtonPress if press else self.X.ButtonRelease, 1)
        self.input.flush()
        return b.now_ms()

    # -- frames
    def frames(self, since, until=None, area=None):
        """Frame times (epoch ms) of damage in area (x, y, w, h) between since and until."""
        with self.lock:
            rects = list(self.rects)
        times = []
        for t, x, y, w, h in rects:
            if t < since or (until is not None and t > until):
                continue
            if area and (x + w <= area[0] or y + h <= area[1] or x >= area[0] + area[2] or y >= area[1] + area[3]):
                continue
            if not times or t - times[-1] > FRAME_GAP_MS:
                times.append(t)
        return times


class AppUnderTest:
    """The real app on the bench's copy of the editor page, with the probe."""

    def __init__(self, session, shell, folder):
        self.session = session
        # A bus of its own, so that a second `tarnwick FILE` finds this one,
        # and storage of its own: the document this app keeps when it quits
        # must not come back in the next app, or in the other figures' apps.
        self.bus = b.harness.SessionBus(session.base_env())
        self.storage = tempfile.mkdtemp(prefix="storage-", dir=session.scratch)
        self.env = dict(self.bus.env(), **{key: os.path.join(self.storage, folder) for key, folder in (
            ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
            ("XDG_STATE_HOME", "state"))})
        shell.extra_env = dict(shell.extra_env, **self.env)
        self.running = shell.launch(folder=folder)
        self.app = self.running.app
        self.screen = None
        try:
            self._start(session)
        except BaseException:
            self.stop()
            raise

    def _start(self, session):
        self.app.wait_for_report("ready", 60)
        window = self.app.wait_for_window()[0]
        b.xdo(session, "windowfocus", "--sync", str(window))
        self.screen = Screen(session.display.name, window)
        self.states = 0
        self.offset = (0, 0)
        self.area = None
        # Where the page's (0, 0) is in the window: the pointer moved to a
        # known place, and the page asked where it saw it.
        ox, oy = self.screen.window_origin()
        self.screen.move(ox + 400, oy + 300)
        time.sleep(0.1)
        self.screen.move(ox + 401, oy + 301)
        state = self.state()
        if not state.get("pointer"):
            raise RuntimeError("the page saw no pointer motion")
        self.offset = (401 - state["pointer"]["x"], 301 - state["pointer"]["y"])
        self.origin = (ox, oy)
        self.inner = state["inner"]
        self.update_area(state)

    def update_area(self, state):
        c = state["canvas"]
        self.area = (c["left"] + self.offset[0], c["top"] + self.offset[1], c["width"], c["height"])
        self.transform = state["transform"]

    def state(self, timeout=120):
        """F9, and the page's answer once it has handled what came before (a
        page that does not answer in time raises TimeoutError)."""
        self.states += 1
        count = self.states
        self.screen.key("F9")

        def found():
            reports = [v for k, v in self.app.page_reports() if k == "state"]
            return reports[count - 1] if len(reports) >= count else None
        return self.app.wait_for(found, timeout, "the page's state")

    def root_point(self, page_point):
        """Root-window coordinates of a point in page units, through the view's transform."""
        a, _, _, d, e, f = self.transform
        x = self.area[0] + a * page_point[0] + e
        y = self.area[1] + d * page_point[1] + f
        return self.origin[0] + x, self.origin[1] + y

    def settle(self, t0, timeout):
        """The input at t0 until its last frame in the canvas: (ms, frames, state);
        ms is None when the page handled it without a frame."""
        deadline = t0 + timeout * 1000
        while True:
            frames = self.screen.frames(t0, area=self.area)
            if b.now_ms() - (frames[-1] if frames else t0) >= QUIET_MS:
                break
            if b.now_ms() > deadline:
                raise TimeoutError(f"frames kept coming for {timeout:g} s")
            time.sleep(0.01)
        # The page answers once it has handled the input (and what that
        # queued); a frame drawn by then reaches the screen soon after.
        state = self.state(timeout=max(1, (deadline - b.now_ms()) / 1000))
        time.sleep(QUIET_MS / 1000)
        frames = self.screen.frames(t0, until=state["t"] + QUIET_MS, area=self.area)
        return (frames[-1] - t0 if frames else None), len(frames), state

    def stop(self):
        if self.screen:
            self.screen.stop()
        # The app's web process runs in a sandbox of its own session, outside
        # the app's process group: one still busy when the app is told to quit
        # outlives it and keeps the app's output open, and ending the app then
        # waits on it for ever (closing a pipe that a reader thread is still
        # reading). The app is told to quit; the helpers still there then
        # (found while it ran, and by the run's own bus in their environment)
        # are ended before its output is closed.
        process = self.running.process
        helpers = set(b.harness.descendants(process.pid)) if process.poll() is None else set()
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                pass
        helpers.update(started_by_bus(self.bus.address))
        helpers.discard(process.pid)
        for pid in helpers:
            try:
                with open(f"/proc/{pid}/comm") as f:
                    if not f.read().startswith(("WebKit", "bwrap")):
                        continue
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        self.running.stop()
        # The bus started the accessibility services for the app; they
        # outlive it unless ended here.
        started = started_by_bus(self.bus.address)
        self.bus.stop()
        for pid in started:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.storage, ignore_errors=True)


def started_by_bus(address):
    """The processes a private bus started: those whose environment names it."""
    mark = f"DBUS_SESSION_BUS_ADDRESS={address}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) != os.getpid():
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if mark in f.read().split(b"\0"):
                        found.append(int(entry))
            except OSError:
                pass
    return found


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def web_process(pid):
    """The app's web process (not the sandbox that starts it)."""
    for child in b.harness.descendants(pid):
        try:
            with open(f"/proc/{child}/comm") as f:
                if f.read().startswith("WebKitWebProces"):
                    return child
        except OSError:
            pass
    return None


def idle_cpu(pids, seconds):
    """CPU time (ms) each process used over seconds of idleness; a process
    that is gone by then is left out."""
    hz = os.sysconf("SC_CLK_TCK")
    before = {}
    for p in pids:
        try:
            before[p] = cpu_ticks(p)
        except OSError:
            pass
    time.sleep(seconds)
    used = {}
    for p, ticks in before.items():
        try:
            used[p] = (cpu_ticks(p) - ticks) * 1000 / hz
        except OSError:
            pass
    return used


# ----------------------------------------------------------- the sequence

class Run:
    """One document in one fresh app: every command once, in order."""

    def __init__(self, session, shell, folder, documents, name, idle_seconds, timeout):
        self.session = session
        self.doc = DOCUMENTS[name]
        self.name = name
        self.path = os.path.join(session.scratch, f"open-{name}.json")
        shutil.copy(os.path.join(documents, name + ".json"), self.path)
        self.clipboard = os.path.join(documents, "paste-5000.json")
        self.shell = shell
        self.folder = folder
        self.idle_seconds = idle_seconds
        self.timeout = timeout
        self.samples = {}
        self.notes = []

    def put(self, key, value):
        self.samples.setdefault(key, []).append(value)
        if os.environ.get("TARNWICK_BENCH_TRACE"):
            print(f"{time.strftime('%H:%M:%S')} {self.name}: {key} {value:.1f}", file=sys.stderr, flush=True)

    def timed(self, key, t0, expect=None):
        ms, frames, state = self.ut.settle(t0, self.timeout)
        # What a command does may reach the page after a first quiet moment:
        # a paste's text comes from the system clipboard through the app,
        # and the page answered F9 before it had it (a paste "added
        # nothing" in some runs). The wait goes on, from the same input,
        # until the page shows what the command does or its time is up.
        deadline = t0 + self.timeout * 1000
        while expect and not expect(state) and b.now_ms() < deadline:
            time.sleep(0.05)
            ms, frames, state = self.ut.settle(t0, self.timeout)
        if ms is None:
            self.notes.append(f"{key}: no frame on screen")
            return state
        if expect and not expect(state):
            self.notes.append(f"{key}: the page then held {state['objects']} objects, {state['selected']} selected")
        self.put(key, ms)
        time.sleep(0.3)
        return state

    def press_move_release(self, key, at, by):
        s = self.ut.screen
        s.move(*at)
        time.sleep(0.05)
        self.ut.settle(s.button(True), self.timeout)
        # One move by a few pixels while the button is down: fabric moves
        # what is selected.
        self.timed(f"{key}: one mouse move while dragging", s.move(at[0] + by[0], at[1] + by[1]))
        return self.timed(f"{key}: mouse-up", s.button(False))

    def drag_fps(self, key, at):
        """Drags from at in a circle for DRAG_SECONDS at MOTION_HZ; frames on screen per second."""
        import math
        s = self.ut.screen
        s.move(*at)
        time.sleep(0.05)
        self.ut.settle(s.button(True), self.timeout)
        start = b.now_ms()
        steps = int(DRAG_SECONDS * MOTION_HZ)
        for i in range(1, steps + 1):
            angle = 2 * math.pi * i / MOTION_HZ
            s.move(at[0] + 30 * math.sin(angle) + 30, at[1] + 30 * (1 - math.cos(angle)))
            pause = start + i * 1000 / MOTION_HZ - b.now_ms()
            if pause > 0:
                time.sleep(pause / 1000)
        end = b.now_ms()
        frames = self.ut.screen.frames(start, until=end, area=self.ut.area)
        self.put(f"{key}: frames on screen while dragging", (len(frames) - 1) / (frames[-1] - frames[0]) * 1000
                 if len(frames) > 2 else 0.0)
        self.ut.settle(s.button(False), self.timeout)
        time.sleep(0.3)

    def measure(self):
        doc = self.doc
        self.ut = None
        self.ut = AppUnderTest(self.session, self.shell, self.folder)
        try:
            s = self.ut.screen
            pids = [self.ut.running.pid, web_process(self.ut.running.pid)]
            # Open: the file named to a second `tarnwick`, which hands it to
            # the running instance, until its last frame.
            t0 = b.now_ms()
            second = b.harness.App(self.shell.trees[self.folder], self.session.display,
                                   runtime_dir=self.session.runtime_dir,
                                   extra_env=dict(self.session.base_env(), GSK_RENDERER=None, **self.ut.env),
                                   args=[self.path])
            state = self.timed("open", t0)
            second.terminate(timeout=10)
            if not state["objects"]:
                raise RuntimeError(f"opened nothing: "
                                   + " / ".join((second.lines + second.stderr_lines + self.ut.app.lines)[-6:]))
            # The view may show a document's objects as fewer of its own (a
            # label drawn with its shape): the later counts are checked
            # against what it showed once opened.
            opened = state["objects"]
            if opened != doc["objects"]:
                self.notes.append(f"the view holds {opened} objects for the document's {doc['objects']}")
            self.ut.update_area(state)
            time.sleep(1.0)
            used = idle_cpu([p for p in pids if p], self.idle_seconds)
            if pids[1] in used:
                self.put("CPU while idle after open (web process)", used[pids[1]])
            self.put("CPU while idle after open (UI process)", used.get(pids[0], 0.0))

            if doc["drags"]:
                one = self.ut.root_point(doc["one"])
                self.drag_fps("one box", one)
                self.timed("undo of a move (one box)", s.key("Control_L+z"))
                self.timed("redo of a move (one box)", s.key("Control_L+Shift_L+z"))
                s.key("Escape")
                time.sleep(0.3)
                # A rubber band over the first rows.
                band = [self.ut.root_point(p) for p in doc["band"]]
                s.move(*band[0])
                s.button(True)
                for i in range(1, 11):
                    s.move(band[0][0] + (band[1][0] - band[0][0]) * i / 10, band[0][1] + (band[1][1] - band[0][1]) * i / 10)
                    time.sleep(0.02)
                s.button(False)
                state = self.ut.state()
                time.sleep(0.3)
                self.put("selection dragged (objects)", state["selected"])
                self.drag_fps("selection", self.ut.root_point(doc["band_at"]))
                self.timed("undo of a move (selection)", s.key("Control_L+z"))
                s.key("Escape")
                time.sleep(0.3)

            state = self.timed("select all", s.key("Control_L+a"), lambda st: st["selected"] >= opened // 3)
            self.put("selected by select all (objects)", state["selected"])
            self.press_move_release("everything", self.ut.root_point(doc["all_at"]), (12, 8))
            self.timed("undo of the move of everything", s.key("Control_L+z"))
            self.ut.settle(s.key("Control_L+a"), self.timeout)
            time.sleep(0.3)
            self.timed("delete everything", s.key("Delete"), lambda st: st["objects"] == 0)
            self.timed("undo of the delete", s.key("Control_L+z"), lambda st: st["objects"] == opened)
            # Paste: the clipboard holds 5,000 objects in the editor's own format.
            owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "text/plain", "-i",
                                      self.clipboard], env=self.session.base_env(), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            try:
                time.sleep(0.5)
                s.key("Escape")
                time.sleep(0.3)
                self.timed(f"paste of {PASTED:,} objects", s.key("Control_L+v"),
                           lambda st: st["objects"] == opened + PASTED)
            finally:
                owner.terminate()
                owner.wait(timeout=10)
            # Save: Ctrl+S writes the file the document came from, no dialog.
            before = len(self.ut.app.lines)
            t0 = s.key("Control_L+s")
            self.ut.app.wait_for(lambda: any(l.startswith("✅ File saved to:") for l in self.ut.app.lines[before:]),
                                 self.timeout, "the file saved")
            saved = next(t for t, l in self.ut.app.arrivals[before:] if l.startswith("✅ File saved to:"))
            self.put("save (Ctrl+S → file written)", saved - t0)
            time.sleep(1.0)
            if web_process(self.ut.running.pid) != pids[1]:
                self.notes.append("the web process was replaced during the edits (it ended; the page reloaded)")
                return
            used = idle_cpu([p for p in pids if p], self.idle_seconds)
            if pids[1] in used:
                self.put("CPU while idle after the edits (web process)", used[pids[1]])
        finally:
            self.ut.stop()


def chromium_commands(documents, content, name, runs, idle_seconds, timeout, size):
    script = os.path.join(b.ROOT, "bench", "page", "commands.mjs")
    doc = DOCUMENTS[name]
    plan = dict(doc, name=name, file=os.path.join(documents, name + ".json"),
                clipboard=os.path.join(documents, "paste-5000.json"), pasted=PASTED, runs=runs,
                idle=idle_seconds, timeout=timeout, viewport=size, quiet=QUIET_MS)
    # Each of its waits has a deadline of its own (timeout); this one, for
    # the whole run of about 25 commands, only stops a browser that never ends.
    limit = runs * (30 * timeout + 120)
    try:
        result = subprocess.run(["node", script, json.dumps(plan)], capture_output=True, text=True,
                                timeout=limit, cwd=b.ROOT, env=dict(os.environ, TARNWICK_WEBCONTENT_DIR=content))
    except subprocess.TimeoutExpired:
        return {"error": f"the Chromium run (bench/page/commands.mjs) did not end within {limit} s", "runs": []}
    try:
        return json.loads(result.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        return {"error": (result.stderr.strip().splitlines() or ["no output"])[-1][:160], "runs": []}
