"""What a screen reader finds in the real application: the editor page's toolbar
buttons and the canvas's objects in the AT-SPI tree, reached through the session
bus's accessibility bus as the About test reaches its window's labels."""

import json
import os
import subprocess
import tempfile

import harness

PAGE_DIR = os.path.join(harness.BUILD_DIR, "share", "tarnwick", "WebContent")

# Two labelled boxes joined by an arrow.
PROJECT = {
    "format": "tarnwick-project", "version": 1, "name": "Flow",
    "pages": [{"name": "Flow", "width": 1200, "height": 800, "background": "#ffffff", "objects": [
        {"type": "Rect", "id": "a", "originX": "left", "originY": "top", "left": 100, "top": 100, "width": 200,
         "height": 120, "fill": "#7aa2f7"},
        {"type": "Textbox", "labelFor": "a", "originX": "center", "originY": "center", "left": 200, "top": 160,
         "width": 180, "text": "Start"},
        {"type": "Rect", "id": "b", "originX": "left", "originY": "top", "left": 500, "top": 100, "width": 200,
         "height": 120, "fill": "#7aa2f7"},
        {"type": "Textbox", "labelFor": "b", "originX": "center", "originY": "center", "left": 600, "top": 160,
         "width": 180, "text": "Collect requests"},
        {"type": "Arrow", "x1": 300, "y1": 160, "x2": 500, "y2": 160, "stroke": "#1e293b", "strokeWidth": 4,
         "startBinding": {"id": "a"}, "endBinding": {"id": "b"}},
    ]}],
}

# Prints the app's windows as the AT-SPI registry lists them, and the web
# page's accessible tree: [role name, name, parent's role name, states] for
# every node whose role is asked for. The web process keeps that tree on the
# accessibility bus on a connection of its own; WebKit plugs it into the
# window only with GTK 4.14's AT-SPI socket, so it is read from its root.
WALK = """
import json
import os
import re
import sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib
session = Gio.bus_get_sync(Gio.BusType.SESSION)
address = session.call_sync(
    "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, GLib.VariantType("(s)"),
    Gio.DBusCallFlags.NONE, 10000).unpack()[0]
os.environ["AT_SPI_BUS_ADDRESS"] = address
from gi.repository import Atspi

# "--attributes": each list box item's object attributes too (its place in
# its set).
with_attributes = "--attributes" in sys.argv
wanted = set(sys.argv[1:]) - {"--attributes"}
Atspi.set_timeout(10000, 15000)
found = {"windows": [], "nodes": [], "attributes": []}

desktop = Atspi.get_desktop(0)
for index in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(index)
    if app is not None and app.get_name() == "tarnwick":
        for child in range(app.get_child_count()):
            window = app.get_child_at_index(child)
            found["windows"].append([window.get_role_name(), window.get_name()])

bus = Gio.DBusConnection.new_for_address_sync(
    address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

def call(name, path, interface, method, args, reply, timeout=15000):
    return bus.call_sync(name, path, interface, method, args, GLib.VariantType(reply), 0, timeout, None).unpack()

ACCESSIBLE = "org.a11y.atspi.Accessible"
STATES = {"selected": int(Atspi.StateType.SELECTED), "focused": int(Atspi.StateType.FOCUSED),
          "pressed": int(Atspi.StateType.PRESSED)}

# Role names as libatspi 2.46 gives them; 2.56 (Debian 13) calls a push
# button "button".
def role_name(role):
    return "push button" if role == Atspi.Role.PUSH_BUTTON else Atspi.role_get_name(role)

def walk(name, path, parent_role, depth):
    try:
        role = role_name(Atspi.Role(call(name, path, ACCESSIBLE, "GetRole", None, "(u)")[0]))
    except GLib.Error as error:
        # A node its parent still lists but that is gone: passed over.
        if "Object does not exist" in error.message:
            return
        raise
    if role in wanted:
        label = call(name, path, "org.freedesktop.DBus.Properties", "Get", GLib.Variant("(ss)", (ACCESSIBLE, "Name")), "(v)")[0]
        words = call(name, path, ACCESSIBLE, "GetState", None, "(au)")[0]
        bits = sum(word << (32 * i) for i, word in enumerate(words))
        found["nodes"].append([role, label, parent_role, [s for s, bit in STATES.items() if bits >> bit & 1]])
        if with_attributes and role == "list item" and parent_role == "list box":
            found["attributes"].append([label, call(name, path, ACCESSIBLE, "GetAttributes", None, "(a{ss})")[0]])
    if depth < 60:
        for child_name, child_path in call(name, path, ACCESSIBLE, "GetChildren", None, "(a(so))")[0]:
            walk(child_name, child_path, role, depth + 1)

# The web process's connection is the one with WebKit's accessible objects
# (sandboxed or not, whatever well-known name it has).
names = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", None, "(as)")[0]
for name in names:
    # (Not this script's own connections: they answer only from its main loop.)
    if not name.startswith(":") or call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0] == os.getpid():
        continue
    try:
        xml = call(name, "/org/a11y/webkit/accessible", "org.freedesktop.DBus.Introspectable", "Introspect", None, "(s)",
                   2000)[0]
    except GLib.Error:
        continue
    for root in re.findall(r'<node name="([^"/]+)"', xml):
        walk(name, "/org/a11y/webkit/accessible/" + root, "", 0)
print(json.dumps(found))
"""

class AccessibilityTreeTest(harness.DesktopTestCase):
    page_dir = PAGE_DIR

    def setUp(self):
        super().setUp()
        # This run's accessibility bus, not one an earlier run named on the
        # root window; its socket in this test's runtime folder.
        subprocess.run(["xprop", "-root", "-remove", "AT_SPI_BUS"], env=dict(os.environ, **self.display.env()),
                       capture_output=True, timeout=10)
        self.bus = harness.SessionBus(extra_env={"XDG_RUNTIME_DIR": self.runtime_dir, **self.display.env()})
        self.addCleanup(self.bus.stop)
        self.work = tempfile.mkdtemp(prefix="tarnwick-a11y-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])

    def walk(self, roles, errors, attributes=False):
        out = subprocess.run(["/usr/bin/python3", "-c", WALK, *roles, *(["--attributes"] if attributes else [])],
                             env=dict(os.environ, **self.bus.env(), **self.display.env()),
                             capture_output=True, text=True, timeout=120)
        if out.returncode != 0 or not out.stdout.strip():
            errors.append(out.stderr.strip()[-800:])
            return {"windows": [], "nodes": [], "attributes": []}
        return json.loads(out.stdout)

    def test_toolbar_buttons_and_canvas_objects_are_read_by_role_and_name(self):
        project = os.path.join(self.work, "flow.json")
        with open(project, "w", encoding="utf-8") as f:
            json.dump(PROJECT, f)
        app = self.launch(bus=self.bus, args=[project])
        app.wait_for(lambda: any("Toast (info): Opened “flow”." in line for line in app.log() + app.stderr_lines),
                     timeout=40, what="the project opened")
        errors = []
        objects = ["Rectangle, “Start”, 1 connection: to “Collect requests”",
                   "Rectangle, “Collect requests”, 1 connection: from “Start”",
                   "Arrow from “Start” to “Collect requests”"]
        roles = ["push button", "toggle button", "tool bar", "list box", "list item"]


        def tree():
            found = self.walk(roles, errors)
            names = [name for role, name, parent, _ in found["nodes"] if role == "list item" and parent == "list box"]
            return found if all(name in names for name in objects) else None
        try:
            found = app.wait_for(tree, timeout=60, what="the canvas's objects in the accessibility tree")
        except AssertionError as failure:
            raise AssertionError(f"{failure}\nreading the tree: {errors[-1:]}") from None

        # The main window keeps its name, the document's.
        self.assertIn(["frame", "flow — Tarnwick"], found["windows"])
        nodes = found["nodes"]
        self.assertIn("Objects on “Flow”", [name for role, name, _, _ in nodes if role == "list box"])
        items = [name for role, name, parent, _ in nodes if role == "list item" and parent == "list box"]
        self.assertEqual(items, objects, "in reading order")
        # The tools are toggle buttons of the "Tools" tool bar, the one in use
        # pressed; the other commands are push buttons.
        tools = {name: states for role, name, parent, states in nodes if parent == "tool bar"}
        self.assertIn(["tool bar", "Tools"], [[n[0], n[1]] for n in nodes if n[0] == "tool bar"])
        for name in ("Select and move", "Rectangle", "Ellipse", "Arrow", "Add image"):
            self.assertIn(name, tools)
        self.assertEqual([name for name, states in tools.items() if "pressed" in states], ["Select and move"])
        buttons = [name for role, name, _, _ in nodes if role == "push button"]
        for name in ("Save project", "Export", "Undo", "Keyboard shortcuts"):
            self.assertIn(name, buttons)

        # A rectangle added from the keyboard (R, then Enter) is read as the
        # selected item of the list, the one the focus is on.
        window = app.wait_for_window()[0]
        harness.xdotool(self.display, "windowfocus", "--sync", str(window))
        harness.xdotool(self.display, "key", "r", "Return")

        def added():
            now = self.walk(["list item"], errors)["nodes"]
            return [states for _, name, parent, states in now if parent == "list box" and name == "Rectangle"]
        self.assertEqual(app.wait_for(added, timeout=30, what="the added rectangle in the tree"),
                         [["selected", "focused"]])

        # Alt+Right adds a shape joined to it and Ctrl+Left goes back along the
        # arrow: neither GTK nor WebKit takes those keys from the page.
        harness.xdotool(self.display, "key", "alt+Right")
        joined = ["Rectangle, 1 connection: to Rectangle", "Rectangle, 1 connection: from Rectangle"]

        def states_of(names):
            now = {name: states for _, name, parent, states in self.walk(["list item"], errors)["nodes"]
                   if parent == "list box"}
            return [now[name] for name in names] if all(name in now for name in names) else None
        self.assertEqual(app.wait_for(lambda: states_of(joined), timeout=30, what="the joined shape"),
                         [[], ["selected", "focused"]])
        harness.xdotool(self.display, "key", "ctrl+Left")
        app.wait_for(lambda: states_of(joined) == [["selected", "focused"], []], timeout=30,
                     what="the selection back on the first shape")

    def test_a_large_page_is_read_as_a_window_of_its_objects_each_with_its_place(self):
        # 300 texts in reading order: more than the list holds at once.
        texts = [{"type": "IText", "originX": "left", "originY": "top", "left": (i % 20) * 60, "top": (i // 20) * 50,
                  "text": f"Item {i}", "fontSize": 16} for i in range(300)]
        project = os.path.join(self.work, "many.json")
        with open(project, "w", encoding="utf-8") as f:
            json.dump({"format": "tarnwick-project", "version": 1, "name": "Many",
                       "pages": [{"name": "Many", "width": 1200, "height": 800, "background": "#ffffff",
                                  "objects": texts}]}, f)
        app = self.launch(bus=self.bus, args=[project])
        app.wait_for(lambda: any("Toast (info): Opened “many”." in line for line in app.log() + app.stderr_lines),
                     timeout=40, what="the project opened")
        errors = []

        seen = []

        def items():
            found = self.walk(["list item"], errors, attributes=True)["attributes"]
            seen[:] = found[:3]
            return found if found and all(name.startswith("Text, “Item ") for name, _ in found) else None
        try:
            found = app.wait_for(items, timeout=60, what="the page's objects in the accessibility tree")
        except AssertionError as failure:
            raise AssertionError(f"{failure}\nreading the tree: {errors[-1:]}, read: {seen}") from None
        self.assertLess(len(found), 300, "a window of the objects, not all of them")
        for number, (name, attributes) in enumerate(found, start=1):
            self.assertEqual((name, attributes.get("setsize"), attributes.get("posinset")),
                             (f"Text, “Item {number - 1}”", "300", str(number)))
