"""Printing from the real editor page in the real application under Xvfb:
GTK's print dialog, transient for the main window, prints each page of the
document on a sheet of its own to a PDF file (GTK's "Print to File"), with
its text readable; a cancelled dialog is told to the page."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness

PAGE_DIR = os.path.join(harness.BUILD_DIR, "share", "tarnwick", "WebContent")
TEXTS = ["Alpha sheet", "Beta sheet", "Gamma sheet"]


def project(name):
    pages = []
    for i, text in enumerate(TEXTS):
        width, height = (1920, 1080) if i != 1 else (800, 1200)
        pages.append({"name": f"Page {i + 1}", "width": width, "height": height, "background": "#ffffff",
                      "objects": [{"type": "Textbox", "left": 400, "top": 150, "width": 600, "fontSize": 64,
                                   "text": text, "fill": "#1d2330"},
                                  {"type": "Rect", "left": 300, "top": 400, "width": 400, "height": 200,
                                   "fill": "#7aa2f7"}]})
    return json.dumps({"format": "tarnwick-project", "version": 2, "name": name, "pages": pages})


class PrintTest(harness.DesktopTestCase):
    page_dir = PAGE_DIR

    def setUp(self):
        super().setUp()
        if not shutil.which("pdftotext"):
            self.skipTest("pdftotext (poppler-utils) is not installed")
        self.work = tempfile.mkdtemp(prefix="tarnwick-print-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.pdf = os.path.join(self.work, "printed.pdf")
        # The dialog opens with the last print's choices, kept in the state
        # folder: here GTK's own file printer and where it writes.
        state = os.path.join(self.runtime_dir, "state", "tarnwick")
        os.makedirs(state, mode=0o700)
        with open(os.path.join(state, "print-settings"), "w", encoding="utf-8") as f:
            f.write("[Print Settings]\nprinter=Print to File\noutput-file-format=pdf\n"
                    f"output-uri=file://{self.pdf}\n")
        # The desktop's previewer, as GTK names it: here a copy of the PDF.
        self.previewed = os.path.join(self.work, "previewed.pdf")
        gtk = os.path.join(self.runtime_dir, "config", "gtk-4.0")
        os.makedirs(gtk)
        with open(os.path.join(gtk, "settings.ini"), "w", encoding="utf-8") as f:
            f.write(f"[Settings]\ngtk-print-preview-command=cp %f {self.previewed}\n")
        self.path = os.path.join(self.work, "plan.json")
        with open(self.path, "w", encoding="utf-8") as f:
            f.write(project("plan"))
        self.app = self.launch(args=(self.path,))
        self.main_window = self.app.wait_for_window()[0]
        self.app.wait_for(lambda: any("Opened “plan”" in line for line in self.app.stderr_lines),
                          what="the project open")

    def open_print_dialog(self):
        for _ in range(20):
            self.xdo("windowfocus", "--sync", str(self.main_window))
            self.xdo("key", "ctrl+p")
            try:
                self.app.wait_for_line("🖨️ Print requested: “plan”, 3 pages", timeout=1)
                break
            except AssertionError:
                continue
        dialogs = self.app.wait_for_window("Print")
        self.assertEqual(len(dialogs), 1)
        return dialogs[0]

    def xdo(self, *args):
        result = harness.xdotool(self.display, *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def answer_dialog(self, dialog, key, line):
        """Presses key in the print dialog until the app logs line. The file
        printer is listed a moment after the dialog maps, and the dialog's
        buttons answer once it is chosen."""
        for _ in range(30):
            self.xdo("windowfocus", "--sync", str(dialog))
            self.xdo("key", key)
            try:
                self.app.wait_for_line(line, timeout=1)
                return
            except AssertionError:
                if not self.app.window_ids("Print"):
                    break
        self.app.wait_for_line(line, timeout=30)

    def page_said(self, text):
        self.app.wait_for(lambda: any(text in line for line in self.app.stderr_lines), what=repr(text))

    def test_ctrl_p_prints_each_page_on_its_own_sheet_with_its_text(self):
        dialog = self.open_print_dialog()
        transient = harness.xprop(self.display, dialog, "WM_TRANSIENT_FOR")
        self.assertIn(hex(self.main_window), transient.lower(), "the dialog belongs to the main window")
        self.answer_dialog(dialog, "Return", "✅ Printed 3 pages")
        self.page_said("Printed 3 pages")
        info = subprocess.run(["pdfinfo", self.pdf], capture_output=True, text=True)
        self.assertEqual(re.search(r"^Pages:\s+(\d+)$", info.stdout, re.M).group(1), "3", info.stdout)
        for number, text in enumerate(TEXTS, start=1):
            sheet = subprocess.run(["pdftotext", "-f", str(number), "-l", str(number), self.pdf, "-"],
                                   capture_output=True, text=True).stdout
            self.assertEqual(" ".join(sheet.split()), text, f"sheet {number}")

    def test_the_dialogs_preview_shows_the_print_in_the_desktops_previewer(self):
        dialog = self.open_print_dialog()
        self.answer_dialog(dialog, "alt+v", "✅ Print preview shown: 3 pages")
        self.page_said("Print preview of 3 pages opened")
        # The previewer (GTK's gtk-print-preview-command, set for this test)
        # got the print as a PDF; nothing went to the printer's file.
        self.app.wait_for(lambda: os.path.exists(self.previewed) and os.path.getsize(self.previewed) > 0,
                          what="the previewer's copy")
        info = subprocess.run(["pdfinfo", self.previewed], capture_output=True, text=True)
        self.assertEqual(re.search(r"^Pages:\s+(\d+)$", info.stdout, re.M).group(1), "3", info.stdout)
        self.assertFalse(os.path.exists(self.pdf))

    def test_a_cancelled_print_is_told_to_the_page_and_nothing_is_written(self):
        dialog = self.open_print_dialog()
        self.xdo("windowfocus", "--sync", str(dialog))
        self.xdo("key", "Escape")
        self.app.wait_for_line("Print cancelled")
        self.page_said("Printing cancelled")
        self.assertFalse(os.path.exists(self.pdf))
        # The next Ctrl+P opens the dialog again.
        self.open_print_dialog()


if __name__ == "__main__":
    unittest.main()
