"""What a GNOME or KDE user expects of the window under X11: dialogs that belong
to the main window, a window that fits a small screen, the usual keys."""

import os
import re
import subprocess
import time

import harness
from test_files import FilesTestCase, data_url

ALREADY_OPEN = "📂 A file dialog is already open; it is brought forward"


def transient_for(display, window_id):
    match = re.search(r"WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)", harness.xprop(display, window_id))
    return int(match.group(1), 16) if match else None


class DialogOwnerTest(FilesTestCase):

    def test_every_file_dialog_is_modal_to_the_main_window_and_a_second_request_brings_it_forward(self):
        main = self.app.wait_for_window()[0]
        requests = [
            ("nativeDownload", {"filename": "plan.json", "data": data_url(b"{}")}),
            ("nativeBatchDownload", {"files": [{"filename": "one.txt", "data": data_url(b"1")}]}),
            ("nativeFilePicker", None),
            ("nativeImagePicker", None),
        ]
        for number, (name, body) in enumerate(requests, start=1):
            with self.subTest(name):
                self.post(name, body)
                dialog = self.wait_for_dialog()
                self.assertEqual(transient_for(self.display, dialog), main)
                self.assertIn("_NET_WM_STATE_MODAL", harness.xprop(self.display, dialog, "_NET_WM_STATE"))

                # The same request again: no second dialog, the first one is
                # brought forward (GTK maps it above the main window again).
                self.post(name, body)
                self.app.wait_for(lambda: self.app.log().count(ALREADY_OPEN) == number,
                                  what="the second request turned away")
                self.assertEqual(list(self.visible_windows()), [dialog])

                self.repeat_until(lambda: self.press(dialog, "Escape"),
                                  lambda: not harness.window_viewable(self.display, dialog), "the dialog cancelled")
        # Each cancelled dialog freed its place: the last request opened one.
        self.assertEqual(self.app.log().count(ALREADY_OPEN), len(requests))
