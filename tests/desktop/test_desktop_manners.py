"""What a GNOME or KDE user expects of the window under X11: dialogs that belong
to the main window, a window that fits a small screen, the usual keys."""

import os
import re
import subprocess
import time

import harness
from test_files import FilesTestCase, data_url

ALREADY_OPEN = "📂 A file dialog is already open; it is brought forward"
ALERT_OPEN = "💬 The same alert is already open; it is brought forward"


def transient_for(display, window_id):
    match = re.search(r"WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)", harness.xprop(display, window_id))
    return int(match.group(1), 16) if match else None


class DialogOwnerTest(FilesTestCase):

    def test_every_dialog_is_modal_to_the_main_window_and_a_second_request_brings_it_forward(self):
        main = self.app.wait_for_window()[0]
        # A project opened from its file and then changed by another program:
        # saving it back asks first, in an alert.
        project = os.path.join(self.work, "plan.json")
        with open(project, "w", encoding="utf-8") as f:
            f.write("{}")
        self.post("nativeFilePicker")
        self.answer(self.wait_for_dialog(), project)
        token = self.app.wait_for_report("document-file")["file"]
        with open(project, "w", encoding="utf-8") as f:
            f.write('{"theirs": true}')
        # Each request with the line that turns the second away and the save
        # result the page hears when it is cancelled.
        requests = [
            ("nativeDownload", {"filename": "plan.json", "data": data_url(b"{}")}, ALREADY_OPEN,
             {"kind": "file", "status": "cancelled"}),
            ("nativeBatchDownload", {"files": [{"filename": "one.txt", "data": data_url(b"1")}]}, ALREADY_OPEN,
             {"kind": "batch", "status": "cancelled"}),
            ("nativeFilePicker", None, ALREADY_OPEN, None),
            ("nativeImagePicker", None, ALREADY_OPEN, None),
            ("nativeDownload", {"filename": "plan.json", "data": data_url(b"{}"), "document": "save", "file": token},
             ALERT_OPEN, {"kind": "file", "status": "cancelled"}),
        ]

        def save_results():
            return [value for kind, value in self.app.page_reports() if kind == "save-result"]

        for name, body, turned_away, cancelled in requests:
            with self.subTest(name):
                before = self.app.log().count(turned_away)
                self.post(name, body)
                dialog = self.wait_for_dialog()
                self.assertEqual(transient_for(self.display, dialog), main)
                self.assertIn("_NET_WM_STATE_MODAL", harness.xprop(self.display, dialog, "_NET_WM_STATE"))

                # The same request again: no second dialog, the first one is
                # brought forward (GTK maps it above the main window again),
                # and the second request is answered as cancelled at once, so
                # the page does not wait on it while the first stays open.
                heard = len(save_results())
                self.post(name, body)
                self.app.wait_for(lambda: self.app.log().count(turned_away) == before + 1,
                                  what="the second request turned away")
                if cancelled:
                    self.app.wait_for(lambda: len(save_results()) > heard, what="the second request's save result")
                    self.assertEqual(save_results()[heard:], [cancelled])
                self.assertEqual(list(self.visible_windows()), [dialog])

                self.repeat_until(lambda: self.press(dialog, "Escape"),
                                  lambda: not harness.window_viewable(self.display, dialog), "the dialog cancelled")
        # Each cancelled dialog freed its place: every first request opened one.
        self.assertEqual(self.app.log().count(ALREADY_OPEN), 4)
        self.assertEqual(self.app.log().count(ALERT_OPEN), 1)
        # The other program's changes are still in the file.
        with open(project, encoding="utf-8") as f:
            self.assertEqual(f.read(), '{"theirs": true}')


REPORT_SIZE = """
const reportSize = () => report("size", [window.innerWidth, window.innerHeight]);
window.addEventListener("load", () => {
  reportSize();
  window.addEventListener("resize", reportSize);
});
"""


def geometry(display, window_id):
    """(x, y, width, height) of a window on the screen."""
    out = harness.xwininfo(display, window_id)
    values = [int(re.search(pattern, out).group(1)) for pattern in
              (r"Absolute upper-left X: +(-?\d+)", r"Absolute upper-left Y: +(-?\d+)", r"Width: (\d+)", r"Height: (\d+)")]
    return tuple(values)


class SmallScreenTest(harness.DesktopTestCase):
    screen = (1366, 768)
    page_files = {"test.js": REPORT_SIZE}

    def test_the_whole_window_fits_the_screen_and_its_minimum_too(self):
        app = self.launch_loaded()
        main = app.wait_for_window()[0]
        # 90 % of the width; the height is what the screen leaves beside the
        # title bar, as the 800 pixels of the minimum do not fit. The window
        # takes its size in its first frames, which a loaded machine can draw
        # after the page has loaded: the size it settles at is the one meant.
        def sizes():
            return [value for kind, value in app.page_reports() if kind == "size"]

        def settled():
            seen = sizes()
            return seen and seen[-1][0] == 1229 and seen[-1]
        try:
            width, height = app.wait_for(settled, timeout=10, what="the page 1229 pixels wide")
        except AssertionError:
            self.fail(f"the page's sizes: {sizes()}")
        self.assertGreater(height, 600)
        x, y, window_width, window_height = geometry(self.display, main)
        self.assertLessEqual(window_height, 768)
        self.assertLessEqual(window_width, 1366)
        hints = harness.xprop(self.display, main, "WM_NORMAL_HINTS")
        minimum = re.search(r"program specified minimum size: (\d+) by (\d+)", hints)
        self.assertIsNotNone(minimum, hints)
        # The width keeps its 800 pixels of content; the height gives way.
        self.assertGreater(int(minimum.group(1)), 800)
        self.assertLessEqual(int(minimum.group(2)), 768)
        self.assertGreater(int(minimum.group(2)), 600)
        self.assertLessEqual(y + window_height, 768, "the bottom of the page is on the screen")


class KeysTest(harness.DesktopTestCase):

    def press_in(self, app, window, key):
        harness.xdotool(self.display, "windowfocus", "--sync", str(window))
        time.sleep(0.3)
        harness.xdotool(self.display, "key", key)

    def test_escape_and_ctrl_w_close_the_about_window_and_ctrl_w_hides_the_main_window(self):
        from test_about import choose_about
        app = self.launch_loaded()
        main = app.wait_for_window()[0]
        for key in ("Escape", "ctrl+w"):
            with self.subTest(key):
                about = choose_about(app, main)
                self.press_in(app, about[0], key)
                app.wait_for_window("About Tarnwick", visible=False, timeout=5)
                self.assertEqual(app.window_ids(), [main])
        # Escape leaves the main window alone; Ctrl+W hides it and the app runs on.
        self.press_in(app, main, "Escape")
        time.sleep(harness.QUIET_PERIOD)
        self.assertEqual(app.window_ids(), [main])
        self.press_in(app, main, "ctrl+w")
        app.wait_for_window(visible=False, timeout=5)
        self.assertIsNone(app.process.poll())
