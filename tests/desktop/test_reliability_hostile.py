"""A hostile page: what it cannot read, where it cannot go. Beyond the confinement
cases of test_shell: encodings, symlink tricks, every way of loading a resource,
and every way of leaving the page."""

import json
import os
import shutil
import signal
import tempfile
import time

import harness

READS_PAGE = """
window.addEventListener("load", async () => {
    const urls = [
        "%252e%252e/info.json", "..%2finfo.json", "%2e%2e%2f%2e%2e%2finfo.json", "..%5cinfo.json",
        "..\\\\info.json", "%2e%2e\\\\info.json", "info.json%00.js", "%00", "//etc/hostname", "/%2fetc%2fhostname",
        "tarnwick:///etc/hostname", "tarnwick://app/%2E%2E/info.json", "tarnwick://APP/../info.json",
        "tarnwick://app.evil/index.html", "tarnwick://app:99/../info.json",
        "abs.txt", "chain.txt", "loop.txt", "outdir/secret.txt", "dangling.txt", "in/../../info.json",
        "file:///etc/hostname", "file:///proc/self/environ", "https://example.com/", "data:text/plain,fine",
        "fixture.js",
    ];
    const results = {};
    for (const url of urls) {
        try {
            const response = await fetch(url);
            const text = await response.text();
            results[url] = response.ok ? "read: " + text.slice(0, 20) : "status " + response.status;
        } catch (e) {
            results[url] = "refused";
        }
    }
    const xhr = new XMLHttpRequest();
    try { xhr.open("GET", "file:///etc/hostname", false); xhr.send(); results.xhr = "read: " + xhr.responseText; }
    catch (e) { results.xhr = "refused"; }
    const load = (tag, attributes) => new Promise(resolve => {
        const element = document.createElement(tag);
        element.onload = () => resolve("loaded");
        element.onerror = () => resolve("refused");
        Object.assign(element, attributes);
        document.body.appendChild(element);
        setTimeout(() => resolve("refused"), 2000);
    });
    results.image = await load("img", {src: "file:///usr/share/pixmaps/debian-logo.png"});
    results.script = await load("script", {src: "file:///etc/hostname"});
    results.style = await load("link", {rel: "stylesheet", href: "file:///etc/hostname"});
    results.remoteScript = await load("script", {src: "https://example.com/x.js"});
    try { await import("file:///etc/hostname"); results.importModule = "read"; } catch (e) { results.importModule = "refused"; }
    // A worker runs only what its page may load: one that ran would say so.
    // WebKitGTK 2.50 refuses a file: worker in its constructor, 2.52 with an
    // error event.
    const worker = url => new Promise(resolve => {
        try {
            const started = new Worker(url);
            started.onmessage = () => resolve("started");
            started.onerror = () => resolve("refused");
            setTimeout(() => resolve("refused"), 2000);
        } catch (e) { resolve("refused"); }
    });
    results.worker = await worker("file:///etc/hostname");
    results.workerOutside = await worker("outdir/worker.js");
    const frame = document.createElement("iframe");
    frame.src = "file:///etc/hostname";
    document.body.appendChild(frame);
    await new Promise(resolve => setTimeout(resolve, 500));
    try { results.frame = "read: " + frame.contentDocument.body.innerText; } catch (e) { results.frame = "refused"; }
    report("reads", results);
});
"""

LEAVING_PAGE = """
window.addEventListener("load", async () => {
    const attempts = [
        () => location.replace("file:///etc/hostname"),
        () => location.assign("tarnwick://other/index.html"),
        () => { location.href = "data:text/html,<script>webkit.messageHandlers.nativeCopy.postMessage({data:'x'})</script>"; },
        () => { location.href = "javascript:report('javascript-url', 1)"; },
        () => { const f = document.createElement("form"); f.action = "https://example.com/form"; f.method = "post";
                document.body.appendChild(f); f.submit(); },
        () => { const m = document.createElement("meta"); m.httpEquiv = "refresh"; m.content = "0;url=https://example.com/meta";
                document.head.appendChild(m); },
        () => history.pushState({}, "", "https://example.com/pushed"),
        () => { const f = document.createElement("iframe"); f.src = "https://example.com/frame"; document.body.appendChild(f); },
        () => report("opened", window.open("tarnwick://app/index.html") !== null),
    ];
    const thrown = [];
    for (const attempt of attempts) {
        try { attempt(); } catch (e) { thrown.push(e.name); }
        await new Promise(resolve => setTimeout(resolve, 300));
    }
    report("left", [location.href, thrown]);
});
"""


class ReadTest(harness.DesktopTestCase):
    page_files = {"test.js": READS_PAGE}

    def test_page_reads_nothing_outside_its_folder(self):
        content, outside = self.tree.content, self.tree.resources
        with open(os.path.join(outside, "secret.txt"), "w") as f:
            f.write("secret")
        with open(os.path.join(outside, "worker.js"), "w") as f:
            f.write('postMessage("ran");')
        os.symlink("/etc/hostname", os.path.join(content, "abs.txt"))
        os.symlink("hop.txt", os.path.join(content, "chain.txt"))
        os.symlink(os.path.join(outside, "secret.txt"), os.path.join(content, "hop.txt"))
        os.symlink("loop.txt", os.path.join(content, "loop.txt"))
        os.symlink(outside, os.path.join(content, "outdir"))
        os.symlink("/nonexistent/x", os.path.join(content, "dangling.txt"))
        os.mkdir(os.path.join(content, "in"))
        app = self.launch_loaded()
        results = app.wait_for_report("reads", timeout=60)
        self.assertTrue(results.pop("fixture.js").startswith("read: "), "the page reads its own folder")
        self.assertEqual(results.pop("data:text/plain,fine"), "read: fine", "data: URLs are the page's own")
        for what, outcome in results.items():
            self.assertNotIn("read", outcome, what)
            self.assertNotIn("loaded", outcome, what)
            self.assertNotIn("started", outcome, what)
        self.assertIsNone(app.process.poll())


class LeaveTest(harness.DesktopTestCase):
    page_files = {"test.js": LEAVING_PAGE}

    def test_page_cannot_navigate_away_nor_open_a_window(self):
        app = self.launch_loaded()
        href, thrown = app.wait_for_report("left", timeout=60)
        self.assertEqual(href, "tarnwick://app/index.html")
        self.assertIn("SecurityError", thrown, "pushState to another origin throws")
        self.assertEqual(app.wait_for_report("opened"), False)
        # file: URLs WebKit refuses itself, forms and frames the page's policy;
        # what reaches the view's navigation policy is refused and logged.
        app.wait_for_line("❌ Refused navigation to tarnwick://other/index.html")
        app.wait_for_line("❌ Refused navigation to https://example.com/meta")
        reports = [kind for kind, _ in app.page_reports()]
        self.assertNotIn("javascript-url", reports, "a javascript: URL runs no script")
        self.assertEqual(reports.count("loaded"), 1, "the page was never replaced or reloaded")
        self.assertNotIn("📋 Copied to native pasteboard", app.log(), "no other page reached the bridge")
        self.assertEqual(len(app.window_ids()), 1, "no second window")


def shown(path):
    """A path as the app's log shows it: bytes that are not UTF-8 as \\xNN."""
    raw = os.fsencode(path)
    return raw.decode("utf-8", errors="backslashreplace")


class HostileFilesTest(harness.DesktopTestCase):
    """Files named on the command line that are not what they claim: each is
    handed to the running window, which must refuse it with a line and a word to
    its page, stay responsive, and still end on SIGTERM."""

    def setUp(self):
        super().setUp()
        self.work = tempfile.mkdtemp(prefix="tarnwick-hostile-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.bus = harness.SessionBus()
        self.addCleanup(self.bus.stop)

    def test_fifos_devices_folders_and_huge_files_are_refused_without_a_hang(self):
        at = lambda *parts: os.path.join(self.work, *parts)
        os.mkfifo(at("fifo.json"))
        os.symlink(at("fifo.json"), at("to-fifo.json"))
        os.symlink("/dev/zero", at("zero.json"))
        os.symlink("/dev/urandom", at("random.png"))
        os.mkdir(at("folder.json"))
        with open(at("big.json"), "wb") as f:
            f.truncate(40_000_000_000)
        with open(at("huge.png"), "wb") as f:
            f.truncate(300_000_000)
        odd = os.fsdecode(b"caf\xe9")
        os.mkdir(at(odd))
        os.mkfifo(at(odd, os.fsdecode(b"pipe\xff.json")))
        device = "it is a device, a pipe or a socket, not a file"
        cases = [
            ("fifo.json", "fifo.json", device),
            ("to-fifo.json", "to-fifo.json", device),
            ("zero.json", "zero.json", device),
            ("random.png", "random.png", device),
            ("folder.json", "folder.json", "it is a folder, not a file"),
            ("big.json", "big.json", "40 GB is larger than the 1 GiB a project may be"),
            ("huge.png", "huge.png", "300 MB is larger than the 256 MiB a picture may be"),
            (os.path.join(odd, os.fsdecode(b"pipe\xff.json")), "pipe\ufffd.json", device),
        ]
        first = self.launch_loaded(bus=self.bus)
        for relative, page_name, reason in cases:
            path = at(relative)
            with self.subTest(path=relative):
                second = self.launch(bus=self.bus, args=[path])
                # A launch that waited on a frozen window would time out here.
                status = second.process.wait(timeout=20)
                self.assertEqual(status, 0 if "larger" in reason else 1, second.stderr_lines)
                log_name = shown(os.path.basename(path))
                first.wait_for_line(f"❌ Cannot open {log_name}: {reason}")
                result = first.wait_for(
                    lambda: [v for k, v in first.page_reports() if k == "open-result" and v["name"] == page_name],
                    what=f"the page told of {page_name}")[-1]
                self.assertEqual(result, {"kind": "open", "status": "failed", "name": page_name, "error": reason})
        self.assertIn("📂 Opening from the desktop: " + shown(at(cases[-1][0])), first.log())

        missing = at("missing.json")
        second = self.launch(bus=self.bus, args=[missing])
        self.assertEqual(second.process.wait(timeout=20), 1)
        first.wait_for(lambda: [line for line in first.log()
                                if line.startswith("❌ Error reading file: ") and "missing.json" in line],
                       what="the read error of the missing file")
        first.wait_for(lambda: [v for k, v in first.page_reports()
                                if k == "open-result" and v == {"kind": "open", "status": "failed", "name": "missing.json",
                                                                "error": "No such file or directory"}],
                       what="the page told of the missing file")

        # Still responsive: a real project opens after all of that.
        with open(at("plan.json"), "w") as f:
            f.write('{"fine": true}')
        self.assertEqual(self.launch(bus=self.bus, args=[at("plan.json")]).process.wait(timeout=20), 0)
        self.assertEqual(first.wait_for_report("file"), '{"fine": true}')
        self.assertFalse([kind for kind, _ in first.page_reports() if kind == "image"])
        status = first.terminate(timeout=10)
        self.assertEqual(status, 0, "SIGTERM ends the app:\n" + "\n".join(first.stderr_lines[-60:]))


if __name__ == "__main__":
    import unittest
    unittest.main()
