"""Keeping the document whatever its size and however the app ends: a large
document, with a shape drawn just before the end, is there at the next start
after Ctrl+Q, SIGTERM, SIGHUP, and SIGKILL once the autosave has run; closing
the window after keys the page handles and keys it leaves alone hides it as
soon as the page has kept its document; a close whose window the shortcut
brings back meanwhile says what happened."""

import json
import os
import shutil
import signal
import tempfile
import time
import unittest

import harness
import test_files
import test_nothing_lost

# The kept document's size. The app keeps documents up to the 1 GiB it opens;
# a test can make, open, keep, restore and save again about 64 MiB in a few
# seconds each way on a loaded machine, and that is more than ten times what
# the page's own storage takes (about 5 MB), so the document cannot be kept
# there. Each row handles it about five times over.
PAYLOAD_SIZE = 64 << 20

# The probe of the nothing-lost test, and the status line's words.
PROBE = test_nothing_lost.PROBE + """
let lastStatus = null;
new MutationObserver(() => {
    const status = document.getElementById("status-saved");
    if (!status || status.textContent === lastStatus) return;
    lastStatus = status.textContent;
    console.info(`Probe: status ${lastStatus}`);
}).observe(document.documentElement, { subtree: true, childList: true, characterData: true });
"""


class KeepingTest(test_files.FilesTestCase):
    page_files = {"probe.js": PROBE, "index.html": test_nothing_lost.page_with_probe()}
    page_dir = test_nothing_lost.PAGE_DIR

    # The typing helpers of the nothing-lost test.
    start = test_nothing_lost.NothingLostTest.start
    page_lines = test_nothing_lost.NothingLostTest.page_lines
    wait_for_page_line = test_nothing_lost.NothingLostTest.wait_for_page_line
    title = test_nothing_lost.NothingLostTest.title
    probed = test_nothing_lost.NothingLostTest.probed
    until_probed = test_nothing_lost.NothingLostTest.until_probed
    click_canvas = test_nothing_lost.NothingLostTest.click_canvas
    keys = test_nothing_lost.NothingLostTest.keys
    until = test_nothing_lost.NothingLostTest.until

    def setUp(self):
        harness.DesktopTestCase.setUp(self)
        self.work = tempfile.mkdtemp(prefix="tarnwick-keeping-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def big_project(self):
        """A project of one object the editor cannot show, holding the payload
        (kept and saved back as it was read)."""
        payload = "".join(chr(0x41 + (i * 7) % 26) for i in range(4096)) * (PAYLOAD_SIZE // 4096)
        sticker = {"type": "Sticker", "left": 40, "top": 300, "width": 30, "height": 30, "payload": payload}
        path = os.path.join(self.work, "big.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump({"format": "tarnwick-project", "version": 2, "name": "big",
                       "pages": [{"name": "Page 1", "width": 1200, "height": 800, "objects": [sticker]}]}, f)
        return path, payload

    def statuses(self):
        mark = "Probe: status "
        return [line[line.index(mark) + len(mark):] for line in self.page_lines() if mark in line]

    def draw_rect(self):
        self.keys("key", "r")
        self.click_canvas(-300, -200)

    def test_a_large_document_survives_every_way_the_app_ends(self):
        path, payload = self.big_project()
        for how in ("ctrl+q", signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
            with self.subTest(how=str(how)):
                # A fresh start each time: nothing kept from the row before.
                self.runtime_dir = tempfile.mkdtemp(prefix="tarnwick-runtime-", dir=self.work)
                os.chmod(self.runtime_dir, 0o700)
                try:
                    self.end_with_a_large_document(how, path, payload)
                finally:
                    self.app.terminate(signal.SIGKILL)

    def end_with_a_large_document(self, how, path, payload):
        self.start(path, title="big — Tarnwick", opened="big")
        before = len(self.statuses())
        self.draw_rect()
        self.app.wait_for(lambda: self.title() == "• big — Tarnwick", what="the unsaved mark")
        if how == "ctrl+q":
            self.keys("key", "ctrl+q")
        elif how == signal.SIGKILL:
            # Nothing is asked of the page: what the autosave kept is all.
            self.app.wait_for(lambda: "All changes kept" in self.statuses()[before:], timeout=60,
                              what="the shape kept")
            self.app.process.send_signal(how)
        else:
            self.app.process.send_signal(how)
        status = self.app.process.wait(timeout=60 * harness.TIME_SCALE)
        if how == signal.SIGKILL:
            self.assertEqual(status, -signal.SIGKILL)
        else:
            self.assertEqual(status, 0)
            self.assertIn("✅ Document kept", self.app.log())
        self.assertFalse([line for line in self.page_lines() if "could not keep" in line.lower()
                          or "not kept" in line.lower()])

        # The next start has the document, the shape included, and still knows
        # its file: Ctrl+S writes it there again.
        self.start(title="• big — Tarnwick")
        self.wait_for_page_line("Probe: status Restored from last session")
        saves = self.app.log().count(f"✅ File saved to: {path}")
        self.keys("key", "ctrl+s")
        self.app.wait_for(lambda: self.app.log().count(f"✅ File saved to: {path}") > saves,
                          timeout=60, what="the document saved to its file")
        with open(path, encoding="utf-8") as f:
            objects = json.load(f)["pages"][0]["objects"]
        self.assertEqual([o["type"] for o in objects], ["Sticker", "Rect"])
        self.assertEqual(len(objects[0]["payload"]), len(payload))
        self.assertTrue(objects[0]["payload"] == payload, "the payload came back unchanged")
        # Saved: the next row starts from the file without the rectangle.
        with open(path, "w", encoding="utf-8") as f:
            json.dump({"format": "tarnwick-project", "version": 2, "name": "big",
                       "pages": [{"name": "Page 1", "width": 1200, "height": 800, "objects": objects[:1]}]}, f)

    def test_a_document_that_cannot_be_kept_says_so_and_the_quit_does_not_pretend_it_was(self):
        # The kept files' folder cannot be made: a file stands in its way.
        folder = os.path.join(self.runtime_dir, "data", "tarnwick")
        os.makedirs(folder)
        with open(os.path.join(folder, "kept"), "w", encoding="utf-8") as f:
            f.write("in the way")
        self.start()
        before = len(self.statuses())
        self.draw_rect()
        self.app.wait_for(lambda: "Not kept automatically" in self.statuses()[before:], what="the status line")
        self.wait_for_page_line("Toast (warning): This document could not be kept automatically (")
        self.keys("key", "ctrl+q")
        self.assertEqual(self.app.process.wait(timeout=20 * harness.TIME_SCALE), 0)
        log = self.app.log()
        self.assertTrue([line for line in log if line.startswith("❌ Could not keep the document: ")], log)
        self.assertTrue([line for line in log if line.startswith(
            "❌ The page could not keep its document: the document was not kept: ")], log)
        self.assertNotIn("✅ Document kept", log)
        self.assertNotIn("All changes kept", self.statuses()[before:])

    def test_closing_after_keys_the_page_handles_and_keys_it_leaves_alone_hides_at_once(self):
        self.start()
        self.draw_rect()
        # "r" and "e" are tools the page takes; a bare Shift, "a" and "q" are
        # keys it leaves to the window. Each is waited for as the page sees it.
        for key, seen in (("r", '"r"'), ("Shift_L", '"Shift"'), ("a", '"a"'), ("e", '"e"'), ("q", '"q"')):
            count = self.probed(f"key down {seen}") + 1
            self.keys("key", key)
            self.until_probed(f"key down {seen}", count)
        asked = time.monotonic()
        harness.request_close(self.display, self.main_window)
        self.app.wait_for_window(visible=False)
        took = time.monotonic() - asked
        self.app.wait_for_line("✅ Document kept")
        self.assertFalse([line for line in self.app.log() if "did not keep its document" in line])
        print(f"hidden {took * 1000:.0f} ms after the close was asked")


# A page that takes longer than the close waits to keep its document.
SLOW_KEEPING_PAGE = """
window.handleNativeKeepRequest = async (reason) => {
    report("asked", reason);
    await new Promise(resolve => setTimeout(resolve, 1800));
    return "kept";
};
"""


class ShownAgainTest(harness.DesktopTestCase):
    page_files = {"test.js": SLOW_KEEPING_PAGE}

    def test_a_window_shown_again_while_it_closes_stays_and_the_log_says_so(self):
        app = self.launch_loaded()
        app.wait_for_line("Global hotkey Cmd+Shift+E registered")
        window = app.wait_for_window()[0]
        harness.request_close(self.display, window)
        app.wait_for(lambda: ("asked", "hide") in app.page_reports(), what="the page asked to keep")
        result = harness.xdotool(self.display, "key", "super+shift+e")
        self.assertEqual(result.returncode, 0, result.stderr)
        app.wait_for_line("❌ The page did not keep its document within 1000 ms; "
                          "the window was shown again meanwhile, so it stays shown")
        self.assertNotIn("hiding the window", "\n".join(app.log()))
        app.wait_for_line("✅ Document kept")
        self.assertTrue(app.window_ids(visible_only=True), "the window stays shown")


if __name__ == "__main__":
    unittest.main()
