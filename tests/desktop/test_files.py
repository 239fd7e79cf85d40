"""Saving and opening files through the real GTK file chooser under Xvfb."""

import base64
import os
import re
import stat
import subprocess
import tempfile
import time

import harness

QUIET_PERIOD = harness.QUIET_PERIOD


def data_url(data, media_type="application/octet-stream"):
    return f"data:{media_type};base64," + base64.b64encode(data).decode()


def marked(lines, markers="✅❌📥📂🖼"):
    """The request and outcome lines of the bridge, by their leading marker."""
    return [line for line in lines if line and line[0] in markers]


def sample_bytes(size):
    """Every byte value, in an order that is not a plain count."""
    return bytes((i * 7 + i // 256) % 256 for i in range(size))


class DialogGone(Exception):
    """A dialog closed before a step reached it."""


class FilesTestCase(harness.DesktopTestCase):
    page_files = {"test.js": harness.POST_ON_REQUEST}

    def setUp(self):
        super().setUp()
        self.posted = 0
        self.work = tempfile.mkdtemp(prefix="tarnwick-files-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])
        self.app = self.launch_loaded()

    def post(self, name, body=None):
        super().post(self.app, name, body)

    def xdo(self, *args):
        result = harness.xdotool(self.display, *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def visible_windows(self):
        """The app's mapped windows other than the main one and popups, with their titles."""
        # --all: xdotool otherwise matches windows of the pid OR of the name.
        ids = harness.search_windows(self.display, "search", "--all", "--onlyvisible",
                                     "--pid", str(self.app.process.pid), "--name", "")
        found = {}
        for window in ids:
            width, height = harness.window_size(self.display, window)
            if width <= 1 or height <= 1 or harness.is_popup(self.display, window):
                continue
            title = harness.xdotool(self.display, "getwindowname", window).stdout.rstrip("\n")
            if not harness.is_main_title(title):
                found[window] = title
        return found

    def wait_for_dialog(self, title=None, besides=()):
        """A file chooser (by its exact title, if it has one) that is not among besides."""
        def find():
            for window, name in self.visible_windows().items():
                if window not in besides and (title is None or name == title):
                    return window
            return None
        return self.app.wait_for(find, what=f"dialog {title!r}")

    def to_dialog(self, dialog, *args):
        """Runs one xdotool step on a dialog. Raises DialogGone when the dialog has
        closed, before the step or because of it; any other failure fails the test."""
        if not harness.window_viewable(self.display, dialog):
            raise DialogGone(dialog)
        result = harness.xdotool(self.display, *args)
        if result.returncode != 0:
            if not harness.window_viewable(self.display, dialog):
                raise DialogGone(dialog)
            self.fail(f"xdotool {' '.join(args)}: {result.stderr}")
        return result.stdout

    def press(self, dialog, key):
        """Focuses the dialog and presses one key in it."""
        self.to_dialog(dialog, "windowfocus", "--sync", dialog)
        time.sleep(0.3)
        self.to_dialog(dialog, "key", key)

    def choose(self, dialog, path, field_key="ctrl+l"):
        """Types the path into the chooser's location (or name) field and accepts.
        The field's text is selected first, so a repeated attempt replaces what an
        earlier one typed."""
        self.to_dialog(dialog, "windowfocus", "--sync", dialog)
        time.sleep(0.3)
        self.to_dialog(dialog, "key", field_key)
        if field_key != "ctrl+a":
            time.sleep(0.1)
            self.to_dialog(dialog, "key", "ctrl+a")
        time.sleep(0.2)
        self.to_dialog(dialog, "type", "--delay", "5", path)
        time.sleep(0.2)
        # GTK 4.18's location field appends a completion, selected, while the
        # path is typed; keys typed faster than it completes leave some of it
        # behind. Whatever follows the typed path goes.
        self.to_dialog(dialog, "key", "shift+End", "Delete")
        time.sleep(0.1)
        self.to_dialog(dialog, "key", "Return")

    def answer(self, dialog, path, field_key="ctrl+l"):
        """Answers an open dialog with the path, repeating the keys until it closes."""
        self.repeat_until(lambda: self.choose(dialog, path, field_key),
                          lambda: not harness.window_viewable(self.display, dialog), "the dialog answered")

    def enter_save_path(self, dialog, path):
        """Types the path into a save dialog's name field until the dialog closes or
        asks to replace the file."""
        def accepted():
            windows = self.visible_windows()
            return dialog not in windows or any(window != dialog for window in windows)
        self.repeat_until(lambda: self.choose(dialog, path, field_key="ctrl+a"), accepted, "the path accepted")

    def save_as(self, path, replace=False):
        """Answers the save dialog of a download with the path. Keys sent before a
        slow dialog is ready are lost, so each step is repeated until it shows."""
        dialog = self.wait_for_dialog()
        self.enter_save_path(dialog, path)
        if replace:
            confirmation = self.wait_for_dialog(besides=(dialog,))
            self.repeat_until(lambda: self.press(confirmation, "Return"),
                              lambda: not harness.window_viewable(self.display, confirmation), "the replace confirmed")

    def confirm(self, besides, key="Return"):
        """Answers the question that opens beside the given dialogs with a key
        (Return: its first button)."""
        question = self.wait_for_dialog(besides=besides)
        self.repeat_until(lambda: self.press(question, key),
                          lambda: not harness.window_viewable(self.display, question), "the question answered")

    def repeat_until(self, action, done, what, attempts=3):
        """Runs action until done holds. A dialog that has closed is the outcome
        waited for, not an error: done is checked again before every retry, and an
        attempt that finds its dialog gone ends there."""
        for attempt in range(attempts):
            if attempt:
                result = done()
                if result:
                    return result
            try:
                action()
            except DialogGone:
                pass
            try:
                return self.app.wait_for(done, timeout=8, what=what)
            except AssertionError:
                if attempt == attempts - 1:
                    raise

    def assert_quiet_after(self, lines):
        """Nothing is logged after these lines for a while."""
        time.sleep(QUIET_PERIOD)
        log = marked(self.app.log())
        self.assertEqual(log[-len(lines):], lines)
        self.assertEqual(log.count(lines[-1]), 1, log)


class SaveTest(FilesTestCase):
    payload = sample_bytes(100_000)

    def download(self, name="export.bin"):
        self.post("nativeDownload", {"filename": name, "data": data_url(self.payload)})
        self.app.wait_for_line(f"✅ Decoded {len(self.payload)} bytes")

    def test_save_replaces_the_file_with_the_exact_bytes(self):
        target = os.path.join(self.work, "export.bin")
        with open(target, "wb") as f:
            f.write(b"old contents")
        self.download()
        self.save_as(target, replace=True)
        self.app.wait_for_line(f"✅ File saved to: {target}")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), self.payload)
        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o644)
        self.assertEqual(os.listdir(self.work), ["export.bin"], "no temporary file is left behind")
        self.assertEqual(marked(self.app.log()), ["📥 Native download requested: export.bin", "✅ Decoded 100000 bytes",
                                    f"✅ File saved to: {target}"])

    def test_cancel_writes_nothing(self):
        self.download("cancelled.bin")
        dialog = self.wait_for_dialog()
        self.repeat_until(lambda: self.press(dialog, "Escape"),
                          lambda: not harness.window_viewable(self.display, dialog), "dialog closed")
        self.assert_quiet_after(["📥 Native download requested: cancelled.bin", "✅ Decoded 100000 bytes"])
        self.assertEqual(os.listdir(self.work), [])

    def test_a_step_that_comes_after_its_dialog_closed_is_no_failure(self):
        target = os.path.join(self.work, "late.bin")
        self.download("late.bin")
        dialog = self.wait_for_dialog()
        self.enter_save_path(dialog, target)
        self.app.wait_for_line(f"✅ File saved to: {target}")
        # A retry that comes late meets the closed dialog: that is its outcome, and
        # no key of it goes to whatever window has the focus now.
        with self.assertRaises(DialogGone):
            self.choose(dialog, target, field_key="ctrl+a")
        attempts = []
        self.repeat_until(lambda: attempts.append(1) or self.choose(dialog, target, field_key="ctrl+a"),
                          lambda: len(attempts) > 1, "a second attempt")
        self.assert_quiet_after([f"✅ File saved to: {target}"])

    def mount(self, *args):
        result = subprocess.run(["mount", *args], capture_output=True, text=True)
        if result.returncode != 0:
            self.skipTest("cannot mount here (" + result.stderr.strip() + "); a failed write needs a full or read-only mount")

    def unmount_later(self, point):
        self.addCleanup(subprocess.run, ["umount", "-l", point], capture_output=True)

    def assert_failed_write_keeps(self, folder, old):
        target = os.path.join(folder, "keep.bin")
        self.download()
        self.save_as(target, replace=True)
        line = self.app.wait_for_line(re.compile("❌ Error saving file: .+"))
        self.assertNotIn(f"✅ File saved to: {target}", self.app.log())
        with open(target, "rb") as f:
            self.assertEqual(f.read(), old, "the earlier file is intact")
        self.assertEqual(os.listdir(folder), ["keep.bin"], "no temporary file is left behind")
        return line

    def test_full_filesystem_keeps_the_old_file(self):
        folder = os.path.join(self.work, "small")
        os.mkdir(folder)
        self.mount("-t", "tmpfs", "-o", "size=64k", "tmpfs", folder)
        self.unmount_later(folder)
        old = sample_bytes(20_000)[::-1]
        with open(os.path.join(folder, "keep.bin"), "wb") as f:
            f.write(old)
        line = self.assert_failed_write_keeps(folder, old)
        self.assertIn("No space left on device", line)

    def test_read_only_mount_keeps_the_old_file(self):
        source = os.path.join(self.work, "source")
        folder = os.path.join(self.work, "readonly")
        os.mkdir(source)
        os.mkdir(folder)
        old = b"kept as it was\n"
        with open(os.path.join(source, "keep.bin"), "wb") as f:
            f.write(old)
        self.mount("--bind", source, folder)
        self.unmount_later(folder)
        self.mount("-o", "remount,bind,ro", folder)
        line = self.assert_failed_write_keeps(folder, old)
        self.assertIn("Read-only file system", line)


class LatinFolderTest(FilesTestCase):
    """A folder whose name is not UTF-8: GLib is told file names are Latin-1, so
    the folder typed as "café" is the bytes caf\\xe9 on the disk."""

    def setUp(self):
        harness.DesktopTestCase.setUp(self)
        self.posted = 0
        self.work = tempfile.mkdtemp(prefix="tarnwick-files-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])
        harness.add_keys_for(self.display, "é")
        self.app = self.launch_loaded(extra_env={"G_FILENAME_ENCODING": "ISO-8859-1"})

    def test_the_page_hears_of_a_save_into_a_folder_whose_name_is_not_utf8(self):
        folder = os.path.join(os.fsencode(self.work), b"caf\xe9")
        os.mkdir(folder)
        self.post("nativeBatchDownload", {"files": [{"filename": "one.txt", "data": data_url(b"first")}]})
        dialog = self.wait_for_dialog("Choose a folder to save 1 files")
        self.answer(dialog, self.work + "/café/")
        self.app.wait_for_line(re.compile(r"✅ Saved 1/1 files to: .*caf\\xe9"))
        self.assertEqual(os.listdir(folder), [b"one.txt"])
        self.assertEqual(self.app.wait_for_report("save-result"),
                         {"kind": "batch", "status": "saved", "saved": 1, "total": 1, "folder": "café"})


class BatchTest(FilesTestCase):
    def test_batch_writes_plain_names_into_the_folder_only(self):
        folder = os.path.join(self.work, "out")
        os.mkdir(folder)
        outside = os.path.join(self.work, "outside.txt")
        with open(outside, "wb") as f:
            f.write(b"not to be touched")
        # A symlink in the folder is replaced by the file, not written through.
        os.symlink(outside, os.path.join(folder, "two.bin"))
        two = sample_bytes(5000)
        entries = [
            {"filename": "one.txt", "data": data_url(b"first")},
            {"filename": "two.bin", "data": data_url(two)},
            {"filename": "../escape.txt", "data": data_url(b"x")},
            {"filename": "..", "data": data_url(b"x")},
            {"filename": "nodata.txt"},
            {"filename": "bad.txt", "data": "data:text/plain;base64,not base64"},
            {"filename": "one.txt", "data": data_url(b"second")},
        ]
        self.post("nativeBatchDownload", {"files": entries})
        self.app.wait_for_line("📥 Batch download requested: 7 files")
        dialog = self.wait_for_dialog("Choose a folder to save 7 files")
        self.answer(dialog, folder + "/")
        # two.bin is there (a symlink): the app asks once before replacing it.
        self.confirm(besides=(dialog,))
        self.app.wait_for_line(f"✅ Saved 3/7 files to: {folder}")
        self.assertEqual(sorted(os.listdir(folder)), ["one.txt", "two.bin"])
        self.assertEqual(sorted(os.listdir(self.work)), ["out", "outside.txt"])
        with open(os.path.join(folder, "one.txt"), "rb") as f:
            self.assertEqual(f.read(), b"second")
        self.assertFalse(os.path.islink(os.path.join(folder, "two.bin")))
        with open(os.path.join(folder, "two.bin"), "rb") as f:
            self.assertEqual(f.read(), two)
        with open(outside, "rb") as f:
            self.assertEqual(f.read(), b"not to be touched")
        self.assertFalse([line for line in self.app.log() if line.startswith("❌")])


class PickerTest(FilesTestCase):
    def pick(self, request, title, path):
        self.post(request)
        self.answer(self.wait_for_dialog(title), path)

    def test_project_text_reaches_the_page_unchanged(self):
        text = ('{"name": "Caf\u00e9 \'single\' \\"double\\" back\\\\slash",\r\n'
                ' "emoji": "\U0001F3A8", "separators": "\u2028\u2029", "tab": "\t"}\r\n')
        path = os.path.join(self.work, "project.json")
        with open(path, "wb") as f:
            f.write(text.encode("utf-8"))
        self.pick("nativeFilePicker", "Select a Tarnwick project file", path)
        self.assertEqual(self.app.wait_for_report("file"), text)
        self.app.wait_for_line("✅ File content sent to JavaScript")
        self.assertEqual(marked(self.app.log()), ["📂 Native file picker requested", "✅ File loaded: project.json",
                                 "✅ File content sent to JavaScript"])

    def test_a_diagram_picked_reaches_the_page_with_its_name_alone(self):
        """Another editor's diagram is offered beside projects and reaches the
        page with its name but no token, so that no save writes over it."""
        text = '<mxfile host="x">\n  <diagram name="Caf\u00e9"/>\n</mxfile>\n'
        path = os.path.join(self.work, "chart.drawio")
        with open(path, "wb") as f:
            f.write(text.encode("utf-8"))
        self.pick("nativeFilePicker", "Select a Tarnwick project file", path)
        self.assertEqual(self.app.wait_for_report("file"), text)
        self.app.wait_for_line("✅ File content sent to JavaScript")
        self.assertIn(("document-file", {"name": "chart.drawio"}), self.app.page_reports())
        self.assertEqual(marked(self.app.log()), ["📂 Native file picker requested", "✅ File loaded: chart.drawio",
                                 "✅ File content sent to JavaScript"])

    def test_project_that_is_not_utf8_logs_the_read_error(self):
        path = os.path.join(self.work, "latin1.json")
        with open(path, "wb") as f:
            f.write('{"name": "Caf\u00e9"}'.encode("latin-1"))
        self.pick("nativeFilePicker", "Select a Tarnwick project file", path)
        line = self.app.wait_for_line(re.compile("❌ Error reading file: .+"))
        self.assertIn("latin1.json", line)
        self.assert_quiet_after(["📂 Native file picker requested", line])
        self.assertNotIn("file", [kind for kind, _ in self.app.page_reports()])

    def test_a_file_outside_the_panels_types_is_no_choice(self):
        # GTK's dialog takes any typed path; the panel still refuses what its filter would not list.
        path = os.path.join(self.work, "notes.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("plain text")
        self.pick("nativeFilePicker", "Select a Tarnwick project file", path)
        self.assert_quiet_after(["📂 Native file picker requested"])
        self.assertNotIn("file", [kind for kind, _ in self.app.page_reports()])

    def test_image_accepted_by_its_content_but_not_its_extension_is_sent_as_png(self):
        image = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + sample_bytes(500)
        path = os.path.join(self.work, "Scan.jfif")
        with open(path, "wb") as f:
            f.write(image)
        self.pick("nativeImagePicker", "Select an image to add to canvas", path)
        self.assertEqual(self.app.wait_for_report("image"), data_url(image, "image/png"))
        self.app.wait_for_line("✅ Image loaded: Scan.jfif")

    def test_image_reaches_the_page_as_a_data_url_of_its_bytes(self):
        image = b"\x89PNG\r\n\x1a\n" + sample_bytes(3000)
        path = os.path.join(self.work, "picture.png")
        with open(path, "wb") as f:
            f.write(image)
        self.pick("nativeImagePicker", "Select an image to add to canvas", path)
        url = self.app.wait_for_report("image")
        prefix = "data:image/png;base64,"
        self.assertTrue(url.startswith(prefix), url[:40])
        self.assertEqual(base64.b64decode(url[len(prefix):], validate=True), image)
        self.app.wait_for_line("✅ Image sent to JavaScript")
        self.assertEqual(marked(self.app.log()), ["🖼️ Native image picker requested", "✅ Image loaded: picture.png",
                                 "✅ Image sent to JavaScript"])
