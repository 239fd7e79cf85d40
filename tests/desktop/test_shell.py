"""The application shell and the web bridge, run for real under Xvfb."""

import os
import re
import subprocess
import time
import unittest

import harness

POST_EACH_NAME = """
window.addEventListener("load", () => {
    post("nativeDownload", "not a dictionary");
    post("nativeBatchDownload", {files: ["not a dictionary"]});
    post("nativeFilePicker", null);
    post("nativeImagePicker", 42);
    post("nativeCopy", {data: "x", n: 3});
    post("nativePaste", {});
    report("unregistered", typeof window.webkit.messageHandlers.nativecopy);
    report("size", [window.innerWidth, window.innerHeight]);
});
// The window grows by its title bar once it has drawn, which can come after the load.
window.addEventListener("resize", () => report("size", [window.innerWidth, window.innerHeight]));
"""


class BridgeTest(harness.DesktopTestCase):
    page_files = {"test.js": POST_EACH_NAME}

    def test_each_name_reaches_its_handler_in_order(self):
        app = self.launch_loaded()
        app.wait_for_line("❌ Invalid copy message")
        log = app.log()
        expected = ["❌ Invalid download message", "❌ Invalid batch download message",
                    "📂 Native file picker requested", "🖼️ Native image picker requested",
                    "❌ Invalid copy message"]
        positions = [log.index(line) for line in expected]
        self.assertEqual(positions, sorted(positions), log)
        self.assertEqual(app.wait_for_report("unregistered"), "undefined")
        sizes = lambda: [value for kind, value in app.page_reports() if kind == "size"]
        app.wait_for(lambda: sizes()[-1:] == [[1728, 972]], what="the page's size 1728×972")


HOSTILE_PAGE = """
window.addEventListener("load", async () => {
    const attempts = ["file:///etc/hostname", "../../../../etc/hostname", "%2e%2e/%2e%2e/info.json",
                      "up/secret.txt", "link.txt", "tarnwick://other/index.html"];
    const results = {};
    for (const url of attempts) {
        try {
            const response = await fetch(url);
            results[url] = response.ok ? "read: " + (await response.text()).slice(0, 20) : "status " + response.status;
        } catch (e) {
            results[url] = "refused";
        }
    }
    const sibling = await (await fetch("fixture.js")).text();
    results.sibling = sibling.includes("report") ? "read" : "not read";
    report("fetches", results);
    location.href = "https://example.com/elsewhere";
    setTimeout(() => report("after", [location.href, window.open("https://example.com/popup") === null]), 500);
});
"""


class ConfinementTest(harness.DesktopTestCase):
    page_files = {"test.js": HOSTILE_PAGE}

    def test_page_reads_only_its_folder_and_stays_put(self):
        with open(os.path.join(self.tree.resources, "secret.txt"), "w") as f:
            f.write("secret")
        os.symlink(self.tree.resources, os.path.join(self.tree.content, "up"))
        os.symlink(os.path.join(self.tree.resources, "secret.txt"), os.path.join(self.tree.content, "link.txt"))
        app = self.launch_loaded()
        results = app.wait_for_report("fetches")
        self.assertEqual(results.pop("sibling"), "read")
        for url, outcome in results.items():
            self.assertEqual(outcome, "refused", url)
        app.wait_for_line("❌ Refused navigation to https://example.com/elsewhere")
        self.assertEqual(app.wait_for_report("after"), ["tarnwick://app/index.html", True])
        self.assertEqual(len([k for k, _ in app.page_reports() if k == "loaded"]), 1, "the page was not reloaded")


class SingleInstanceTest(harness.DesktopTestCase):

    def test_second_launch_shows_the_hidden_window_and_exits(self):
        bus = harness.SessionBus()
        self.addCleanup(bus.stop)
        first = self.launch_loaded(bus=bus)
        window = first.wait_for_window()[0]
        harness.close_until_hidden(first, window)
        self.assertIsNone(first.process.poll(), "closing the window does not quit")

        second = self.launch(bus=bus)
        self.assertEqual(second.process.wait(timeout=20), 0)
        first.wait_for_window(visible=True)
        self.assertEqual(first.window_ids(), [window], "the same window is shown again")
        self.assertEqual(len([k for k, _ in first.page_reports() if k == "loaded"]), 1, "the page kept its state")

    def test_without_a_bus_the_lock_alone_turns_a_second_process_away(self):
        first = self.launch_loaded()
        window = first.wait_for_window()[0]
        harness.close_until_hidden(first, window)
        second = self.launch()
        self.assertEqual(second.process.wait(timeout=20), 0)
        self.assertNotIn("Main window created", second.log())
        self.assertIsNone(first.process.poll())
        self.assertTrue(os.path.exists(os.path.join(self.runtime_dir, "Tarnwick.lock")))

        self.assertIn("tarnwick: Tarnwick is already running, but this launch cannot reach it (no session bus): "
                      "its window was brought forward.", second.stderr_lines)
        # Under X11 the running instance still hears the second launch.
        first.wait_for_window(visible=True)
        self.assertEqual(first.window_ids(), [window])
        # Files it was given cannot be handed over: that is a failure.
        project = os.path.join(self.runtime_dir, "plan.json")
        with open(project, "w") as f:
            f.write("{}")
        with_files = self.launch(args=[project])
        self.assertEqual(with_files.process.wait(timeout=20), 1)
        with_files.wait_for(lambda: any("the files named here were not opened" in line
                                        for line in with_files.stderr_lines), what="the message on standard error")

        # SIGTERM ends the first through termination: the lock is free again.
        self.assertEqual(first.terminate(), 0)
        third = self.launch_loaded()
        self.assertIn("Main window created", third.log())


class StartupTest(harness.DesktopTestCase):

    def test_without_a_page_the_window_opens_blank_and_the_app_runs_on(self):
        os.remove(os.path.join(self.tree.content, "index.html"))
        app = self.launch()
        app.wait_for_line("Main window created")
        app.wait_for_window()
        time.sleep(1)
        self.assertIsNone(app.process.poll())
        self.assertEqual(app.terminate(signal_name := __import__("signal").SIGINT), 0, signal_name)

    def test_version_and_help_need_no_display(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        version = subprocess.run([self.tree.executable, "--version"], env=env, capture_output=True, text=True, timeout=30)
        with open(os.path.join(self.tree.resources, "info.json")) as f:
            expected = "tarnwick " + __import__("json").load(f)["shortVersion"] + "\n"
        self.assertEqual((version.returncode, version.stdout), (0, expected))
        usage = subprocess.run([self.tree.executable, "--help"], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(usage.returncode, 0)
        self.assertIn("[FILE…]", usage.stdout)
        wrong = subprocess.run([self.tree.executable, "--bogus"], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(wrong.returncode, 2)
        self.assertIn("unknown option", wrong.stderr)

    def test_without_a_display_it_says_so_and_exits(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run([self.tree.executable], env=env, capture_output=True, text=True, timeout=30)
        self.assertNotEqual(result.returncode, 0)
        self.assertRegex(result.stderr, re.compile("cannot open a display", re.I))


if __name__ == "__main__":
    unittest.main()
