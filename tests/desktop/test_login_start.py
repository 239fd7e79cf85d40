"""Ready at login, for real under Xvfb: the page's setting "Start Tarnwick
hidden when I log in" writes and removes the XDG autostart entry, and
`tarnwick --hidden` (what that entry runs) starts with no window shown, its
page loaded, until Super+Shift+E shows it; a second hidden start leaves the
running one as it is."""

import os
import time
import unittest

import harness

PAGE_DIR = os.path.join(harness.BUILD_DIR, "share", "tarnwick", "WebContent")
APP_ID = "com.tarnwick.Tarnwick"


class LoginStartTest(harness.DesktopTestCase):
    page_dir = PAGE_DIR

    def xdo(self, *args):
        result = harness.xdotool(self.display, *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def entry_path(self):
        return os.path.join(self.runtime_dir, "config", "autostart", f"{APP_ID}.desktop")

    def toggle_setting(self, app, window, expected_line):
        """Opens the settings (Ctrl+,), moves to the checkbox and presses Space."""
        for _ in range(30):
            self.xdo("windowfocus", "--sync", str(window))
            self.xdo("key", "Escape", "ctrl+comma", "Tab", "space")
            try:
                return app.wait_for_line(expected_line, timeout=1)
            except AssertionError:
                continue
        self.fail(f"the setting never gave {expected_line!r}")

    def test_the_setting_writes_and_removes_the_autostart_entry(self):
        app = self.launch()
        window = app.wait_for_window()[0]
        self.toggle_setting(app, window, "✅ Tarnwick starts hidden at login")
        with open(self.entry_path(), encoding="utf-8") as f:
            entry = f.read()
        self.assertIn(f"\nExec={self.tree.executable} --hidden\n", entry)
        self.assertTrue(entry.startswith("[Desktop Entry]\nType=Application\n"))
        self.toggle_setting(app, window, "✅ Tarnwick no longer starts at login")
        self.assertFalse(os.path.exists(self.entry_path()))

    def test_a_hidden_start_shows_nothing_until_the_shortcut(self):
        bus = harness.SessionBus()
        self.addCleanup(bus.stop)
        app = self.launch(bus=bus, args=("--hidden",))
        app.wait_for_line("Main window created hidden")
        app.wait_for_line("============================")
        self.assertEqual(app.window_ids(), [], "no window is shown")
        # A second hidden start (a login with Tarnwick already running) ends
        # at once and leaves the window hidden.
        second = self.launch(bus=bus, args=("--hidden",))
        self.assertEqual(second.process.wait(timeout=20 * harness.TIME_SCALE), 0)
        second.terminate()
        time.sleep(0.5)
        self.assertEqual(app.window_ids(), [])
        self.assertEqual(app.log().count("Main window created hidden"), 1)
        # The shortcut shows the window, its page already there.
        for _ in range(20):
            self.xdo("key", "super+shift+e")
            try:
                window = app.wait_for_window(timeout=1)[0]
                break
            except AssertionError:
                continue
        else:
            self.fail("Super+Shift+E did not show the window")
        self.assertTrue(harness.window_viewable(self.display, window))
        # The page is there: it titles the window. (On a loaded machine the
        # hidden page may still be reading back its kept document when the
        # window is shown, so the title is waited for.)
        app.wait_for(lambda: harness.xdotool(self.display, "getwindowname", str(window)).stdout.strip()
                     == "Untitled — Tarnwick", what="the page's title on the window")
        self.assertNotIn("Main window created", app.log(), "the window shown is the one made at the start")


if __name__ == "__main__":
    unittest.main()
