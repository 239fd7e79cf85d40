"""Recent projects for real under Xvfb: a project opened or saved joins the
desktop's recent files (GTK's recently-used.xbel, read by GNOME Files and
KDE alike) with the project's type and Tarnwick as its application; the
page's Open Recent list opens one through its token, and a file that is gone
is listed as such."""

import os
import re
import shutil
import tempfile
import unittest
import xml.etree.ElementTree as ET

import harness

PAGE_DIR = os.path.join(harness.BUILD_DIR, "share", "tarnwick", "WebContent")
PROJECT = ('{"format":"tarnwick-project","version":2,"name":"%s","pages":[{"name":"Page 1","width":800,'
           '"height":600,"background":"#ffffff","objects":[]}]}')
BOOKMARK = "{http://www.freedesktop.org/standards/desktop-bookmarks}"
MIME = "{http://www.freedesktop.org/standards/shared-mime-info}"


class RecentTest(harness.DesktopTestCase):
    page_dir = PAGE_DIR

    def setUp(self):
        super().setUp()
        self.work = tempfile.mkdtemp(prefix="tarnwick-recent-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.bus = harness.SessionBus()
        self.addCleanup(self.bus.stop)

    def project(self, name):
        path = os.path.join(self.work, f"{name}.json")
        with open(path, "w", encoding="utf-8") as f:
            f.write(PROJECT % name)
        return path

    def xdo(self, *args):
        result = harness.xdotool(self.display, *args)
        self.assertEqual(result.returncode, 0, result.stderr)

    def opened(self, name, count=1):
        self.app.wait_for(lambda: sum(f"Opened “{name}”" in line for line in self.app.stderr_lines) >= count,
                          what=f"“{name}” opened {count} time(s)")

    def recent_entries(self):
        """The xbel's bookmarks: URI → (MIME type, application names)."""
        path = os.path.join(self.runtime_dir, "data", "recently-used.xbel")
        entries = {}
        for bookmark in ET.parse(path).getroot().iter("bookmark"):
            mime = bookmark.find(f".//{MIME}mime-type")
            apps = [a.get("name") for a in bookmark.iter(f"{BOOKMARK}application")]
            entries[bookmark.get("href")] = (mime.get("type") if mime is not None else None, apps)
        return entries

    def keys(self, *keys):
        self.xdo("windowfocus", "--sync", str(self.window))
        self.xdo("key", "--delay", "80", *keys)

    def test_opened_projects_are_recent_and_open_again_from_the_list(self):
        plan, other = self.project("plan"), self.project("other")
        self.app = self.launch(bus=self.bus, args=(plan,))
        self.window = self.app.wait_for_window()[0]
        self.opened("plan")
        second = self.launch(bus=self.bus, args=(other,))
        second.process.wait(timeout=20 * harness.TIME_SCALE)
        second.terminate()
        self.opened("other")

        def both_recent():
            try:
                entries = self.recent_entries()
            except (OSError, ET.ParseError):
                return None
            uris = ["file://" + p for p in (plan, other)]
            return entries if all(u in entries for u in uris) else None
        entries = self.app.wait_for(both_recent, what="both projects in recently-used.xbel")
        for path in (plan, other):
            self.assertEqual(entries["file://" + path], ("application/x-tarnwick-project", ["Tarnwick"]))

        # The list, newest first: other (its button, its remove button), then plan.
        for _ in range(20):
            self.keys("Escape", "ctrl+shift+o")
            try:
                self.app.wait_for_line("📂 Recent projects listed: 2", timeout=1)
                break
            except AssertionError:
                continue
        self.keys("Tab", "Tab", "Tab", "Return")
        self.app.wait_for_line("📂 Opening a recent project")
        self.opened("plan", count=2)

        os.unlink(other)
        self.keys("Escape", "ctrl+shift+o")
        self.app.wait_for_line("📂 Recent projects listed: 2, 1 no longer there")
        self.assertFalse(any(re.search(r"CONSOLE (\w+ )?ERROR", line) for line in self.app.stderr_lines))


if __name__ == "__main__":
    unittest.main()
