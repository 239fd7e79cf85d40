"""Exports that open again, in the real application: the editor page, in the
app's own WebKit, exports a diagram as PNG and SVG carrying its document; the
saved files hold it where the project format says, and `tarnwick FILE` opens
each as that document."""

import base64
import json
import os
import re
import shutil
import struct
import tempfile
import unittest
import zlib

import harness
import test_files

PAGE = os.path.join(harness.BUILD_DIR, "share", "tarnwick", "WebContent")

DIAGRAM = {"format": "tarnwick-project", "version": 2, "name": "Release flow", "pages": [
    {"name": "Flow", "width": 800, "height": 400, "background": "#fdf6e3", "objects": [
        {"type": "Rect", "id": "a", "left": 100, "top": 100, "width": 160, "height": 80, "fill": "#7aa2f7"},
        {"type": "Textbox", "labelFor": "a", "text": "Collect", "width": 140, "textAlign": "center"},
        {"type": "Rect", "id": "b", "left": 500, "top": 100, "width": 160, "height": 80, "fill": "#7aa2f7"},
        {"type": "Arrow", "x1": -115, "y1": 0, "x2": 115, "y2": 0, "left": 380, "top": 140,
         "startBinding": {"id": "a"}, "endBinding": {"id": "b"}},
        {"type": "Sticker", "left": 40, "top": 300, "width": 30, "height": 30}]},
    {"name": "Notes", "width": 400, "height": 300, "objects": []}]}

# Run beside the page once it is ready: opens the diagram as the app would hand
# it over, then exports it in the given format through the Export panel.
PROBE = """
const format = '%s';
await new Promise((resolve) => {
  const ready = () => document.documentElement.dataset.ready === 'true';
  if (ready()) resolve();
  else new MutationObserver(() => ready() && resolve()).observe(document.documentElement, { attributes: true });
});
window.handleNativeFileContent(%s);
await window.tarnwickEditor.nativeWork;
for (const input of document.querySelectorAll('#export input[name=fmt]')) input.checked = input.value === format;
document.getElementById('export-go').click();
""" % ("%s", json.dumps(json.dumps(DIAGRAM)))


def png_document(data):
    """The text of the first iTXt chunk of keyword tarnwick-project, read as the
    project format describes it."""
    at = 8
    while at + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"iTXt" and body.startswith(b"tarnwick-project\0"):
            rest = body[len(b"tarnwick-project\0"):]
            assert rest[:2] == b"\1\0", rest[:2]
            text = rest[2:].split(b"\0", 2)[2]
            return zlib.decompress(text).decode("utf-8")
        at += 12 + length
    return None


def svg_document(text):
    found = re.search(r'<metadata><tarnwick:project xmlns:tarnwick="https://tarnwick.com/ns/project"'
                      r' compression="zlib">([A-Za-z0-9+/=]+)</tarnwick:project></metadata>', text)
    return zlib.decompress(base64.b64decode(found.group(1))).decode("utf-8") if found else None


class ExportedPicturesTest(test_files.FilesTestCase):
    page_files = None
    page_dir = PAGE

    def setUp(self):
        harness.DesktopTestCase.setUp(self)
        self.work = tempfile.mkdtemp(prefix="tarnwick-exported-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def export_through_the_page(self, format):
        with open(os.path.join(PAGE, "index.html"), encoding="utf-8") as f:
            index = f.read()
        tree = harness.Tree(page_dir=PAGE, page_files={
            "probe.js": PROBE % format,
            "index.html": index.replace("</head>", '<script type="module" src="probe.js"></script>\n</head>'),
        })
        self.addCleanup(tree.remove)
        self.app = self.launch(tree=tree)
        self.app.wait_for_line(f"📥 Native download requested: Release flow.{format}", timeout=60)
        target = os.path.join(self.work, f"flow.{format}")
        self.save_as(target)
        self.app.wait_for_line(f"✅ File saved to: {target}")
        self.app.terminate()
        self.apps.remove(self.app)
        with open(target, "rb") as f:
            return target, f.read()

    def assert_opens_as_the_document(self, target):
        reopened = self.launch(args=[target])
        reopened.wait_for_line(f"✅ Document loaded from picture: {os.path.basename(target)}", timeout=60)
        opened = "Opened “Release flow”."
        reopened.wait_for(lambda: any(opened in line for line in reopened.stderr_lines), what="the document opened")
        reopened.wait_for_window(name="Release flow — Tarnwick")

    def check_carried(self, carried):
        self.assertIsNotNone(carried, "the export carries the document")
        document = json.loads(carried)
        self.assertEqual(document["name"], "Release flow")
        self.assertEqual([p["name"] for p in document["pages"]], ["Flow", "Notes"])
        objects = document["pages"][0]["objects"]
        self.assertEqual([o["type"] for o in objects], ["Rect", "Textbox", "Rect", "Arrow", "Sticker"])
        self.assertEqual((objects[3]["startBinding"], objects[3]["endBinding"]), ({"id": "a"}, {"id": "b"}))
        self.assertEqual(objects[1]["labelFor"], "a")
        self.assertEqual(objects[4], DIAGRAM["pages"][0]["objects"][4], "the placeholder is carried as it was read")

    def test_a_png_exported_in_the_app_carries_the_document_and_opens_as_it(self):
        target, data = self.export_through_the_page("png")
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", data[16:24]), (800, 400))
        self.check_carried(png_document(data))
        self.assert_opens_as_the_document(target)

    def test_an_svg_exported_in_the_app_carries_the_document_and_opens_as_it(self):
        target, data = self.export_through_the_page("svg")
        self.check_carried(svg_document(data.decode("utf-8")))
        self.assert_opens_as_the_document(target)


if __name__ == "__main__":
    unittest.main()
