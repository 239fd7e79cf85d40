"""Objects copied in the real editor reach other applications as a picture too:
another process reads a PNG of the selection's size beside the objects."""

import json
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

import harness

OBJECT_TYPE = "application/x-tarnwick-object"
# A 300 × 120 rectangle without a stroke: its picture is exactly that size.
PROJECT = json.dumps({"format": "tarnwick-project", "version": 1, "name": "Copy me", "pages": [{
    "name": "Page 1", "width": 800, "height": 600, "background": "#ffffff",
    "objects": [{"type": "Rect", "originX": "left", "originY": "top", "left": 100, "top": 100,
                 "width": 300, "height": 120, "fill": "#ff0000", "strokeWidth": 0}]}]})


class CopyPictureTest(harness.DesktopTestCase):
    page_dir = os.path.join(harness.BUILD_DIR, "share", "tarnwick", "WebContent")

    def setUp(self):
        super().setUp()
        self.work = tempfile.mkdtemp(prefix="tarnwick-copy-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.bus = harness.SessionBus()
        self.addCleanup(self.bus.stop)

    def read(self, mime_type):
        return subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", mime_type], capture_output=True,
                              timeout=10, env=dict(os.environ, **self.display.env())).stdout

    def test_copy_offers_a_png_of_the_selection_and_the_objects(self):
        project = os.path.join(self.work, "copy.json")
        with open(project, "w", encoding="utf-8") as f:
            f.write(PROJECT)
        app = self.launch(bus=self.bus, args=[project])
        app.wait_for_line("✅ File content sent to JavaScript")
        window = str(app.wait_for_window()[0])
        for _ in range(20):
            harness.xdotool(self.display, "windowfocus", "--sync", window)
            harness.xdotool(self.display, "key", "ctrl+a", "ctrl+c")
            try:
                app.wait_for_line("📋 Copied to native pasteboard", timeout=1)
                break
            except AssertionError:
                continue
        self.assertIn("📋 Copied to native pasteboard", app.log())
        self.assertFalse([line for line in app.log() if line.startswith("❌")])

        png = self.read("image/png")
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", png[16:24]), (300, 120))
        objects = json.loads(self.read(OBJECT_TYPE))
        self.assertEqual([o["type"] for o in objects["objects"]], ["Rect"])
        self.assertEqual(json.loads(self.read("text/plain")), objects)


if __name__ == "__main__":
    unittest.main()
