"""The real editor page hears how its saves end: a cancel and a full disk reach the
page as results, and its toasts follow them, not the request."""

import json
import os
import re
import subprocess
import time
import unittest

import test_editor_page

RESULT = re.compile(r"Save result: (\{.*\})")
TOAST = re.compile(r"Toast \((\w+)\): (.*)")


class SaveOutcomeTest(test_editor_page.EditorPageTest):
    # Runs in its own file.
    test_page_loads_cleanly_and_its_project_save_is_written = None

    def page_lines(self):
        """The page's console lines (WebKit writes them to either stream)."""
        return self.app.log() + list(self.app.stderr_lines)

    def found(self, pattern):
        return [m.group(1) if pattern.groups == 1 else m.groups()
                for line in self.page_lines() for m in [pattern.search(line)] if m]

    def wait_for_result(self, count=1):
        self.app.wait_for(lambda: len(self.found(RESULT)) >= count, what=f"save result {count}")
        return json.loads(self.found(RESULT)[count - 1])

    def request_save(self):
        request = self.press_until("ctrl+s", re.compile(r"📥 Native download requested: (.+\.json)"))
        return request.split(": ", 1)[1]

    def test_cancelled_save_claims_nothing(self):
        self.request_save()
        dialog = self.wait_for_dialog()
        self.repeat_until(lambda: self.press(dialog, "Escape"), lambda: dialog not in self.visible_windows(),
                          "the dialog cancelled")
        result = self.wait_for_result()
        self.assertEqual(result["kind"], "file")
        self.assertEqual(result["status"], "cancelled")
        time.sleep(1)
        self.assertEqual([text for kind, text in self.found(TOAST) if "aved" in text], [],
                         "no toast speaks of a save")
        self.assertFalse([line for line in self.app.log() if line.startswith("❌")])

    def test_full_disk_reaches_the_page_as_a_failure_without_its_path(self):
        folder = os.path.join(self.work, "small")
        os.mkdir(folder)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount here (" + mounted.stderr.strip() + "); a full disk needs a small tmpfs")
        self.addCleanup(subprocess.run, ["umount", "-l", folder], capture_output=True)
        try:
            with open(os.path.join(folder, "filler"), "wb") as f:
                f.write(b"\0" * (1 << 20))
        except OSError:
            pass
        self.request_save()
        target = os.path.join(folder, "plan.json")
        self.save_as(target)
        line = self.app.wait_for_line(re.compile("❌ Error saving file: .+"))
        self.assertIn("No space left on device", line)
        result = self.wait_for_result()
        self.assertEqual(result["status"], "failed")
        self.assertEqual(result["name"], "plan.json")
        self.assertEqual(result["error"], "No space left on device")
        self.assertNotIn(folder, json.dumps(result))
        self.app.wait_for(lambda: ("error", "Not saved: No space left on device.") in self.found(TOAST),
                          what="the failure's toast")
        self.assertFalse(os.path.exists(target))

    def test_saved_file_is_named_in_the_toast(self):
        self.request_save()
        target = os.path.join(self.work, "plan.json")
        self.save_as(target)
        self.app.wait_for_line(f"✅ File saved to: {target}")
        result = self.wait_for_result()
        # The document now belongs to the file: the page holds its token, never its path.
        self.assertRegex(result.pop("file"), r"^[0-9a-f]{32}$")
        self.assertEqual(result, {"kind": "file", "status": "saved", "name": "plan.json",
                                  "error": "", "saved": 0, "total": 0, "folder": "", "replaced": 0})
        self.app.wait_for(lambda: ("info", "Saved “plan.json”.") in self.found(TOAST), what="the saved toast")


if __name__ == "__main__":
    unittest.main()
