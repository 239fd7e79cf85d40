"""The desktop's appearance settings reach the page: GNOME's high contrast and
text scaling factor (read through GSettings, here its key-file backend in the
test's own folder) and GTK's animations setting, at the start and live."""

import os
import subprocess

import harness

PORTAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "settings_portal.py")

# Reports what the page is told and what WebKit itself says of the matching
# media queries, at load and after each change.
REPORTER = """
function state() {
    return {
        desktop: window.tarnwickDesktop || null,
        reducedMotion: matchMedia("(prefers-reduced-motion: reduce)").matches,
        moreContrast: matchMedia("(prefers-contrast: more)").matches,
    };
}
window.addEventListener("load", () => report("appearance", state()));
window.handleNativeAppearance = (json) => report("appearance-changed", Object.assign(state(), { sent: JSON.parse(json) }));
"""

KEYFILE = """[org/gnome/desktop/a11y/interface]
high-contrast=true

[org/gnome/desktop/interface]
text-scaling-factor=1.5
"""


class DesktopSettingsTest(harness.DesktopTestCase):
    page_files = {"test.js": REPORTER}

    def settings_env(self):
        return {"GSETTINGS_BACKEND": "keyfile", "XDG_CONFIG_HOME": os.path.join(self.runtime_dir, "config")}

    def gsettings(self, *args):
        subprocess.run(["gsettings", "set", *args], env=dict(os.environ, **self.settings_env()), check=True,
                       timeout=30)

    def setUp(self):
        super().setUp()
        config = os.path.join(self.runtime_dir, "config")
        os.makedirs(os.path.join(config, "glib-2.0", "settings"))
        with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w", encoding="utf-8") as f:
            f.write(KEYFILE)
        os.makedirs(os.path.join(config, "gtk-4.0"))
        with open(os.path.join(config, "gtk-4.0", "settings.ini"), "w", encoding="utf-8") as f:
            f.write("[Settings]\ngtk-enable-animations=false\n")

    def test_the_page_hears_the_settings_at_its_start_and_each_change(self):
        app = self.launch(extra_env=dict(self.settings_env(), LANGUAGE="de:fr", LANG="C.UTF-8", LC_ALL=None))
        start = app.wait_for_report("appearance")
        self.assertEqual(start["desktop"]["appearance"],
                         {"highContrast": True, "reducedMotion": True, "textScale": 1.5})
        self.assertEqual(start["desktop"]["languages"], ["de", "fr"])
        # WebKit maps GTK's animations setting to the media query itself;
        # GNOME's high contrast it does not, which is why the page is told.
        print("WebKit's own media queries:", {k: start[k] for k in ("reducedMotion", "moreContrast")})
        self.assertTrue(start["reducedMotion"])

        self.gsettings("org.gnome.desktop.interface", "text-scaling-factor", "1.25")
        app.wait_for_line("🎨 Desktop appearance: contrast high, motion reduced, text scale 1.25")
        changed = app.wait_for_report("appearance-changed")
        self.assertEqual(changed["sent"], {"highContrast": True, "reducedMotion": True, "textScale": 1.25})

        self.gsettings("org.gnome.desktop.a11y.interface", "high-contrast", "false")
        app.wait_for_line("🎨 Desktop appearance: contrast normal, motion reduced, text scale 1.25")
        app.wait_for(lambda: [v for k, v in app.page_reports() if k == "appearance-changed"
                              and v["sent"]["highContrast"] is False], what="the contrast change on the page")

    def test_a_page_loaded_again_hears_the_settings_as_they_are_then(self):
        app = self.launch(extra_env=self.settings_env())
        app.wait_for_report("appearance")
        self.gsettings("org.gnome.desktop.interface", "text-scaling-factor", "2.0")
        app.wait_for_line("🎨 Desktop appearance: contrast high, motion reduced, text scale 2")
        # The web process ends; the app loads the page again.
        before = len([k for k, _ in app.page_reports() if k == "appearance"])
        web = [pid for pid, command in harness.descendants(app.process.pid).items() if "WebKitWebProcess" in command]
        self.assertTrue(web, "a web process runs")
        for pid in web:
            os.kill(pid, 9)
        reports = app.wait_for(lambda: [v for k, v in app.page_reports() if k == "appearance"][before:] or None,
                               what="the page loaded again")
        self.assertEqual(reports[-1]["desktop"]["appearance"]["textScale"], 2)


    def test_the_settings_portal_contrast_counts_and_is_followed(self):
        with open(os.path.join(self.runtime_dir, "config", "glib-2.0", "settings", "keyfile"), "w",
                  encoding="utf-8") as f:
            f.write("[org/gnome/desktop/a11y/interface]\nhigh-contrast=false\n")
        bus = harness.SessionBus()
        self.addCleanup(bus.stop)
        portal = subprocess.Popen(["/usr/bin/python3", PORTAL, "1"], env=dict(os.environ, **bus.env()),
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(portal.wait, 10)
        self.addCleanup(portal.kill)
        self.assertEqual(portal.stdout.readline().strip(), "ready")
        app = self.launch(bus=bus, extra_env=self.settings_env())
        # The portal's answer comes before the page starts or as a change after it.
        def high():
            reports = app.page_reports()
            return [v for k, v in reports if k == "appearance" and v["desktop"]["appearance"]["highContrast"]] or \
                [v for k, v in reports if k == "appearance-changed" and v["sent"]["highContrast"]]
        app.wait_for(high, what="the portal's contrast on the page")
        portal.stdin.write("contrast 0\n")
        portal.stdin.flush()
        app.wait_for_line("🎨 Desktop appearance: contrast normal, motion reduced, text scale 1")


if __name__ == "__main__":
    import unittest
    unittest.main()
