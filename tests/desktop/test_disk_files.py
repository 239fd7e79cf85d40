"""Files on disk as other programs and other users leave them: saving keeps a
file's mode, owner, links and symlink; a write by another program is noticed
however it was made; the app's own state files and lock folder are read and
trusted only as far as they deserve."""

import glob
import json
import os
import re
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import harness
import test_files

from test_files import data_url

# A user and group that no one on the test machine is: root can give files to
# them, and a file of theirs is another user's file.
OTHER_UID = 4321


def needs_root(reason):
    return unittest.skipIf(os.geteuid() != 0, f"needs root: {reason}")


def etag_of(path):
    """The stamp as earlier versions of the app kept it: GIO's entity tag of
    the modification time, then the size."""
    info = os.stat(path)
    return f"{info.st_mtime_ns // 10**9}:{info.st_mtime_ns % 10**9 // 1000}/{info.st_size}"


class DiskFilesTestCase(test_files.FilesTestCase):
    page_files = {"test.js": harness.POST_ON_REQUEST}

    def setUp(self):
        harness.DesktopTestCase.setUp(self)
        self.work = tempfile.mkdtemp(prefix="tarnwick-disk-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])
        self.state = os.path.join(self.runtime_dir, "state", "tarnwick")

    def start(self, *paths, extra_env=None):
        """Starts the app on the files (as named on the command line) and waits
        until the page has heard of each; the tokens, in order. The page asks
        for its messages from 1 again, so those of an earlier run go."""
        for message in glob.glob(os.path.join(self.tree.content, "message-*.json")):
            os.remove(message)
        self.posted = 0
        self.app = self.launch_loaded(extra_env=extra_env, args=[os.fsdecode(p) for p in paths])
        self.app.wait_for(lambda: len(self.reports("document-file")) >= len(paths) or None,
                          what=f"{len(paths)} files opened")
        return [report["file"] for report in self.reports("document-file")]

    def stop(self):
        self.assertEqual(self.app.terminate(), 0)

    def reports(self, kind):
        return [value for k, value in self.app.page_reports() if k == kind]

    def save_back(self, token, text, name="plan.json"):
        """The page saves the document to its file (Ctrl+S); the result it hears."""
        heard = len(self.reports("save-result"))
        self.post("nativeDownload", {"filename": name, "data": data_url(text.encode()), "document": "save",
                                     "file": token})
        self.app.wait_for(lambda: len(self.reports("save-result")) > heard or self.visible_windows(),
                          what="the save's result or a question")
        results = self.reports("save-result")
        return results[heard] if len(results) > heard else None

    def write(self, path, data, mode=None):
        with open(path, "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(path, mode)


class SaveKeepsTheFileTest(DiskFilesTestCase):
    """Each file is opened from the command line, then saved back with Ctrl+S."""

    def test_saving_keeps_what_the_file_is_besides_its_bytes(self):
        at = lambda name: os.path.join(self.work, name)

        def linked():
            self.write(at("linked.json"), b"{}", 0o600)
            os.link(at("linked.json"), at("second-link.json"))
            return at("linked.json")

        def check_linked(path):
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600, "not readable by others")
            self.assertEqual(os.stat(path).st_nlink, 2)
            with open(at("second-link.json"), "rb") as f:
                self.assertEqual(f.read(), b'{"saved": 1}', "the other link sees the save")

        def symlinked():
            self.write(at("target.json"), b"{}")
            os.symlink("target.json", at("link.json"))
            return at("link.json")

        def check_symlinked(path):
            self.assertTrue(os.path.islink(path))
            with open(at("target.json"), "rb") as f:
                self.assertEqual(f.read(), b'{"saved": 1}')

        def shared():
            self.write(at("shared.json"), b"{}", 0o664)
            return at("shared.json")

        def theirs():
            self.write(at("theirs.json"), b"{}", 0o640)
            os.chown(at("theirs.json"), OTHER_UID, OTHER_UID)
            return at("theirs.json")

        def check_theirs(path):
            info = os.stat(path)
            self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)), (OTHER_UID, OTHER_UID, 0o640))

        rows = [
            ("a private file with a second hard link", linked, check_linked),
            ("a project opened through a symlink", symlinked, check_symlinked),
            # The app runs under umask 077.
            ("a file shared with the group",
             shared, lambda path: self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o664)),
        ]
        if os.geteuid() == 0:
            rows.append(("another user's file, saved by root", theirs, check_theirs))
        paths = [make() for _, make, _ in rows]
        old_umask = os.umask(0o077)
        try:
            tokens = self.start(*paths)
        finally:
            os.umask(old_umask)
        for (name, _, check), path, token in zip(rows, paths, tokens):
            with self.subTest(name):
                result = self.save_back(token, '{"saved": 1}')
                self.assertEqual((result or {}).get("status"), "saved", result)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), b'{"saved": 1}')
                check(path)
        self.assertEqual(sorted(n for n in os.listdir(self.work) if n.startswith(".")), [],
                         "no temporary file is left behind")


class ChangeNoticedTest(DiskFilesTestCase):
    # The page reports a project's text by its length: a 64 MB line in the
    # log of a failure would bury it.
    page_files = {"test.js": harness.POST_ON_REQUEST
                  + "window.handleNativeFileContent = (text) => report(\"file\", text.length);\n"}

    def test_a_change_that_keeps_size_and_sets_the_modification_time_back_is_noticed(self):
        path = os.path.join(self.work, "plan.json")
        self.write(path, b'{"a": 1}')
        [token] = self.start(path)
        before = os.stat(path)
        time.sleep(0.05)
        self.write(path, b'{"a": 2}')
        os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
        self.assertEqual(os.stat(path).st_size, before.st_size)
        self.assertIsNone(self.save_back(token, '{"a": 3}'), "not saved, a question asked instead")
        self.app.wait_for_line(f"❌ Not saved over {path}: another program changed it")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b'{"a": 2}', "the other program's change is kept")

    def test_a_file_another_program_writes_while_it_is_read_is_not_taken_for_one_version(self):
        path = os.path.join(self.work, "busy.json")
        size = 64_000_000
        self.write(path, b"{}" + b" " * (size - 2))
        # Another process appends to the file without a pause, so every read of
        # it sees it change however the machine schedules the two.
        writer = subprocess.Popen([sys.executable, "-c", "import os, sys\n"
                                   "fd = os.open(sys.argv[1], os.O_WRONLY | os.O_APPEND)\n"
                                   "while True:\n    os.write(fd, b' ')\n", path])
        self.addCleanup(writer.wait)
        self.addCleanup(writer.kill)
        deadline = time.monotonic() + 10 * harness.TIME_SCALE
        while os.path.getsize(path) == size:
            self.assertLess(time.monotonic(), deadline, "the writer started")
            time.sleep(0.01)
        self.app = self.launch_loaded(args=[path])
        line = self.app.wait_for_line(re.compile("❌ Error reading file: .+"), timeout=60)
        self.assertIn("“busy.json” kept changing while it was read (3 times)", line)
        self.assertEqual(self.app.wait_for_report("open-result"),
                         {"kind": "open", "status": "failed", "name": "busy.json",
                          "error": "it kept changing while it was read"})
        self.assertNotIn("✅ File loaded: busy.json", self.app.log())
        self.assertEqual(self.reports("file"), [], "no text of a version that never was")


class StateFilesTest(DiskFilesTestCase):
    """The app's own document-files, as an earlier version or something else
    left it; each run starts the app on a project and then saves it back."""

    def test_any_file_name_is_remembered_between_runs(self):
        path = os.path.join(os.fsencode(self.work), b"caf\xe9.json")
        self.write(path, b"{}")
        [token] = self.start(path)
        self.stop()
        with open(os.path.join(self.state, "document-files"), "rb") as f:
            kept = f.read()
        self.assertIn(b"file://" + os.fsencode(self.work) + b"/caf%E9.json\n", kept)

        self.start()
        self.assertEqual((self.save_back(token, '{"next": "run"}', name="café.json") or {}).get("status"), "saved")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b'{"next": "run"}')
        self.assertFalse([line for line in self.app.log() if line.startswith("❌")])

    def test_a_bad_entry_of_an_earlier_version_loses_no_other(self):
        good = os.path.join(self.work, "good.json")
        self.write(good, b"{}")
        os.makedirs(self.state)
        with open(os.path.join(self.state, "document-files"), "wb") as f:
            f.write(b"\xff\xfe not an entry at all\n")
            f.write(f"0123456789abcdef0123456789abcdef\t{etag_of(good)}\t{good}\n".encode())
        self.start()
        result = self.save_back("0123456789abcdef0123456789abcdef", '{"kept": true}', name="good.json")
        self.assertEqual((result or {}).get("status"), "saved", "saved to its file without a dialog")
        self.app.wait_for_line("❌ Error reading the document files: left out 1 line that is not an entry "
                               "(the first is line 1); kept 1 entry")
        with open(good, "rb") as f:
            self.assertEqual(f.read(), b'{"kept": true}')

    def test_a_state_file_that_is_no_small_regular_file_is_refused_without_a_stall(self):
        def fifo(path):
            os.mkfifo(path)

        def large(path):
            with open(path, "wb") as f:
                f.truncate(400 << 20)

        rows = [
            ("a FIFO", fifo, "“document-files” is not a regular file"),
            ("400 MB", large, "“document-files” is larger than the 1 MiB it may be"),
        ]
        for name, make, why in rows:
            with self.subTest(name):
                state_home = os.path.join(self.work, name.replace(" ", "-"))
                state = os.path.join(state_home, "tarnwick")
                os.makedirs(state)
                make(os.path.join(state, "document-files"))
                project = os.path.join(self.work, f"{name}.json")
                self.write(project, b"{}")
                started = time.monotonic()
                [token] = self.start(project, extra_env={"XDG_STATE_HOME": state_home})
                self.app.wait_for_line("❌ Error reading the document files: " + why)
                self.assertLess(time.monotonic() - started, 20 * harness.TIME_SCALE)
                self.assertEqual((self.save_back(token, '{"b": 1}', name=f"{name}.json") or {}).get("status"), "saved")
                self.stop()


class LockFolderTest(DiskFilesTestCase):
    """Without a runtime folder the lock goes into a folder of this user's under
    the temporary directory; one that someone else controls is not used."""

    def test_a_lock_folder_that_is_not_private_is_refused_and_another_used(self):
        rows = [("made by another user", OTHER_UID, 0o700,
                 f"it belongs to user {OTHER_UID}, not to this user ({os.geteuid()})"),
                ("open to others", os.geteuid(), 0o755, "other users may use it (mode 0755, not 0700)")]
        for name, owner, mode, why in rows:
            with self.subTest(name):
                if owner != os.geteuid() and os.geteuid() != 0:
                    self.skipTest("needs root to make a folder of another user")
                tmp = tempfile.mkdtemp(prefix="tarnwick-tmp-", dir=self.work)
                folder = os.path.join(tmp, f"tarnwick-{os.geteuid()}")
                os.mkdir(folder)
                os.chmod(folder, mode)
                os.chown(folder, owner, -1)
                self.start(extra_env={"XDG_RUNTIME_DIR": None, "TMPDIR": tmp})
                self.app.wait_for_line(f"❌ Not keeping the instance lock in {folder}: {why}; keeping it in "
                                       f"{self.state} instead")
                self.assertTrue(os.path.exists(os.path.join(self.state, "Tarnwick.lock")))
                self.assertEqual(os.listdir(folder), [], "nothing is made in the refused folder")
                self.assertFalse([line for line in self.app.stderr_lines if "already running" in line])
                self.assertIsNone(self.app.process.poll(), "the app runs")
                self.stop()


class BatchReplacedTest(DiskFilesTestCase):
    def test_replaced_counts_only_files_actually_replaced(self):
        source = os.path.join(self.work, "source")
        folder = os.path.join(self.work, "readonly")
        os.mkdir(source)
        os.mkdir(folder)
        for name in ("a.txt", "b.txt"):
            self.write(os.path.join(source, name), b"old")
        mounted = subprocess.run(["mount", "--bind", source, folder], capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount here (" + mounted.stderr.strip() + "); a read-only folder needs a mount")
        self.addCleanup(subprocess.run, ["umount", "-l", folder], capture_output=True)
        subprocess.run(["mount", "-o", "remount,bind,ro", folder], check=True)
        self.start()
        self.post("nativeBatchDownload", {"files": [{"filename": n, "data": data_url(b"new")}
                                                    for n in ("a.txt", "b.txt")]})
        dialog = self.wait_for_dialog("Choose a folder to save 2 files")
        self.answer(dialog, folder + "/")
        self.confirm(besides=(dialog,))
        self.app.wait_for_line(f"✅ Saved 0/2 files to: {folder}")
        result = self.app.wait_for_report("save-result")
        self.assertEqual(result["status"], "failed")
        self.assertEqual(result.get("replaced", 0), 0, json.dumps(result))
        for name in ("a.txt", "b.txt"):
            with open(os.path.join(folder, name), "rb") as f:
                self.assertEqual(f.read(), b"old")


if __name__ == "__main__":
    unittest.main()
