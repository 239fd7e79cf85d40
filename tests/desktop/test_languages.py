"""The app in the user's language: with LANGUAGE=de the About window, an alert
and the editor page's toolbar are German, as assistive tools read them."""

import json
import os
import subprocess

import harness
from test_hotkey import KeyHolder

# The names of the app's windows and the texts of their labels and buttons,
# from the accessibility tree (the app's AT-SPI bridge, on the session bus).
TEXTS_OF_WINDOWS = """
import json
import os
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib
session = Gio.bus_get_sync(Gio.BusType.SESSION)
os.environ["AT_SPI_BUS_ADDRESS"] = session.call_sync(
    "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, GLib.VariantType("(s)"),
    Gio.DBusCallFlags.NONE, 10000).unpack()[0]
from gi.repository import Atspi

def texts(node, found, depth=0):
    if node is None or depth > 40:
        return found
    if node.get_role() in (Atspi.Role.LABEL, Atspi.Role.PUSH_BUTTON):
        found.append(node.get_name())
    for index in range(node.get_child_count()):
        texts(node.get_child_at_index(index), found, depth + 1)
    return found

Atspi.set_timeout(10000, 15000)
desktop = Atspi.get_desktop(0)
windows = {}
for index in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(index)
    if app is not None and app.get_name() == "tarnwick":
        for child in range(app.get_child_count()):
            window = app.get_child_at_index(child)
            # The main window's web content is not walked (it is large, and
            # slow to read on a loaded machine): only its name is kept.
            name = window.get_name()
            main = name == "Tarnwick" or name.endswith(" \u2014 Tarnwick")
            windows[name or f"window {child}"] = [] if main else texts(window, [])
print(json.dumps(windows))
"""


# The real editor page, with a probe that reports its toolbar once the editor
# is ready, as the fixture page reports: "PAGE toolbar [...]".
PAGE = os.path.join(harness.BUILD_DIR, "share", "tarnwick", "WebContent")
PROBE = """
const reportToolbar = () => {
    if (document.documentElement.dataset.ready !== "true") return setTimeout(reportToolbar, 50);
    const buttons = [...document.querySelectorAll(".toolbar button, .topbar button")];
    console.log("PAGE toolbar " + JSON.stringify({
        lang: document.documentElement.lang,
        buttons: buttons.map((b) => ({ name: b.getAttribute("aria-label") || b.textContent.trim(), title: b.title })),
    }));
};
reportToolbar();
"""


def probed_page():
    with open(os.path.join(PAGE, "index.html"), encoding="utf-8") as f:
        html = f.read()
    return {"index.html": html.replace("</head>", '  <script type="module" src="probe.js"></script>\n</head>'),
            "probe.js": PROBE}


class LanguagesTest(harness.DesktopTestCase):
    page_dir = PAGE
    page_files = probed_page() if os.path.isfile(os.path.join(PAGE, "index.html")) else None

    def german(self):
        """LANGUAGE=de in an English session. The C library reads LANGUAGE only
        in a locale other than C (glibc 2.39 and later: C.UTF-8 too), so the
        test makes an English UTF-8 locale of its own (from Debian's locales
        sources) rather than rely on the machine's."""
        locales = os.path.join(self.runtime_dir, "locales")
        os.makedirs(locales, exist_ok=True)
        subprocess.run(["localedef", "-i", "en_US", "-f", "UTF-8", os.path.join(locales, "en_US.UTF-8")],
                       check=True, capture_output=True, timeout=120)
        return {"LOCPATH": locales, "LANG": "en_US.UTF-8", "LANGUAGE": "de", "LC_ALL": None, "LC_MESSAGES": None}

    def window_texts(self, bus):
        out = subprocess.run(["/usr/bin/python3", "-c", TEXTS_OF_WINDOWS],
                             env=dict(os.environ, **bus.env(), **self.display.env()),
                             capture_output=True, text=True, timeout=120)
        # The accessibility bus can be slow to answer at first: the caller waits
        # and asks again.
        if out.returncode != 0 or not out.stdout.strip():
            self.last_error = out.stderr[-500:]
            return {}
        return json.loads(out.stdout)

    def test_german_about_window_alert_and_toolbar(self):
        holder = KeyHolder(self.display)
        holder.grab()
        self.addCleanup(holder.release)
        # The accessibility bus's socket goes into this test's runtime folder,
        # not one shared with the tests beside it, and the app asks its own
        # session bus for it.
        bus = harness.SessionBus(extra_env={"XDG_RUNTIME_DIR": self.runtime_dir, **self.display.env()})
        self.addCleanup(bus.stop)
        app = self.launch(bus=bus, extra_env=self.german())
        toolbar = app.wait_for_report("toolbar", timeout=60)
        self.assertEqual(toolbar["lang"], "de")
        names = {button["name"]: button["title"] for button in toolbar["buttons"]}
        self.assertEqual(names["Rechteck"], "Rechteck (R)")
        self.assertEqual(names["Projekt speichern"], "Projekt speichern (Strg+S)")
        self.assertIn("Exportieren", names)
        app.wait_for_window()
        # The shortcut is held by another client: the alert says so, in German.
        seen = {}
        def alert_texts():
            seen["windows"] = self.window_texts(bus)
            for texts in seen["windows"].values():
                if "Globales Tastenkürzel belegt" in texts:
                    return texts
            return None
        try:
            texts = app.wait_for(alert_texts, timeout=120, what="the German alert")
        except AssertionError as error:
            raise AssertionError(f"{error}\nwindows last read: {seen.get('windows')}\n"
                                 f"last error of the reader: {getattr(self, 'last_error', None)}") from None
        self.assertIn("Tastatureinstellungen öffnen", texts)
        self.assertIn("Später", texts)
        self.assertTrue(any(text.startswith("Eine andere Anwendung belegt") for text in texts), texts)

        subprocess.run(["gdbus", "call", "--session", "--dest", "com.tarnwick.Tarnwick", "--object-path",
                        "/com/tarnwick/Tarnwick", "--method", "org.gtk.Actions.Activate", "about", "[]", "{}"],
                       env=dict(os.environ, **bus.env()), check=True, capture_output=True, timeout=30)
        app.wait_for_window("Über Tarnwick")
        about = app.wait_for(lambda: self.window_texts(bus).get("Über Tarnwick"), timeout=60,
                             what="the About window's texts")
        for text in ("Globales Tastenkürzel", "Holt die App nach vorn", "Hergestellt im Vereinigten Königreich",
                     "Lizenzvereinbarung", "Version 1.0.0 (1)"):
            self.assertIn(text, about)
        # The log stays English.
        self.assertIn("Accessibility permissions required for global hotkey.", app.log())


if __name__ == "__main__":
    import unittest
    unittest.main()
