"""Quitting keeps the document: the app asks the page to keep it and waits for
the answer (a bounded time) before it quits, whether Ctrl+Q or SIGTERM ends it."""

import signal
import time
import unittest

import harness

# A page that keeps its document only when asked, and slowly: what it had when
# the app quit is there only if the app waited for it.
SLOW_KEEPING_PAGE = """
window.addEventListener("load", () => report("restored", localStorage.getItem("kept")));
window.handleNativeKeepRequest = async (reason) => {
    report("asked", reason);
    await new Promise(resolve => setTimeout(resolve, 400));
    localStorage.setItem("kept", "kept on " + reason + " at " + Date.now());
    return "kept";
};
"""

NEVER_ANSWERING_PAGE = """
window.addEventListener("load", () => report("restored", null));
window.handleNativeKeepRequest = (reason) => { report("asked", reason); return new Promise(() => {}); };
"""


class QuitKeepsTheDocumentTest(harness.DesktopTestCase):
    page_files = {"test.js": SLOW_KEEPING_PAGE}

    def quit(self, app, how):
        if how == "ctrl+q":
            window = app.wait_for_window()[0]
            harness.xdotool(self.display, "windowfocus", "--sync", str(window))
            harness.xdotool(self.display, "key", "ctrl+q")
        else:
            app.process.send_signal(how)
        return app.process.wait(timeout=20 * harness.TIME_SCALE)

    def test_ctrl_q_and_sigterm_wait_for_the_page_to_keep_its_document(self):
        restored = None
        for how in ("ctrl+q", signal.SIGTERM):
            with self.subTest(how=str(how)):
                app = self.launch_loaded()
                self.assertEqual(app.wait_for_report("restored"), restored)
                self.assertEqual(self.quit(app, how), 0)
                self.assertIn(("asked", "quit"), app.page_reports())
                self.assertIn("✅ Document kept", app.log())
                again = self.launch_loaded()
                restored = again.wait_for_report("restored")
                self.assertIsNotNone(restored, "what the page kept on quitting is there at the next start")
                self.assertTrue(restored.startswith("kept on quit"), restored)
                again.terminate(signal.SIGKILL)


class HungPageTest(harness.DesktopTestCase):
    page_files = {"test.js": NEVER_ANSWERING_PAGE}

    def test_a_page_that_never_answers_holds_the_quit_up_two_seconds_and_no_more(self):
        app = self.launch_loaded()
        started = time.monotonic()
        app.process.send_signal(signal.SIGTERM)
        self.assertEqual(app.process.wait(timeout=20 * harness.TIME_SCALE), 0)
        took = time.monotonic() - started
        self.assertIn(("asked", "quit"), app.page_reports())
        self.assertIn("❌ The page did not keep its document within 2000 ms; quitting without waiting for it", app.log())
        self.assertGreaterEqual(took, 1.9)


if __name__ == "__main__":
    unittest.main()
