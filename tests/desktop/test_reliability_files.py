"""Faults around saving and opening files: a batch onto a full disk, a kill in the
middle of a write, a project file that vanishes before it is read, and 200 MB files."""

import os
import re
import signal
import subprocess
import time
import unittest
import zlib

import harness
import test_files

from test_files import data_url, marked, sample_bytes

LARGE = 200_000_000


def available_bytes():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


def needs_memory(test):
    """Skips a test of 200 MB files on a machine with under 8 GiB free, and in the
    sanitizer build, where the payload's copies stay in quarantine and the test
    takes minutes without checking anything the plain build does not."""
    if harness.SANITIZED:
        return unittest.skip("200 MB files are tested in the plain build")(test)
    free = available_bytes()
    return unittest.skipIf(free < 8 << 30, f"a 200 MB file needs 8 GiB of free memory; MemAvailable is "
                                           f"{free / (1 << 30):.1f} GiB")(test)


def written_prefix(path, expected, step=1 << 16):
    """How many leading bytes of the file are those expected, to the step."""
    with open(path, "rb") as f:
        at = 0
        while at < len(expected) and f.read(step) == expected[at:at + step]:
            at += step
    return min(at, len(expected))


def peak_resident_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) // 1024
    return -1


class FaultTestCase(test_files.FilesTestCase):
    def mount_tmpfs(self, folder, size):
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder],
                                capture_output=True, text=True)
        if result.returncode != 0:
            self.skipTest("cannot mount here (" + result.stderr.strip() + "); a full disk needs a small tmpfs")
        self.addCleanup(subprocess.run, ["umount", "-l", folder], capture_output=True)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def write(self, path, data):
        with open(path, "wb") as f:
            f.write(data)


class BatchOntoFullDiskTest(FaultTestCase):
    def test_entries_that_do_not_fit_fail_alone_and_leave_no_trace(self):
        folder = os.path.join(self.work, "small")
        os.mkdir(folder)
        self.mount_tmpfs(folder, "128k")
        old = sample_bytes(40_000)[::-1]
        self.write(os.path.join(folder, "keep.bin"), old)
        files = [("small.txt", b"fits easily"), ("keep.bin", sample_bytes(200_000)),
                 ("big.bin", sample_bytes(500_000)[::-1]), ("after.bin", sample_bytes(3000))]
        self.post("nativeBatchDownload", {"files": [{"filename": n, "data": data_url(d)} for n, d in files]})
        self.app.wait_for_line("📥 Batch download requested: 4 files")
        chooser = self.wait_for_dialog("Choose a folder to save 4 files")
        self.answer(chooser, folder + "/")
        # keep.bin is there already: the app asks before it replaces it.
        self.confirm(besides=(chooser,))
        summary = self.app.wait_for_line(f"✅ Saved 2/4 files to: {folder}")

        log = marked(self.app.log())
        self.assertEqual(len(log), 4, log)
        self.assertEqual(log[0], "📥 Batch download requested: 4 files")
        for line, name in zip(log[1:3], ("keep.bin", "big.bin")):
            self.assertTrue(line.startswith(f"❌ Error saving {name}: "), line)
            self.assertIn("No space left on device", line)
        self.assertEqual(log[3], summary)
        # The failed writes left nothing behind, so the entry after them still fitted.
        self.assertEqual(sorted(os.listdir(folder)), ["after.bin", "keep.bin", "small.txt"])
        self.assertEqual(self.read(os.path.join(folder, "keep.bin")), old, "the earlier file is intact")
        self.assertEqual(self.read(os.path.join(folder, "small.txt")), files[0][1])
        self.assertEqual(self.read(os.path.join(folder, "after.bin")), files[3][1])


class KilledWhileWritingTest(FaultTestCase):
    @needs_memory
    def test_a_kill_during_a_large_write_leaves_the_target_whole(self):
        old = os.urandom(1 << 20)
        new = os.urandom(LARGE)
        target = os.path.join(self.work, "big.bin")
        self.write(target, old)
        self.post("nativeDownload", {"filename": "big.bin", "data": data_url(new)})
        self.app.wait_for_line(f"✅ Decoded {LARGE} bytes", timeout=120)

        dialog = self.wait_for_dialog()
        self.enter_save_path(dialog, target)
        confirmation = self.wait_for_dialog(besides=(dialog,))
        self.to_dialog(confirmation, "windowfocus", "--sync", confirmation)
        time.sleep(0.2)
        # The write goes to GIO's ".goutputstream-XXXXXX" beside the target and
        # is renamed over it.
        temporary = re.compile(r"\.goutputstream-\w{6}")
        self.to_dialog(confirmation, "key", "Return")
        deadline = time.monotonic() + 60 * harness.TIME_SCALE
        found = []
        while not found:
            found = [name for name in os.listdir(self.work) if temporary.fullmatch(name)]
            self.assertLess(time.monotonic(), deadline, "the write never started; log: " + "\n".join(self.app.log()))
        # Kill once half of the bytes are there.
        half = LARGE // 2
        with open(os.path.join(self.work, found[0]), "rb") as partial:
            while os.pread(partial.fileno(), 4096, half) != new[half:half + 4096]:
                self.assertLess(time.monotonic(), deadline, "the bytes were never written")
        os.kill(self.app.process.pid, signal.SIGKILL)
        self.app.process.wait(timeout=10)
        # The web process goes with the application.
        try:
            os.killpg(self.app.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

        contents = self.read(target)
        self.assertIn(contents, (old, new), f"the target is whole (it has {len(contents)} bytes)")
        left = [name for name in os.listdir(self.work) if temporary.fullmatch(name)]
        written = written_prefix(os.path.join(self.work, left[0]), new) if left else None
        print(f"\nkilled with the target {'old' if contents == old else 'new'}; temporary file left: "
              f"{left} with {written} of {LARGE} bytes written")
        self.assertNotIn(f"✅ File saved to: {target}", self.app.log())


class VanishingProjectTest(FaultTestCase):
    def test_a_project_removed_after_it_was_chosen_logs_the_read_error(self):
        path = os.path.join(self.work, "project.json")
        self.write(path, b'{"name": "gone"}')
        self.post("nativeFilePicker")
        dialog = self.wait_for_dialog("Select a Tarnwick project file")
        self.to_dialog(dialog, "windowfocus", "--sync", dialog)
        time.sleep(0.3)
        self.to_dialog(dialog, "key", "ctrl+l")
        time.sleep(0.2)
        self.to_dialog(dialog, "type", "--delay", "5", path)
        # The location field has completed the name against the folder's listing by now.
        time.sleep(0.5)
        # What GTK 4.18's location field appended to the typed path goes (see test_files).
        self.to_dialog(dialog, "key", "shift+End", "Delete")
        os.remove(path)
        self.to_dialog(dialog, "key", "Return")
        line = self.app.wait_for_line(re.compile("❌ Error reading file: .+"))
        self.assertIn(path, line)
        self.assertIn("No such file or directory", line)
        self.assert_quiet_after(["📂 Native file picker requested", line])
        self.assertNotIn("file", [kind for kind, _ in self.app.page_reports()])
        self.assertIsNone(self.app.process.poll(), "the app is still running")


# The page reports a large image by its length, head and CRC-32 rather than
# writing the whole data URL to the console.
LARGE_IMAGE_PAGE = harness.POST_ON_REQUEST + """
const CRC_TABLE = (() => {
    const table = new Int32Array(256);
    for (let n = 0; n < 256; ++n) {
        let c = n;
        for (let k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
        table[n] = c;
    }
    return table;
})();
function crc32(text) {
    let c = -1;
    for (let i = 0; i < text.length; ++i)
        c = CRC_TABLE[(c ^ text.charCodeAt(i)) & 0xFF] ^ (c >>> 8);
    return (c ^ -1) >>> 0;
}
window.handleNativeImageContent = (url) =>
    report("image", {length: url.length, head: url.slice(0, 40), crc: crc32(url)});
"""


class LargeFileTest(FaultTestCase):
    page_files = {"test.js": LARGE_IMAGE_PAGE}

    @needs_memory
    def test_a_200_mb_save_writes_the_exact_bytes(self):
        data = os.urandom(LARGE)
        target = os.path.join(self.work, "large.bin")
        started = time.monotonic()
        self.post("nativeDownload", {"filename": "large.bin", "data": data_url(data)})
        self.app.wait_for_line(f"✅ Decoded {LARGE} bytes", timeout=120)
        self.save_as(target)
        self.app.wait_for_line(f"✅ File saved to: {target}", timeout=120)
        print(f"\n200 MB save: {time.monotonic() - started:.1f} s with the dialog; "
              f"peak resident {peak_resident_mib(self.app.process.pid)} MiB")
        self.assertEqual(os.path.getsize(target), LARGE)
        self.assertTrue(self.read(target) == data, "the file holds the exact bytes")
        self.assertEqual(os.listdir(self.work), ["large.bin"])
        self.assertIsNone(self.app.process.poll())

    @needs_memory
    def test_a_200_mb_image_reaches_the_page_whole(self):
        image = b"\x89PNG\r\n\x1a\n" + os.urandom(LARGE - 8)
        path = os.path.join(self.work, "huge.png")
        self.write(path, image)
        expected = data_url(image, "image/png").encode("ascii")
        started = time.monotonic()
        self.post("nativeImagePicker")
        self.answer(self.wait_for_dialog("Select an image to add to canvas"), path)
        received = self.app.wait_for_report("image", timeout=180)
        self.app.wait_for_line("✅ Image sent to JavaScript", timeout=60)
        print(f"\n200 MB image: {time.monotonic() - started:.1f} s with the dialog; "
              f"peak resident {peak_resident_mib(self.app.process.pid)} MiB")
        self.assertEqual(received, {"length": len(expected), "head": expected[:40].decode(),
                                    "crc": zlib.crc32(expected)})
        self.assertIn("✅ Image loaded: huge.png", self.app.log())
        self.assertIsNone(self.app.process.poll())


if __name__ == "__main__":
    unittest.main()
