"""Copy and paste on the real clipboard under Xvfb, with xclip as the other application."""

import base64
import os
import struct
import subprocess
import time
import unittest
import zlib

import harness

OBJECT_TYPE = "application/x-tarnwick-object"
PASTED_OBJECT = "📥 Pasted Tarnwick object from pasteboard"
PASTED_JSON = "📥 Pasted JSON object from pasteboard"
PASTED_IMAGE = "📥 Pasted image from pasteboard"
PNG_PREFIX = "data:image/png;base64,"
BRIDGE_MARKERS = ("✅ ", "❌ ", "📥 ", "📂 ", "🖼️ ", "📋 ")
# How long a paste that finds nothing is given to show that it stays silent.
QUIET_PERIOD = harness.QUIET_PERIOD


def png_from_rows(width, height, rows):
    """An 8-bit RGBA PNG of the filtered rows (each a filter byte and the pixels' bytes)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def png(width, height, pixel):
    """An 8-bit RGBA PNG whose pixel (x, y) is pixel(x, y) as an (r, g, b, a) tuple."""
    return png_from_rows(width, height,
                         b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height)))


def bmp(width, height, pixel):
    """A 24-bit uncompressed BMP whose pixel (x, y) is pixel(x, y) as (r, g, b)."""
    stride = (width * 3 + 3) & ~3
    rows = b"".join(bytes(c for x in range(width) for c in reversed(pixel(x, y))).ljust(stride, b"\0")
                    for y in reversed(range(height)))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 14 + len(header)) + header + rows


def png_chunks(data):
    """The IHDR fields and the joined IDAT data of a PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    return header, idat


def png_pixels(data):
    """(width, height, rows of (r, g, b, a)) of a small 8-bit RGB or RGBA, non-interlaced PNG."""
    header, idat = png_chunks(data)
    width, height, depth, color, _, _, interlace = header
    assert depth == 8 and color in (2, 6) and interlace == 0, header
    channels = 4 if color == 6 else 3
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x:x + channels]) + ((255,) if channels == 3 else ()) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows


class ClipboardTestCase(harness.DesktopTestCase):
    page_files = {"test.js": harness.POST_ON_REQUEST}

    def setUp(self):
        super().setUp()
        self.posted = 0
        self.owners = []

    def tearDown(self):
        super().tearDown()
        for owner in self.owners:
            owner.terminate()
            owner.wait(timeout=10)

    def xclip_env(self):
        return dict(os.environ, **self.display.env())

    def offer(self, data, mime_type):
        """Has xclip own the clipboard, offering the bytes under one type."""
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", mime_type, "-i"],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 env=self.xclip_env())
        self.owners.append(owner)
        owner.stdin.write(data)
        owner.stdin.close()
        deadline = time.monotonic() + 10
        while mime_type not in self.targets():
            self.assertLess(time.monotonic(), deadline, "xclip never took the clipboard")
            time.sleep(0.05)

    def read(self, mime_type=None):
        args = ["xclip", "-selection", "clipboard", "-o"] + (["-t", mime_type] if mime_type else [])
        return subprocess.run(args, capture_output=True, timeout=10, env=self.xclip_env()).stdout

    def targets(self):
        return self.read("TARGETS").decode().split()

    def pastes(self, app):
        return [(kind, value) for kind, value in app.page_reports() if kind in ("paste", "image")]

    def paste_and_expect(self, app, line, kind):
        """Pastes and returns what the page received, after the paste's own line."""
        before, lines_before = len(self.pastes(app)), len(app.log())
        self.post(app, "nativePaste")
        app.wait_for(lambda: len(self.pastes(app)) > before, what=f"a {kind} delivery")
        app.wait_for(lambda: line in app.log()[lines_before:], what=line)
        # The evaluation's own outcome line follows; waiting for it keeps it out
        # of whatever the next paste counts.
        outcome = "✅ Image sent to JavaScript" if kind == "image" else "✅ Paste content sent to JavaScript"
        app.wait_for(lambda: outcome in app.log()[lines_before:], what=outcome)
        received = self.pastes(app)[before:]
        self.assertEqual([k for k, _ in received], [kind])
        return received[0][1]

    def paste_and_expect_nothing(self, app):
        """Pastes and returns the bridge's lines (marked ones: the shell's are not) written meanwhile."""
        before, lines_before = len(self.pastes(app)), len(app.log())
        self.post(app, "nativePaste")
        time.sleep(QUIET_PERIOD)
        self.assertEqual(self.pastes(app)[before:], [])
        return [line for line in app.log()[lines_before:] if line.startswith(BRIDGE_MARKERS)]


class CopyTest(ClipboardTestCase):

    def test_copy_serves_the_text_to_others_and_pastes_it_back(self):
        app = self.launch_loaded()
        text = '{"objects":[{"type":"i-text","text":"it\'s \\"quoted\\"\\\\ ünï ✓"}]}\r\nline two'
        self.post(app, "nativeCopy", {"data": text})
        app.wait_for_line("📋 Copied to native pasteboard")

        self.assertLessEqual({OBJECT_TYPE, "text/plain;charset=utf-8", "text/plain"}, set(self.targets()))
        for mime_type in (OBJECT_TYPE, "text/plain;charset=utf-8", "text/plain", None):
            self.assertEqual(self.read(mime_type).decode("utf-8"), text, mime_type)

        # Read back from our own clipboard: the read must not wait on the
        # main loop that serves it.
        self.assertEqual(self.paste_and_expect(app, PASTED_OBJECT, "paste"), text)
        app.wait_for_line("✅ Paste content sent to JavaScript")
        log = app.log()
        self.assertLess(log.index(PASTED_OBJECT), log.index("✅ Paste content sent to JavaScript"))

        # An empty text is a text: it replaces the earlier copy.
        self.post(app, "nativeCopy", {"data": ""})
        app.wait_for(lambda: app.log().count("📋 Copied to native pasteboard") == 2, what="second copy")
        self.assertEqual(self.read(OBJECT_TYPE), b"")
        self.assertEqual(self.paste_and_expect(app, PASTED_OBJECT, "paste"), "")

    def test_invalid_copy_leaves_the_other_applications_clipboard(self):
        self.offer(b"theirs", "text/plain")
        app = self.launch_loaded()
        self.post(app, "nativeCopy", {"data": "x", "n": 3})
        app.wait_for_line("❌ Invalid copy message")
        self.assertEqual(self.read("text/plain"), b"theirs")
        self.assertNotIn(OBJECT_TYPE, self.targets())


class PasteTest(ClipboardTestCase):

    def test_text_from_another_application(self):
        app = self.launch_loaded()
        objects = '{"objects":[{"type":"rect"}], "note":"it\'s\\n"}\n'
        self.offer(objects.encode(), OBJECT_TYPE)
        self.assertEqual(self.paste_and_expect(app, PASTED_OBJECT, "paste"), objects)

        editor_json = '{"type":"circle","left":12,"label":"ü"}'
        self.offer(editor_json.encode(), "UTF8_STRING")
        self.assertEqual(self.paste_and_expect(app, PASTED_JSON, "paste"), editor_json)

        for failing in ('{"Type":"circle","left":12}', '{"type":"circle"}'):
            with self.subTest(failing):
                self.offer(failing.encode(), "UTF8_STRING")
                self.assertEqual(self.paste_and_expect_nothing(app), [])

        # Plain words, as a text editor offers them: to the page, which makes
        # a text object of them.
        words = "plain words \u2014 it's\n"
        self.offer(words.encode(), "UTF8_STRING")
        self.assertEqual(self.paste_and_expect(app, "📥 Pasted text from pasteboard", "paste"), words)

        # Not UTF-8 under our type: named in the log, nothing delivered.
        undecodable = b'{"type":"rect","left":1,"x":"\xff\xfe"}'
        self.offer(undecodable, OBJECT_TYPE)
        lines = self.paste_and_expect_nothing(app)
        self.assertEqual(lines, [f"❌ Pasteboard text is not UTF-8: invalid UTF-8 at byte {undecodable.index(0xff)} "
                                 f"of {len(undecodable)} under {OBJECT_TYPE}"])
        self.assertIsNone(app.process.poll())

    def test_image_from_another_application_arrives_as_png_with_the_same_pixels(self):
        app = self.launch_loaded()
        colours = [(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 255, 255), (0, 0, 0, 255)]
        pixel = lambda x, y: colours[(x + 2 * y) % len(colours)]
        self.offer(png(7, 3, pixel), "image/png")
        data_url = self.paste_and_expect(app, PASTED_IMAGE, "image")
        app.wait_for_line("✅ Image sent to JavaScript")
        self.assertTrue(data_url.startswith(PNG_PREFIX), data_url[:40])
        width, height, rows = png_pixels(base64.b64decode(data_url[len(PNG_PREFIX):], validate=True))
        self.assertEqual((width, height), (7, 3))
        self.assertEqual(rows, [[pixel(x, y) for x in range(7)] for y in range(3)])

    def test_image_in_another_format_is_converted_to_png_with_the_same_pixels(self):
        app = self.launch_loaded()
        colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (10, 20, 30)]
        pixel = lambda x, y: colours[(x + 2 * y) % len(colours)]
        self.offer(bmp(7, 3, pixel), "image/bmp")
        data_url = self.paste_and_expect(app, PASTED_IMAGE, "image")
        width, height, rows = png_pixels(base64.b64decode(data_url[len(PNG_PREFIX):], validate=True))
        self.assertEqual((width, height), (7, 3))
        self.assertEqual([[p[:3] for p in row] for row in rows], [[pixel(x, y) for x in range(7)] for y in range(3)])

    def test_offer_that_only_claims_to_be_png_is_told_and_not_delivered(self):
        app = self.launch_loaded()
        for count, junk in enumerate((b"not an image at all", b"\x89PNG\r\n\x1a\n" + b"junk" * 100), 1):
            with self.subTest(junk=junk[:12]):
                self.offer(junk, "image/png")
                lines = self.paste_and_expect_nothing(app)
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("❌ Pasteboard image could not be decoded: "), lines)
                told = app.wait_for(lambda: [v for k, v in app.page_reports() if k == "paste-result"][count - 1:] or None,
                                    what="the page told nothing was pasted")
                self.assertEqual(told[0], {"kind": "paste", "status": "failed",
                                           "error": "the picture on the clipboard could not be read"})
        self.assertIsNone(app.process.poll())

    def test_large_image_converts(self):
        app = self.launch_loaded()
        width, height = 3000, 2000
        row = b"\0" + os.urandom(width * 4)
        self.offer(png_from_rows(width, height, row * height), "image/png")
        started = time.monotonic()
        data_url = self.paste_and_expect(app, PASTED_IMAGE, "image")
        print(f"\n{width}x{height} image pasted in {time.monotonic() - started:.2f} s, "
              f"data URL {len(data_url)} characters")
        header, _ = png_chunks(base64.b64decode(data_url[len(PNG_PREFIX):], validate=True))
        self.assertEqual(header[:2], (width, height))

    def test_copy_picture_is_decoded_before_it_is_offered(self):
        app = self.launch_loaded()
        junk = "data:image/png;base64," + base64.b64encode(b"\x89PNG\r\n\x1a\n" + b"junk" * 100).decode()
        self.post(app, "nativeCopy", {"data": "objects", "image": junk})
        app.wait_for_line("📋 Copied to native pasteboard")
        self.assertIn("❌ Invalid copy picture; copying the objects alone", app.log())
        self.assertNotIn("image/png", self.targets())
        self.assertEqual(self.read(OBJECT_TYPE), b"objects")

    def test_copy_picture_over_16_mb_reaches_others_scaled(self):
        # GDK 4 under X11 serves no selection larger than one X request
        # (~16 MiB): other applications would never get the picture.
        app = self.launch_loaded()
        width = height = 2400
        rows = b"".join(b"\0" + os.urandom(width * 3) for _ in range(height))
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        big = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(rows, 0)) + chunk(b"IEND", b""))
        self.assertGreater(len(big), 17_000_000)
        self.post(app, "nativeCopy", {"data": "objects", "image": "data:image/png;base64," + base64.b64encode(big).decode()})
        app.wait_for_line("📋 Copied to native pasteboard", timeout=60)
        scaled = [line for line in app.log() if line.startswith("📋 Copy picture scaled from 2400×2400 (17.3 MB) to ")]
        self.assertEqual(len(scaled), 1, app.log())
        self.assertTrue(scaled[0].endswith(": X11 applications take at most 16 MB"), scaled[0])
        started = time.monotonic()
        got = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "image/png"], capture_output=True,
                             timeout=60, env=self.xclip_env()).stdout
        print(f"\n{len(got)} bytes of image/png read by xclip in {time.monotonic() - started:.2f} s")
        header, _ = png_chunks(got)
        self.assertLess(len(got), 16_000_001)
        self.assertLess(header[0], width)
        self.assertEqual(header[0], header[1])

    def test_empty_clipboard_gives_no_call_and_no_line(self):
        app = self.launch_loaded()
        self.assertEqual(self.targets(), [])
        self.assertEqual(self.paste_and_expect_nothing(app), [])


if __name__ == "__main__":
    unittest.main()
