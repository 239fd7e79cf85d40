"""A second launch without a session bus under X11: what it says on standard
error and its exit status tell the truth about the running instance's window,
whatever the root window's property names."""

import os
import time

from Xlib import X, Xatom, display as xdisplay

import harness

PROPERTY = "_TARNWICK_INSTANCE_WINDOW"
PREFIX = "tarnwick: Tarnwick is already running, but this launch cannot reach it (no session bus): "
SHOWN = PREFIX + "its window was brought forward."
NOT_SHOWN = PREFIX + "its window was not brought forward. Super+Shift+E brings it forward."


class Forger:
    """Another X client that rewrites the root window's property."""

    def __init__(self, display):
        self.connection = xdisplay.Display(display.name)
        self.root = self.connection.screen().root
        self.atom = self.connection.intern_atom(PROPERTY)

    def window(self, names_itself=False):
        window = self.root.create_window(0, 0, 10, 10, 0, X.CopyFromParent)
        if names_itself:
            window.change_property(self.atom, Xatom.WINDOW, 32, [window.id])
        self.connection.sync()
        return window.id

    def gone_window(self):
        window = self.root.create_window(0, 0, 10, 10, 0, X.CopyFromParent)
        window.destroy()
        self.connection.sync()
        return window.id

    def name(self, window_id):
        self.root.change_property(self.atom, Xatom.WINDOW, 32, [window_id])
        self.connection.sync()

    def named(self):
        value = self.root.get_full_property(self.atom, Xatom.WINDOW)
        return value.value[0] if value else None

    def close(self):
        self.connection.close()


class SecondLaunchTest(harness.DesktopTestCase):

    def test_the_message_and_the_status_tell_what_happened(self):
        first = self.launch_loaded()
        window = first.wait_for_window()[0]
        forger = Forger(self.display)
        self.addCleanup(forger.close)
        # Wait for the running instance's own window on the root window.
        first.wait_for(forger.named, what="the instance advertised on the root window")
        real = forger.named()
        cases = [
            # (what the root window's property names, files named, shown, status)
            ("the running instance's window", real, False, True, 0),
            ("the running instance's window, with a file", real, True, True, 1),
            ("another client's window", forger.window(), False, False, 1),
            ("another client's window that names itself, as ours does", forger.window(names_itself=True), False, False, 1),
            ("a window that is gone", forger.gone_window(), False, False, 1),
            ("the root window", forger.root.id, False, False, 1),
        ]
        project = os.path.join(self.runtime_dir, "plan.json")
        with open(project, "w") as f:
            f.write("{}")
        for what, named, with_file, shown, status in cases:
            with self.subTest(what):
                harness.close_until_hidden(first, window)
                forger.name(named)
                started = time.monotonic()
                second = self.launch(args=[project] if with_file else [])
                self.assertEqual(second.process.wait(timeout=30), status, second.stderr_lines[-5:])
                if with_file:
                    self.assertIn(SHOWN[:-1] + " and the files named here were not opened.", second.stderr_lines)
                else:
                    self.assertIn(SHOWN if shown else NOT_SHOWN, second.stderr_lines)
                if shown:
                    self.assertEqual(first.wait_for_window(visible=True), [window])
                else:
                    time.sleep(0.5)
                    self.assertEqual(first.window_ids(), [], "the window stays hidden")
                    self.assertLess(time.monotonic() - started, 20 * harness.TIME_SCALE)
        self.assertIsNone(first.process.poll())


if __name__ == "__main__":
    import unittest
    unittest.main()
