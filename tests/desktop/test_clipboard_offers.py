"""What other applications offer and what they are offered, with another X
client (clipboard_owner.py, or xclip reading) as the other application: only
the types an owner lists are asked for, SVG markup is pasted as text, text
that is not UTF-8 is told to the page, a copy as SVG is offered as SVG only
when it is SVG, and a copy's picture is judged by its pixels as well as its
bytes."""

import base64
import json
import os
import struct
import subprocess
import sys
import unittest
import zlib

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

import harness  # noqa: E402
import test_clipboard  # noqa: E402

SVG = ('<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">'
       '<rect width="200" height="100" fill="#ff0000"/></svg>\n')
PASTED_SVG = "📥 Pasted SVG text from pasteboard"
# Types a client may ask any owner for without having seen them listed.
PROTOCOL_TYPES = {"TARGETS", "TIMESTAMP", "MULTIPLE"}


def red_pixel(x, y):
    return (200, 0, 0, 255)


# (what the owner is, what it offers, whether it answers every type with its
# first offer, what the page is handed, the line the app writes)
PASTES = [
    ("SVG text under text/plain alone", [("text/plain", SVG.encode())], False,
     ("paste", SVG), PASTED_SVG),
    ("SVG text under text/plain, from an owner that answers any type with it", [("text/plain", SVG.encode())], True,
     ("paste", SVG), PASTED_SVG),
    ("an SVG document under image/svg+xml alone", [("image/svg+xml", SVG.encode())], False,
     ("paste", SVG), PASTED_SVG),
    ("a picture under image/bmp beside plain words", [("text/plain", b"a caption"),
                                                      ("image/bmp", test_clipboard.bmp(3, 2, red_pixel))], False,
     ("image", (3, 2)), test_clipboard.PASTED_IMAGE),
    ("a picture under a type nothing here decodes", [("image/x-unknown", b"\0\1\2")], False,
     ("paste-result", {"kind": "paste", "status": "failed", "error": "the picture on the clipboard could not be read"}),
     "❌ Pasteboard image could not be decoded: no decoder for image/x-unknown"),
    ("text that is not UTF-8", [("text/plain", b"caf\xe9 cr\xe8me")], False,
     ("paste-result", {"kind": "paste", "status": "failed", "error": "the text on the clipboard is not valid UTF-8"}),
     "❌ Pasteboard text is not UTF-8: invalid UTF-8 at byte 3 of 10 under text/plain"),
]


def big_png(width, height):
    """An 8-bit RGBA PNG, its left half opaque red, its right half transparent
    green; every row after the first is filtered as the one above, so that it
    compresses as far as deflate goes."""
    half = width // 2
    first = b"\0" + bytes((255, 0, 0, 255)) * half + bytes((0, 255, 0, 0)) * (width - half)
    same = b"\2" + bytes(width * 4)
    packer = zlib.compressobj(9)
    idat = [packer.compress(first)] + [packer.compress(same) for _ in range(height - 1)] + [packer.flush()]

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", b"".join(idat)) + chunk(b"IEND", b""))


class ClipboardOffersTest(test_clipboard.ClipboardTestCase):

    def own(self, offers, answer_all):
        """Has clipboard_owner.py take the clipboard; returns the file it lists the types it is asked for in."""
        asked = os.path.join(self.runtime_dir, f"asked-{len(self.owners)}")
        offer = {"offers": [[name, base64.b64encode(data).decode()] for name, data in offers], "answer_all": answer_all}
        owner = subprocess.Popen([sys.executable, "clipboard_owner.py", asked, json.dumps(offer)], stdout=subprocess.PIPE,
                                 text=True, env=self.xclip_env())
        self.owners.append(owner)
        self.assertEqual(owner.stdout.readline().strip(), "ready")
        return asked

    @staticmethod
    def asked(path):
        try:
            with open(path, encoding="utf-8") as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def test_pastes_ask_only_for_offered_types(self):
        app = self.launch_loaded()
        for name, offers, answer_all, (kind, value), line in PASTES:
            with self.subTest(name):
                asked = self.own(offers, answer_all)
                # The app learns of the new owner by asking for its list.
                app.wait_for(lambda: "TARGETS" in self.asked(asked), what="the app reading the owner's types")
                reports, lines = len(app.page_reports()), len(app.log())
                self.post(app, "nativePaste")
                app.wait_for(lambda: line in app.log()[lines:], what=line)
                got = app.wait_for(lambda: [r for r in app.page_reports()[reports:]
                                            if r[0] in ("paste", "image", "paste-result")], what="what the page is handed")
                self.assertEqual([k for k, _ in got], [kind], got)
                if kind == "image":
                    header, _ = test_clipboard.png_chunks(base64.b64decode(got[0][1][len(test_clipboard.PNG_PREFIX):]))
                    self.assertEqual(header[:2], value)
                else:
                    self.assertEqual(got[0][1], value)
                offered = {t for t, _ in offers}
                self.assertLessEqual(set(self.asked(asked)), offered | PROTOCOL_TYPES,
                                     "only types the owner lists are asked for")
        self.assertIsNone(app.process.poll())

    def test_copy_as_svg_of_text_that_is_not_svg_is_offered_as_text_alone(self):
        app = self.launch_loaded()
        self.post(app, "nativeCopy", {"data": "<html><svg/></html>", "as": "svg"})
        app.wait_for_line("📋 Copied to native pasteboard")
        self.assertIn("❌ Copy as SVG is not an SVG document; copying it as text alone", app.log())
        self.assertNotIn("image/svg+xml", self.targets())
        self.assertEqual(self.read("text/plain"), b"<html><svg/></html>")

    def test_copy_picture_of_many_pixels_in_few_bytes_is_scaled_by_its_pixels(self):
        app = self.launch_loaded()
        side = 20000
        picture = big_png(side, side)
        self.assertLess(len(picture), 2_000_000)
        self.post(app, "nativeCopy", {"data": "objects",
                                      "image": "data:image/png;base64," + base64.b64encode(picture).decode()})
        app.wait_for_line("📋 Copied to native pasteboard", timeout=120)
        scaled = [line for line in app.log() if line.startswith("📋 Copy picture scaled from 20000×20000 (")]
        self.assertEqual(len(scaled), 1, app.log())
        self.assertRegex(scaled[0], r"\) to 6667×6667 \(.*\): other applications take at most 67,108,864 pixels$")
        got = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "image/png"], capture_output=True,
                             timeout=60, env=self.xclip_env()).stdout
        loader = GdkPixbuf.PixbufLoader.new_with_type("png")
        loader.write(got)
        loader.close()
        pixbuf = loader.get_pixbuf()
        self.assertEqual((pixbuf.get_width(), pixbuf.get_height()), (6667, 6667))
        pixels, stride = pixbuf.get_pixels(), pixbuf.get_rowstride()

        def at(x, y):
            return tuple(pixels[y * stride + x * 4:y * stride + x * 4 + 4])
        # Blocks of 3 × 3: the red half, the block across the edge (one red
        # column in three, its colour not tinted by the transparent green),
        # and the transparent half.
        for y in (0, 3333, 6666):
            self.assertEqual(at(0, y), (255, 0, 0, 255))
            self.assertEqual(at(3332, y), (255, 0, 0, 255))
            self.assertEqual(at(3333, y), (255, 0, 0, 85))
            self.assertEqual(at(3334, y)[3], 0)
            self.assertEqual(at(6666, y)[3], 0)
        self.assertEqual(self.read(test_clipboard.OBJECT_TYPE), b"objects")


class SvgIntoTheEditorTest(test_clipboard.ClipboardTestCase):
    """The real editor page: SVG markup another application offers as plain
    text alone becomes shapes, which copy out again as the editor's objects."""
    page_files = None
    page_dir = os.path.join(harness.BUILD_DIR, "share", "tarnwick", "WebContent")

    def press_until(self, app, window, keys, line, attempts=30):
        for _ in range(attempts):
            harness.xdotool(self.display, "windowfocus", "--sync", window)
            harness.xdotool(self.display, "key", *keys.split())
            try:
                return app.wait_for_line(line, timeout=1)
            except AssertionError:
                continue
        self.fail(f"{keys} never gave {line}; log: {app.log()}")

    def test_svg_text_pasted_becomes_shapes(self):
        app = self.launch()
        window = str(app.wait_for_window()[0])
        asked = ClipboardOffersTest.own(self, [("text/plain", SVG.encode())], False)
        app.wait_for(lambda: "TARGETS" in ClipboardOffersTest.asked(asked), what="the app reading the owner's types")
        self.press_until(app, window, "ctrl+v", PASTED_SVG)
        self.press_until(app, window, "ctrl+a ctrl+c", "📋 Copied to native pasteboard")
        objects = json.loads(self.read(test_clipboard.OBJECT_TYPE))["objects"]
        self.assertEqual([(o["type"].lower(), o["width"], o["height"], o["fill"]) for o in objects],
                         [("rect", 200, 100, "#ff0000")])
        self.assertFalse([line for line in app.log() if line.startswith("❌")], app.log())


if __name__ == "__main__":
    unittest.main()
