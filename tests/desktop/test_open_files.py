"""Projects and pictures named on the command line: handed to a running instance
over D-Bus, or opened by a new one once its page has loaded."""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import harness

PROJECT = json.dumps({"format": "tarnwick-project", "version": 1, "name": "From the desktop",
                      "pages": [{"name": "Page 1", "width": 400, "height": 300, "objects": []}]})


class OpenFilesTest(harness.DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.work = tempfile.mkdtemp(prefix="tarnwick-open-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.bus = harness.SessionBus()
        self.addCleanup(self.bus.stop)

    def file(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_second_launch_hands_its_files_to_the_running_window_and_exits(self):
        project = self.file("plan.json", PROJECT.encode())
        picture = self.file("dot.png", b"\x89PNG\r\n\x1a\n" + bytes(range(40)))
        first = self.launch_loaded(bus=self.bus)
        window = first.wait_for_window()[0]
        harness.close_until_hidden(first, window)

        second = self.launch(bus=self.bus, args=[project, picture])
        self.assertEqual(second.process.wait(timeout=20), 0)
        self.assertNotIn("Main window created", second.log())
        self.assertEqual(first.wait_for_report("file"), PROJECT)
        url = first.wait_for_report("image")
        self.assertEqual(base64.b64decode(url.split(",", 1)[1]), b"\x89PNG\r\n\x1a\n" + bytes(range(40)))
        first.wait_for_window(visible=True)
        first.wait_for_line("✅ Image sent to JavaScript")
        outcomes = [line for line in first.log() if line[:1] in "✅❌📂"]
        # The files are read one after another, in order; each one's delivery to
        # the page completes on its own, so only each file's own lines keep an order.
        reads = [f"📂 Opening from the desktop: {project}", "✅ File loaded: plan.json",
                 f"📂 Opening from the desktop: {picture}", "✅ Image loaded: dot.png"]
        self.assertEqual(sorted(outcomes), sorted(reads + ["✅ File content sent to JavaScript",
                                                           "✅ Image sent to JavaScript"]))
        self.assertEqual([line for line in outcomes if line in reads], reads)
        self.assertLess(outcomes.index("✅ File loaded: plan.json"), outcomes.index("✅ File content sent to JavaScript"))
        self.assertLess(outcomes.index("✅ Image loaded: dot.png"), outcomes.index("✅ Image sent to JavaScript"))

    def test_first_launch_opens_its_file_once_the_page_has_loaded(self):
        project = self.file("plan.json", PROJECT.encode())
        # The page takes a while to load; the file still arrives after it.
        app = self.launch(bus=self.bus, args=[project])
        self.assertEqual(app.wait_for_report("file"), PROJECT)
        kinds = [kind for kind, _ in app.page_reports()]
        self.assertLess(kinds.index("loaded"), kinds.index("file"))
        app.wait_for_line("✅ File content sent to JavaScript")

    def test_unreadable_or_unknown_files_get_their_line_and_nothing_else(self):
        latin1 = self.file("latin1.json", '{"name": "Caf\u00e9"}'.encode("latin-1"))
        notes = self.file("notes.txt", b"plain text")
        missing = os.path.join(self.work, "missing.png")
        first = self.launch_loaded(bus=self.bus)
        second = self.launch(bus=self.bus, args=[latin1, notes, missing])
        # The missing file is this launch's to report as well, on its own terminal.
        self.assertEqual(second.process.wait(timeout=20), 1)
        self.assertIn(f"tarnwick: cannot open {missing}: No such file or directory", second.stderr_lines)
        first.wait_for_line("❌ Cannot open notes.txt: not a project (.json), a diagram "
                            "(.excalidraw, .drawio, .xml, .mmd) or a picture (PNG, JPEG, GIF, WebP, HEIC, BMP, TIFF)")
        # The missing picture's read ends after the unknown file's line.
        def errors_of_all_three():
            found = [line for line in first.log() if line.startswith("❌")]
            return found if len(found) >= 3 else None
        errors = first.wait_for(errors_of_all_three, what="a line for each file")
        self.assertEqual(len(errors), 3, errors)
        self.assertTrue(errors[0].startswith("❌ Error reading file: ") and "latin1.json" in errors[0], errors[0])
        self.assertTrue(errors[2].startswith("❌ Error reading image: "), errors[2])
        time.sleep(harness.QUIET_PERIOD)
        self.assertEqual([kind for kind, _ in first.page_reports() if kind in ("file", "image")], [])

    def test_double_dash_ends_the_options_and_a_missing_file_fails_the_second_launch(self):
        os.chdir(self.work)
        self.addCleanup(os.chdir, os.path.dirname(os.path.abspath(__file__)))
        dashed = self.file("-plan.json", PROJECT.encode())
        first = self.launch_loaded(bus=self.bus)
        second = self.launch(bus=self.bus, args=["--", "-plan.json", "nothere.json"])
        self.assertEqual(second.process.wait(timeout=20), 1)
        second.wait_for(lambda: "tarnwick: cannot open nothere.json: No such file or directory" in second.stderr_lines,
                        what="the missing file named on the second launch's standard error")
        self.assertEqual(first.wait_for_report("file"), PROJECT)
        first.wait_for_line(f"📂 Opening from the desktop: {dashed}")
        first.wait_for(lambda: [line for line in first.log() if line.startswith("❌") and "nothere.json" in line],
                       what="the running window's line for the missing file")


class OpenIntoTheEditorTest(OpenFilesTest):
    """The real editor page takes a project named at the first launch, once it has
    started (and not under the document it restores)."""
    page_dir = os.path.join(harness.BUILD_DIR, "share", "tarnwick", "WebContent")
    test_second_launch_hands_its_files_to_the_running_window_and_exits = None
    test_first_launch_opens_its_file_once_the_page_has_loaded = None
    test_unreadable_or_unknown_files_get_their_line_and_nothing_else = None
    test_double_dash_ends_the_options_and_a_missing_file_fails_the_second_launch = None

    def test_project_named_at_launch_opens_in_the_editor(self):
        project = self.file("plan.json", PROJECT.encode())
        app = self.launch(bus=self.bus, args=[project])
        app.wait_for_line("✅ File content sent to JavaScript")
        # The document takes its file's name, not the one stored inside.
        opened = "Toast (info): Opened “plan”."
        app.wait_for(lambda: any(opened in line for line in app.log() + app.stderr_lines), what="the project opened")

    def test_a_diagram_of_another_editor_named_at_launch_opens_as_a_document(self):
        with open(os.path.join(os.path.dirname(__file__), "..", "page", "imports", "arrow.excalidraw"), "rb") as f:
            scene = self.file("flow.excalidraw", f.read())
        app = self.launch(bus=self.bus, args=[scene])
        app.wait_for_line("✅ File loaded: flow.excalidraw")
        app.wait_for_line("✅ File content sent to JavaScript")
        opened = "Toast (info): Opened “flow” from Excalidraw."
        app.wait_for(lambda: any(opened in line for line in app.log() + app.stderr_lines), what="the diagram opened")
        # A new document named after the file, which holds it as it is.
        window = app.wait_for_window()[0]
        app.wait_for(lambda: harness.xdotool(self.display, "getwindowname", str(window)).stdout.strip() == "flow — Tarnwick",
                     what="the document's name in the title")
        self.assertFalse([line for line in app.log() if line.startswith("❌")])

    def test_a_file_the_running_window_cannot_open_is_a_toast_there(self):
        first = self.launch(bus=self.bus)
        first.wait_for_line("Main window created")
        missing = os.path.join(self.work, "nothere.json")
        second = self.launch(bus=self.bus, args=[missing])
        self.assertEqual(second.process.wait(timeout=20), 1)
        self.assertIn(f"tarnwick: cannot open {missing}: No such file or directory", second.stderr_lines)
        toast = "Toast (error): Could not open “nothere.json”: No such file or directory."
        first.wait_for(lambda: any(toast in line for line in first.log() + first.stderr_lines), what="the toast")


class DropTest(OpenIntoTheEditorTest):
    """A file dragged from another application onto the window opens like one
    named on the command line (the web view alone took it for a link)."""
    test_project_named_at_launch_opens_in_the_editor = None
    test_a_diagram_of_another_editor_named_at_launch_opens_as_a_document = None
    test_a_file_the_running_window_cannot_open_is_a_toast_there = None

    def drop_onto(self, app, path):
        env = dict(os.environ, **self.display.env())
        env.pop("WAYLAND_DISPLAY", None)
        source = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "drag_source.py"), path],
                                  env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(source.wait, 10)
        self.addCleanup(source.kill)
        self.assertEqual(source.stdout.readline().strip(), "ready")
        found = harness.xdotool(self.display, "search", "--sync", "--onlyvisible", "--name", "^drag-source$")
        harness.xdotool(self.display, "windowmove", found.stdout.split()[0], "0", "0")
        harness.xdotool(self.display, "windowmove", str(app.wait_for_window()[0]), "300", "0")
        time.sleep(0.5)
        harness.xdotool(self.display, "mousemove", "100", "100")
        harness.xdotool(self.display, "mousedown", "1")
        # Small steps, so the source sees a drag start and the window a drag enter it.
        for step in range(1, 21):
            harness.xdotool(self.display, "mousemove", str(100 + step * 53), str(100 + step * 21))
            time.sleep(0.05)
        time.sleep(0.3)
        harness.xdotool(self.display, "mouseup", "1")
        self.assertEqual(source.stdout.readline().strip(), "dropped")

    def test_a_project_and_an_unknown_file_dropped_from_another_application(self):
        project = self.file("plan.json", PROJECT.encode())
        notes = self.file("notes.txt", b"plain text")
        app = self.launch(bus=self.bus)
        self.drop_onto(app, project)
        app.wait_for_line("✅ File content sent to JavaScript")
        # The document takes its file's name, not the one stored inside.
        opened = "Toast (info): Opened “plan”."
        app.wait_for(lambda: any(opened in line for line in app.stderr_lines), what="the project opened")
        self.drop_onto(app, notes)
        app.wait_for_line("❌ Cannot open notes.txt: not a project (.json), a diagram "
                          "(.excalidraw, .drawio, .xml, .mmd) or a picture (PNG, JPEG, GIF, WebP, HEIC, BMP, TIFF)")
        self.assertEqual([line for line in app.log() if line[:1] in "✅❌📂"],
                         [f"📂 Opening from the desktop: {project}", "✅ File loaded: plan.json",
                          "✅ File content sent to JavaScript", f"📂 Opening from the desktop: {notes}",
                          "❌ Cannot open notes.txt: not a project (.json), a diagram "
                          "(.excalidraw, .drawio, .xml, .mmd) or a picture (PNG, JPEG, GIF, WebP, HEIC, BMP, TIFF)"])
        self.assertFalse([line for line in app.log() if "Refused navigation" in line])


    def test_a_diagram_dropped_from_another_application_opens_as_a_document(self):
        with open(os.path.join(os.path.dirname(__file__), "..", "page", "imports", "pages.drawio"), "rb") as f:
            chart = self.file("chart.drawio", f.read())
        app = self.launch(bus=self.bus)
        self.drop_onto(app, chart)
        app.wait_for_line("✅ File loaded: chart.drawio")
        opened = "Toast (info): Opened “chart” from draw.io."
        app.wait_for(lambda: any(opened in line for line in app.stderr_lines), what="the diagram opened")
        self.assertFalse([line for line in app.log() if line.startswith("❌") or "Refused navigation" in line])

if __name__ == "__main__":
    unittest.main()
