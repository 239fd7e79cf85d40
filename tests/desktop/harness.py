"""Runs the real Tarnwick under its own Xvfb for desktop tests.

Each test gets a private X display, an installed tree (bin/tarnwick copied from
the build, share/tarnwick with the build's info dictionary and a fixture page),
and, where it asks, a private session bus. The app's standard output is read
line by line so tests can wait for log lines; the fixture page reports what it
receives as console lines starting with "PAGE ", which WebKit writes to the
app's standard error.
"""

import json
import os
import queue
import re
import shutil
import select
import signal
import subprocess
import tempfile
import threading
import time
import unittest

BUILD_DIR = os.environ.get("TARNWICK_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
PAGE_MARK = "CONSOLE LOG PAGE "
# The frame of the hotkey status block.
STATUS_START = "=== HotkeyManager Status ==="
STATUS_END = "============================"
# Every wait is this many times longer: the sanitizer build runs several times
# slower than the plain one.
TIME_SCALE = float(os.environ.get("TARNWICK_TEST_TIME_SCALE", "1"))
# Set by scripts/sanitize: the app under test is the AddressSanitizer build.
SANITIZED = os.environ.get("TARNWICK_SANITIZED") == "1"


def stop_process(process, patience=10):
    """Ends a server the test started: asked first, then, on a machine too
    loaded for it to finish in time, killed."""
    process.terminate()
    try:
        process.wait(timeout=patience)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=patience)


class Display:
    """A private Xvfb server; its number is chosen by Xvfb itself. It does not
    reset when its last client leaves: a client that connects during a reset
    (an app started again right after the last one quit) is dropped."""

    def __init__(self, width=1920, height=1080):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()

    def env(self):
        return {"DISPLAY": self.name}

    def stop(self):
        stop_process(self.process)


class SessionBus:
    """A private D-Bus session bus, so instances find each other."""

    def __init__(self, extra_env=None):
        # The services it starts inherit its environment (extra_env added).
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1", "--nopidfile"],
            stdout=subprocess.PIPE, text=True, env=dict(os.environ, **(extra_env or {})))
        # The daemon prints its address once it listens; one that does not
        # within the time is stopped, and the wait says what it waited for.
        ready, _, _ = select.select([self.process.stdout], [], [], 30 * TIME_SCALE)
        self.address = self.process.stdout.readline().strip() if ready else ""
        if not self.address:
            self.process.kill()
            self.process.wait(timeout=10)
            raise RuntimeError("dbus-daemon printed no bus address within 30 s")

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def stop(self):
        stop_process(self.process)


class Tree:
    """An installed tree: bin/tarnwick and share/tarnwick with a page."""

    def __init__(self, page_files=None, page_dir=None):
        self.root = tempfile.mkdtemp(prefix="tarnwick-tree-")
        os.makedirs(os.path.join(self.root, "bin"))
        self.executable = os.path.join(self.root, "bin", "tarnwick")
        shutil.copy2(os.path.join(BUILD_DIR, "bin", "tarnwick"), self.executable)
        self.resources = os.path.join(self.root, "share", "tarnwick")
        built = os.path.join(BUILD_DIR, "share", "tarnwick")
        os.makedirs(self.resources)
        for name in os.listdir(built):
            if name != "WebContent":
                source = os.path.join(built, name)
                (shutil.copytree if os.path.isdir(source) else shutil.copy2)(source, os.path.join(self.resources, name))
        # The message catalogues, where the program finds them in a prefix.
        locale = os.path.join(BUILD_DIR, "share", "locale")
        if os.path.isdir(locale):
            shutil.copytree(locale, os.path.join(self.root, "share", "locale"))
        self.content = os.path.join(self.resources, "WebContent")
        shutil.copytree(page_dir or os.path.join(FIXTURES, "bridge"), self.content)
        for name, text in (page_files or {}).items():
            path = os.path.join(self.content, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class LoggedProcess(subprocess.Popen):
    """A process whose output threads read its standard output and error:
    wait() returns only once they have read both to the end, so what the
    process wrote before it exited is in the log when a test reads it."""
    readers = ()

    def wait(self, timeout=None):
        status = super().wait(timeout)
        for reader in self.readers:
            reader.join(timeout=5 * TIME_SCALE)
        return status


class App:
    """One running tarnwick process and the lines it has written."""

    def __init__(self, tree, display, bus=None, runtime_dir=None, extra_env=None, args=()):
        env = dict(os.environ)
        for key in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"):
            env.pop(key, None)
        env.update(display.env())
        env.update(bus.env() if bus else {"DBUS_SESSION_BUS_ADDRESS": "disabled:"})
        env["TARNWICK_PAGE_CONSOLE"] = "1"
        env["GSK_RENDERER"] = env.get("GSK_RENDERER", "cairo")
        env["XDG_RUNTIME_DIR"] = runtime_dir
        # The page's storage and the app's settings stay with this test.
        for key, folder in (("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                            ("XDG_STATE_HOME", "state")):
            env[key] = os.path.join(runtime_dir, folder)
        env.update(extra_env or {})
        # A value of None leaves the variable out (the app's own default).
        env = {key: value for key, value in env.items() if value is not None}
        self.display = display
        self.process = LoggedProcess([tree.executable, *args], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, encoding="utf-8",
                                     errors="replace", start_new_session=True)
        self.lines = []
        self.stderr_lines = []
        self._new = queue.Queue()
        self.process.readers = (
            threading.Thread(target=self._read, args=(self.process.stdout, self.lines, True), daemon=True),
            # WebKit writes the page's console lines to standard error.
            threading.Thread(target=self._read, args=(self.process.stderr, self.stderr_lines, True), daemon=True),
        )
        for reader in self.process.readers:
            reader.start()

    def _read(self, stream, into, notify):
        for line in stream:
            into.append(line.rstrip("\n"))
            self._new.put(None)
        self._new.put(None)

    def log(self):
        """The app's own log lines, without the page's console lines."""
        return list(self.lines)

    def page_reports(self):
        """What the fixture page reported, as (kind, value) pairs."""
        reports = []
        for line in list(self.stderr_lines):
            at = line.find(PAGE_MARK)
            if at >= 0:
                kind, _, payload = line[at + len(PAGE_MARK):].partition(" ")
                reports.append((kind, json.loads(payload) if payload else None))
        return reports

    def finished(self):
        """Whether the app has exited and all it wrote has been read."""
        return self.process.poll() is not None and not any(r.is_alive() for r in self.process.readers)

    def wait_for(self, predicate, timeout=20, what="condition"):
        deadline = time.monotonic() + timeout * TIME_SCALE
        while True:
            result = predicate()
            if result:
                return result
            remaining = deadline - time.monotonic()
            if remaining <= 0 or (self.finished() and self._new.empty()):
                if predicate():
                    return predicate()
                raise AssertionError(f"timed out waiting for {what}; log so far:\n" + "\n".join(self.lines)
                                     + "\nstderr:\n" + "\n".join(self.stderr_lines[-30:]))
            try:
                self._new.get(timeout=min(remaining, 0.2))
            except queue.Empty:
                pass

    def wait_for_line(self, text, timeout=20):
        """Waits for a log line equal to text (or matching it, for a compiled regex)."""
        def found():
            for line in self.log():
                if (text.fullmatch(line) if isinstance(text, re.Pattern) else line == text):
                    return line
            return None
        return self.wait_for(found, timeout, f"line {text!r}")

    def wait_for_status_block(self, start=0, timeout=20):
        """The first whole hotkey status block logged at or after line start,
        frame included. Its lines are logged one by one, so a test reads a
        line of it only once the closing line is there too."""
        def found():
            log = self.log()[start:]
            try:
                first = log.index(STATUS_START)
                return log[first:log.index(STATUS_END, first) + 1]
            except ValueError:
                return None
        return self.wait_for(found, timeout, "the whole status block")

    def wait_for_report(self, kind, timeout=20):
        def found():
            values = [value for k, value in self.page_reports() if k == kind]
            return values or None
        return self.wait_for(found, timeout, f"page report {kind!r}")[-1]

    def terminate(self, sig=signal.SIGTERM, timeout=15):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            status = self.process.wait(timeout=5)
        self.process.stdout.close()
        self.process.stderr.close()
        return status

    def window_ids(self, name="Tarnwick", visible_only=True):
        # The main window's title names its document first ("plan — Tarnwick").
        pattern = "^(.+ — )?Tarnwick$" if name == "Tarnwick" else f"^{name}$"
        args = ["search", "--all"] + (["--onlyvisible"] if visible_only else []) + ["--pid", str(self.process.pid), "--name", pattern]
        return [int(w) for w in search_windows(self.display, *args)]

    def wait_for_window(self, name="Tarnwick", visible=True, timeout=20):
        def check():
            ids = self.window_ids(name, visible_only=True)
            return (ids or None) if visible else (not ids)
        return self.wait_for(check, timeout, f"window {name!r} {'shown' if visible else 'hidden'}")


def is_main_title(title):
    """Whether a window title is the main window's: "Tarnwick", or the page's
    document before it ("• plan — Tarnwick")."""
    return title == "Tarnwick" or title.endswith(" — Tarnwick")


def descendants(pid):
    """Every process below pid, as {pid: command line}."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        children.setdefault(parent, []).append((int(entry), command))
    found, todo = {}, [pid]
    while todo:
        for child, command in children.get(todo.pop(), []):
            found[child] = command
            todo.append(child)
    return found


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], env=dict(os.environ, **display.env()),
                          capture_output=True, text=True, timeout=30)


def search_windows(display, *args):
    """The ids `xdotool search ARGS` finds. A window that goes away while xdotool
    walks the tree makes it fail with BadWindow; the search is then made again on
    the tree as it is now, so a closing dialog is never taken for an error or for
    no window at all."""
    for _ in range(10):
        result = xdotool(display, *args)
        if "BadWindow" not in result.stderr:
            return result.stdout.split()
    raise AssertionError(f"xdotool {' '.join(args)} kept failing: {result.stderr}")


def xwininfo(display, window_id):
    """What xwininfo says of a window; empty once the window is gone (a dialog can
    close between a search that found it and this question)."""
    return subprocess.run(["xwininfo", "-id", str(window_id)], env=dict(os.environ, **display.env()),
                          capture_output=True, text=True, timeout=10).stdout


def window_size(display, window_id):
    """(width, height) of a window; (0, 0) once it is gone."""
    out = xwininfo(display, window_id)
    width = re.search(r"Width: (\d+)", out)
    height = re.search(r"Height: (\d+)", out)
    if not width or not height:
        return 0, 0
    return int(width.group(1)), int(height.group(1))


def xprop(display, window_id, *names):
    """What xprop says of a window's properties (all of them, or the names given)."""
    return subprocess.run(["xprop", "-id", str(window_id), *names], env=dict(os.environ, **display.env()),
                          capture_output=True, text=True, timeout=10).stdout


def window_viewable(display, window_id):
    """Whether a window exists and is mapped; False once it is closed or hidden."""
    return "Map State: IsViewable" in xwininfo(display, window_id)


def is_popup(display, window_id):
    """Whether a window is a popup (a completion list, a menu, a tooltip): GTK maps
    those as override-redirect windows of the same process, and they are no dialog."""
    return "Override Redirect State: yes" in xwininfo(display, window_id)


# The page posts the messages the test drops into its folder as
# message-1.json, message-2.json, ... in that order, each {"name", "body"}.
POST_ON_REQUEST = """
window.addEventListener("load", async () => {
    for (let n = 1; ; ) {
        let message = null;
        try {
            const response = await fetch("message-" + n + ".json", {cache: "no-store"});
            if (response.ok)
                message = await response.json();
        } catch (e) {
        }
        if (message) {
            post(message.name, message.body);
            report("posted", n++);
        } else {
            await new Promise(resolve => setTimeout(resolve, 50));
        }
    }
});
"""


# How long a request that should end in silence is given to show it.
QUIET_PERIOD = 1.5


class DesktopTestCase(unittest.TestCase):
    """Gives each test a display, a runtime folder and a tree; stops what it started."""

    screen = (1920, 1080)
    page_files = None
    page_dir = None

    def setUp(self):
        self.display = Display(*self.screen)
        self.addCleanup(self.display.stop)
        self.runtime_dir = tempfile.mkdtemp(prefix="tarnwick-runtime-")
        os.chmod(self.runtime_dir, 0o700)
        self.addCleanup(shutil.rmtree, self.runtime_dir, True)
        self.tree = Tree(self.page_files, self.page_dir)
        self.addCleanup(self.tree.remove)
        self.apps = []

    def tearDown(self):
        for app in self.apps:
            app.terminate()

    def launch(self, bus=None, tree=None, extra_env=None, args=()):
        app = App(tree or self.tree, self.display, bus=bus, runtime_dir=self.runtime_dir, extra_env=extra_env,
                  args=args)
        self.apps.append(app)
        return app

    def post(self, app, name, body=None):
        """With the POST_ON_REQUEST page: has it post one message, and waits until it has."""
        self.posted = getattr(self, "posted", 0) + 1
        number = self.posted
        path = os.path.join(self.tree.content, f"message-{number}.json")
        with open(path + ".part", "w", encoding="utf-8") as f:
            json.dump({"name": name, "body": body}, f)
        os.rename(path + ".part", path)
        app.wait_for(lambda: number in [v for k, v in app.page_reports() if k == "posted"],
                     what=f"message {number} posted")

    def launch_loaded(self, **kwargs):
        """Starts the app and waits until the fixture page has loaded."""
        app = self.launch(**kwargs)
        app.wait_for_report("loaded")
        return app


def request_close(display, window_id):
    """Asks a window to close the way a window manager does (WM_DELETE_WINDOW)."""
    from Xlib import X, display as xdisplay, protocol
    connection = xdisplay.Display(display.name)
    try:
        window = connection.create_resource_object("window", window_id)
        protocols = connection.intern_atom("WM_PROTOCOLS")
        delete = connection.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        # A round trip, not just a flush: the X server drops the unread requests
        # of a client that has hung up, so a busy server (one still taking in
        # the app's first frames) could lose a request sent just before closing.
        connection.sync()
    finally:
        connection.close()



def add_keys_for(display, text):
    """Gives every character of text that the keyboard lacks a key of its own,
    on a spare keycode, before the app starts. xdotool types such a character
    by binding it to a spare key for the moment of the press and unbinding it
    at once: an app that reads the key after the unbinding (a busy one) sees a
    key with no character and loses it."""
    from Xlib import display as xdisplay
    connection = xdisplay.Display(display.name)
    try:
        first = connection.display.info.min_keycode
        count = connection.display.info.max_keycode - first + 1
        mapping = connection.get_keyboard_mapping(first, count)
        present = {keysym for keysyms in mapping for keysym in keysyms}
        spare = [first + i for i, keysyms in enumerate(mapping) if not any(keysyms)]
        for char in dict.fromkeys(text):
            # Latin-1 characters have their code as keysym, the rest of Unicode
            # theirs above 0x01000000.
            keysym = ord(char) if ord(char) < 0x100 else 0x01000000 | ord(char)
            if keysym in present:
                continue
            connection.change_keyboard_mapping(spare.pop(0), [(keysym, keysym)])
            present.add(keysym)
        connection.sync()
    finally:
        connection.close()


def close_until_hidden(app, window_id, name="Tarnwick"):
    """Asks the window to close once and waits until the window named name is hidden."""
    request_close(app.display, window_id)
    return app.wait_for_window(name, visible=False)
