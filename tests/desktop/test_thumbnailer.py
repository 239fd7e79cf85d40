"""The file manager's thumbnailer, run as the file manager runs it: on a table
of project files, good, broken and hostile, and through GNOME's thumbnail
factory, which finds it by its .thumbnailer entry. No display is needed."""

import base64
import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

import harness
from harness import BUILD_DIR, TIME_SCALE

THUMBNAILER = os.path.join(BUILD_DIR, "bin", "tarnwick-thumbnailer")
# A hostile file must end in a failure, never in a wait: far more than a run takes.
TIME_LIMIT = 10 * TIME_SCALE


def png(width, height, corrupt=False):
    """A real RGBA PNG of the given size: a gradient, so scaling has something to keep."""
    rows = b"".join(b"\0" + b"".join(bytes((x * 255 // max(1, width - 1), y * 255 // max(1, height - 1), 128, 255))
                                      for x in range(width)) for y in range(height))
    data = zlib.compress(rows)
    if corrupt:
        data = data[: len(data) // 2] + bytes(len(data) - len(data) // 2)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return struct.unpack(">II", data[16:24])


def project(preview=None, pages_first=False):
    head = {"format": "tarnwick-project", "version": 3, "name": "plan"}
    pages = [{"name": "Page 1", "width": 1920, "height": 1080, "background": "#ffffff", "objects": []}]
    doc = dict(head)
    if pages_first:
        doc["pages"] = pages
    if preview is not None:
        doc["preview"] = "data:image/png;base64," + base64.b64encode(preview).decode()
    doc["pages"] = pages
    return json.dumps(doc).encode()


class ThumbnailerTest(unittest.TestCase):
    def setUp(self):
        if not os.access(THUMBNAILER, os.X_OK):
            self.skipTest("tarnwick-thumbnailer is not built")
        self.dir = tempfile.mkdtemp(prefix="tarnwick-thumbs-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_thumbnailer(self, *args):
        return subprocess.run([THUMBNAILER, *args], capture_output=True, text=True, timeout=TIME_LIMIT)

    def test_each_file_gives_a_thumbnail_of_the_asked_size_or_a_clean_failure(self):
        huge = os.path.join(self.dir, "huge.json")
        with open(huge, "wb") as f:
            f.write(project(png(300, 200))[:-1] + b",")
            f.truncate(1 << 30)  # a 1 GiB project, its pages never read
        fifo = os.path.join(self.dir, "fifo.json")
        os.mkfifo(fifo)
        cases = [
            # name, input, size, expected (width, height) or None for a failure
            ("scaled to the longer side", self.write("a.json", project(png(400, 200))), "128", (128, 64)),
            ("tall picture", self.write("b.json", project(png(100, 300))), "256", (85, 256)),
            ("never scaled up", self.write("c.json", project(png(64, 32))), "256", (64, 32)),
            ("huge project", huge, "128", (128, 85)),
            ("no preview", self.write("d.json", project()), "128", None),
            ("preview after the pages", self.write("e.json", project(png(40, 20), pages_first=True)), "128", None),
            ("broken preview", self.write("f.json", project(png(200, 100, corrupt=True))), "128", None),
            ("not a project", self.write("g.png", png(40, 20)), "128", None),
            ("FIFO", fifo, "128", None),
            ("folder", self.dir, "128", None),
            ("missing", os.path.join(self.dir, "nothing.json"), "128", None),
        ]
        for name, path, size, expected in cases:
            with self.subTest(name):
                out = os.path.join(self.dir, f"out-{name.replace(' ', '-')}.png")
                result = self.run_thumbnailer("-s", size, path, out)
                if expected is None:
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertTrue(result.stderr.startswith("tarnwick-thumbnailer: "), result.stderr)
                    self.assertFalse(os.path.exists(out))
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    with open(out, "rb") as f:
                        self.assertEqual(png_size(f.read()), expected)

    def test_a_wrong_command_line_is_refused(self):
        good = self.write("a.json", project(png(40, 20)))
        for args in [(), (good,), ("-s", "0", good, "o.png"), ("-s", "x", good, "o.png"), ("-s", "4096", good, "o.png"),
                     (good, "o.png", "extra")]:
            with self.subTest(args=args):
                result = self.run_thumbnailer(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn("Usage:", result.stderr)

    def test_the_desktops_thumbnail_factory_finds_it_and_the_file_gets_a_thumbnail(self):
        probe = subprocess.run(["/usr/bin/python3", "-c", "import gi; gi.require_version('GnomeDesktop', '4.0')"],
                               capture_output=True)
        if probe.returncode != 0:
            self.skipTest("GNOME's thumbnail factory (gir1.2-gnomedesktop-4.0) is not installed")
        # The factory runs thumbnailers in a sandbox that sees only /usr: the
        # built one is put in /usr/local/bin, in a mount namespace of the test's own.
        if harness.SANITIZED:
            self.skipTest("the factory's sandbox hides the sanitizer build's runtime and settings")
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("putting the thumbnailer where the factory's sandbox sees it needs root and unshare")
        # The factory runs each thumbnailer in a bubblewrap sandbox; where
        # bubblewrap cannot make one (a chroot without user namespaces) the
        # factory can run none.
        probe = subprocess.run(["bwrap", "--ro-bind", "/", "/", "--unshare-all", "--die-with-parent", "true"],
                               capture_output=True, text=True) if shutil.which("bwrap") else None
        if probe is None or probe.returncode != 0:
            self.skipTest("bubblewrap cannot make the thumbnail factory's sandbox here: "
                          + (probe.stderr.strip() if probe else "bwrap is not installed"))
        path = self.write("plan.json", project(png(600, 300)))
        env = dict(os.environ,
                   XDG_DATA_DIRS=os.path.join(BUILD_DIR, "share") + ":/usr/local/share:/usr/share",
                   PATH="/usr/local/bin:/usr/bin:/bin",
                   XDG_CACHE_HOME=os.path.join(self.dir, "cache"))
        script = """
import os, sys
import gi
gi.require_version('GnomeDesktop', '4.0')
from gi.repository import Gio, GnomeDesktop
path = sys.argv[1]
uri = Gio.File.new_for_path(path).get_uri()
mtime = int(os.stat(path).st_mtime)
factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.LARGE)
if not factory.can_thumbnail(uri, 'application/x-tarnwick-project', mtime):
    sys.exit('the factory knows no thumbnailer for projects')
picture = factory.generate_thumbnail(uri, 'application/x-tarnwick-project', None)
factory.save_thumbnail(picture, uri, mtime, None)
print(picture.get_width(), picture.get_height())
"""
        isolated = ('mount -t tmpfs tmpfs /usr/local/bin && cp "$0" /usr/local/bin/ && '
                    'exec /usr/bin/python3 -c "$1" "$2"')
        made = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", isolated,
                               THUMBNAILER, script, path], capture_output=True, text=True, env=env,
                              timeout=TIME_LIMIT * 3)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(made.stdout.split(), ["256", "128"])
        info = subprocess.run(["gio", "info", "-a", "thumbnail::path", path], capture_output=True, text=True, env=env,
                              timeout=TIME_LIMIT)
        thumbnail = [line.split(": ", 1)[1] for line in info.stdout.splitlines() if "thumbnail::path" in line]
        self.assertEqual(len(thumbnail), 1, info.stdout + info.stderr)
        with open(thumbnail[0], "rb") as f:
            self.assertEqual(png_size(f.read()), (256, 128))


if __name__ == "__main__":
    unittest.main()
