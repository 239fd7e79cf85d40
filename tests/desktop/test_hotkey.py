"""The global shortcut for real under Xvfb: Super+Shift+E brings the hidden main
window back and reaches no other client; a session where another client holds
the keys gets the alert once and the poll, and the shortcut once they are free."""

import os
import re
import statistics
import tempfile
import time
import unittest

from Xlib import X, XK, display as xdisplay
from Xlib.ext import xtest

import harness

REGISTERED = "Global hotkey Cmd+Shift+E registered"
REQUIRED = "Accessibility permissions required for global hotkey."
GRANTED = "Accessibility permission granted - hotkey now active"
CHECKED = re.compile(r"Checking accessibility permission: (true|false)")
LOCKS = (0, X.LockMask, X.Mod2Mask, X.LockMask | X.Mod2Mask)


def status_block(log):
    """The lines of the first status block, frame included."""
    start = log.index("=== HotkeyManager Status ===")
    end = log.index("============================", start)
    return log[start:end + 1]


class XClient:
    """Another X client on the test's display, with a connection of its own."""

    def __init__(self, display):
        self.connection = xdisplay.Display(display.name)
        self.root = self.connection.screen().root
        self.e = self.connection.keysym_to_keycode(XK.string_to_keysym("e"))

    def close(self):
        self.connection.close()


class FocusedWindow(XClient):
    """A mapped window that holds the input focus and records the keys it gets."""

    def __init__(self, display):
        super().__init__(display)
        self.window = self.root.create_window(0, 0, 200, 200, 0, X.CopyFromParent,
                                              event_mask=X.KeyPressMask | X.KeyReleaseMask | X.ExposureMask)
        self.window.map()
        self.connection.sync()
        self.focus()

    def focus(self):
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.connection.sync()

    def presses_of_e(self, settle=0.5):
        """The modifier states of the presses of E received so far."""
        time.sleep(settle)
        self.connection.sync()
        states = []
        while self.connection.pending_events():
            event = self.connection.next_event()
            if event.type == X.KeyPress and event.detail == self.e:
                states.append(event.state)
        return states


class KeyHolder(XClient):
    """A client that holds Super+Shift+E, as another program with the same shortcut would."""

    def grab(self):
        for locks in LOCKS:
            self.root.grab_key(self.e, X.ShiftMask | X.Mod4Mask | locks, False, X.GrabModeAsync, X.GrabModeAsync)
        self.connection.sync()

    def release(self):
        for locks in LOCKS:
            self.root.ungrab_key(self.e, X.ShiftMask | X.Mod4Mask | locks)
        self.connection.sync()


class HotkeyTestCase(harness.DesktopTestCase):
    def hide(self, app):
        harness.close_until_hidden(app, app.wait_for_window()[0])

    def press(self, keys):
        result = harness.xdotool(self.display, "key", keys)
        self.assertEqual(result.returncode, 0, result.stderr)

    def dialogs_on(self, main):
        """The mapped windows that are transient for the main window: its alert."""
        client = XClient(self.display)
        try:
            found = []
            for child in client.root.query_tree().children:
                parent = child.get_wm_transient_for()
                if parent is not None and parent.id in main and child.get_attributes().map_state == X.IsViewable:
                    found.append(child.id)
            return found
        finally:
            client.close()


class GrantedShortcutTest(HotkeyTestCase):
    def test_shortcut_shows_the_hidden_window_and_reaches_no_other_client(self):
        app = self.launch_loaded()
        app.wait_for_line(REGISTERED)
        app.wait_for_line("============================")
        self.assertEqual(status_block(app.log()), [
            "=== HotkeyManager Status ===", "Accessibility trusted: true", "Event tap exists: true",
            "RunLoop source exists: true", "Event tap enabled: true", "============================"])
        self.assertNotIn(REQUIRED, app.log())

        other = FocusedWindow(self.display)
        self.addCleanup(other.close)
        self.hide(app)

        self.press("super+shift+e")
        app.wait_for_window(visible=True, timeout=5)
        self.assertEqual(other.presses_of_e(), [], "the shortcut reached the focused client")

        # Other combinations pass through to the focused client and leave the window hidden.
        self.hide(app)
        other.focus()
        self.press("super+shift+ctrl+e")
        self.press("shift+e")
        self.press("super+e")
        states = other.presses_of_e(settle=1.0)
        self.assertEqual(len(states), 3, states)
        self.assertEqual(app.window_ids(), [])

        # Caps Lock and Num Lock do not matter.
        for lock in ("Caps_Lock", "Num_Lock"):
            self.press(lock)
            self.press("super+shift+e")
            app.wait_for_window(visible=True, timeout=5)
            self.press(lock)
            self.hide(app)
        self.assertEqual(other.presses_of_e(), [])

    def test_press_to_visible_time(self):
        app = self.launch_loaded()
        app.wait_for_line(REGISTERED)
        window_id = app.wait_for_window()[0]
        watcher = XClient(self.display)
        self.addCleanup(watcher.close)
        watcher.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        watcher.connection.sync()
        super_l = watcher.connection.keysym_to_keycode(XK.XK_Super_L)
        shift_l = watcher.connection.keysym_to_keycode(XK.XK_Shift_L)
        timings = []
        for _ in range(10):
            self.hide(app)
            while watcher.connection.pending_events():
                watcher.connection.next_event()
            start = time.monotonic()
            for code in (super_l, shift_l, watcher.e):
                xtest.fake_input(watcher.connection, X.KeyPress, code)
            for code in (watcher.e, shift_l, super_l):
                xtest.fake_input(watcher.connection, X.KeyRelease, code)
            watcher.connection.flush()
            while True:
                event = watcher.connection.next_event()
                if event.type == X.MapNotify and event.window.id == window_id:
                    timings.append((time.monotonic() - start) * 1000)
                    break
        print(f"\npress to window mapped, ms: median {statistics.median(timings):.1f}, "
              f"min {min(timings):.1f}, max {max(timings):.1f} over {len(timings)}")
        self.assertLess(statistics.median(timings), 50)


class HeldKeysTest(HotkeyTestCase):
    def test_alert_once_poll_every_two_seconds_and_shortcut_once_the_keys_are_free(self):
        holder = KeyHolder(self.display)
        self.addCleanup(holder.close)
        holder.grab()

        # A stand-in for the desktop's keyboard settings, recording that it was opened.
        bin_dir = tempfile.mkdtemp(prefix="tarnwick-settings-")
        marker = os.path.join(bin_dir, "opened")
        settings = os.path.join(bin_dir, "gnome-control-center")
        with open(settings, "w", encoding="utf-8") as f:
            f.write(f'#!/bin/sh\necho "$@" >> {marker}\n')
        os.chmod(settings, 0o755)

        app = self.launch_loaded(extra_env={"PATH": bin_dir + os.pathsep + os.environ["PATH"]})
        app.wait_for_line(REQUIRED)
        app.wait_for_line("============================")
        self.assertEqual(status_block(app.log()), [
            "=== HotkeyManager Status ===", "Accessibility trusted: false", "Event tap exists: false",
            "RunLoop source exists: false", "============================"])
        main = app.wait_for_window()
        alert = app.wait_for(lambda: self.dialogs_on(main), timeout=10, what="the alert")
        self.assertEqual(len(alert), 1)
        self.assertIn("_NET_WM_STATE_MODAL", harness.xprop(self.display, alert[0], "_NET_WM_STATE"))

        # While the alert is open no tick runs.
        time.sleep(4.5)
        self.assertEqual([line for line in app.log() if CHECKED.fullmatch(line)], [])

        # Return chooses the default button, "Open Keyboard Settings".
        harness.xdotool(self.display, "windowfocus", "--sync", str(alert[0]))
        self.press("Return")
        app.wait_for(lambda: os.path.exists(marker), timeout=10, what="the settings opened")
        with open(marker, encoding="utf-8") as f:
            self.assertEqual(f.read().split(), ["keyboard"])
        app.wait_for(lambda: not self.dialogs_on(main), timeout=10, what="the alert closed")

        # The poll goes on: one line every two seconds.
        seen = []
        def next_check():
            count = len([line for line in app.log() if CHECKED.fullmatch(line)])
            if count > len(seen):
                seen.append(time.monotonic())
            return len(seen) >= 3
        app.wait_for(next_check, timeout=10, what="three poll lines")
        intervals = [b - a for a, b in zip(seen, seen[1:])]
        for interval in intervals:
            self.assertGreater(interval, 1.5, intervals)
            self.assertLess(interval, 2.6, intervals)
        self.assertTrue(all(line.endswith("false") for line in app.log() if CHECKED.fullmatch(line)))

        holder.release()
        app.wait_for_line(GRANTED, timeout=5)
        log = app.log()
        at = log.index("Checking accessibility permission: true")
        self.assertEqual(log[at:at + 3], ["Checking accessibility permission: true", REGISTERED, GRANTED])

        # No further poll lines, no second alert, and the shortcut works.
        self.hide(app)
        self.press("super+shift+e")
        app.wait_for_window(visible=True, timeout=5)
        time.sleep(2.5)
        self.assertEqual(app.log()[at + 3:].count("Checking accessibility permission: true"), 0)
        self.assertEqual([line for line in app.log()[at + 1:] if CHECKED.fullmatch(line)], [])
        self.assertEqual(self.dialogs_on(app.wait_for_window()), [])
        with open(marker, encoding="utf-8") as f:
            self.assertEqual(len(f.readlines()), 1)


if __name__ == "__main__":
    unittest.main()
