"""Tarnwick installed as a desktop application: the installed files pass their
validators (the manual page renders, the copyright file names every npm package
that the page bundles), and the Debian package passes lintian where it is
installed, its dependencies resolve with apt and the package starts under
Xvfb: installed with apt in a disposable root (one that scripts/clean-root
runs, TARNWICK_DISPOSABLE_ROOT=1), else unpacked into an empty folder."""

import base64
import configparser
import glob
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

import harness

APP_ID = "com.tarnwick.Tarnwick"
SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# npm's licence names as the copyright format spells them.
DEP5_LICENCES = {"MIT": "Expat", "BSD-2-Clause": "BSD-2-clause", "BSD-3-Clause": "BSD-3-clause"}


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", header[16:24])


def validator_predates_single_main_window():
    """Debian 12's desktop-file-validate (0.26) knows the entry format up to
    1.4; SingleMainWindow came with 1.5 (validator 0.27) and is refused there."""
    version = run("dpkg-query", "-W", "-f=${Version}", "desktop-file-utils").stdout
    return run("dpkg", "--compare-versions", version, "lt", "0.27").returncode == 0


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=600, **kwargs)


def dep5_paragraphs(path):
    """The paragraphs of a machine-readable copyright file, as dictionaries of
    their fields (continuation lines joined with newlines)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    paragraphs = []
    for block in text.strip().split("\n\n"):
        fields, key = {}, None
        for line in block.split("\n"):
            if line.startswith((" ", "\t")):
                fields[key] += "\n" + line.strip()
            else:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
        paragraphs.append(fields)
    return paragraphs


def bundled_packages(web_content):
    """The npm packages (by their folder, node_modules/...) whose files the
    installed page's source maps name: what esbuild really put into it."""
    packages = set()
    for map_file in glob.glob(os.path.join(web_content, "**", "*.map"), recursive=True):
        with open(map_file, encoding="utf-8") as f:
            for source in json.load(f)["sources"]:
                match = re.search(r"(?:node_modules/(?:@[^/]+/)?[^/]+/)+", source)
                if match:
                    packages.add(match.group(0).rstrip("/"))
    return packages


class InstalledFilesTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="tarnwick-install-")
        result = run("cmake", "--install", harness.BUILD_DIR, "--prefix", cls.prefix)
        if result.returncode != 0:
            shutil.rmtree(cls.prefix, ignore_errors=True)
            raise AssertionError("cmake --install failed:\n" + result.stdout + result.stderr)
        with open(os.path.join(cls.prefix, "share", "tarnwick", "info.json"), encoding="utf-8") as f:
            cls.info = json.load(f)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_program_and_bundle_are_installed(self):
        self.assertTrue(os.access(self.path("bin", "tarnwick"), os.X_OK))
        self.assertTrue(os.path.isfile(self.path("share", "tarnwick", "WebContent", "index.html")))
        self.assertEqual(self.info["applicationId"], APP_ID)
        for key in ("authorLine", "websiteLabel", "licenceLabel", "copyrightLine"):
            self.assertTrue(self.info[key], key)
        for key in ("websiteURL", "licenceURL"):
            self.assertTrue(self.info[key].startswith("https://"), key)

    def test_desktop_entry_validates(self):
        entry = self.path("share", "applications", APP_ID + ".desktop")
        result = run("desktop-file-validate", entry)
        old_validator = validator_predates_single_main_window()
        complaints = [line for line in (result.stdout + result.stderr).splitlines()
                      if not (old_validator and '"SingleMainWindow"' in line)]
        self.assertEqual(complaints, [])
        if not old_validator:
            self.assertEqual(result.returncode, 0)
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entry, encoding="utf-8")
        keys = parser["Desktop Entry"]
        self.assertEqual((keys["Name"], keys["Exec"], keys["Icon"]), ("Tarnwick", "tarnwick %F", APP_ID))
        offered = keys["MimeType"].rstrip(";").split(";")
        self.assertIn("application/x-tarnwick-project", offered)
        self.assertNotIn("application/json", offered, "not offered for every JSON file")
        self.assertEqual((keys["StartupNotify"], keys["SingleMainWindow"]), ("true", "true"))
        # Each language of po/ is merged in.
        self.assertEqual((keys["GenericName[de]"], keys["Comment[fr]"], keys["Name[ar]"]),
                         ("Leinwand-Editor", "Concevez images, affiches et diapositives sur un canevas", "Tarnwick"))
        for language in ("de", "fr", "ar"):
            self.assertTrue(os.path.isfile(self.path("share", "locale", language, "LC_MESSAGES", "tarnwick.mo")))
        mime = ElementTree.parse(self.path("share", "mime", "packages", APP_ID + ".xml")).getroot()
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        space = "{http://www.freedesktop.org/standards/shared-mime-info}"
        project = next(t for t in mime.iter(space + "mime-type") if t.get("type") == "application/x-tarnwick-project")
        comments = {c.get(lang): c.text for c in project.iter(space + "comment")}
        self.assertEqual(comments, {None: "Tarnwick project", "de": "Tarnwick-Projekt", "fr": "Projet Tarnwick",
                                    "ar": "مشروع Tarnwick"})

    def test_projects_are_told_from_other_json_and_offer_tarnwick(self):
        """The install itself brought the prefix's caches up to date: with the
        prefix named to GIO (as a file manager sees files), a saved project is a
        Tarnwick project and Tarnwick is offered for it, with no command run by
        hand; other JSON stays JSON and Tarnwick is not offered for it."""
        self.assertTrue(os.path.isfile(self.path("share", "mime", "mime.cache")))
        self.assertTrue(os.path.isfile(self.path("share", "applications", "mimeinfo.cache")))
        if shutil.which("gtk-update-icon-cache") or shutil.which("gtk4-update-icon-cache"):
            self.assertTrue(os.path.isfile(self.path("share", "icons", "hicolor", "icon-theme.cache")))
        data = tempfile.mkdtemp(prefix="tarnwick-mime-")
        self.addCleanup(shutil.rmtree, data, True)
        files = {
            "saved.json": '{"format":"tarnwick-project","version":1,"name":"A","pages":[]}',
            "pretty.json": '{\n  "format": "tarnwick-project",\n  "version": 1\n}\n',
            "other.json": '{"name": "not a project", "format": "something else"}',
        }
        for name, text in files.items():
            with open(os.path.join(data, name), "w", encoding="utf-8") as f:
                f.write(text)
        # GIO lists an application only when its program is on PATH.
        env = dict(os.environ, PATH=self.path("bin") + ":" + os.environ["PATH"],
                   XDG_DATA_DIRS=self.path("share") + ":/usr/share", XDG_DATA_HOME=os.path.join(data, "home"),
                   XDG_CONFIG_HOME=os.path.join(data, "config"))

        def content_type(name):
            result = run("gio", "info", "-a", "standard::content-type", os.path.join(data, name), env=env)
            self.assertEqual(result.returncode, 0, result.stderr)
            return result.stdout.rsplit("standard::content-type: ", 1)[1].strip()

        self.assertEqual(content_type("saved.json"), "application/x-tarnwick-project")
        self.assertEqual(content_type("pretty.json"), "application/x-tarnwick-project")
        self.assertEqual(content_type("other.json"), "application/json")
        offered = run("gio", "mime", "application/x-tarnwick-project", env=env).stdout
        self.assertIn(APP_ID + ".desktop", offered)
        self.assertNotIn(APP_ID + ".desktop", run("gio", "mime", "application/json", env=env).stdout)

    def test_diagrams_of_other_editors_have_types_of_their_own(self):
        """The diagrams Tarnwick brings in are told by name and, for draw.io
        XML, by content: Tarnwick is offered for each, and never for all XML
        or all JSON."""
        data = tempfile.mkdtemp(prefix="tarnwick-mime-")
        self.addCleanup(shutil.rmtree, data, True)
        files = {
            "scene.excalidraw": '{"type": "excalidraw", "version": 2, "elements": []}',
            "scene.json": '{\n  "type": "excalidraw",\n  "version": 2,\n  "elements": []\n}\n',
            "chart.drawio": '<mxfile><diagram name="A"/></mxfile>',
            "chart.xml": '<?xml version="1.0" encoding="UTF-8"?>\n<mxfile host="x"><diagram name="A"/></mxfile>\n',
            "other.xml": '<?xml version="1.0"?>\n<project><name>x</name></project>\n',
            "bare.xml": "<project><name>x</name></project>\n",
            "steps.mmd": "flowchart LR\n  A --> B\n",
        }
        for name, text in files.items():
            with open(os.path.join(data, name), "w", encoding="utf-8") as f:
                f.write(text)
        env = dict(os.environ, PATH=self.path("bin") + ":" + os.environ["PATH"],
                   XDG_DATA_DIRS=self.path("share") + ":/usr/share", XDG_DATA_HOME=os.path.join(data, "home"),
                   XDG_CONFIG_HOME=os.path.join(data, "config"))

        def content_type(name):
            result = run("gio", "info", "-a", "standard::content-type", os.path.join(data, name), env=env)
            self.assertEqual(result.returncode, 0, result.stderr)
            return result.stdout.rsplit("standard::content-type: ", 1)[1].strip()

        expected = {
            "scene.excalidraw": "application/vnd.excalidraw+json", "scene.json": "application/vnd.excalidraw+json",
            "chart.drawio": "application/vnd.jgraph.mxfile", "chart.xml": "application/vnd.jgraph.mxfile",
            "other.xml": "application/xml", "bare.xml": "application/xml", "steps.mmd": "text/vnd.mermaid",
        }
        self.assertEqual({name: content_type(name) for name in files}, expected)
        for mime_type in ("application/vnd.excalidraw+json", "application/vnd.jgraph.mxfile", "text/vnd.mermaid"):
            self.assertIn(APP_ID + ".desktop", run("gio", "mime", mime_type, env=env).stdout, mime_type)
        self.assertNotIn(APP_ID + ".desktop", run("gio", "mime", "application/xml", env=env).stdout)
    def test_exported_pictures_stay_pictures_and_offer_tarnwick(self):
        """A PNG or SVG that carries its document is still a PNG or an SVG to the
        desktop: Tarnwick is offered for them (Open With) beside the programs
        that show pictures, but no type of Tarnwick's own claims them."""
        package = ElementTree.parse(self.path("share", "mime", "packages", APP_ID + ".xml")).getroot()
        namespace = "{http://www.freedesktop.org/standards/shared-mime-info}"
        parents = [e.get("type") for e in package.iter(namespace + "sub-class-of")]
        self.assertFalse([parent for parent in parents if parent.startswith("image/")], parents)
        data = tempfile.mkdtemp(prefix="tarnwick-mime-")
        self.addCleanup(shutil.rmtree, data, True)
        project = b'{"format":"tarnwick-project","version":2,"name":"A","pages":[]}'

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0))
               + chunk(b"iTXt", b"tarnwick-project\0\1\0\0\0" + zlib.compress(project))
               + chunk(b"IDAT", zlib.compress(b"\0" * 5)) + chunk(b"IEND", b""))
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"><metadata>'
               '<tarnwick:project xmlns:tarnwick="https://tarnwick.com/ns/project" compression="zlib">'
               + base64.b64encode(zlib.compress(project)).decode() + "</tarnwick:project></metadata></svg>")
        with open(os.path.join(data, "flow.png"), "wb") as f:
            f.write(png)
        with open(os.path.join(data, "flow.svg"), "w", encoding="utf-8") as f:
            f.write(svg)
        env = dict(os.environ, PATH=self.path("bin") + ":" + os.environ["PATH"],
                   XDG_DATA_DIRS=self.path("share") + ":/usr/share", XDG_DATA_HOME=os.path.join(data, "home"),
                   XDG_CONFIG_HOME=os.path.join(data, "config"))
        for name, content_type in (("flow.png", "image/png"), ("flow.svg", "image/svg+xml")):
            result = run("gio", "info", "-a", "standard::content-type", os.path.join(data, name), env=env)
            self.assertEqual(result.stdout.rsplit("standard::content-type: ", 1)[1].strip(), content_type)
            self.assertIn(APP_ID + ".desktop", run("gio", "mime", content_type, env=env).stdout)

    def test_a_staged_install_leaves_the_caches_to_the_target_system(self):
        staged = tempfile.mkdtemp(prefix="tarnwick-staged-")
        self.addCleanup(shutil.rmtree, staged, True)
        result = run("cmake", "--install", harness.BUILD_DIR, "--prefix", "/usr", env=dict(os.environ, DESTDIR=staged))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        share = os.path.join(staged, "usr", "share")
        self.assertTrue(os.path.isfile(os.path.join(share, "mime", "packages", APP_ID + ".xml")))
        self.assertEqual(os.listdir(os.path.join(share, "mime")), ["packages"])
        self.assertEqual(os.listdir(os.path.join(share, "applications")), [APP_ID + ".desktop"])

    def test_metainfo_validates_and_matches_the_build(self):
        metainfo = self.path("share", "metainfo", APP_ID + ".metainfo.xml")
        result = run("appstreamcli", "validate", "--no-net", "--no-color", metainfo)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        root = ElementTree.parse(metainfo).getroot()
        self.assertEqual(root.findtext("id"), APP_ID)
        self.assertEqual(root.findtext("launchable"), APP_ID + ".desktop")
        self.assertEqual(root.find("releases/release").get("version"), self.info["shortVersion"])
        self.assertEqual(root.findtext("url[@type='homepage']"), self.info["websiteURL"])
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        summaries = {s.get(lang): s.text for s in root.findall("summary")}
        self.assertEqual(summaries["de"], "Bilder, Poster und Folien auf einer Leinwand gestalten")
        self.assertEqual(set(summaries), {None, "de", "fr", "ar"})

    def test_manual_page_renders_and_names_every_option(self):
        if not shutil.which("man"):
            self.skipTest("man (Debian's man-db) is not installed")
        page = self.path("share", "man", "man1", "tarnwick.1.gz")
        rendered = run("man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", page,
                       env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        self.assertEqual((rendered.returncode, rendered.stderr), (0, ""))
        # Without its formatting: overstrikes (groff 1.22) or escape sequences (1.23).
        text = re.sub(r".\x08|\x1b\[[0-9;]*m|\x1b\]8;;[^\x1b]*\x1b\\", "", rendered.stdout).replace("\u2010", "-")
        for heading in ("SYNOPSIS", "OPTIONS", "FILES", "EXIT STATUS"):
            self.assertRegex(text, rf"(?m)^{heading}$")
        self.assertRegex(text, r"tarnwick \[OPTION\.\.\.\] +\[FILE\.\.\.\]")
        self.assertIn("Super+Shift+E", text)
        self.assertIn("autosave", text)
        # Every option the installed program offers is described.
        offered = run(self.path("bin", "tarnwick"), "--help")
        self.assertEqual(offered.returncode, 0, offered.stdout + offered.stderr)
        options = re.findall(r"(?m)^\s+(?:-\w, )?(--[\w-]*)", offered.stdout)
        self.assertTrue({"--help", "--version", "--"} <= set(options), options)
        for option in options:
            self.assertRegex(text, rf"(?m)^ +(-\w, )?{re.escape(option)}(?=[\s,]|$)", option)

    def test_copyright_file_names_every_bundled_package_with_its_licence(self):
        """The copyright file has one paragraph for each npm package that the
        installed page's source maps name, no other, each with the version and
        licence package-lock.json gives it (or, for code that another package's
        build inlined, said so); every licence has its text."""
        paragraphs = dep5_paragraphs(self.path("share", "doc", "tarnwick", "copyright"))
        self.assertEqual(paragraphs[0]["Format"],
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        own = next(p for p in paragraphs if p.get("Files") == "*")
        self.assertIn(self.info["copyrightLine"], own["License"])
        with open(os.path.join(SOURCE_DIR, "package-lock.json"), encoding="utf-8") as f:
            locked = json.load(f)["packages"]
        listed = {p["Files"].removesuffix("/*"): p for p in paragraphs if p.get("Files", "").startswith("node_modules/")}
        bundled = bundled_packages(self.path("share", "tarnwick", "WebContent"))
        self.assertTrue({"node_modules/fabric", "node_modules/jspdf"} <= bundled, bundled)
        self.assertEqual(set(listed), bundled)
        texts = {p["License"].split("\n")[0] for p in paragraphs if "Files" not in p and "License" in p}
        for folder, paragraph in listed.items():
            with self.subTest(folder):
                self.assertTrue(paragraph["Copyright"].strip())
                if folder in locked:
                    spdx = locked[folder]["license"].strip("()")
                    expected = re.sub(r"[\w.-]+", lambda m: {"AND": "and", "OR": "or"}.get(m.group(0), DEP5_LICENCES.get(m.group(0), m.group(0))), spdx)
                    self.assertEqual(paragraph["License"], expected)
                    self.assertIn(f" {locked[folder]['version']},", paragraph["Comment"])
                else:
                    # Code that another package's own build carries (npm does
                    # not know it): said so, under the package that carries it.
                    carrier = folder.rsplit("/node_modules/", 1)[0]
                    self.assertIn(carrier, listed)
                    self.assertIn("inlined by", paragraph["Comment"])
                for name in re.split(r" (?:and|or) ", paragraph["License"]):
                    self.assertIn(name, texts)
        # The page's fonts, each in a paragraph from its Debian package,
        # with its licence's text (in the paragraph or in one of its own).
        fonts = [p for p in paragraphs if p.get("Files", "").startswith("fonts/")]
        installed = os.listdir(self.path("share", "tarnwick", "WebContent", "fonts"))
        self.assertEqual(sorted(f for p in fonts for f in p["Files"].split()), sorted(f"fonts/{f}" for f in installed))
        for paragraph in fonts:
            with self.subTest(paragraph["Files"]):
                self.assertTrue(paragraph["Copyright"].strip())
                self.assertIn("from the Debian package fonts-", paragraph["Comment"])
                expression, _, text = paragraph["License"].partition("\n")
                if not text:
                    for name in re.split(r" (?:and|or) ", expression):
                        self.assertIn(name, texts)

    def test_icons_are_in_the_hicolor_theme_and_the_bundle(self):
        icons = self.path("share", "icons", "hicolor")
        svg = os.path.join(icons, "scalable", "apps", APP_ID + ".svg")
        self.assertTrue(ElementTree.parse(svg).getroot().tag.endswith("svg"))
        png = os.path.join(icons, "128x128", "apps", APP_ID + ".png")
        self.assertEqual(png_size(png), (128, 128))
        with open(png, "rb") as a, open(self.path("share", "tarnwick", "tarnwick.png"), "rb") as b:
            self.assertEqual(a.read(), b.read())


def disposable_root():
    """A machine made for this run, where the package may really be installed."""
    return os.environ.get("TARNWICK_DISPOSABLE_ROOT") == "1" and os.geteuid() == 0


def apt_get(*args):
    # Other apt runs on the machine may hold its lock for a while.
    return run("apt-get", "-o", "DPkg::Lock::Timeout=600", *args,
               env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


class DebianPackageTest(unittest.TestCase):
    """Built with CPack; apt resolves its Depends on this machine; installed with
    apt where the machine is disposable, else unpacked with dpkg -x into an
    empty folder; started from there."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tarnwick-deb-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def test_package_installs_and_runs(self):
        result = run("cpack", "-G", "DEB", "--config", os.path.join(harness.BUILD_DIR, "CPackConfig.cmake"),
                     "-B", os.path.join(self.work, "out"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        packages = glob.glob(os.path.join(self.work, "out", "*.deb"))
        self.assertEqual(len(packages), 1, result.stdout)
        deb = packages[0]

        fields = run("dpkg-deb", "--field", deb, "Package", "Version", "Depends").stdout
        self.assertIn("Package: tarnwick", fields)
        self.assertIn("Version: 1.", fields)
        for dependency in ("libgtk-4-1", "libwebkitgtk-6.0-4", "libjson-glib-1.0-0"):
            self.assertIn(dependency, fields)
        listing = run("dpkg-deb", "--contents", deb).stdout
        for path in ("./usr/bin/tarnwick", f"./usr/share/applications/{APP_ID}.desktop",
                     f"./usr/share/metainfo/{APP_ID}.metainfo.xml", "./usr/share/tarnwick/WebContent/index.html",
                     f"./usr/share/icons/hicolor/128x128/apps/{APP_ID}.png", "./usr/share/man/man1/tarnwick.1.gz",
                     "./usr/bin/tarnwick-thumbnailer", "./usr/share/thumbnailers/tarnwick.thumbnailer",
                     "./usr/share/man/man1/tarnwick-thumbnailer.1.gz",
                     "./usr/share/doc/tarnwick/copyright", "./usr/share/doc/tarnwick/changelog.Debian.gz"):
            self.assertIn(path, listing)
        self.assertNotIn("tarnwick_unit_tests", listing)
        # The system's caches are its own packages' business (their triggers).
        for cache in ("mime.cache", "mimeinfo.cache", "icon-theme.cache"):
            self.assertNotIn(cache, listing)

        # Debian's own checker: no error and no warning. Its overrides
        # (usr/share/lintian/overrides/tarnwick) say why each tag they hide is
        # right for this package.
        if shutil.which("lintian"):
            checked = run("lintian", "--display-info", "--pedantic", deb)
            complaints = [line for line in checked.stdout.splitlines() if line.startswith(("E:", "W:"))]
            self.assertEqual(complaints, [], checked.stdout + checked.stderr)
            self.assertNotIn("lintian: ", checked.stderr.replace("running with root privileges", ""))

        # Every dependency resolves with this release's archive.
        simulated = apt_get("install", "--simulate", "--no-install-recommends", deb)
        self.assertEqual(simulated.returncode, 0, simulated.stdout + simulated.stderr)
        self.assertIn("Inst tarnwick ", simulated.stdout)

        if disposable_root():
            installed = apt_get("install", "-y", "--no-install-recommends", deb)
            self.addCleanup(apt_get, "purge", "-y", "tarnwick")
            self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
            executable = shutil.which("tarnwick")
            self.assertEqual(executable, "/usr/bin/tarnwick")
            # The system's own triggers (shared-mime-info's, desktop-file-utils')
            # brought its caches up to date: a project is known by its type.
            project = os.path.join(self.work, "plan.json")
            with open(project, "w", encoding="utf-8") as f:
                f.write('{"format":"tarnwick-project","version":1,"pages":[]}')
            env = dict(os.environ, XDG_DATA_DIRS="/usr/share", XDG_DATA_HOME=os.path.join(self.work, "home"))
            info = run("gio", "info", "-a", "standard::content-type", project, env=env).stdout
            self.assertIn("standard::content-type: application/x-tarnwick-project", info)
            self.assertIn(APP_ID + ".desktop", run("gio", "mime", "application/x-tarnwick-project", env=env).stdout)
        else:
            root = os.path.join(self.work, "root")
            os.makedirs(root)
            self.assertEqual(run("dpkg", "-x", deb, root).returncode, 0)
            executable = os.path.join(root, "usr", "bin", "tarnwick")

        display = harness.Display()
        self.addCleanup(display.stop)
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700)
        packaged = type("Packaged", (), {"executable": executable})
        app = harness.App(packaged, display, runtime_dir=runtime)
        self.addCleanup(app.terminate)
        app.wait_for_line("Main window created")
        window = app.wait_for_window()[0]
        # The editor page from the package draws its tool bar and canvas.
        time.sleep(3)
        artifacts = os.path.join(harness.BUILD_DIR, "artifacts")
        os.makedirs(artifacts, exist_ok=True)
        shot = os.path.join(artifacts, "packaged-main-window.png")
        subprocess.run(["import", "-window", str(window), shot], env=dict(os.environ, **display.env()),
                       check=True, timeout=30)
        colours = run("convert", shot, "-format", "%k", "info:").stdout
        self.assertGreater(int(colours), 50, "the packaged page drew nothing")
        self.assertIsNone(app.process.poll())
        self.assertEqual([line for line in app.log() if line.startswith("❌")], [])
        self.assertEqual(app.terminate(), 0)
