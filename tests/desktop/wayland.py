"""Headless Wayland sessions for desktop tests: GNOME Shell (48 or later, with
its portals) or plain mutter, each on a private session bus started by the test.

GNOME Shell runs without logind: the test re-runs itself inside a private mount
namespace (unshare -m) with tmpfs over /run/systemd and /run/dbus and a system
bus of its own, then under dbus-run-session. Key presses go through mutter's
RemoteDesktop virtual keyboard; windows are read through the shell's Eval
(unsafe mode), which lists them as the shell sees them.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

# Exit status that CTest reads as "skipped" (SKIP_RETURN_CODE).
SKIP = 77

KEYSYM = {"Super_L": 0xffeb, "Shift_L": 0xffe1, "e": 0x65, "Alt_L": 0xffe9, "F4": 0xffc1, "Escape": 0xff1b,
          "Return": 0xff0d, "a": 0x61, "F11": 0xffc8, "Control_L": 0xffe3, "q": 0x71}


def gnome_shell_version():
    """GNOME Shell's major version, or None when it is not installed."""
    if not shutil.which("gnome-shell"):
        return None
    out = subprocess.run(["gnome-shell", "--version"], capture_output=True, text=True).stdout
    match = re.search(r"(\d+)\.", out)
    return int(match.group(1)) if match else None


def reexec_in_private_session(tests):
    """Runs this script once for each named test, each inside its own mount
    namespace, system bus, session bus and home (the desktop's settings and
    portals are the session's); returns only inside such a run. Exits SKIP when
    that is not possible here, else with the worst status of the runs."""
    if os.environ.get("TARNWICK_PRIVATE_SESSION") == "1":
        return
    if os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("dbus-run-session"):
        print("skipped: needs root, unshare and dbus-run-session for a private GNOME session")
        sys.exit(SKIP)
    inner = ("set -e; mkdir -p /run/systemd /run/dbus; mount -t tmpfs tmpfs /run/systemd; "
             "mount -t tmpfs tmpfs /run/dbus; dbus-daemon --system --fork; "
             "status=0; dbus-run-session -- \"$@\" || status=$?; "
             "kill $(cat /run/dbus/pid) 2>/dev/null || true; exit $status")
    worst = 0
    for test in tests:
        root = private_dirs()
        env = dict(os.environ, TARNWICK_PRIVATE_SESSION="1", TARNWICK_SESSION_ROOT=root,
                   XDG_RUNTIME_DIR=os.path.join(root, "runtime"), HOME=os.path.join(root, "home"),
                   XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_DATA_HOME=os.path.join(root, "data"),
                   XDG_CACHE_HOME=os.path.join(root, "cache"))
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        args = ["unshare", "-m", "--propagation", "private", "sh", "-c", inner, "sh",
                sys.executable, os.path.abspath(sys.argv[0]), test]
        status = subprocess.run(args, env=env).returncode
        shutil.rmtree(root, ignore_errors=True)
        worst = max(worst, status)
    sys.exit(worst)


def gdbus(*args, timeout=20):
    out = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=timeout)
    if out.returncode != 0:
        raise RuntimeError(out.stderr.strip())
    return out.stdout.strip()


class Compositor:
    """A compositor process the test started, its output in a log file;
    process and log are set by each kind's constructor."""

    process = None
    log = None

    def _until(self, predicate, timeout, what):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                if predicate():
                    return
            except (RuntimeError, subprocess.TimeoutExpired):
                pass
            if self.process.poll() is not None:
                raise RuntimeError(f"{self.process.args[0]} ended while waiting for {what}")
            time.sleep(0.2)
        raise RuntimeError(f"timed out waiting for {what}")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


class GnomeShell(Compositor):
    """GNOME Shell headless on a 1920x1080 virtual monitor, in unsafe mode."""

    def __init__(self, runtime_dir, data_dirs, path, log_path):
        self.name = "tarnwick-wayland-0"
        self.shell_env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir, XDG_CURRENT_DESKTOP="GNOME",
                        XDG_SESSION_TYPE="wayland", XDG_DATA_DIRS=data_dirs, PATH=path)
        self.shell_env.pop("DISPLAY", None)
        self.log = open(log_path, "w")
        self.process = subprocess.Popen(
            ["gnome-shell", "--headless", "--wayland", "--no-x11", "--unsafe-mode",
             "--virtual-monitor", "1920x1080", "--wayland-display", self.name],
            env=self.shell_env, stdout=self.log, stderr=subprocess.STDOUT)
        socket = os.path.join(runtime_dir, self.name)
        self._until(lambda: os.path.exists(socket), 60, "the Wayland socket")
        # The portals are started by the bus: they need the session's display.
        subprocess.run(["dbus-update-activation-environment", f"WAYLAND_DISPLAY={self.name}",
                        "XDG_CURRENT_DESKTOP=GNOME", "XDG_SESSION_TYPE=wayland",
                        f"XDG_DATA_DIRS={data_dirs}", f"PATH={path}"], env=self.shell_env, check=True)
        self._until(lambda: self.eval("Main.layoutManager._startingUp") is False, 60, "the shell's start")
        self.eval("Main.overview.hide()")

    def env(self):
        """What an application needs to run in this session."""
        return {"WAYLAND_DISPLAY": self.name, "GDK_BACKEND": "wayland", "XDG_CURRENT_DESKTOP": "GNOME",
                "XDG_SESSION_TYPE": "wayland", "XDG_DATA_DIRS": self.shell_env["XDG_DATA_DIRS"],
                "PATH": self.shell_env["PATH"]}

    def eval_text(self, script):
        """The shell's result of a script as the JSON text it answers with."""
        out = gdbus("--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                    "--method", "org.gnome.Shell.Eval", script)
        match = re.fullmatch(r"\((true|false), [\"'](.*)[\"']\)", out, re.S)
        if not match or match.group(1) != "true":
            raise RuntimeError(f"Eval failed: {out}")
        # gdbus prints the string in GVariant's text form.
        return re.sub(r"\\(u[0-9a-fA-F]{4}|.)",
                      lambda m: chr(int(m.group(1)[1:], 16)) if len(m.group(1)) == 5
                      else {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), match.group(2))

    def eval(self, script):
        """The shell's result of a script, as a Python value."""
        text = self.eval_text(script)
        return json.loads(text) if text else None

    def windows(self):
        """{title: is-hidden} of every window the shell lists, by the shell's
        own view of them."""
        return self.eval("global.display.list_all_windows().map(w => "
                         "[w.get_title(), w.get_gtk_application_id() || w.get_wm_class(), w.minimized])")

    def focused_title(self):
        return self.eval("global.display.focus_window ? global.display.focus_window.get_title() : null")

    def notifications(self):
        return self.eval("Main.messageTray.getSources().flatMap(s => s.notifications.map(n => n.title))")

    def close_window(self, title):
        """Asks the window to close, as its close button in the shell would."""
        self.eval(f"global.display.list_all_windows().filter(w => w.get_title() == {json.dumps(title)})"
                  ".forEach(w => w.delete(global.get_current_time())); true")


class PrivateBus:
    """A session bus whose services (dconf among them) see only the test's own
    home and settings folders under root."""

    def __init__(self, root, **extra_env):
        self.private_env = dict(os.environ, **extra_env, HOME=os.path.join(root, "home"),
                                XDG_CONFIG_HOME=os.path.join(root, "config"),
                                XDG_DATA_HOME=os.path.join(root, "data"), XDG_CACHE_HOME=os.path.join(root, "cache"),
                                XDG_RUNTIME_DIR=os.path.join(root, "runtime"))
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            self.private_env.pop(key, None)
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1", "--nopidfile"],
            stdout=subprocess.PIPE, text=True, env=self.private_env)
        self.address = self.process.stdout.readline().strip()
        self.private_env["DBUS_SESSION_BUS_ADDRESS"] = self.address

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class Mutter(Compositor):
    """mutter headless on a 1920x1080 virtual monitor, on the given bus."""

    def __init__(self, runtime_dir, bus, log_path):
        self.name = "tarnwick-wayland-0"
        self.bus_env = dict(bus.private_env, XDG_RUNTIME_DIR=runtime_dir)
        self.log = open(log_path, "w")
        self.process = subprocess.Popen(
            ["mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "1920x1080",
             "--wayland-display", self.name], env=self.bus_env, stdout=self.log, stderr=subprocess.STDOUT)
        socket = os.path.join(runtime_dir, self.name)
        self._until(lambda: os.path.exists(socket), 30, "the Wayland socket")

    def env(self):
        """What an application needs to run in this session."""
        return {"WAYLAND_DISPLAY": self.name, "GDK_BACKEND": "wayland", "XDG_SESSION_TYPE": "wayland"}


class Toplevels:
    """The client's xdg toplevels as its WAYLAND_DEBUG=client trace shows them:
    {toplevel id: {"title", "parent", "geometry"}} of those that exist now."""

    # libwayland 1.21 writes "xdg_toplevel@30", 1.23 "xdg_toplevel#30".
    REQUEST = re.compile(r"-> (\w+)[@#](\d+)\.(\w+)\((.*)\)$")

    @classmethod
    def of(cls, lines):
        surfaces, toplevels = {}, {}
        for line in lines:
            match = cls.REQUEST.search(line)
            if not match:
                continue
            kind, number, request, args = match.groups()
            if kind == "xdg_surface" and request == "get_toplevel":
                toplevel = re.search(r"xdg_toplevel[@#](\d+)", args).group(1)
                toplevels[toplevel] = {"title": None, "parent": None, "geometry": None}
                surfaces[number] = toplevel
            elif kind == "xdg_surface" and request == "set_window_geometry" and surfaces.get(number) in toplevels:
                toplevels[surfaces[number]]["geometry"] = tuple(int(v) for v in args.split(", "))
            elif kind == "xdg_toplevel" and number in toplevels:
                if request == "set_title":
                    toplevels[number]["title"] = args.strip('"')
                elif request == "set_parent":
                    toplevels[number]["parent"] = None if args == "nil" else args
                elif request == "destroy":
                    del toplevels[number]
        return toplevels


class Keys:
    """Presses keys by name through the subclass's key(name, pressed)."""

    def chord(self, *names):
        """Presses the keys in order and lets go of them in reverse."""
        for name in names:
            self.key(name, True)
            time.sleep(0.03)
        for name in reversed(names):
            self.key(name, False)
            time.sleep(0.03)


class VirtualKeyboard(Keys):
    """mutter's RemoteDesktop session with a keyboard, on its own connection
    (the session lives as long as that connection)."""

    def __init__(self, env=None):
        code = ("import sys, time\n"
                "from gi.repository import Gio, GLib\n"
                "bus = Gio.bus_get_sync(Gio.BusType.SESSION)\n"
                "path = bus.call_sync('org.gnome.Mutter.RemoteDesktop', '/org/gnome/Mutter/RemoteDesktop',"
                " 'org.gnome.Mutter.RemoteDesktop', 'CreateSession', None, GLib.VariantType('(o)'), 0, -1, None)[0]\n"
                "def call(method, args=None):\n"
                "    bus.call_sync('org.gnome.Mutter.RemoteDesktop', path, 'org.gnome.Mutter.RemoteDesktop.Session',"
                " method, args, None, 0, -1, None)\n"
                "call('Start')\n"
                "time.sleep(0.5)\n"
                "for line in sys.stdin:\n"
                "    keysym, pressed = line.split()\n"
                "    call('NotifyKeyboardKeysym', GLib.Variant('(ub)', (int(keysym), pressed == '1')))\n"
                "    print('ok', flush=True)\n")
        self.process = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, env=env)
        # Events right after Start are dropped: a throwaway Shift first.
        self.key("Shift_L", True)
        self.key("Shift_L", False)

    def key(self, name, pressed):
        self.process.stdin.write(f"{KEYSYM[name]} {1 if pressed else 0}\n")
        self.process.stdin.flush()
        if self.process.stdout.readline().strip() != "ok":
            raise RuntimeError("the virtual keyboard stopped")

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def private_dirs():
    """A 0700 runtime folder and a home of the test's own."""
    root = tempfile.mkdtemp(prefix="tarnwick-wayland-")
    os.chmod(root, 0o700)
    for name in ("runtime", "home", "config", "data", "cache"):
        os.makedirs(os.path.join(root, name), mode=0o700)
    return root


class CurrentBus:
    """The session bus this process runs on (dbus-run-session's)."""

    def __init__(self):
        self.private_env = dict(os.environ)

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"]}

    def stop(self):
        pass


class SessionTestCase(unittest.TestCase):
    """A test of Tarnwick in a compositor session that setUp starts: an
    installed tree (page_files for its page) with the desktop entry where the
    session's portals look for it (unless installed is False) and the
    stand_ins programs first on the session's PATH, the session's bus with its
    settings, then the compositor. launch() starts the app in the session;
    every app launched is ended before the session is."""

    page_files = None
    installed = True
    stand_ins = {}
    launch_env = None

    def session_root(self):
        """The folder of the session's runtime, home and settings: by default
        the one reexec_in_private_session made for this run."""
        return os.environ["TARNWICK_SESSION_ROOT"]

    def session_bus(self, data_dirs, path):
        return CurrentBus()

    def session_settings(self):
        """gsettings (schema, key, value) set on the session's bus before the
        compositor starts."""
        return []

    def start_compositor(self, data_dirs, path):
        raise NotImplementedError

    def setUp(self):
        import harness
        self.root = self.session_root()
        self.runtime = os.path.join(self.root, "runtime")
        self.tree = harness.Tree(self.page_files)
        self.addCleanup(self.tree.remove)
        applications = os.path.join(self.tree.root, "share", "applications")
        os.makedirs(applications)
        if self.installed:
            shutil.copy2(os.path.join(harness.BUILD_DIR, "share", "applications", "com.tarnwick.Tarnwick.desktop"),
                         applications)
        for name, script in self.stand_ins.items():
            with open(os.path.join(self.tree.root, "bin", name), "w") as f:
                f.write(script)
            os.chmod(os.path.join(self.tree.root, "bin", name), 0o755)
        data_dirs = os.path.join(self.tree.root, "share") + ":/usr/local/share:/usr/share"
        path = os.path.join(self.tree.root, "bin") + ":" + os.environ.get("PATH", "/usr/bin:/bin")
        self.bus = self.session_bus(data_dirs, path)
        self.addCleanup(self.bus.stop)
        for setting in self.session_settings():
            subprocess.run(["gsettings", "set", *setting], env=self.bus.private_env, check=True)
        self.session = self.start_compositor(data_dirs, path)
        self.addCleanup(self.session.stop)
        self.apps = []
        self.addCleanup(lambda: [app.terminate() for app in self.apps])

    def launch(self, **kwargs):
        import harness
        app = harness.App(self.tree, self.session, bus=self.bus, runtime_dir=self.runtime,
                          extra_env=self.launch_env, **kwargs)
        self.apps.append(app)
        return app

    def wait(self, predicate, what, timeout=20):
        """predicate's first true result, polled for timeout seconds (scaled
        as every test wait); else fails with the session's windows, where it
        lists them, and the latest app's log."""
        import harness
        deadline = time.monotonic() + timeout * harness.TIME_SCALE
        while time.monotonic() < deadline:
            result = predicate()
            if result:
                return result
            time.sleep(0.1)
        windows = self.session.windows() if hasattr(self.session, "windows") else None
        self.fail(f"timed out waiting for {what}; windows: {windows!r}; log:\n"
                  + "\n".join(self.apps[-1].log() if self.apps else []))


class KWin(Compositor):
    """KWin on Wayland headless (--virtual) on a 1920x1080 output, with the
    KDE portal; fake input is allowed (KWIN_WAYLAND_NO_PERMISSION_CHECKS=1,
    for this test session only) so the test can press real keys."""

    def __init__(self, runtime_dir, data_dirs, path, log_path):
        self.name = "tarnwick-kwin-0"
        self.runtime_dir = runtime_dir
        self.log_path = log_path
        self.session_env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir, XDG_CURRENT_DESKTOP="KDE",
                                XDG_SESSION_TYPE="wayland", XDG_DATA_DIRS=data_dirs, PATH=path,
                                WAYLAND_DISPLAY=self.name, QT_QPA_PLATFORM="wayland")
        self.session_env.pop("DISPLAY", None)
        # The portals are started by the bus: they need the session's display,
        # before KWin starts (it asks for the portal itself).
        subprocess.run(["dbus-update-activation-environment", f"WAYLAND_DISPLAY={self.name}",
                        "XDG_CURRENT_DESKTOP=KDE", "XDG_SESSION_TYPE=wayland", "QT_QPA_PLATFORM=wayland",
                        f"XDG_RUNTIME_DIR={runtime_dir}", f"HOME={os.environ.get('HOME', '')}",
                        f"XDG_DATA_DIRS={data_dirs}", f"PATH={path}"], env=self.session_env, check=True)
        self.log = open(log_path, "w")
        self.process = subprocess.Popen(
            ["kwin_wayland", "--virtual", "--no-lockscreen", "--width", "1920", "--height", "1080",
             "--socket", self.name],
            env=dict(self.session_env, KWIN_WAYLAND_NO_PERMISSION_CHECKS="1", QT_LOGGING_RULES="kwin_scripting=true"),
            stdout=self.log, stderr=subprocess.STDOUT)
        socket_path = os.path.join(runtime_dir, self.name)
        self._until(lambda: os.path.exists(socket_path), 60, "the Wayland socket")
        self._until(lambda: self.windows() is not None, 60, "KWin's scripting")

    def env(self):
        """What an application needs to run in this session."""
        return {key: self.session_env[key] for key in ("WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE",
                                                       "XDG_DATA_DIRS", "PATH")} | {"GDK_BACKEND": "wayland"}

    def run_script(self, body):
        """Runs a KWin script whose print() lines come back, as a list of strings."""
        self.scripts = getattr(self, "scripts", 0) + 1
        marker = f"tarnwick-{os.getpid()}-{self.scripts}"
        path = os.path.join(self.runtime_dir, marker + ".js")
        with open(path, "w") as f:
            f.write(f"function out(value) {{ print('{marker} ' + JSON.stringify(value)); }}\n{body}\nprint('{marker} end');\n")
        number = re.search(r"(-?\d+)", gdbus("--dest", "org.kde.KWin", "--object-path", "/Scripting",
                                             "--method", "org.kde.kwin.Scripting.loadScript", path, marker)).group(1)
        try:
            gdbus("--dest", "org.kde.KWin", "--object-path", f"/Scripting/Script{number}",
                  "--method", "org.kde.kwin.Script.run")
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                self.log.flush()
                with open(self.log_path, encoding="utf-8", errors="replace") as f:
                    lines = [line.split(marker + " ", 1)[1].strip() for line in f if marker + " " in line]
                if "end" in lines:
                    return [json.loads(line) for line in lines if line != "end"]
                time.sleep(0.05)
            raise RuntimeError(f"KWin script {marker} printed nothing")
        finally:
            gdbus("--dest", "org.kde.KWin", "--object-path", "/Scripting",
                  "--method", "org.kde.kwin.Scripting.unloadScript", marker)
            os.remove(path)

    def windows(self):
        """[title, resource class, minimised, active] of every normal window."""
        found = self.run_script("out(workspace.windowList().filter(w => w.normalWindow || w.dialog)"
                                ".map(w => [w.caption, w.resourceClass, w.minimized, w.active]));")
        return found[0] if found else None

    def active_title(self):
        found = self.run_script("out(workspace.activeWindow ? workspace.activeWindow.caption : null);")
        return found[0] if found else None

    def close_window(self, title):
        self.run_script(f"workspace.windowList().filter(w => w.caption == {json.dumps(title)})"
                        ".forEach(w => w.closeWindow()); out(true);")


class FakeInput(Keys):
    """KWin's org_kde_kwin_fake_input, spoken on the Wayland socket directly:
    real key presses by evdev code, as a keyboard would make them."""

    KEYS = {"Super_L": 125, "Shift_L": 42, "e": 18, "Return": 28, "Escape": 1, "F11": 87, "ctrl": 29, "w": 17}

    def __init__(self, socket_path):
        import socket
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(socket_path)
        self.buffer = b""
        self.next_id = 2
        registry = self._new_id()
        self._send(1, 1, self._uint(registry))
        globals_ = {}
        self._roundtrip(on_event=lambda obj, op, data: obj == registry and op == 0 and globals_.update(
            {self._string_at(data, 4)[0]: (self._uint_at(data, 0), self._uint_at(data, len(data) - 4))}))
        if "org_kde_kwin_fake_input" not in globals_:
            raise RuntimeError("KWin offers no fake input (KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 unset?)")
        name, version = globals_["org_kde_kwin_fake_input"]
        self.fake = self._new_id()
        self._send(registry, 0, self._uint(name) + self._string("org_kde_kwin_fake_input")
                   + self._uint(min(version, 4)) + self._uint(self.fake))
        self._send(self.fake, 0, self._string("Tarnwick tests") + self._string("key presses of the desktop test"))
        self._roundtrip()

    @staticmethod
    def _uint(value):
        import struct
        return struct.pack("=I", value)

    @staticmethod
    def _uint_at(data, offset):
        import struct
        return struct.unpack_from("=I", data, offset)[0]

    @classmethod
    def _string(cls, text):
        raw = text.encode() + b"\0"
        return cls._uint(len(raw)) + raw + b"\0" * (-len(raw) % 4)

    @classmethod
    def _string_at(cls, data, offset):
        length = cls._uint_at(data, offset)
        return data[offset + 4:offset + 4 + length - 1].decode(), offset + 4 + length + (-length % 4)

    def _new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def _send(self, obj, opcode, payload=b""):
        import struct
        self.socket.sendall(struct.pack("=II", obj, ((8 + len(payload)) << 16) | opcode) + payload)

    def _roundtrip(self, on_event=None):
        callback = self._new_id()
        self._send(1, 0, self._uint(callback))
        self.socket.settimeout(10)
        while True:
            while len(self.buffer) < 8 or len(self.buffer) < (self._uint_at(self.buffer, 4) >> 16):
                chunk = self.socket.recv(4096)
                if not chunk:
                    raise RuntimeError("KWin closed the fake-input connection")
                self.buffer += chunk
            obj, header = self._uint_at(self.buffer, 0), self._uint_at(self.buffer, 4)
            size, opcode = header >> 16, header & 0xffff
            data, self.buffer = self.buffer[8:size], self.buffer[size:]
            if obj == 1 and opcode == 0:
                raise RuntimeError(f"Wayland error: {self._string_at(data, 8)[0]}")
            if obj == callback:
                return
            if on_event:
                on_event(obj, opcode, data)

    def key(self, name, pressed):
        self._send(self.fake, 10, self._uint(self.KEYS[name]) + self._uint(1 if pressed else 0))
        self._roundtrip()

    def stop(self):
        self.socket.close()


COVER = """
import sys
import gi
gi.require_version("Gtk", "4.0")
from gi.repository import Gtk, GLib
app = Gtk.Application(application_id="org.example.Cover")
def activate(app):
    window = Gtk.ApplicationWindow(application=app, title="Cover")
    window.set_default_size(1900, 1000)
    # Said once the compositor has made it the active window, so that the
    # window it covers has been told it is no longer active; or after a few
    # seconds where the compositor keeps focus where it was.
    said = []
    def say(*_):
        if not said:
            said.append(True)
            print("shown", flush=True)
        return GLib.SOURCE_REMOVE
    window.connect("notify::is-active", lambda *_: window.is_active() and say())
    GLib.timeout_add(5000, say)
    window.present()
app.connect("activate", activate)
app.run([])
"""


def cover_window(env):
    """Another application's window, big enough to cover Tarnwick's, once it
    is the active one."""
    process = subprocess.Popen([sys.executable, "-c", COVER], env=env, stdout=subprocess.PIPE, text=True)
    if process.stdout.readline().strip() != "shown":
        raise RuntimeError("the covering window did not start")
    return process
