"""Tarnwick in a real headless GNOME Shell (48 or later) with its portals: the
shortcut is bound through the GlobalShortcuts portal, and Super+Shift+E brings
the hidden window back; a refused approval gives one alert and no new dialog.

Run by CTest as its own program: it re-runs itself in a private mount
namespace with its own system and session bus, and exits 77 (skipped) where
GNOME Shell 48 or root is not available."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import wayland  # noqa: E402

if __name__ == "__main__":
    version = wayland.gnome_shell_version()
    if version is None or version < 48:
        print(f"skipped: needs GNOME Shell 48 or later (found {version})")
        sys.exit(wayland.SKIP)
    # Each test in a session of its own: the desktop remembers approvals and
    # refusals for the session's lifetime.
    wayland.reexec_in_private_session(sys.argv[1:] or [
        "ApprovedShortcutTest.test_super_shift_e_brings_the_hidden_window_back_through_the_portal",
        "RefusedShortcutTest.test_refusal_gives_one_alert_and_no_new_dialog",
        "RefusedShortcutTest.test_the_alerts_first_button_asks_again_and_the_poll_turns_the_shortcut_on",
        "NotInstalledTest.test_without_its_desktop_entry_the_alert_says_so",
        "QuitTest.test_ctrl_q_waits_for_the_page_to_keep_its_document",
        "PlacementTest.test_the_shortcut_brings_the_window_back_as_the_user_left_it"])

import harness  # noqa: E402

APP_ID = "com.tarnwick.Tarnwick"
SHORTCUT_ID = "show-main-window"
import re  # noqa: E402

BOUND = re.compile(r"Global shortcuts portal: bound to .*<Shift><Super>e.*")


class GnomeShellTestCase(wayland.SessionTestCase):
    approved = True

    def session_settings(self):
        if not self.approved:
            return []
        # An earlier approval, kept where the desktop keeps it, in this
        # session's own settings.
        schema = "org.gnome.settings-daemon.global-shortcuts"
        return [(schema, "applications", f"['{APP_ID}']"),
                (f"{schema}.application:/org/gnome/settings-daemon/global-shortcuts/{APP_ID}/", "shortcuts",
                 f"[('{SHORTCUT_ID}', {{'shortcuts': <['<Shift><Super>e']>, "
                 f"'description': <'Bring the Tarnwick window forward'>}})]")]

    def start_compositor(self, data_dirs, path):
        return wayland.GnomeShell(self.runtime, data_dirs, path, os.path.join(self.root, "gnome-shell.log"))

    def setUp(self):
        super().setUp()
        self.shell = self.session

    def tarnwick_windows(self):
        return [w for w in self.shell.windows() if w[1] == APP_ID and w[0] == "Tarnwick"]


class ApprovedShortcutTest(GnomeShellTestCase):
    def test_super_shift_e_brings_the_hidden_window_back_through_the_portal(self):
        app = self.launch()
        app.wait_for_line(BOUND, timeout=30)
        app.wait_for_line("Global hotkey Cmd+Shift+E registered")
        status = app.wait_for_line("Accessibility trusted: true")
        self.assertTrue(status)
        self.assertNotIn("Accessibility permissions required for global hotkey.", app.log())
        self.wait(self.tarnwick_windows, "the main window")

        self.shell.close_window("Tarnwick")
        self.wait(lambda: not self.tarnwick_windows(), "the window hidden by its close request")
        self.assertIsNone(app.process.poll(), "closing hides, the app runs on")

        keyboard = wayland.VirtualKeyboard()
        self.addCleanup(keyboard.stop)
        pressed = time.monotonic()
        keyboard.chord("Super_L", "Shift_L", "e")
        self.wait(self.tarnwick_windows, "the window shown again by Super+Shift+E")
        shown = time.monotonic() - pressed
        time.sleep(1)
        self.wait(lambda: self.shell.focused_title() == "Tarnwick", "the shown window focused")

        # Covered by another application's window: the press brings it to
        # the front, focused, with no "is ready" notification.
        cover = wayland.cover_window(dict(os.environ, **self.shell.env()))
        self.addCleanup(cover.wait, 10)
        self.addCleanup(cover.terminate)
        self.wait(lambda: self.shell.focused_title() == "Cover", "the cover focused")
        pressed = time.monotonic()
        keyboard.chord("Super_L", "Shift_L", "e")
        self.wait(lambda: self.shell.focused_title() == "Tarnwick", "the covered window in front")
        raised = time.monotonic() - pressed
        self.assertEqual([w for w in self.shell.windows() if w[0] == "Tarnwick"], [["Tarnwick", APP_ID, False]])
        self.assertFalse([title for title in self.shell.notifications() if "ready" in title])
        print(f"\nfocused after the chord: hidden {shown * 1000:.0f} ms, covered {raised * 1000:.0f} ms "
              "(the shortcut fires on release; the test's own polling included)", file=sys.stderr)

        # Minimised, and on another workspace: the press brings it to the
        # front on the workspace the user is on.
        tarnwick = "global.display.list_all_windows().find(w => w.get_title() == 'Tarnwick')"
        for state, script in (("minimised", f"{tarnwick}.minimize(); true"),
                              ("on another workspace",
                               "const m = global.workspace_manager; const t = global.get_current_time();"
                               "if (m.get_n_workspaces() < 2) m.append_new_workspace(false, t);"
                               f"{tarnwick}.change_workspace_by_index(1, false);"
                               "m.get_workspace_by_index(0).activate(t); true")):
            self.shell.eval(script)
            self.wait(lambda: self.shell.focused_title() != "Tarnwick", f"the window {state}")
            keyboard.chord("Super_L", "Shift_L", "e")
            self.wait(lambda: self.shell.focused_title() == "Tarnwick", f"the {state} window in front")
            self.assertTrue(self.shell.eval(f"{tarnwick}.get_workspace() == global.workspace_manager.get_active_workspace()"))

        # So does a second launch that hands over a file (no token either).
        self.shell.eval("global.display.list_all_windows().filter(w => w.get_title() == 'Cover')"
                        ".forEach(w => w.activate(global.get_current_time())); true")
        self.wait(lambda: self.shell.focused_title() == "Cover", "the cover focused again")
        project = os.path.join(self.root, "plan.json")
        with open(project, "w") as f:
            f.write('{"format": "tarnwick-project", "version": 1, "pages": []}')
        second = harness.App(self.tree, self.shell, bus=wayland.CurrentBus(), runtime_dir=os.path.join(self.root, "runtime"),
                             args=[project])
        self.apps.append(second)
        self.assertEqual(second.process.wait(timeout=20), 0)
        self.wait(lambda: self.shell.focused_title() == "Tarnwick", "the covered window in front for the file")
        app.wait_for_line("✅ File loaded: plan.json")

        # F11 toggles full screen.
        keyboard.chord("F11")
        self.wait(lambda: self.shell.eval("global.display.focus_window.is_fullscreen()"), "full screen")
        keyboard.chord("F11")
        self.wait(lambda: self.shell.eval("global.display.focus_window.is_fullscreen()") is False, "full screen left")

        # The portal going away turns the shortcut off and the status block
        # says so; once the portal is back the shortcut is bound again.
        before = len(app.log())
        portal = int(re.search(r"(\d+),?\)$", wayland.gdbus(
            "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
            "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", "org.freedesktop.portal.Desktop")).group(1))
        os.kill(portal, 9)
        app.wait_for_line("Global shortcuts portal: the portal left the bus; the shortcut is off until it returns")
        block = app.wait_for_status_block(before)
        self.assertIn("Accessibility trusted: false", block)
        self.assertIn("Event tap enabled: false", block)
        time.sleep(2)
        self.assertIsNone(app.process.poll())
        self.assertLess(len(app.log()) - before, 20, "no busy loop")
        wayland.gdbus("--dest", "org.freedesktop.portal.Desktop", "--object-path", "/org/freedesktop/portal/desktop",
                      "--method", "org.freedesktop.DBus.Peer.Ping")
        app.wait_for_line("Global shortcuts portal: the portal is back")
        app.wait_for(lambda: "Event tap enabled: true" in app.log()[before:], what="the shortcut bound again")
        # GNOME 48's portal backend outlives the portal and sends the press to
        # the session made through the portal that left (measured with
        # dbus-monitor: its Activated names the old session), so the new
        # binding does not fire. The log says whose fault that is.
        self.assertIn("Global shortcuts portal: bound again, but this desktop's portal backend still sends the key "
                      "to the session of the portal that left, so the shortcut may not fire until the desktop "
                      "session restarts (a fault of the desktop's portal, not of Tarnwick)", app.log()[before:])


class RefusedShortcutTest(GnomeShellTestCase):
    approved = False

    def refuse(self, app):
        """Refuses the desktop's approval dialog; returns the keyboard."""
        # The desktop's approval dialog; Escape refuses it once it has the focus.
        self.wait(lambda: self.shell.focused_title() == "Add Keyboard Shortcuts", "the focused approval dialog",
                  timeout=30)
        keyboard = wayland.VirtualKeyboard()
        self.addCleanup(keyboard.stop)
        for attempt in range(5):
            time.sleep(0.5)
            keyboard.chord("Escape")
            if not any(w[0] == "Add Keyboard Shortcuts" for w in self.shell.windows()):
                break
        app.wait_for_line("Accessibility permissions required for global hotkey.", timeout=20)
        self.assertIn("Global shortcuts portal: the shortcut is not bound (response 2)", app.log())
        return keyboard

    def test_refusal_gives_one_alert_and_no_new_dialog(self):
        app = self.launch()
        keyboard = self.refuse(app)
        # One alert of ours (a dialog of the tarnwick process); the poll waits
        # while it is open, and nothing asks the desktop again.
        self.wait(self.alerts, "the alert")
        time.sleep(5)
        self.assertEqual(len(self.alerts()), 1, self.shell.windows())
        self.assertFalse(self.approval_dialogs())
        self.assertFalse([line for line in app.log() if line.startswith("Checking accessibility permission")])

        # Closed with Escape: the poll looks every 2 s and asks nobody.
        self.wait(lambda: self.shell.focused_title() != "Tarnwick", "the alert focused")
        keyboard.chord("Escape")
        self.wait(lambda: not self.alerts(), "the alert closed")
        app.wait_for(lambda: app.log().count("Checking accessibility permission: false") >= 3,
                     timeout=10, what="three poll lines")
        self.assertFalse(self.approval_dialogs())
        self.assertFalse(self.alerts())
        self.assertNotIn("Global hotkey Cmd+Shift+E registered", app.log())

    def test_the_alerts_first_button_asks_again_and_the_poll_turns_the_shortcut_on(self):
        app = self.launch()
        keyboard = self.refuse(app)
        self.wait(self.alerts, "the alert")
        self.wait(lambda: self.shell.focused_title() != "Tarnwick", "the alert focused")
        # "Ask Again" is the default button.
        keyboard.chord("Return")
        self.wait(lambda: self.shell.focused_title() == "Add Keyboard Shortcuts", "a new approval dialog")
        time.sleep(0.5)
        keyboard.chord("Alt_L", "a")
        app.wait_for_line("Accessibility permission granted - hotkey now active", timeout=15)
        log = app.log()
        at = log.index("Checking accessibility permission: true")
        self.assertEqual(log[at + 1:at + 3], ["Global hotkey Cmd+Shift+E registered",
                                              "Accessibility permission granted - hotkey now active"])
        self.assertEqual(len(self.alerts()), 0)

    def alerts(self):
        return [w for w in self.shell.windows() if w[1] in (APP_ID, "tarnwick") and w[0] != "Tarnwick"]

    def approval_dialogs(self):
        return [w for w in self.shell.windows() if w[0] == "Add Keyboard Shortcuts"]


class NotInstalledTest(GnomeShellTestCase):
    """As a run from a build tree that no session knows: no desktop entry."""
    installed = False

    def setUp(self):
        # A stand-in for GNOME's settings, recording how it was started.
        self.settings_args = os.path.join(os.environ["TARNWICK_SESSION_ROOT"], "settings-args")
        self.stand_ins = {"gnome-control-center": f'#!/bin/sh\necho "$@" >> {self.settings_args}\n'}
        super().setUp()

    def test_without_its_desktop_entry_the_alert_says_so(self):
        app = self.launch()
        app.wait_for_line("Accessibility permissions required for global hotkey.", timeout=30)
        log = app.log()
        self.assertTrue([line for line in log if line.startswith(
            f"Global shortcuts portal: the desktop does not know {APP_ID}: ")], log)
        self.wait(lambda: [w for w in self.shell.windows() if w[1] in (APP_ID, "tarnwick") and w[0] != "Tarnwick"],
                  "the alert")
        self.assertFalse([w for w in self.shell.windows() if w[0] == "Add Keyboard Shortcuts"])
        # Its first button, the default, starts GNOME's own keyboard settings.
        self.wait(lambda: self.shell.focused_title() not in (None, "Tarnwick"), "the alert focused")
        keyboard = wayland.VirtualKeyboard()
        self.addCleanup(keyboard.stop)
        # Keys right after the virtual keyboard starts can be dropped: pressed
        # again until the alert has gone.
        for attempt in range(5):
            keyboard.chord("Return")
            time.sleep(1)
            if not [w for w in self.shell.windows() if w[1] in (APP_ID, "tarnwick") and w[0] != "Tarnwick"]:
                break
        self.wait(lambda: os.path.exists(self.settings_args), "the settings started")
        with open(self.settings_args) as f:
            self.assertEqual(f.read().split(), ["keyboard"])


# A page that keeps its document only when asked, and slowly: what it had when
# the app quit is there at the next start only if the app waited for it.
SLOW_KEEPING_PAGE = """
window.addEventListener("load", () => report("restored", localStorage.getItem("kept")));
window.handleNativeKeepRequest = async (reason) => {
    report("asked", reason);
    await new Promise(resolve => setTimeout(resolve, 400));
    localStorage.setItem("kept", "kept on " + reason);
    return "kept";
};
"""


class QuitTest(GnomeShellTestCase):
    page_files = {"test.js": SLOW_KEEPING_PAGE}

    def test_ctrl_q_waits_for_the_page_to_keep_its_document(self):
        app = self.launch()
        self.assertIsNone(app.wait_for_report("restored"))
        self.wait(lambda: self.shell.focused_title() == "Tarnwick", "the main window focused", timeout=30)
        keyboard = wayland.VirtualKeyboard()
        self.addCleanup(keyboard.stop)
        # The first events of a new keyboard session are dropped.
        time.sleep(0.5)
        keyboard.chord("Shift_L")
        keyboard.chord("Control_L", "q")
        self.assertEqual(app.process.wait(timeout=20 * harness.TIME_SCALE), 0)
        self.assertIn(("asked", "quit"), app.page_reports())
        self.assertIn("✅ Document kept", app.log())
        again = self.launch()
        self.assertEqual(again.wait_for_report("restored"), "kept on quit")


TARNWICK = "global.display.list_all_windows().find(w => w.get_title() == 'Tarnwick')"


class PlacementTest(GnomeShellTestCase):
    """The shortcut on a window the user moved, resized, maximised or made full
    screen, then covered, minimised or hid: it comes back in the same state and
    size."""

    def geometry(self):
        """[x, y, width, height, maximised, full screen] of the main window."""
        return self.shell.eval(f"(w => w ? [w.get_frame_rect().x, w.get_frame_rect().y, w.get_frame_rect().width, "
                               f"w.get_frame_rect().height, w.maximized_horizontally && w.maximized_vertically, "
                               f"w.is_fullscreen()] : null)({TARNWICK})")

    def settled(self, what):
        """The geometry once it has stayed the same for half a second."""
        last, since = None, time.monotonic()
        deadline = time.monotonic() + 15 * harness.TIME_SCALE
        while time.monotonic() < deadline:
            now = self.geometry()
            if now != last:
                last, since = now, time.monotonic()
            elif now and time.monotonic() - since >= 0.5:
                return now
            time.sleep(0.1)
        self.fail(f"the window did not settle {what}: {last}")

    def test_the_shortcut_brings_the_window_back_as_the_user_left_it(self):
        app = self.launch()
        app.wait_for_line(BOUND, timeout=30)
        app.wait_for_line("Global hotkey Cmd+Shift+E registered")
        self.wait(self.tarnwick_windows, "the main window")
        self.wait(lambda: self.shell.focused_title() == "Tarnwick", "the main window focused")
        keyboard = wayland.VirtualKeyboard()
        self.addCleanup(keyboard.stop)
        cover = wayland.cover_window(dict(os.environ, **self.shell.env()))
        self.addCleanup(cover.wait, 10)
        self.addCleanup(cover.terminate)
        self.wait(lambda: self.shell.focused_title() == "Cover", "the cover focused")

        # Each placement is reached from a plain window, one step at a time.
        plain = [f"{TARNWICK}.unmake_fullscreen()", f"{TARNWICK}.unmaximize(3)"]
        placements = {
            "moved and resized": plain + [f"{TARNWICK}.move_resize_frame(true, 240, 160, 1200, 820)"],
            "maximised": plain + [f"{TARNWICK}.maximize(3)"],
            "full screen": plain + [f"{TARNWICK}.make_fullscreen()"],
        }
        away = {
            "covered": "global.display.list_all_windows().filter(w => w.get_title() == 'Cover')"
                       ".forEach(w => w.activate(global.get_current_time()))",
            "minimised": f"{TARNWICK}.minimize()",
            "hidden": None,
        }
        for placement, place in placements.items():
            for state, send_away in away.items():
                with self.subTest(placement=placement, away=state):
                    self.shell.eval(f"{TARNWICK}.activate(global.get_current_time()); true")
                    self.wait(lambda: self.shell.focused_title() == "Tarnwick", "the window in front")
                    for step in place:
                        self.shell.eval(step + "; true")
                        before = self.settled(f"after {step}")
                    if send_away:
                        self.shell.eval(send_away + "; true")
                    else:
                        self.shell.close_window("Tarnwick")
                        self.wait(lambda: not self.tarnwick_windows(), "the window hidden")
                    self.wait(lambda: self.shell.focused_title() != "Tarnwick", f"the window {state}")
                    keyboard.chord("Super_L", "Shift_L", "e")
                    self.wait(lambda: self.shell.focused_title() == "Tarnwick", f"the {state} window in front")
                    after = self.settled(f"after coming back from being {state}")
                    # GNOME gives a client's window no activation with the
                    # shortcut, so the window is mapped anew, and a client
                    # cannot say where its window goes then: one that was
                    # neither maximised nor full screen keeps only its size.
                    if not any(before[4:]):
                        self.assertEqual(after[2:], before[2:], f"{placement}, {state}")
                    else:
                        self.assertEqual(after, before, f"{placement}, {state}")
        self.assertFalse([line for line in app.stderr_lines if re.search(r"-(WARNING|CRITICAL) \*\*", line)])


if __name__ == "__main__":
    unittest.main(verbosity=2)
