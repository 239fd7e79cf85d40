"""Nothing the user made is lost with the real editor page: text being typed when
Ctrl+Q, Escape and Ctrl+Q, or SIGTERM ends the app is there at the next start,
and so is text being typed when the window is closed (hidden) and the app is
then killed; a document keeps its file across runs and Ctrl+S rewrites that
file without a dialog; objects the editor cannot show are written back as they
were read; the window is titled after the document; a project handed to the
running window while the document has unsaved changes asks first."""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness
import test_files

PROJECT = json.dumps({"format": "tarnwick-project", "version": 1, "name": "Stored name",
                      "pages": [{"name": "Page 1", "width": 1200, "height": 800, "objects": []}]})


PAGE_DIR = os.path.join(harness.BUILD_DIR, "share", "tarnwick", "WebContent")

# Logs the clicks and keys the page has handled, and when a text starts being
# edited. WebKit hands the page clicks and key presses in two queues of their
# own, so on a busy machine letters typed just after a click can reach the
# page before it: the typing tests wait for each step to be handled before the
# next, as a person would see the text cursor before typing.
PROBE = """
let pointerUps = 0;
window.addEventListener("pointerup", () => console.info(`Probe: pointer up ${++pointerUps}`), true);
window.addEventListener("keydown", (e) => console.info(`Probe: key down ${JSON.stringify(e.key)}`), true);
document.addEventListener("focusin", (e) => {
    if (e.target.dataset && e.target.dataset.fabric === "textarea") console.info("Probe: editing text");
});
"""


def page_with_probe():
    with open(os.path.join(PAGE_DIR, "index.html"), encoding="utf-8") as f:
        page = f.read()
    return page.replace("</head>", '  <script src="probe.js"></script>\n</head>', 1)


class NothingLostTest(test_files.FilesTestCase):
    page_files = {"probe.js": PROBE, "index.html": page_with_probe()}
    page_dir = PAGE_DIR

    def setUp(self):
        harness.DesktopTestCase.setUp(self)
        self.work = tempfile.mkdtemp(prefix="tarnwick-kept-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def start(self, *args, bus=None, title="Untitled — Tarnwick", opened=None):
        """Starts the app and waits until its page has titled the window (it has
        started and takes keys) and, given a name, until the project from the
        command line is open: a document restored from the last run can have
        the same title before it is replaced. Then clicks into the page for the
        keyboard."""
        self.app = self.launch(args=args, bus=bus)
        self.addCleanup(self.app.terminate, signal.SIGKILL)
        self.main_window = self.app.wait_for_window()[0]
        self.app.wait_for(lambda: self.title() == title, what=f"the title {title!r}")
        if opened:
            self.wait_for_page_line(f"Toast (info): Opened “{opened}”.")
        self.click_canvas(300, 300)
        return self.app

    def page_lines(self):
        return list(self.app.stderr_lines) + self.app.log()

    def wait_for_page_line(self, text):
        return self.app.wait_for(lambda: any(text in line for line in self.page_lines()), what=repr(text))

    def title(self):
        return harness.xdotool(self.display, "getwindowname", str(self.main_window)).stdout.rstrip("\n")

    def probed(self, what):
        return sum(1 for line in self.page_lines() if f"Probe: {what}" in line)

    def until_probed(self, what, count):
        self.app.wait_for(lambda: self.probed(what) >= count, what=f"the page to log {what!r} {count} times")

    def click_canvas(self, dx=0, dy=0):
        """Clicks and waits until the page has handled the click."""
        width, height = harness.window_size(self.display, self.main_window)
        clicks = self.probed("pointer up") + 1
        self.xdo("mousemove", "--window", str(self.main_window), str(width // 2 + dx), str(height // 2 + dy))
        self.xdo("click", "1")
        self.until_probed("pointer up", clicks)

    def place_text(self):
        """Takes the text tool and clicks the middle of the canvas; returns once
        the new text is being edited."""
        keys = self.probed('key down "t"') + 1
        edits = self.probed("editing text") + 1
        self.keys("key", "t")
        self.until_probed('key down "t"', keys)
        self.click_canvas()
        self.until_probed("editing text", edits)

    def keys(self, *args):
        self.xdo("windowfocus", "--sync", str(self.main_window))
        self.xdo(*args)

    def until(self, keys, pattern, attempts=30):
        """Presses keys until the app logs a matching line (the page may still be starting)."""
        for _ in range(attempts):
            self.keys("key", keys)
            try:
                return self.app.wait_for_line(pattern, timeout=1)
            except AssertionError:
                continue
        self.fail(f"{keys} never gave {pattern}")

    def project_file(self, name="other.json"):
        path = os.path.join(self.work, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(PROJECT)
        return path

    def texts_in(self, path):
        with open(path, encoding="utf-8") as f:
            project = json.load(f)
        return [o.get("text") for p in project["pages"] for o in p["objects"] if "text" in o]

    def test_typed_text_survives_every_way_of_quitting_and_ctrl_s_rewrites_the_documents_file(self):
        other = self.project_file()
        for how in ("ctrl+q", "escape", signal.SIGTERM):
            with self.subTest(how=str(how)):
                try:
                    self.quit_while_typing(how, other)
                finally:
                    # A failed way must not leave the app running for the next.
                    self.app.terminate()

    def quit_while_typing(self, how, other):
        words = f"kept on {how}"
        self.start(other, title="other — Tarnwick", opened="other")
        self.place_text()
        # The last letters and the quit go as one burst, the quit within
        # milliseconds of the typing.
        self.keys("type", "--delay", "12", words)
        if how == "ctrl+q":
            self.xdo("key", "ctrl+q")
        elif how == "escape":
            self.xdo("key", "Escape", "ctrl+q")
        else:
            self.app.process.send_signal(how)
        self.assertEqual(self.app.process.wait(timeout=20 * harness.TIME_SCALE), 0)
        self.assertIn("✅ Document kept", self.app.log())

        # The next start has the text and still knows the file: Ctrl+S
        # rewrites it without a dialog, and no second file appears.
        self.start(title="• other — Tarnwick")
        self.until("ctrl+s", f"✅ File saved to: {other}")
        self.assertEqual(self.visible_windows(), {}, "no dialog")
        self.assertIn(words, self.texts_in(other))
        self.assertEqual(os.listdir(self.work), ["other.json"])

    def test_text_typed_when_the_window_is_closed_is_kept_before_it_hides(self):
        other = self.project_file()
        self.start(other, title="other — Tarnwick", opened="other")
        self.place_text()
        self.keys("type", "--delay", "12", "kept on close")
        harness.close_until_hidden(self.app, self.main_window)
        self.app.wait_for_line("✅ Document kept")
        # Killed while hidden, with no chance to keep anything more.
        self.app.terminate(signal.SIGKILL)
        self.start(title="• other — Tarnwick")
        self.until("ctrl+s", f"✅ File saved to: {other}")
        self.assertIn("kept on close", self.texts_in(other))

    def test_objects_it_cannot_show_are_written_back_as_they_were_read(self):
        unknown = {"type": "Sticker", "left": 40, "top": 300, "width": 30, "height": 30, "emoji": "🦆"}
        broken = {"type": "Image", "left": 300, "top": 200, "width": 120, "height": 90, "src": "data:image/png;base64,"}
        path = os.path.join(self.work, "odd.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump({"format": "tarnwick-project", "version": 2, "name": "odd",
                       "pages": [{"name": "Page 1", "width": 1200, "height": 800, "objects": [unknown, broken]}]}, f)
        self.start(path, title="odd — Tarnwick")
        self.wait_for_page_line("2 objects on “Page 1” could not be shown; they are kept as they were and saved unchanged.")
        self.keys("key", "r")
        self.click_canvas(-400, -250)
        self.app.wait_for(lambda: self.title() == "• odd — Tarnwick", what="the unsaved mark")
        self.keys("key", "ctrl+s")
        self.app.wait_for_line(f"✅ File saved to: {path}")
        with open(path, encoding="utf-8") as f:
            objects = json.load(f)["pages"][0]["objects"]
        self.assertEqual(objects[:2], [unknown, broken])
        self.assertEqual([o["type"] for o in objects[2:]], ["Rect"])

    def test_saved_as_plan_json_the_document_is_plan_and_ctrl_s_writes_there_again(self):
        self.start()
        self.keys("key", "r")
        self.click_canvas()
        self.until("ctrl+s", re.compile(r"📥 Native download requested: .+\.json"))
        target = os.path.join(self.work, "plan.json")
        self.save_as(target)
        self.app.wait_for_line(f"✅ File saved to: {target}")
        self.app.wait_for(lambda: self.title() == "plan — Tarnwick", what="the title plan — Tarnwick")
        # The file is written again at once, without a dialog, with the name
        # the document took from it.
        self.app.wait_for(lambda: self.app.log().count(f"✅ File saved to: {target}") == 2, what="the name written")
        with open(target, encoding="utf-8") as f:
            self.assertEqual(json.load(f)["name"], "plan")
        self.keys("key", "r")
        self.click_canvas(-400, -250)
        self.app.wait_for(lambda: self.title() == "• plan — Tarnwick", what="the unsaved mark in the title")
        self.keys("key", "ctrl+s")
        self.app.wait_for(lambda: self.app.log().count(f"✅ File saved to: {target}") == 3, what="the second save")
        self.assertEqual(self.visible_windows(), {}, "the second save opened no dialog")
        self.app.wait_for(lambda: self.title() == "plan — Tarnwick", what="the title without the mark")
        with open(target, encoding="utf-8") as f:
            saved = json.load(f)
        self.assertEqual(len(saved["pages"][0]["objects"]), 2)
        self.assertEqual(os.listdir(self.work), ["plan.json"])

    def test_a_project_handed_to_the_running_window_asks_before_it_replaces_unsaved_work(self):
        bus = harness.SessionBus()
        self.addCleanup(bus.stop)
        self.start(bus=bus)
        self.keys("key", "r")
        self.click_canvas()
        self.app.wait_for(lambda: self.title() == "• Untitled — Tarnwick", what="the unsaved mark")
        other = self.project_file()
        second = self.launch(bus=bus, args=(other,))
        self.assertEqual(second.process.wait(timeout=30), 0)
        self.wait_for_page_line("Question: Save changes to “Untitled” before closing?")
        self.assertFalse(any("Opened “other”" in line for line in self.page_lines()), "nothing replaced unasked")
        # Cancel keeps the document; the project is not opened.
        self.keys("key", "Escape")
        time.sleep(harness.QUIET_PERIOD)
        self.assertFalse(any("Opened “other”" in line for line in self.page_lines()))
        self.assertEqual(self.title(), "• Untitled — Tarnwick")


if __name__ == "__main__":
    unittest.main()
