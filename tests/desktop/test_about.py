"""The About window of the real application, opened from its menu under Xvfb."""

import json
import os
import re
import subprocess
import tempfile
import time

import harness

ARTIFACTS = os.path.join(harness.BUILD_DIR, "artifacts")


def xprop(display, window_id):
    return subprocess.run(["xprop", "-id", str(window_id)], env=dict(os.environ, **display.env()),
                          capture_output=True, text=True, timeout=10).stdout


# Prints the texts of the labels in the app's About window, from the
# accessibility tree (the app's AT-SPI bridge, reached through the session bus).
LABELS_OF_WINDOWS = """
import json
import os
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib
# The accessibility bus of this session bus, not one an earlier session named
# on the X root window.
session = Gio.bus_get_sync(Gio.BusType.SESSION)
os.environ["AT_SPI_BUS_ADDRESS"] = session.call_sync(
    "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, GLib.VariantType("(s)"),
    Gio.DBusCallFlags.NONE, 10000).unpack()[0]
from gi.repository import Atspi

def labels(node, found):
    if node.get_role() == Atspi.Role.LABEL:
        found.append(node.get_name())
    for index in range(node.get_child_count()):
        labels(node.get_child_at_index(index), found)
    return found

# A slow app answers within seconds, not the default's one or two.
Atspi.set_timeout(10000, 15000)
desktop = Atspi.get_desktop(0)
windows = {}
for index in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(index)
    if app is not None and app.get_name() == "tarnwick":
        for child in range(app.get_child_count()):
            window = app.get_child_at_index(child)
            # The main window's web content is not walked.
            if window.get_name() == "About Tarnwick":
                windows[window.get_name()] = labels(window, [])
print(json.dumps(windows))
"""


def about_labels(bus, display, errors):
    """The label texts of the app's About window in order, as assistive tools
    read them; a failed reading is added to errors."""
    out = subprocess.run(["/usr/bin/python3", "-c", LABELS_OF_WINDOWS], env=dict(os.environ, **bus.env(), **display.env()),
                         capture_output=True, text=True, timeout=120)
    if out.returncode != 0 or not out.stdout.strip():
        errors.append(out.stderr.strip()[-500:])
        return []
    return json.loads(out.stdout).get("About Tarnwick", [])


def choose_about(app, main_window, attempts=3):
    """Opens the main menu with F10 and picks its first item, "About Tarnwick"
    (again if the menu was not open yet when Return arrived)."""
    for attempt in range(attempts):
        harness.xdotool(app.display, "windowfocus", "--sync", str(main_window))
        harness.xdotool(app.display, "key", "F10")
        time.sleep(0.5 * (attempt + 1))
        harness.xdotool(app.display, "key", "Return")
        try:
            return app.wait_for_window("About Tarnwick", timeout=5)
        except AssertionError:
            if attempt == attempts - 1:
                raise
            harness.xdotool(app.display, "key", "Escape")
    return []


class AboutWindowTest(harness.DesktopTestCase):

    def test_choosing_about_twice_shows_one_fixed_size_window(self):
        app = self.launch_loaded()
        main_window = app.wait_for_window()[0]
        about = choose_about(app, main_window)
        self.assertEqual(len(about), 1)
        about_id = about[0]

        width, height = harness.window_size(self.display, about_id)
        # Never narrower or wider than the layout; taller only where the
        # theme's text needs more than 550 pixels, so nothing is cut off.
        self.assertEqual(width, 400)
        self.assertGreaterEqual(height, 550)
        props = xprop(self.display, about_id)
        self.assertIn(f"program specified minimum size: {width} by {height}", props)
        self.assertIn(f"program specified maximum size: {width} by {height}", props)
        self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", props)
        transient = re.search(r"WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)", props)
        self.assertIsNotNone(transient, props)
        self.assertIn(f'"Tarnwick"', subprocess.run(
            ["xprop", "-id", transient.group(1), "WM_NAME"], env=dict(os.environ, **self.display.env()),
            capture_output=True, text=True).stdout)

        os.makedirs(ARTIFACTS, exist_ok=True)
        shot = os.path.join(ARTIFACTS, "about-window.png")
        # A slow machine maps the window before it has drawn its content.
        def drawn():
            subprocess.run(["import", "-window", str(about_id), shot], env=dict(os.environ, **self.display.env()),
                           check=True, timeout=30)
            colours = subprocess.run(["convert", shot, "-format", "%k", "info:"], capture_output=True,
                                     text=True, check=True).stdout
            return int(colours) > 100
        try:
            app.wait_for(drawn, timeout=10, what="the About window drawn")
        except AssertionError:
            self.fail("the screenshot shows an empty window")

        harness.close_until_hidden(app, about_id, "About Tarnwick")
        self.assertEqual(choose_about(app, main_window), [about_id])
        self.assertEqual(app.window_ids("About Tarnwick", visible_only=False), [about_id])
        self.assertEqual([line for line in app.log() if "About window" in line], [])

    def test_the_focused_link_opens_in_the_default_handler(self):
        home = tempfile.mkdtemp(prefix="tarnwick-home-")
        self.addCleanup(subprocess.run, ["rm", "-rf", home])
        opened = os.path.join(home, "opened.txt")
        applications = os.path.join(home, "data", "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nMimeType=x-scheme-handler/https;\n"
                    f"Exec=sh -c 'echo \"$1\" >> {opened}' recorder %u\n")
        os.makedirs(os.path.join(home, "config"))
        with open(os.path.join(home, "config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/https=recorder.desktop\n")
        app = self.launch_loaded(extra_env={"HOME": home, "XDG_DATA_HOME": os.path.join(home, "data"),
                                            "XDG_CONFIG_HOME": os.path.join(home, "config")})
        choose_about(app, app.wait_for_window()[0])
        # GTK focuses the window's first control, the website link.
        time.sleep(0.5)
        harness.xdotool(self.display, "key", "Return")
        app.wait_for(lambda: os.path.exists(opened) and open(opened).read(), what="the handler to run")
        with open(os.path.join(self.tree.resources, "info.json"), encoding="utf-8") as f:
            website = re.search(r'"websiteURL": "([^"]+)"', f.read()).group(1)
        self.assertEqual(open(opened).read().split(), [website])


class AboutKeyNamesTest(harness.DesktopTestCase):

    def test_the_shortcut_reads_as_the_running_desktop_names_it(self):
        cases = [("GNOME", "Shift+Super+E"), ("ubuntu:GNOME", "Shift+Super+E"), ("KDE", "Meta+Shift+E")]
        for desktop, keys in cases:
            with self.subTest(desktop):
                # A bus of its own: the accessibility registry lists this run's app
                # alone. The accessibility bus an earlier case named on the root
                # window is gone, so the app asks its session bus for one.
                subprocess.run(["xprop", "-root", "-remove", "AT_SPI_BUS"], env=dict(os.environ, **self.display.env()),
                               capture_output=True, check=True, timeout=10)
                # The accessibility bus's socket goes into this test's runtime
                # folder, not one shared with other sessions of the machine.
                bus = harness.SessionBus(extra_env={"XDG_RUNTIME_DIR": self.runtime_dir, **self.display.env()})
                self.addCleanup(bus.stop)
                app = self.launch_loaded(bus=bus, extra_env={"XDG_CURRENT_DESKTOP": desktop})
                try:
                    choose_about(app, app.wait_for_window()[0])
                    errors = []

                    def hotkey():
                        labels = about_labels(bus, self.display, errors)
                        return labels[labels.index("Global Hotkey") + 1] if "Global Hotkey" in labels[:-1] else None
                    try:
                        found = app.wait_for(hotkey, timeout=40, what="the About window's labels")
                    except AssertionError as failure:
                        raise AssertionError(f"{failure}\nreading the labels: {errors[-1:]}") from None
                    self.assertEqual(found, keys)
                finally:
                    app.terminate()
                    bus.stop()


class DamagedBundleTest(harness.DesktopTestCase):
    """An icon that does not load and a link that is not https: both left out, with a line each."""

    def setUp(self):
        super().setUp()
        with open(os.path.join(self.tree.resources, "tarnwick.png"), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\nnot a picture")
        path = os.path.join(self.tree.resources, "info.json")
        with open(path, encoding="utf-8") as f:
            info = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(re.sub(r'"licenceURL": "[^"]*"', '"licenceURL": "file:///etc/passwd"', info))

    def test_about_still_opens(self):
        app = self.launch_loaded()
        about = choose_about(app, app.wait_for_window()[0])
        app.wait_for_line("⚠️ About window: licenceURL is not an https address; its link is left out")
        app.wait_for_line(re.compile(r"❌ About window: could not read the icon .*tarnwick\.png: .+"))
        self.assertEqual(harness.window_size(self.display, about[0])[0], 400)
        self.assertIsNone(app.process.poll())
