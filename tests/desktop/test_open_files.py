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
import struct
import zlib

import harness

PROJECT = json.dumps({"format": "tarnwick-project", "version": 1, "name": "From the desktop",
                      "pages": [{"name": "Page 1", "width": 400, "height": 300, "objects": []}]})


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png_carrying(compressed_document):
    """A one-pixel PNG with a document in an iTXt chunk, as exports write it."""
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0))
            + png_chunk(b"iTXt", b"tarnwick-project\0\1\0\0\0" + compressed_document)
            + png_chunk(b"IDAT", zlib.compress(b"\0" * 5)) + png_chunk(b"IEND", b""))


# Two labelled boxes and a bound arrow: what an export carries.
DIAGRAM = json.dumps({"format": "tarnwick-project", "version": 2, "name": "Release flow", "pages": [
    {"name": "Flow", "width": 800, "height": 400, "objects": [
        {"type": "Rect", "id": "a", "left": 100, "top": 100, "width": 160, "height": 80, "fill": "#7aa2f7"},
        {"type": "Textbox", "labelFor": "a", "text": "Collect", "width": 140, "textAlign": "center"},
        {"type": "Rect", "id": "b", "left": 500, "top": 100, "width": 160, "height": 80, "fill": "#7aa2f7"},
        {"type": "Arrow", "x1": -115, "y1": 0, "x2": 115, "y2": 0, "left": 380, "top": 140,
         "startBinding": {"id": "a"}, "endBinding": {"id": "b"}}]},
    {"name": "Notes", "width": 400, "height": 300, "objects": []}]})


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
                            "(.excalidraw, .drawio, .xml, .mmd) or a picture (PNG, JPEG, GIF, WebP, HEIC, BMP, TIFF, SVG)")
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


    def test_an_exported_png_named_at_a_second_launch_opens_as_its_document(self):
        exported = self.file("flow.png", png_carrying(zlib.compress(DIAGRAM.encode())))
        first = self.launch(bus=self.bus)
        first.wait_for_line("Main window created")
        second = self.launch(bus=self.bus, args=[exported])
        self.assertEqual(second.process.wait(timeout=20), 0)
        first.wait_for_line("✅ Document loaded from picture: flow.png")
        first.wait_for_line("✅ File content sent to JavaScript")
        # The document keeps its own name: the picture's is not a project's.
        opened = "Toast (info): Opened “Release flow”."
        first.wait_for(lambda: any(opened in line for line in first.stderr_lines), what="the document opened")
        first.wait_for_window(name="Release flow — Tarnwick")
        self.assertFalse([line for line in first.log() if line.startswith("✅ Image")], "not added as a picture")

    def test_a_png_whose_document_inflates_past_the_limit_is_refused_and_the_window_goes_on(self):
        # A few megabytes that inflate to more than the 1 GiB a project may be.
        squeeze = zlib.compressobj(9)
        zeros = b" " * (1 << 20)
        bomb = b"".join(squeeze.compress(zeros) for _ in range(1025)) + squeeze.flush()
        picture = self.file("bomb.png", png_carrying(bomb))
        project = self.file("plan.json", PROJECT.encode())
        first = self.launch(bus=self.bus)
        first.wait_for_line("Main window created")
        second = self.launch(bus=self.bus, args=[picture, project])
        self.assertEqual(second.process.wait(timeout=20), 0)
        reason = "the Tarnwick document it carries is larger than the 1 GiB a project may be"
        first.wait_for_line(f"❌ Cannot open bomb.png: {reason}", timeout=60)
        toast = f"Toast (error): Could not open “bomb.png”: {reason}."
        first.wait_for(lambda: any(toast in line for line in first.stderr_lines), what="the toast")
        # The next file still opens: nothing was lost and nothing stopped.
        opened = "Toast (info): Opened “plan”."
        first.wait_for(lambda: any(opened in line for line in first.stderr_lines), what="the project after it")
        self.assertIsNone(first.process.poll())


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

    test_an_exported_png_named_at_a_second_launch_opens_as_its_document = None
    test_a_png_whose_document_inflates_past_the_limit_is_refused_and_the_window_goes_on = None

    def test_a_dropped_png_that_carries_its_document_asks_what_it_is_meant_as(self):
        exported = self.file("flow.png", png_carrying(zlib.compress(DIAGRAM.encode())))
        app = self.launch(bus=self.bus)
        self.drop_onto(app, exported)
        app.wait_for_line("✅ Picture with its document loaded: flow.png")
        question = "Question: Open “flow.png” as a document?"
        app.wait_for(lambda: any(question in line for line in app.stderr_lines), what="the page's question")
        self.assertFalse([line for line in app.log() if line.startswith(("✅ Image", "✅ File content"))],
                         "neither opened nor added before the user says which")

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
                          "(.excalidraw, .drawio, .xml, .mmd) or a picture (PNG, JPEG, GIF, WebP, HEIC, BMP, TIFF, SVG)")
        self.assertEqual([line for line in app.log() if line[:1] in "✅❌📂"],
                         [f"📂 Opening from the desktop: {project}", "✅ File loaded: plan.json",
                          "✅ File content sent to JavaScript", f"📂 Opening from the desktop: {notes}",
                          "❌ Cannot open notes.txt: not a project (.json), a diagram "
                          "(.excalidraw, .drawio, .xml, .mmd) or a picture (PNG, JPEG, GIF, WebP, HEIC, BMP, TIFF, SVG)"])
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
