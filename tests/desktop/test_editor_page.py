"""The real editor page in the real application: it loads cleanly and its saves are written."""

import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

import harness
import test_files

SCRIPT_ERROR = re.compile(r"CONSOLE (\w+ )?ERROR")


class EditorPageTest(test_files.FilesTestCase):
    page_files = None
    page_dir = os.path.join(harness.BUILD_DIR, "share", "tarnwick", "WebContent")

    def setUp(self):
        harness.DesktopTestCase.setUp(self)
        self.work = tempfile.mkdtemp(prefix="tarnwick-editor-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.app = self.launch()
        self.main_window = self.app.wait_for_window()[0]

    def press_until(self, keys, line_pattern, attempts=30):
        """Presses keys in the main window until the app logs a matching line (the page may still be starting)."""
        for _ in range(attempts):
            self.xdo("windowfocus", "--sync", str(self.main_window))
            self.xdo("key", keys)
            try:
                return self.app.wait_for_line(line_pattern, timeout=1)
            except AssertionError:
                continue
        self.fail(f"{keys} never gave {line_pattern.pattern}; log: {self.app.log()}")

    def test_page_loads_cleanly_and_its_project_save_is_written(self):
        request = self.press_until("ctrl+s", re.compile(r"📥 Native download requested: (.+\.json)"))
        name = request.split(": ", 1)[1]
        self.app.wait_for_line(re.compile(r"✅ Decoded \d+ bytes"))
        target = os.path.join(self.work, name)
        self.save_as(target)
        self.app.wait_for_line(f"✅ File saved to: {target}")
        with open(target, encoding="utf-8") as f:
            project = json.load(f)
        self.assertEqual(project["format"], "tarnwick-project")
        self.assertGreaterEqual(len(project["pages"]), 1)
        # The project carries a preview of its first page before its pages,
        # and the file manager's thumbnailer makes the file's icon from it.
        with open(target, encoding="utf-8") as f:
            head = f.read(4096)
        self.assertLess(head.find('"preview":"data:image/png;base64,'), head.find('"pages":'))
        thumbnail = os.path.join(self.work, "thumbnail.png")
        made = subprocess.run([os.path.join(harness.BUILD_DIR, "bin", "tarnwick-thumbnailer"), "-s", "128", target,
                               thumbnail], capture_output=True, text=True, timeout=30)
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(thumbnail, "rb") as f:
            picture = f.read()
        self.assertEqual(picture[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(max(struct.unpack(">II", picture[16:24])), 128)
        time.sleep(1)
        errors = [line for line in self.app.stderr_lines if SCRIPT_ERROR.search(line)]
        self.assertEqual(errors, [], "the page runs without script or policy errors")


if __name__ == "__main__":
    unittest.main()
