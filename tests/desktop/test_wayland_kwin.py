"""Tarnwick in a real headless KWin (Plasma 6) session with the KDE portal, in
one session for the whole file: a key that kglobalaccel gave another program
gives the truthful alert, whose button opens KDE's own keyboard settings; once
the shortcut has its key, Super+Shift+E (a real key press through KWin's fake
input) brings a covered, a hidden and a minimised window to the front.

Run by CTest as its own program: it re-runs itself in a private mount
namespace with its own system and session bus, and exits 77 (skipped) where
KWin, the KDE portal or root is not available."""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import wayland  # noqa: E402

if __name__ == "__main__":
    missing = [name for name in ("kwin_wayland", "gdbus") if not shutil.which(name)]
    if missing or not any(os.path.exists(os.path.join(folder, "xdg-desktop-portal-kde"))
                          for folder in ("/usr/lib/x86_64-linux-gnu/libexec", "/usr/libexec",
                                         "/usr/lib/aarch64-linux-gnu/libexec")):
        print(f"skipped: needs KWin on Wayland and the KDE portal (missing: {missing or 'xdg-desktop-portal-kde'})")
        sys.exit(wayland.SKIP)
    wayland.reexec_in_private_session(sys.argv[1:] or ["KWinTest.test_taken_key_alert_settings_and_raising",
                                                       "KWinTest.test_the_shortcut_brings_the_window_back_as_the_user_left_it"])

import harness  # noqa: E402

APP_ID = "com.tarnwick.Tarnwick"
SHORTCUT_ID = "show-main-window"
# Qt's code of Meta+Shift+E, as kglobalaccel stores keys.
META_SHIFT_E = 0x10000000 | 0x02000000 | 0x45
OTHER = "['other-program', 'grab', 'Other Program', 'Grab']"
TARNWICK_ACTION = f"['{APP_ID}', '{SHORTCUT_ID}', '{APP_ID}', 'Bring the Tarnwick window forward']"


def kglobalaccel(method, *args):
    return wayland.gdbus("--dest", "org.kde.kglobalaccel", "--object-path", "/kglobalaccel",
                         "--method", f"org.kde.KGlobalAccel.{method}", *args)


class KWinTest(wayland.SessionTestCase):

    def setUp(self):
        # A stand-in for KDE's settings, recording how it was started.
        self.settings_args = os.path.join(os.environ["TARNWICK_SESSION_ROOT"], "systemsettings-args")
        self.stand_ins = {"systemsettings": f'#!/bin/sh\necho "$@" >> {self.settings_args}\n'}
        super().setUp()
        self.kwin = self.session

    def start_compositor(self, data_dirs, path):
        return wayland.KWin(self.runtime, data_dirs, path, os.path.join(self.root, "kwin.log"))

    def ours(self):
        return [w for w in self.kwin.windows() if w[1] in (APP_ID.lower(), APP_ID, "tarnwick")]

    def test_taken_key_alert_settings_and_raising(self):
        keys = wayland.FakeInput(os.path.join(self.runtime, self.kwin.name))
        self.addCleanup(keys.stop)

        # Another program holds Meta+Shift+E before Tarnwick asks for it.
        kglobalaccel("doRegister", OTHER)
        kglobalaccel("setShortcut", OTHER, f"[{META_SHIFT_E}]", "2")
        app = self.launch()
        app.wait_for_line("Global shortcuts portal: the desktop gave Meta+Shift+E to another program; "
                          "the shortcut has no key", timeout=30)
        app.wait_for_line("Accessibility permissions required for global hotkey.")
        self.assertFalse([line for line in app.log() if line.startswith("Global shortcuts portal: bound")])
        alert = self.wait(lambda: [w for w in self.ours() if w[0] != "Tarnwick"], "the alert")
        self.wait(lambda: self.kwin.active_title() == alert[0][0], "the alert focused")
        # Its first button, the default: the desktop's own keyboard settings.
        keys.chord("Return")
        self.wait(lambda: os.path.exists(self.settings_args), "the settings started")
        with open(self.settings_args) as f:
            self.assertEqual(f.read().split(), ["kcm_keys"])

        # The user frees the key and gives it to Tarnwick's shortcut in the
        # settings: the poll sees it and the shortcut is on.
        kglobalaccel("unRegister", OTHER)
        kglobalaccel("setForeignShortcut", TARNWICK_ACTION, f"[{META_SHIFT_E}]")
        app.wait_for_line("Accessibility permission granted - hotkey now active", timeout=20)
        self.assertIn("Global hotkey Cmd+Shift+E registered", app.log())

        # Covered by another application's window, then hidden, then minimised:
        # each time the press brings it to the front, focused.
        cover = wayland.cover_window(dict(os.environ, **self.kwin.env()))
        self.addCleanup(cover.wait, 10)
        self.addCleanup(cover.terminate)
        self.wait(lambda: self.kwin.active_title() == "Cover", "the cover focused")
        timings = {}
        for state in ("covered", "covered with About open", "on another desktop", "hidden", "minimised"):
            if state == "covered with About open":
                # The About window (not modal) stays open beside the main one.
                wayland.gdbus("--dest", APP_ID, "--object-path", "/" + APP_ID.replace(".", "/"),
                              "--method", "org.gtk.Actions.Activate", "about", "[]", "{}")
                self.wait(lambda: self.kwin.active_title() == "About Tarnwick", "the About window")
                self.kwin.run_script("workspace.windowList().filter(w => w.caption == 'Cover')"
                                     ".forEach(w => workspace.activeWindow = w); out(true);")
                self.wait(lambda: self.kwin.active_title() == "Cover", "the cover over both")
            elif state == "on another desktop":
                self.kwin.run_script("if (workspace.desktops.length < 2) workspace.createDesktop(1, 'Two');"
                                     "const two = workspace.desktops[1];"
                                     "workspace.windowList().filter(w => w.caption == 'Tarnwick' || w.caption == 'About Tarnwick')"
                                     ".forEach(w => w.desktops = [two]);"
                                     "workspace.currentDesktop = workspace.desktops[0]; out(true);")
                self.wait(lambda: self.kwin.active_title() != "Tarnwick", "the window on the other desktop")
            elif state == "hidden":
                self.kwin.close_window("Tarnwick")
                self.wait(lambda: not [w for w in self.ours() if w[0] == "Tarnwick"], "the window hidden")
            elif state == "minimised":
                self.kwin.run_script("workspace.windowList().filter(w => w.caption == 'Tarnwick')"
                                     ".forEach(w => w.minimized = true); out(true);")
                self.wait(lambda: self.kwin.active_title() != "Tarnwick", "the window minimised")
            pressed = time.monotonic()
            keys.chord("Super_L", "Shift_L", "e")
            self.wait(lambda: self.kwin.active_title() == "Tarnwick", f"the {state} window in front")
            timings[state] = (time.monotonic() - pressed) * 1000
            if state == "on another desktop":
                # It comes to the desktop the user is on.
                self.assertEqual(self.kwin.run_script(
                    "out(workspace.activeWindow.desktops.map(d => d.id).includes(workspace.currentDesktop.id));"), [True])
            if state.startswith("covered"):
                self.kwin.run_script("workspace.windowList().filter(w => w.caption == 'Cover')"
                                     ".forEach(w => workspace.activeWindow = w); out(true);")
                self.wait(lambda: self.kwin.active_title() == "Cover", "the cover focused again")
        print("\nactive after the press, ms (including the test's own polling): "
              + ", ".join(f"{state} {ms:.0f}" for state, ms in timings.items()), file=sys.stderr)
        self.assertEqual(len([w for w in self.ours() if w[0] == "Tarnwick"]), 1, "one main window")

    def geometry(self):
        """[x, y, width, height, maximised, full screen] of the main window."""
        found = self.kwin.run_script(
            f"const w = {TARNWICK}; const g = w ? w.frameGeometry : null;"
            "out(w ? [g.x, g.y, g.width, g.height, w.maximizeMode == 3, w.fullScreen] : null);")
        return found[0] if found else None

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
        keys = wayland.FakeInput(os.path.join(self.runtime, self.kwin.name))
        self.addCleanup(keys.stop)
        app = self.launch()
        app.wait_for_line("Global hotkey Cmd+Shift+E registered", timeout=30)
        self.wait(lambda: self.kwin.active_title() == "Tarnwick", "the main window focused")
        cover = wayland.cover_window(dict(os.environ, **self.kwin.env()))
        self.addCleanup(cover.wait, 10)
        self.addCleanup(cover.terminate)
        self.wait(lambda: self.kwin.active_title() == "Cover", "the cover focused")

        # Each placement is reached from a plain window, one step at a time.
        plain = [f"{TARNWICK}.fullScreen = false", f"{TARNWICK}.setMaximize(false, false)"]
        placements = {
            "moved and resized": plain + [f"{TARNWICK}.frameGeometry = {{x: 240, y: 160, width: 1200, height: 820}}"],
            "maximised": plain + [f"{TARNWICK}.setMaximize(true, true)"],
            "full screen": plain + [f"{TARNWICK}.fullScreen = true"],
        }
        away = {
            "covered": "workspace.activeWindow = workspace.windowList().find(w => w.caption == 'Cover')",
            "minimised": f"{TARNWICK}.minimized = true",
            "hidden": None,
        }
        for placement, place in placements.items():
            for state, send_away in away.items():
                with self.subTest(placement=placement, away=state):
                    self.kwin.run_script(f"workspace.activeWindow = {TARNWICK}; out(true);")
                    self.wait(lambda: self.kwin.active_title() == "Tarnwick", "the window in front")
                    for step in place:
                        self.kwin.run_script(step + "; out(true);")
                        before = self.settled(f"after {step}")
                    if send_away:
                        self.kwin.run_script(send_away + "; out(true);")
                    else:
                        self.kwin.close_window("Tarnwick")
                        self.wait(lambda: not [w for w in self.ours() if w[0] == "Tarnwick"], "the window hidden")
                    self.wait(lambda: self.kwin.active_title() != "Tarnwick", f"the window {state}")
                    keys.chord("Super_L", "Shift_L", "e")
                    self.wait(lambda: self.kwin.active_title() == "Tarnwick", f"the {state} window in front")
                    after = self.settled(f"after coming back from being {state}")
                    # A window that was hidden is mapped anew, and a client
                    # cannot say where its window goes then: one that was
                    # neither maximised nor full screen keeps only its size.
                    if state == "hidden" and not any(before[4:]):
                        self.assertEqual(after[2:], before[2:], f"{placement}, {state}")
                    else:
                        self.assertEqual(after, before, f"{placement}, {state}")
        self.assertFalse([line for line in app.stderr_lines if re.search(r"-(WARNING|CRITICAL) \*\*", line)])


TARNWICK = "workspace.windowList().find(w => w.caption == 'Tarnwick')"


if __name__ == "__main__":
    unittest.main(verbosity=2)
