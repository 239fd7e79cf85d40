"""Tarnwick in a headless mutter Wayland session without a global-shortcuts
portal: it starts sized from the monitor, closing hides, a second launch shows
the window again, what the app copies is read by another Wayland client, and the
shortcut's alert is the one for a desktop without global shortcuts.

Windows are followed through the client's own Wayland trace (WAYLAND_DEBUG);
keys come from mutter's RemoteDesktop virtual keyboard, which the Wayland
clipboard tools also need. Exits 77 (skipped) where mutter is not installed."""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import wayland  # noqa: E402

if __name__ == "__main__" and not shutil.which("mutter"):
    print("skipped: needs mutter for a headless Wayland session")
    sys.exit(wayland.SKIP)

import harness  # noqa: E402

NO_SHORTCUTS = ("Global shortcuts portal: no desktop portal", "Global shortcuts portal: this desktop offers no global shortcuts")
OBJECT_TYPE = "application/x-tarnwick-object"


class MutterSessionTest(wayland.SessionTestCase):
    page_files = {"test.js": harness.POST_ON_REQUEST}
    # The windows are followed in the client's own Wayland trace.
    launch_env = {"WAYLAND_DEBUG": "client"}

    def session_root(self):
        root = wayland.private_dirs()
        self.addCleanup(shutil.rmtree, root, True)
        return root

    def session_bus(self, data_dirs, path):
        # A bus of the test's own, whose services (a portal with its registry
        # among them) find the app's desktop entry and say whether it has
        # global shortcuts.
        return wayland.PrivateBus(self.root, XDG_DATA_DIRS=data_dirs, PATH=path)

    def session_settings(self):
        # mutter maximizes a window nearly as large as the monitor when it maps;
        # turned off in this session's own settings, so the size is the app's.
        return [("org.gnome.mutter", "auto-maximize", "false")]

    def start_compositor(self, data_dirs, path):
        return wayland.Mutter(self.runtime, self.bus, os.path.join(self.root, "mutter.log"))

    def setUp(self):
        super().setUp()
        self.posted = 0
        self.keyboard = wayland.VirtualKeyboard(env=self.session.bus_env)
        self.addCleanup(self.keyboard.stop)

    def launch(self, **extra_env):
        app = harness.App(self.tree, self.session, bus=self.bus, runtime_dir=self.runtime,
                          extra_env={**self.launch_env, **extra_env})
        self.apps.append(app)
        return app

    def toplevels(self, app):
        return wayland.Toplevels.of(app.stderr_lines)

    def main_window(self, app):
        return [t for t in self.toplevels(app).values() if t["title"] == "Tarnwick"]

    def alerts(self, app):
        return [t for t in self.toplevels(app).values() if t["parent"]]

    def post(self, app, name, body=None):
        harness.DesktopTestCase.post(self, app, name, body)

    def wl(self, *args, data=None):
        env = dict(self.session.bus_env, **self.session.env())
        return subprocess.run(list(args), input=data, capture_output=True, timeout=10, env=env)

    def test_a_wayland_session_without_global_shortcuts(self):
        app = self.launch()
        app.wait_for_report("loaded", timeout=40)
        app.wait_for_line("Accessibility permissions required for global hotkey.")
        log = app.log()
        self.assertTrue([line for line in log if line.startswith(NO_SHORTCUTS)], log)

        # Sized from the monitor: there is no work area on Wayland. The content
        # is 90 % of 1920x1080; the window's height adds the header bar once
        # the content has its first size (not always before the alert comes).
        def sized():
            windows = self.main_window(app)
            geometry = windows[0]["geometry"] if windows else None
            return geometry if geometry and geometry[2] == 1728 and 972 <= geometry[3] < 1080 else None
        app.wait_for(sized, what="the main window at 1728 wide; trace: "
                     + repr(self.toplevels(app)) + f" of {len(app.stderr_lines)} lines")

        # The alert for a desktop without global shortcuts, once, modal on the
        # main window; no poll line while it is open. Escape closes it.
        app.wait_for(lambda: self.alerts(app), what="the alert")
        time.sleep(2.5)
        self.assertEqual(len(self.alerts(app)), 1)
        self.assertNotIn("Checking accessibility permission: false", app.log())
        self.keyboard.chord("Escape")
        app.wait_for(lambda: not self.alerts(app), what="the alert closed")
        app.wait_for(lambda: "Checking accessibility permission: false" in app.log(), what="a poll line")

        # Copy to and paste from another Wayland client.
        text = '{"objects":[{"type":"rect","left":1}]} ✓'
        self.post(app, "nativeCopy", {"data": text})
        app.wait_for_line("📋 Copied to native pasteboard")
        types = self.wl("wl-paste", "--list-types").stdout.decode().split()
        self.assertIn(OBJECT_TYPE, types)
        self.assertEqual(self.wl("wl-paste", "--no-newline", "-t", OBJECT_TYPE).stdout.decode(), text)
        self.assertEqual(self.wl("wl-paste", "--no-newline", "-t", "text/plain").stdout.decode(), text)
        # Our own copy pasted back: the read does not wait on the main loop
        # that serves it.
        self.post(app, "nativePaste")
        app.wait_for_line("📥 Pasted Tarnwick object from pasteboard")
        self.assertEqual(app.wait_for_report("paste"), text)

        # Closing hides; the app runs on; a second launch shows the window again.
        self.keyboard.chord("Alt_L", "F4")
        app.wait_for(lambda: not self.main_window(app), what="the main window hidden")
        self.assertIsNone(app.process.poll())
        second = subprocess.run([self.tree.executable], env=dict(os.environ, **self.session.env(), **self.bus.env(),
                                                                 XDG_RUNTIME_DIR=self.runtime),
                                capture_output=True, timeout=30)
        self.assertEqual(second.returncode, 0)
        app.wait_for(lambda: self.main_window(app), what="the main window shown again")
        self.assertEqual(app.log().count("Main window created"), 1)

    def start_portal(self):
        portal = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_portal.py")],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=self.bus.private_env)
        self.addCleanup(lambda: (portal.stdin.close(), portal.stdout.close(), portal.wait(timeout=10)))
        self.assertEqual(portal.stdout.readline().strip(), "ready")
        return portal

    def test_a_portal_that_binds_the_shortcut_brings_the_hidden_window_back(self):
        # A stand-in portal that grants at once: the GIO client's requests,
        # responses and signals on a real bus, and the activation token handed on.
        portal = self.start_portal()
        app = self.launch()
        app.wait_for_line("Global shortcuts portal: bound to Shift+Super+E")
        app.wait_for_line("Global hotkey Cmd+Shift+E registered")
        # GTK 4.18 registers the id on its own connection too.
        calls = []
        while "ListShortcuts" not in calls and len(calls) < 10:
            calls.append(portal.stdout.readline().strip())
        self.assertEqual([call for call in calls if call != "Register"], ["CreateSession", "BindShortcuts", "ListShortcuts"])
        self.assertEqual(calls[0], "Register")
        app.wait_for(lambda: self.main_window(app), what="the main window")
        self.assertNotIn("Accessibility permissions required for global hotkey.", app.log())

        self.keyboard.chord("Alt_L", "F4")
        app.wait_for(lambda: not self.main_window(app), what="the main window hidden")
        traced = len(app.stderr_lines)
        portal.stdin.write("activate tarnwick-test-token\n")
        portal.stdin.flush()
        app.wait_for(lambda: self.main_window(app), what="the main window shown by the portal's activation")
        # The compositor is handed the token once the window has mapped.
        app.wait_for(lambda: [line for line in app.stderr_lines[traced:] if "activate(\"tarnwick-test-token\"" in line],
                     timeout=5, what="the activation token handed to the compositor")

        # Shown but covered: with a token the window is activated where it is,
        # never hidden and mapped anew (which would place it anew).
        cover = wayland.cover_window(dict(self.session.bus_env, **self.session.env()))
        self.addCleanup(cover.wait, 10)
        self.addCleanup(cover.terminate)
        time.sleep(1)
        before = [id for id, t in self.toplevels(app).items() if t["title"] == "Tarnwick"]
        traced = len(app.stderr_lines)
        portal.stdin.write("activate tarnwick-covered-token\n")
        portal.stdin.flush()
        app.wait_for(lambda: [line for line in app.stderr_lines[traced:] if "activate(\"tarnwick-covered-token\"" in line],
                     timeout=5, what="the second token handed to the compositor")
        time.sleep(0.5)
        self.assertEqual([id for id, t in self.toplevels(app).items() if t["title"] == "Tarnwick"], before)
        self.assertFalse([line for line in app.stderr_lines[traced:] if "get_toplevel" in line], "not mapped anew")

    def test_a_kde_session_without_kwin_to_ask_still_raises_the_covered_window(self):
        # The session says KDE, but there is no KWin on the bus to activate the
        # window: it is mapped anew, the last resort, and comes to the front.
        portal = self.start_portal()
        app = self.launch(XDG_CURRENT_DESKTOP="KDE")
        app.wait_for_line("Global hotkey Cmd+Shift+E registered")
        app.wait_for(lambda: self.main_window(app), what="the main window")
        cover = wayland.cover_window(dict(self.session.bus_env, **self.session.env()))
        self.addCleanup(cover.wait, 10)
        self.addCleanup(cover.terminate)
        time.sleep(1)
        before = [id for id, t in self.toplevels(app).items() if t["title"] == "Tarnwick"]
        traced = len(app.stderr_lines)
        portal.stdin.write("activate\n")
        portal.stdin.flush()
        app.wait_for(lambda: [id for id, t in self.toplevels(app).items() if t["title"] == "Tarnwick"] not in ([], before),
                     what="the main window mapped anew")
        self.assertTrue([line for line in app.stderr_lines[traced:] if "get_toplevel" in line])

    def wait_until(self, predicate, what, timeout=10):
        deadline = time.monotonic() + timeout
        while not predicate():
            self.assertLess(time.monotonic(), deadline, f"timed out waiting for {what}")
            time.sleep(0.1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
