"""Fifty launches at once: one instance stays, holds the lock and shows its window."""

import errno
import fcntl
import os
import time

import harness

LAUNCHES = 50


class SimultaneousLaunchTest(harness.DesktopTestCase):

    def lock_is_held(self):
        path = os.path.join(self.runtime_dir, "Tarnwick.lock")
        fd = os.open(path, os.O_RDONLY)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as e:
            self.assertEqual(e.errno, errno.EWOULDBLOCK)
            return True
        finally:
            os.close(fd)
        return False

    def launch_all_at_once(self, bus=None):
        apps = [self.launch(bus=bus) for _ in range(LAUNCHES)]
        deadline = time.monotonic() + 180
        while sum(app.process.poll() is None for app in apps) > 1 and time.monotonic() < deadline:
            time.sleep(0.2)
        # A late loser would still be on its way out; give the others a moment.
        time.sleep(harness.QUIET_PERIOD)
        running = [app for app in apps if app.process.poll() is None]
        self.assertEqual(len(running), 1, "exactly one instance runs")
        survivor = running[0]
        survivor.wait_for_line("Main window created", timeout=60)
        survivor.wait_for_window(timeout=60)
        self.assertEqual(len(survivor.window_ids()), 1)
        self.assertTrue(self.lock_is_held())
        for app in apps:
            if app is not survivor:
                # Without a bus a loser can only ask the survivor's window to
                # come forward, and succeeds only if the survivor answers in
                # time: its status says which.
                shown = bus is not None or any(line.endswith("its window was brought forward.")
                                               for line in app.stderr_lines)
                self.assertEqual(app.process.returncode, 0 if shown else 1, "\n".join(app.stderr_lines[-20:]))
                self.assertNotIn("Main window created", app.log())
        return survivor

    def test_without_a_bus_the_lock_alone_decides(self):
        survivor = self.launch_all_at_once()
        # The survivor is a working app: it ends through termination and frees the lock.
        self.assertEqual(survivor.terminate(), 0)
        self.assertFalse(self.lock_is_held())

    def test_on_a_session_bus_one_primary_instance_takes_the_rest(self):
        bus = harness.SessionBus()
        self.addCleanup(bus.stop)
        self.launch_all_at_once(bus=bus)


if __name__ == "__main__":
    import unittest
    unittest.main()
