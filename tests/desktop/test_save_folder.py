"""Where the save dialog starts, as the desktop's file-chooser portal is asked:
beside the document's file, else in the user's documents folder, else home,
whatever the desktop's dialog would choose by itself."""

import base64
import json
import os
import queue
import subprocess
import sys
import threading
import time

import harness

PORTAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_portal.py")


def download(document=None, token=None, name="plan.json"):
    body = {"filename": name, "data": "data:application/json;base64," + base64.b64encode(b"{}").decode()}
    if document:
        body["document"] = document
    if token:
        body["file"] = token
    return body


class SaveFolderTest(harness.DesktopTestCase):
    page_files = {"test.js": harness.POST_ON_REQUEST}

    def setUp(self):
        super().setUp()
        self.bus = harness.SessionBus()
        self.addCleanup(self.bus.stop)
        env = dict(os.environ, **self.bus.env())
        self.portal = subprocess.Popen([sys.executable, PORTAL], env=env, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True)
        # Closed last, once the portal has ended and its reader has seen the end.
        self.addCleanup(self.portal.stdout.close)
        self.addCleanup(self.portal.wait, 10)
        self.addCleanup(self.portal.stdin.close)
        self.portal_lines = queue.Queue()
        threading.Thread(target=lambda: [self.portal_lines.put(line) for line in self.portal.stdout],
                         daemon=True).start()
        self.portal_line("ready")
        self.home = os.path.join(self.runtime_dir, "home")
        self.documents = os.path.join(self.home, "Papers")
        os.makedirs(self.documents)

    def launch_with_documents_folder(self, documents):
        config = os.path.join(self.runtime_dir, "config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write(f'XDG_DOCUMENTS_DIR="{documents}"\n')
        # GTK asks the portal for its dialogs only when told to, outside a sandbox.
        return self.launch_loaded(bus=self.bus, extra_env={"HOME": self.home, "GDK_DEBUG": "portals"})

    def portal_line(self, starting, timeout=20):
        """The portal's next line that starts so, past its other calls (GTK
        registers the application with the portal too)."""
        deadline = time.monotonic() + timeout * harness.TIME_SCALE
        while True:
            try:
                line = self.portal_lines.get(timeout=max(deadline - time.monotonic(), 0.01))
            except queue.Empty:
                app = self.apps[-1] if self.apps else None
                self.fail(f"the portal did not say {starting!r} in time; the app's log:\n"
                          + "\n".join((app.lines + app.stderr_lines[-20:]) if app else []))
            if line.startswith(starting):
                return line.rstrip("\n")

    def asked(self):
        """What the next SaveFile call asked the portal for."""
        return json.loads(self.portal_line("SaveFile ").split(" ", 1)[1])

    def answer_next_save(self, path):
        self.portal.stdin.write(f"answer-save {path}\n")
        self.portal.stdin.flush()
        self.portal_line("answer noted")

    def test_the_dialog_starts_beside_the_file_else_in_the_documents_folder(self):
        app = self.launch_with_documents_folder(self.documents)
        work = os.path.join(self.runtime_dir, "work")
        os.makedirs(work)
        # The first save of a new document chooses a file, which becomes the document's.
        self.answer_next_save(os.path.join(work, "plan.json"))
        self.post(app, "nativeDownload", download("save"))
        self.assertEqual(self.asked(), {"current_folder": self.documents, "current_name": "plan.json"})
        token = app.wait_for_report("save-result")["file"]
        self.assertTrue(os.path.exists(os.path.join(work, "plan.json")))
        cases = [
            ("Save As of the document with a file", download("saveAs", token), work),
            ("a new document", download("save", name="other.json"), self.documents),
            ("an export", download(name="picture.json"), self.documents),
        ]
        for what, body, folder in cases:
            with self.subTest(what):
                self.post(app, "nativeDownload", body)
                self.assertEqual(self.asked()["current_folder"], folder)

    def test_without_a_documents_folder_the_dialog_starts_at_home(self):
        app = self.launch_with_documents_folder(os.path.join(self.home, "gone"))
        self.post(app, "nativeDownload", download("save"))
        self.assertEqual(self.asked()["current_folder"], self.home)


if __name__ == "__main__":
    import unittest
    unittest.main()
