"""Hostile clipboard text pasted into the real editor page: script and remote
sources as editor JSON are refused; under the app's own type, objects it cannot
use are kept inert, as copies of its own placeholders are, and written back
unchanged; none of it runs or is fetched."""

import http.server
import json
import os
import re
import shutil
import tempfile
import threading
import time
import unittest

import harness
import test_clipboard
import test_editor_page
import test_files

MARK = "INJECTED-7f3a"


class RequestLog(http.server.BaseHTTPRequestHandler):
    """Records every request: any one means the page reached for a remote source."""
    seen = []

    def do_GET(self):
        RequestLog.seen.append(self.path)
        self.send_response(404)
        self.end_headers()

    def log_message(self, *args):
        pass


def hostile_objects(server):
    """Editor objects carrying script in a text and in an SVG, and images from the network."""
    svg = f"<svg xmlns='http://www.w3.org/2000/svg' onload=\"console.log('{MARK} svg')\"/>"
    return [
        {"type": "textbox", "left": 40, "top": 40, "width": 300,
         "text": f"<img src=\"{server}/text.png\" onerror=\"console.log('{MARK} onerror')\">"
                 f"<script>console.log('{MARK} script')</script>"},
        {"type": "script", "left": 0, "top": 0, "text": f"console.log('{MARK} type')"},
        {"type": "image", "left": 10, "top": 10, "width": 10, "height": 10, "src": "https://example.com/x.png"},
        {"type": "image", "left": 10, "top": 10, "width": 10, "height": 10, "src": f"{server}/remote.png"},
        {"type": "image", "left": 10, "top": 10, "width": 10, "height": 10, "src": "data:image/svg+xml," + svg},
    ]


class HostilePasteTest(test_clipboard.ClipboardTestCase, test_files.FilesTestCase):
    page_files = None
    page_dir = test_editor_page.EditorPageTest.page_dir
    press_until = test_editor_page.EditorPageTest.press_until

    def setUp(self):
        harness.DesktopTestCase.setUp(self)
        self.owners = []
        self.work = tempfile.mkdtemp(prefix="tarnwick-paste-")
        self.addCleanup(shutil.rmtree, self.work, True)
        RequestLog.seen = []
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), RequestLog)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.app = self.launch()
        self.main_window = self.app.wait_for_window()[0]

    def saved_objects(self):
        """The objects on the page, as the editor's own project save writes them."""
        request = self.press_until("ctrl+s", re.compile(r"📥 Native download requested: (.+\.json)"))
        target = os.path.join(self.work, request.split(": ", 1)[1])
        self.save_as(target)
        self.app.wait_for_line(f"✅ File saved to: {target}")
        with open(target, encoding="utf-8") as f:
            return [o for page in json.load(f)["pages"] for o in page.get("objects", [])]

    def assert_inert(self, text, mime_type, line, kept):
        self.offer(text.encode("utf-8"), mime_type)
        self.press_until("ctrl+v", re.compile(re.escape(line)))
        self.app.wait_for_line("✅ Paste content sent to JavaScript")
        # A press the page was slow to take may paste once more: count after the dust settles.
        time.sleep(2)
        pastes = self.app.log().count(line)
        self.assertEqual(self.app.log().count("✅ Paste content sent to JavaScript"), pastes)
        self.assertFalse([l for l in self.app.log() if l.startswith("❌ JavaScript")], self.app.log())

        console = "\n".join(self.app.stderr_lines)
        self.assertNotIn(MARK, console, "no script from the clipboard ran")
        self.assertEqual(RequestLog.seen, [], "no remote source was fetched")
        self.assertFalse(re.search(r"Refused to load.*(example\.com|127\.0\.0\.1)", console),
                         "the page did not even try to load a remote source")

        objects = self.saved_objects()
        hostile = hostile_objects(self.origin)
        texts = [(o["type"].lower(), o.get("text")) for o in objects if o["type"].lower() == "textbox"]
        self.assertEqual(texts, [("textbox", hostile[0]["text"])] * pastes, "the text's markup is plain text")
        others = [o for o in objects if o["type"].lower() != "textbox"]
        self.assertEqual(others, hostile[1:] * pastes if kept else [],
                         "kept exactly as they came" if kept else "refused")
        self.assertIsNone(self.app.process.poll())

    def test_hostile_objects_under_the_apps_own_type(self):
        text = json.dumps({"format": "tarnwick-clipboard", "version": 1, "objects": hostile_objects(self.origin)})
        self.assert_inert(text, test_clipboard.OBJECT_TYPE, test_clipboard.PASTED_OBJECT, kept=True)

    def test_hostile_editor_json_as_plain_text(self):
        self.assert_inert(json.dumps(hostile_objects(self.origin)), "UTF8_STRING", test_clipboard.PASTED_JSON, kept=False)


if __name__ == "__main__":
    unittest.main()
