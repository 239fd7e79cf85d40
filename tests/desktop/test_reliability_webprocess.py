"""The page's web process killed under the running app: the page comes back with its work."""

import os
import shutil
import signal
import tempfile
import time

import harness

# A page that autosaves its document to localStorage, as the editor does, and
# reports what it found there when it loads.
AUTOSAVING_PAGE = """
window.addEventListener("load", () => {
    const saved = localStorage.getItem("document");
    report("restored", saved);
    if (!saved)
        localStorage.setItem("document", JSON.stringify({id: Math.random().toString(36).slice(2), shapes: 3}));
    report("saved", localStorage.getItem("document"));
    post("nativeCopy", {data: 7});
});
"""


def web_processes(app):
    return [pid for pid, command in harness.descendants(app.process.pid).items() if "WebKitWebProcess" in command]


class WebProcessTest(harness.DesktopTestCase):
    page_files = {"test.js": AUTOSAVING_PAGE}

    def launch_loaded(self, **kwargs):
        # The page's storage in a folder of this test's own, so that nothing
        # saved by an earlier run is found.
        home = tempfile.mkdtemp(prefix="tarnwick-data-")
        self.addCleanup(shutil.rmtree, home, True)
        env = {"XDG_DATA_HOME": os.path.join(home, "data"), "XDG_CACHE_HOME": os.path.join(home, "cache")}
        return super().launch_loaded(extra_env=env, **kwargs)

    def kill_web_process(self, app):
        pids = app.wait_for(lambda: web_processes(app), what="a web process")
        # The list holds the sandbox's processes too (bwrap and the web process it
        # runs): one killed can take the others with it before their turn.
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        app.wait_for(lambda: not set(pids) & set(web_processes(app)), what="the web process gone")

    def loads(self, app):
        return len([k for k, _ in app.page_reports() if k == "loaded"])

    def test_killed_web_process_reloads_the_page_with_its_autosaved_document(self):
        app = self.launch_loaded()
        document = app.wait_for_report("saved")
        self.assertIsNone(app.wait_for_report("restored"))
        app.wait_for_line("❌ Invalid copy message")

        self.kill_web_process(app)
        app.wait_for_line("❌ The page's web process crashed; reloading the page")
        restored = app.wait_for(lambda: [v for k, v in app.page_reports() if k == "restored"][1:] and
                                [v for k, v in app.page_reports() if k == "restored"], what="the page loaded again")
        self.assertEqual(restored, [None, document], "the autosaved document came back")
        # The reloaded page reaches the native side again.
        app.wait_for(lambda: app.log().count("❌ Invalid copy message") == 2, what="a message from the new page")
        self.assertIsNone(app.process.poll())
        self.assertEqual(len(app.window_ids()), 1)

    def test_a_page_that_keeps_dying_is_reloaded_three_times_a_minute_and_the_app_runs_on(self):
        app = self.launch_loaded()
        for reload in range(1, 4):
            self.kill_web_process(app)
            app.wait_for(lambda: self.loads(app) == reload + 1, what=f"reload {reload}")
        self.kill_web_process(app)
        app.wait_for_line("❌ The page's web process crashed")
        time.sleep(harness.QUIET_PERIOD)
        self.assertEqual(self.loads(app), 4, "no fourth reload within the minute")
        self.assertEqual(app.log().count("❌ The page's web process crashed; reloading the page"), 3)
        self.assertIsNone(app.process.poll(), "the app itself runs on")
        self.assertEqual(len(app.window_ids()), 1)


if __name__ == "__main__":
    import unittest
    unittest.main()
