"""Load: a page that floods the bridge with every kind of message, valid and invalid."""

import json
import os
import time

import harness

MESSAGES = 10_000
BIG = 1 << 20

# Each kind: the name posted, the body as the page makes it, and the lines the
# native side writes for it, in order, inside the message's callback.
KINDS = [
    ("nativeDownload", "'not a dictionary'", ["❌ Invalid download message"]),
    ("nativeDownload", "[1, 2]", ["❌ Invalid download message"]),
    ("nativeDownload", "{filename: 'a.txt'}", ["❌ Invalid download message"]),
    ("nativeDownload", "{filename: 'a.txt', data: 'data:,QQ==', n: 3}", ["❌ Invalid download message"]),
    ("nativeDownload", "{filename: 'f' + i, data: 'QUJD'}", ["📥 Native download requested: f{i}", "❌ Failed to decode data URL"]),
    ("nativeDownload", "{filename: 'big' + i, data: 'data:,' + 'A'.repeat(BIG) + '*'}",
     ["📥 Native download requested: big{i}", "❌ Failed to decode data URL"]),
    ("nativeBatchDownload", "{files: ['x']}", ["❌ Invalid batch download message"]),
    ("nativeBatchDownload", "{files: [{filename: 'a', data: 3}]}", ["❌ Invalid batch download message"]),
    ("nativeBatchDownload", "{files: new Uint8Array(16)}", ["❌ Invalid batch download message"]),
    ("nativeBatchDownload", "cyclic()", ["❌ Invalid batch download message"]),
    ("nativeBatchDownload", "deep(200)", ["❌ Invalid batch download message"]),
    ("nativeCopy", "{data: 'copy ' + i}", ["📋 Copied to native pasteboard"]),
    ("nativeCopy", "{data: 1}", ["❌ Invalid copy message"]),
    ("nativeCopy", "{}", ["❌ Invalid copy message"]),
    ("nativePaste", "null", []),
]

FLOOD_PAGE = """
const BIG = %d;
function cyclic() { const o = {files: []}; o.files.push(o); return o; }
function deep(n) { let v = {files: []}; for (let k = 0; k < n; ++k) v = {files: [v]}; return v; }
const kinds = [%s];
window.addEventListener("load", () => {
    setTimeout(() => {
        const started = performance.now();
        for (let i = 0; i < %d; ++i) {
            const [name, body] = kinds[i %% kinds.length];
            post(name, body(i));
        }
        report("flooded", performance.now() - started);
    }, 1500);
});
""" % (BIG, ",\n".join(f"[{json.dumps(name)}, i => ({body})]" for name, body, _ in KINDS), MESSAGES)


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


def sanitized(pid):
    """Whether the app runs with AddressSanitizer, whose quarantine keeps freed memory."""
    with open(f"/proc/{pid}/maps") as f:
        return "libasan" in f.read()


class FloodTest(harness.DesktopTestCase):
    page_files = {"test.js": FLOOD_PAGE}

    def test_ten_thousand_messages_are_answered_in_order_and_memory_comes_back(self):
        app = self.launch_loaded()
        time.sleep(1)
        idle = resident_kib(app.process.pid)
        expected, pastes, copied = [], 0, False
        for i in range(MESSAGES):
            name, _, lines = KINDS[i % len(KINDS)]
            expected += [line.format(i=i) for line in lines]
            copied = copied or lines == ["📋 Copied to native pasteboard"]
            pastes += name == "nativePaste" and copied

        flooded = app.wait_for_report("flooded", timeout=300)
        pasted = "📥 Pasted Tarnwick object from pasteboard"
        app.wait_for(lambda: app.log().count(pasted) == pastes and len(app.log()) >= len(expected), timeout=300,
                     what="every line")
        peak = resident_kib(app.process.pid)
        time.sleep(3)
        after = resident_kib(app.process.pid)

        log = [line for line in app.log() if line.startswith(("❌", "📥 Native", "📋"))]
        self.assertEqual(log, expected, "every message answered, in order")
        # A paste delivers the text of the copy before it and is answered.
        self.assertEqual(app.log().count(pasted), pastes)
        app.wait_for(lambda: app.log().count("✅ Paste content sent to JavaScript") == pastes, what="the pastes run")
        self.assertIsNone(app.process.poll())
        print(f"\n{MESSAGES} messages posted in {flooded:.0f} ms; resident KiB idle {idle}, "
              f"at the end {peak}, 3 s later {after}")
        if not sanitized(app.process.pid):
            self.assertLess(after - idle, 64 * 1024, "memory is back near its idle level")


if __name__ == "__main__":
    import unittest
    unittest.main()
