"""Machinery shared by the benchmarks: the shells, process-tree memory, the
loopback listener the peers report through, and statistics.

The Tarnwick shell reuses the desktop tests' harness (tests/desktop/harness.py):
its private Xvfb, its installed tree with a fixture page and its log reading,
with each line's arrival time kept as well.
"""

import http.server
import json
import os
import queue
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
import harness  # noqa: E402

PAGE_DIR = os.path.join(ROOT, "bench", "fixtures", "page")
READY_SCRIPT = os.path.join(ROOT, "bench", "fixtures", "editor", "ready.js")
PYWEBVIEW_SHELL = os.path.join(ROOT, "bench", "shells", "pywebview_shell.py")


def now_ms():
    return time.time() * 1000.0


# ---------------------------------------------------------------- statistics

class Stats:
    def __init__(self, samples):
        self.samples = sorted(samples)
        self.n = len(self.samples)
        self.median = statistics.median(self.samples) if self.samples else None
        self.low = self.samples[0] if self.samples else None
        self.high = self.samples[-1] if self.samples else None

    def __bool__(self):
        return self.n > 0

    def text(self, unit, digits=0):
        if not self:
            return "—"
        f = f"{{:.{digits}f}}"
        return f"{f.format(self.median)} {unit} ({f.format(self.low)}–{f.format(self.high)}, n={self.n})"


# ------------------------------------------------------------ process memory

def process_tree(root):
    """root and every process descended from it."""
    return [root, *harness.descendants(root)]


def rollup(pid, key):
    """One field of /proc/PID/smaps_rollup in kB (0 if the process is gone)."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def pss_mb(root):
    """Proportional set size of the whole process tree, in MB (10^6 bytes)."""
    return sum(rollup(pid, "Pss") for pid in process_tree(root)) * 1024 / 1e6


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise KeyError(key)


def reset_peak_rss(pid):
    """Starts the RSS high-water mark (VmHWM) afresh from the current RSS."""
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


# ------------------------------------------------------------------ listener

class Listener:
    """A loopback HTTP server; the peers' pages GET /loaded?t=<page time>."""

    def __init__(self):
        self.reports = queue.Queue()
        reports = self.reports

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                arrived = now_ms()
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()
                query = dict(part.split("=", 1) for part in self.path.partition("?")[2].split("&") if "=" in part)
                reports.put((self.path.partition("?")[0], float(query.get("t", arrived)), arrived))

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def drain(self):
        while not self.reports.empty():
            self.reports.get_nowait()

    def wait(self, path, timeout):
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError(f"no {path} report")
            try:
                got, t, arrived = self.reports.get(timeout=remaining)
            except queue.Empty:
                continue
            if got == path:
                return t, arrived

    def stop(self):
        self.server.shutdown()


# -------------------------------------------------------------------- shells

class Session:
    """What every run shares: the display, the listener, the built tree."""

    def __init__(self, build_dir, screen=(1920, 1080), before_dir=None):
        self.build_dir = build_dir
        self.before_dir = before_dir
        harness.BUILD_DIR = build_dir
        self.display = harness.Display(*screen)
        self.listener = Listener()
        self.scratch = tempfile.mkdtemp(prefix="tarnwick-bench-")
        self.runtime_dir = os.path.join(self.scratch, "runtime")
        os.makedirs(self.runtime_dir, mode=0o700)
        self.pages = {}
        self.servers = {}

    def base_env(self, extra=None):
        env = dict(os.environ)
        for key in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "GSK_RENDERER"):
            env.pop(key, None)
        env.update(self.display.env())
        env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        env["XDG_RUNTIME_DIR"] = self.runtime_dir
        env["HOME"] = os.path.join(self.scratch, "home")
        os.makedirs(env["HOME"], exist_ok=True)
        env.update(extra or {})
        return env

    def page(self, config):
        """A copy of the benchmark page with this run's config.js; its folder."""
        key = json.dumps(config, sort_keys=True)
        if key not in self.pages:
            folder = os.path.join(self.scratch, f"page{len(self.pages)}")
            shutil.copytree(PAGE_DIR, folder)
            with open(os.path.join(folder, "config.js"), "w") as f:
                f.write(f"window.benchConfig = {key};\n")
            self.pages[key] = folder
        return self.pages[key]

    def editor_page(self, name="editor", scripts=("ready.js",), files=None, build_dir=None):
        """A copy of the built editor page (of build_dir, default this run's
        build) with benchmark scripts added after its own (scripts are read
        from bench/fixtures/editor or given in files as name → text); its
        folder."""
        if build_dir and build_dir != self.build_dir and not name.endswith("-before"):
            name += "-before"
        if name not in self.pages:
            folder = os.path.join(self.scratch, name)
            shutil.copytree(os.path.join(build_dir or self.build_dir, "share", "tarnwick", "WebContent"), folder)
            for script in scripts:
                if script not in (files or {}):
                    shutil.copy(os.path.join(os.path.dirname(READY_SCRIPT), script), folder)
            for file_name, text in (files or {}).items():
                with open(os.path.join(folder, file_name), "w", encoding="utf-8") as f:
                    f.write(text)
            index = os.path.join(folder, "index.html")
            with open(index, encoding="utf-8") as f:
                html = f.read()
            own = '<script type="module" src="app.js"></script>'
            if own not in html:
                raise AssertionError("the editor page no longer loads app.js as expected")
            tags = "".join(f'\n  <script src="{script}"></script>' for script in scripts)
            with open(index, "w", encoding="utf-8") as f:
                f.write(html.replace(own, own + tags))
            self.pages[name] = folder
        return self.pages[name]

    def http_url(self, folder):
        """The folder served over loopback HTTP (for shells that will not run
        module scripts from file://); the URL of its index.html."""
        if folder not in self.servers:
            import functools

            class Quiet(http.server.SimpleHTTPRequestHandler):
                def log_message(self, *args):
                    pass

            server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
            threading.Thread(target=server.serve_forever, daemon=True).start()
            self.servers[folder] = server
        return f"http://127.0.0.1:{self.servers[folder].server_address[1]}/index.html"

    def stop(self):
        for server in self.servers.values():
            server.shutdown()
        self.listener.stop()
        self.display.stop()
        shutil.rmtree(self.scratch, ignore_errors=True)


class TimedApp(harness.App):
    """harness.App that also keeps when each line arrived (epoch ms)."""

    def __init__(self, *args, **kwargs):
        self.arrivals = []
        super().__init__(*args, **kwargs)

    def _read(self, stream, into, notify):
        for line in stream:
            self.arrivals.append((now_ms(), line.rstrip("\n")))
            into.append(line.rstrip("\n"))
            self._new.put(None)
        self._new.put(None)

    def line_time(self, prefix, timeout=60):
        """Arrival time of the first log line starting with prefix."""
        self.wait_for(lambda: any(l.startswith(prefix) for l in self.lines), timeout, f"line {prefix!r}")
        return next(t for t, l in self.arrivals if l.startswith(prefix))


class ConsoleReader:
    """The page's console reports of a shell that writes them to standard error."""

    def __init__(self, stream):
        self.reports = queue.Queue()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            at = line.find(harness.PAGE_MARK)
            if at >= 0:
                kind, _, payload = line[at + len(harness.PAGE_MARK):].rstrip("\n").partition(" ")
                self.reports.put((kind, json.loads(payload) if payload else None))

    def wait(self, kind, timeout):
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError(f"no {kind} report")
            try:
                got, value = self.reports.get(timeout=remaining)
            except queue.Empty:
                continue
            if got == kind:
                return value


class Running:
    """One started shell: its process, and how to wait for the page."""

    def __init__(self, shell, process, started_ms, app=None, console=None):
        self.shell = shell
        self.process = process
        self.started_ms = started_ms
        self.app = app
        self.console = console
        self.page = None

    @property
    def pid(self):
        return self.process.pid

    def wait_loaded(self, timeout=60, kind="loaded"):
        """Page time (epoch ms) of the page's report (the fixture page's load
        event, the editor's "ready") plus one frame."""
        if self.app:
            report = self.app.wait_for_report(kind, timeout)
        elif self.console:
            report = self.console.wait(kind, timeout)
        else:
            t, _ = self.shell.session.listener.wait("/loaded", timeout)
            return t
        self.page = report.get("page")
        return report["t"]

    def stop(self):
        if self.app:
            self.app.terminate()
        elif self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait(timeout=5)
        # A shell's helpers (web processes, zygotes) may outlive it by a moment.
        deadline = time.monotonic() + 5
        while len(process_tree(self.process.pid)) > 1 and time.monotonic() < deadline:
            time.sleep(0.05)


class Shell:
    name = "?"

    def __init__(self, session, env=None, label=None, http=False):
        self.session = session
        self.extra_env = env or {}
        self.http = http
        if label:
            self.name = label

    def url(self, config, folder=None):
        query = f"?port={self.session.listener.port}"
        if folder and self.http:
            return self.session.http_url(folder) + query
        folder = folder or self.session.page(config)
        return "file://" + os.path.join(folder, "index.html") + query

    def command(self, url, args):
        raise NotImplementedError

    def launch(self, config=None, args=(), folder=None):
        """Starts the shell on the fixture page with config, or on the page in folder."""
        config = config or {"action": "show"}
        self.session.listener.drain()
        started = now_ms()
        process = subprocess.Popen(self.command(self.url(config, folder), list(args)), env=self.session.base_env(self.extra_env),
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                   start_new_session=True)
        return Running(self, process, started)


class Tarnwick(Shell):
    name = "Tarnwick"

    def __init__(self, session, env=None, label=None, build_dir=None):
        super().__init__(session, env, label)
        self.trees = {}
        self.build_dir = build_dir

    def launch(self, config=None, args=(), folder=None):
        config = config or {"action": "show"}
        key = folder or json.dumps(config, sort_keys=True)
        if key not in self.trees:
            # The tree takes its executable from the harness's build folder.
            harness.BUILD_DIR = self.build_dir or self.session.build_dir
            try:
                self.trees[key] = harness.Tree(page_dir=folder or self.session.page(config))
            finally:
                harness.BUILD_DIR = self.session.build_dir
        # The fixture-page figures keep GTK's GL renderer; the editor-page
        # figures run with the app's own defaults unless a label says otherwise.
        env = {"GSK_RENDERER": None} if folder else {"GSK_RENDERER": "gl"}
        # Each run starts with empty storage, as on a first start: a document
        # kept by the run before would come back, and opening another over it
        # would wait on the question about its unsaved changes.
        storage = tempfile.mkdtemp(prefix="storage-", dir=self.session.scratch)
        env.update({key: os.path.join(storage, name) for key, name in (
            ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
            ("XDG_STATE_HOME", "state"))})
        env.update(self.extra_env)
        started = now_ms()
        app = TimedApp(self.trees[key], self.session.display, runtime_dir=self.session.runtime_dir,
                       extra_env=dict(self.session.base_env(), **env), args=args)
        return Running(self, app.process, started, app)

    def remove(self):
        for tree in self.trees.values():
            tree.remove()


class Floor(Shell):
    """The bare window; it draws as Tarnwick does unless defaults is set, when
    it keeps GTK's and WebKit's own renderer and compositing."""
    name = "bare GTK 4 + WebKitGTK 6.0"

    def __init__(self, session, env=None, label=None, defaults=False):
        super().__init__(session, env, label)
        self.own_args = ["--defaults", "1"] if defaults else []

    def command(self, url, args):
        return [os.path.join(self.session.build_dir, "bin", "tarnwick_bench_floor"), *self.own_args, *args, url]

    def launch(self, config=None, args=(), folder=None):
        """On a folder, the page is served through the window's own scheme, as
        Tarnwick serves its page, and reports on the console."""
        if not folder:
            return super().launch(config, args)
        started = now_ms()
        process = subprocess.Popen([os.path.join(self.session.build_dir, "bin", "tarnwick_bench_floor"),
                                    *self.own_args, "--folder", folder], env=self.session.base_env(self.extra_env),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                   errors="replace", start_new_session=True)
        return Running(self, process, started, console=ConsoleReader(process.stderr))


class Surf(Shell):
    name = "surf"

    def __init__(self, session, env=None, label=None):
        # Its WebKit runs no module script from file://: the editor page is
        # served over loopback HTTP.
        super().__init__(session, env, label, http=True)

    def command(self, url, args):
        return ["surf", *args, url]


class PyWebview(Shell):
    name = "python3-webview"

    def __init__(self, session, env=None, label=None):
        super().__init__(session, env, label, http=True)

    def command(self, url, args):
        return ["/usr/bin/python3", PYWEBVIEW_SHELL, *args, url]


class Chromium(Shell):
    name = "chromium --app"

    def command(self, url, args):
        profile = os.path.join(self.session.scratch, "chromium-profile")
        flags = [f"--app={url}", f"--user-data-dir={profile}", "--window-size=1728,972", "--no-first-run",
                 "--no-default-browser-check", "--password-store=basic", "--disable-features=Translate",
                 "--allow-file-access-from-files"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        return ["chromium", *flags, *args]


# ------------------------------------------------------------------ dialogs

def xdo(session, *args):
    result = harness.xdotool(session.display, *args)
    if result.returncode != 0:
        raise RuntimeError(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout


def wait_for_dialog(session, app, title=None, timeout=30):
    """A mapped window of the app other than the main one (by exact title, if given)."""
    def find():
        ids = xdo(session, "search", "--all", "--onlyvisible", "--pid", str(app.process.pid), "--name", "").split()
        for window in ids:
            width, height = harness.window_size(session.display, window)
            name = harness.xdotool(session.display, "getwindowname", window).stdout.rstrip("\n")
            if width > 1 and height > 1 and not harness.is_main_title(name) and (title is None or name == title):
                return window
        return None
    return app.wait_for(find, timeout, f"dialog {title!r}")


def answer_dialog(session, dialog, path, field_key):
    """Types path into the chooser's name (ctrl+a) or location (ctrl+l) field and
    accepts, as the desktop tests do; returns the epoch ms right after Return."""
    xdo(session, "windowfocus", "--sync", dialog)
    time.sleep(0.3)
    xdo(session, "key", field_key)
    time.sleep(0.2)
    xdo(session, "type", "--delay", "5", path)
    time.sleep(0.2)
    xdo(session, "key", "Return")
    return now_ms()


# ------------------------------------------------------------------- images

def write_png(path, width, height, rows):
    """A truecolour PNG from an iterable of raw RGB rows (zlib level 6)."""
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    packer = zlib.compressobj(6)
    body = bytearray()
    for row in rows:
        body += packer.compress(b"\0" + row)
    body += packer.flush()
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", bytes(body)) + chunk(b"IEND", b""))
    return os.path.getsize(path)


def noise_png(path, megabytes):
    """An incompressible PNG of about megabytes MiB (random pixels)."""
    width = 4096
    height = -(-megabytes * 2**20 // (width * 3 + 1))
    return write_png(path, width, height, (os.urandom(width * 3) for _ in range(height)))


def screenshot_png(path, width=3840, height=2160):
    """A screen-like PNG: a gradient desktop, flat window panes, lines of
    text-like marks and one photo-like pane of noise."""
    import random
    rng = random.Random(4)
    marks = [bytes(rng.choice((30, 230)) for _ in range(width * 3)) for _ in range(16)]
    photo = [os.urandom(900 * 3) for _ in range(64)]

    def rows():
        for y in range(height):
            shade = 40 + y * 120 // height
            row = bytearray(bytes((shade, shade // 2, 120)) * width)
            if 120 <= y < 2040:
                row[300 * 3:3500 * 3] = b"\xf2\xf2\xf2" * 3200
                if y % 28 < 14 and y < 1500:
                    row[360 * 3:2400 * 3] = marks[y % 16][360 * 3:2400 * 3]
                if 1100 <= y < 1900:
                    row[2500 * 3:3400 * 3] = photo[y % 64]
            yield bytes(row)
    return write_png(path, width, height, rows())
