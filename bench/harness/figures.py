"""The figures: each function measures one or a few rows of the table."""

import json
import os
import subprocess
import time

import benchlib as b

IDLE_SECONDS = 3


class Row:
    """One shell's figure: its samples, and how it compares with Tarnwick."""

    def __init__(self, shell, samples, unit, digits=0, note=""):
        self.shell = shell
        self.stats = b.Stats(samples)
        self.unit = unit
        self.digits = digits
        self.note = note


class Section:
    """One figure: a row per shell (Tarnwick's first), a target and a verdict."""

    def __init__(self, title, rows, target, verdict, notes=()):
        self.title = title
        self.rows = rows
        self.target = target
        self.verdict = verdict
        self.notes = list(notes)

    def tarnwick(self):
        return self.rows[0]

    def detail(self):
        lines = [f"\n#### {self.title}\n", "| shell | median (range) | ÷ Tarnwick | note |", "|---|---|---|---|"]
        base = self.tarnwick().stats.median
        for row in self.rows:
            ratio = f"{row.stats.median / base:.2f}" if row.stats and base else "—"
            lines.append(f"| {row.shell} | {row.stats.text(row.unit, row.digits)} | {ratio} | {row.note} |")
        lines.append(f"\nTarget: {self.target}. **{self.verdict}**")
        lines.extend(f"\n{note}" for note in self.notes)
        return "\n".join(lines)


def summary(sections):
    lines = ["| figure | Tarnwick | target | verdict |", "|---|---|---|---|"]
    for s in sections:
        row = s.tarnwick()
        lines.append(f"| {s.title} | {row.stats.text(row.unit, row.digits)} | {s.target} | {s.verdict} |")
    return "\n".join(lines)


def verdict_at_most(value, bound, what):
    if value is None or bound is None:
        return "not measured"
    if value <= bound:
        return f"met ({value / bound:.2f} × {what})"
    return f"missed by {(value / bound - 1) * 100:.0f} % ({value / bound:.2f} × {what})"


# ---------------------------------------------------- start and idle memory

def start_shells(session):
    return [b.Tarnwick(session, {"GSK_RENDERER": "gl"}, "Tarnwick"),
            b.Tarnwick(session, {"GSK_RENDERER": "cairo"}, "Tarnwick, GSK_RENDERER=cairo"),
            b.Floor(session, {"GSK_RENDERER": "gl"}, "bare GTK 4 + WebKitGTK 6.0 window"),
            b.Floor(session, {"GSK_RENDERER": "cairo"}, "bare window, GSK_RENDERER=cairo"),
            b.Surf(session),
            b.PyWebview(session),
            b.Chromium(session)]


def start_and_memory(session, runs):
    """Exec until the page's load event plus one frame; then PSS of the tree
    after IDLE_SECONDS of idling."""
    shells = start_shells(session)
    starts = {s.name: [] for s in shells}
    memory = {s.name: [] for s in shells}
    failures = {s.name: 0 for s in shells}
    for run in range(runs + 1):
        for shell in shells:
            running = shell.launch()
            try:
                loaded = running.wait_loaded(60)
                time.sleep(IDLE_SECONDS)
                pss = b.pss_mb(running.pid)
                if run > 0:
                    starts[shell.name].append(loaded - running.started_ms)
                    memory[shell.name].append(pss)
            except (TimeoutError, AssertionError):
                failures[shell.name] += 1
            finally:
                running.stop()
    for shell in shells:
        if hasattr(shell, "remove"):
            shell.remove()

    def note(name):
        return f"{failures[name]} run(s) never loaded" if failures[name] else ""

    start_rows = [Row(s.name, starts[s.name], "ms", note=note(s.name)) for s in shells]
    memory_rows = [Row(s.name, memory[s.name], "MB", note=note(s.name)) for s in shells]
    med = {r.shell: r.stats.median for r in start_rows}
    tarnwick = med["Tarnwick"]
    peers = [med["chromium --app"], med["surf"]]
    if tarnwick is None or None in peers:
        start_verdict = "not measured"
    else:
        worst = min(peers)
        start_verdict = ("met" if tarnwick <= worst else f"missed by {tarnwick - worst:.0f} ms") + \
            f"; gap to the bare window {tarnwick - med['bare GTK 4 + WebKitGTK 6.0 window']:+.0f} ms"
    mem = {r.shell: r.stats.median for r in memory_rows}
    return [
        Section("start to page loaded", start_rows, "≤ chromium's and ≤ surf's median", start_verdict),
        Section("memory when idle (PSS of the process tree)", memory_rows, "≤ surf",
                verdict_at_most(mem["Tarnwick"], mem["surf"], "surf")),
    ]


# ------------------------------------------------------------ payloads

def floor_lines(session, args, runs, prefix, timeout=300):
    """The floor window's result lines for one payload mode, split into numbers."""
    shell = b.Floor(session, {"GSK_RENDERER": "gl"})
    running = shell.launch(args=[*args, "--runs", str(runs)])
    try:
        out, _ = running.process.communicate(timeout=timeout)
    finally:
        running.stop()
    return [[float(x) for x in line.split()[1:] if x != "eval"] for line in out.splitlines() if line.startswith(prefix)]


def pywebview_lines(session, args, runs, prefix, timeout=300):
    shell = b.PyWebview(session)
    running = shell.launch(args=[*args, "--runs", str(runs)])
    try:
        out, _ = running.process.communicate(timeout=timeout)
    except Exception:
        out = ""
    finally:
        running.stop()
    return [line.split()[1:] for line in out.splitlines() if line.startswith(prefix)]


def data_url_length(size):
    return len("data:application/octet-stream;base64,") + 4 * -(-size // 3)


def save_once(session, tarnwick, size, target, peak=False):
    """One nativeDownload of size bytes answered with target: the timeline in
    epoch ms, and the UI process's RSS peak over idle in MB when asked."""
    if os.path.exists(target):
        os.remove(target)
    running = tarnwick.launch({"action": "save", "bytes": size, "delay": 2500})
    app = running.app
    try:
        app.wait_for_report("loaded", 60)
        time.sleep(1.0)
        idle_kb = b.status_kb(running.pid, "VmRSS")
        b.reset_peak_rss(running.pid)
        t0 = app.wait_for_report("t0", 30)["t"]
        requested = app.line_time("📥 Native download requested:")
        decoded = app.line_time("✅ Decoded ")
        dialog = b.wait_for_dialog(session, app)
        confirmed = b.answer_dialog(session, dialog, target, "ctrl+a")
        saved = app.line_time("✅ File saved to:")
        peak_mb = (b.status_kb(running.pid, "VmHWM") - idle_kb) * 1024 / 1e6
        if os.path.getsize(target) != size:
            raise AssertionError(f"{target} holds {os.path.getsize(target)} bytes, not {size}")
    finally:
        running.stop()
    return {"post": requested - t0, "decode": decoded - requested, "answer": saved - confirmed, "peak": peak_mb}


def save(session, runs):
    """nativeDownload of N MiB until the file is written, the dialog's wait left
    out; for 50 MiB also the UI process's peak RSS over its idle RSS.

    The file chooser takes a while between Return and its response whatever the
    size; a 16-byte save in the same run measures that, and it is left out as
    part of the dialog's wait."""
    out = os.path.join(session.scratch, "saved")
    os.makedirs(out, exist_ok=True)
    tarnwick = b.Tarnwick(session, {"GSK_RENDERER": "gl"})
    sizes = [16] + [mib * 2**20 for mib in (1, 10, 50)]
    timelines = {size: [] for size in sizes}
    for run in range(runs + 1):
        for size in sizes:
            timeline = save_once(session, tarnwick, size, os.path.join(out, f"bench-{size}.bin"))
            if run:
                timelines[size].append(timeline)
    dialog = b.Stats([t["answer"] for t in timelines[16]])
    sections = []
    for size in sizes[1:]:
        mib = size // 2**20
        runs_ = timelines[size]
        writes = [t["answer"] - dialog.median for t in runs_]
        totals = [t["post"] + t["decode"] + w for t, w in zip(runs_, writes)]
        length = data_url_length(size)
        floor = floor_lines(session, ["--post", str(length)], runs, "post")
        floor_ms = [line[0] + line[1] for line in floor]
        rows = [Row("Tarnwick", totals, "ms", 1),
                Row("… page post → handler (WebKit + body conversion)", [t["post"] for t in runs_], "ms", 1),
                Row("… decoding", [t["decode"] for t in runs_], "ms", 1),
                Row("… writing (confirmed → written, less the dialog's own response)", writes, "ms", 1),
                Row(f"bare postMessage + jsc_value_to_string of {length / 1e6:.1f} MB", floor_ms, "ms", 1)]
        if mib == 1:
            rows.append(Row("the dialog's own response (16-byte save, left out above)", dialog.samples, "ms", 1))
            called = pywebview_lines(session, ["--call-bytes", str(length)], 1, "call")
            arrived = " ".join(called[0]) if called else "no answer"
            rows.append(Row("python3-webview", [], "ms",
                            note=f"cannot carry it: a js_api call with a {length / 1e6:.1f} MB string: {arrived}"))
        total = rows[0].stats.median
        floor_median = rows[4].stats.median
        if total and floor_median is not None:
            own = max(total - floor_median, 0)
            verdict = (("met" if own <= 0.2 * total else "missed") +
                       f": Tarnwick's own {own:.0f} ms = {own / total * 100:.0f} % of {total:.0f} ms")
        else:
            verdict = "not measured"
        sections.append(Section(f"save {mib} MiB", rows, "Tarnwick's own work ≤ 20 % of the total", verdict))
        if mib == 50:
            payload = size / 1e6
            rows = [Row("Tarnwick", [t["peak"] for t in runs_], "MB"),
                    Row("bare window: postMessage + jsc_value_to_string, peak over RSS before", [line[2] for line in floor], "MB")]
            median = rows[0].stats.median
            verdict = verdict_at_most(median, 4 * payload, "the bound") + f"; {median / payload:.1f} × the payload"
            sections.append(Section("peak RSS of the UI process during a 50 MiB save, over idle", rows,
                                    f"≤ 4 × the payload ({4 * payload:.0f} MB)", verdict))
    return sections


def pick_image_once(session, tarnwick, path):
    running = tarnwick.launch({"action": "image"})
    app = running.app
    try:
        app.wait_for_report("loaded", 60)
        dialog = b.wait_for_dialog(session, app, "Select an image to add to canvas")
        confirmed = b.answer_dialog(session, dialog, path, "ctrl+l")
        report = app.wait_for_report("image", 60)
        read = app.line_time("✅ Image loaded:")
    finally:
        running.stop()
    return {"total": report["t"] - confirmed, "read": read - confirmed, "length": report["length"]}


def image(session, runs):
    """Image picker, 50 MiB PNG: dialog confirmed → the page's function has run.
    A 1-pixel image picked in the same run measures the chooser's own response,
    which is shown and also left out."""
    path = os.path.join(session.scratch, "image-50.png")
    if not os.path.exists(path):
        b.noise_png(path, 50)
    tiny = os.path.join(session.scratch, "image-tiny.png")
    b.write_png(tiny, 1, 1, [b"\x80\x80\x80"])
    size = os.path.getsize(path)
    tarnwick = b.Tarnwick(session, {"GSK_RENDERER": "gl"})
    big, small = [], []
    for run in range(runs + 1):
        one, two = pick_image_once(session, tarnwick, path), pick_image_once(session, tarnwick, tiny)
        if run:
            big.append(one)
            small.append(two)
    dialog = b.Stats([t["total"] for t in small])
    length = big[0]["length"]
    script = len("window.handleNativeImageContent('');") + length
    floor = [line[0] for line in floor_lines(session, ["--eval", str(script)], runs, "eval")]
    python = [float(line[0]) for line in pywebview_lines(session, ["--eval-file", path], runs, "eval")]
    rows = [Row("Tarnwick, less the chooser's own response", [t["total"] - dialog.median for t in big], "ms"),
            Row("Tarnwick as measured (confirmed → page function ran)", [t["total"] for t in big], "ms"),
            Row("… confirmed → file read and encoded (\"✅ Image loaded\")", [t["read"] for t in big], "ms"),
            Row("the chooser's own response (1-pixel image, confirmed → page)", dialog.samples, "ms"),
            Row(f"bare evaluation of a {script / 1e6:.1f} MB script", floor, "ms"),
            Row("python3-webview: base64 + evaluate_js of the same data URL", python, "ms")]
    bound = 1.2 * rows[4].stats.median if rows[4].stats else None
    return [Section(f"image to page, {size / 2**20:.0f} MiB PNG", rows, "≤ 1.2 × the bare evaluation",
                    verdict_at_most(rows[0].stats.median, bound, "the bound"))]


def paste(session, runs):
    """A 3840×2160 PNG offered by xclip, pasted: page post → the page has the image."""
    path = os.path.join(session.scratch, "screenshot.png")
    size = b.screenshot_png(path)
    owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", path],
                             env=session.base_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    tarnwick = b.Tarnwick(session, {"GSK_RENDERER": "gl"})
    totals = []
    try:
        time.sleep(0.5)
        for run in range(runs + 1):
            running = tarnwick.launch({"action": "paste", "delay": 1000})
            app = running.app
            try:
                t0 = app.wait_for_report("t0", 60)["t"]
                report = app.wait_for_report("image", 60)
            finally:
                running.stop()
            if run:
                totals.append(report["t"] - t0)
    finally:
        owner.terminate()
        owner.wait(timeout=10)
    split = floor_lines(session, ["--png", path], runs, "png")
    rows = [Row("Tarnwick", totals, "ms"),
            Row("floor: PNG file → texture (decode)", [s[0] for s in split], "ms"),
            Row("floor: texture → PNG (encode)", [s[1] for s in split], "ms"),
            Row("floor: base64", [s[2] for s in split], "ms"),
            Row(f"floor: evaluation of the {split[0][3] / 1e6:.1f} MB call" if split else "floor: evaluation",
                [s[4] for s in split], "ms")]
    return [Section(f"paste a 3840 × 2160 screenshot ({size / 1e6:.1f} MB PNG)", rows, "under 1 s",
                    verdict_at_most(rows[0].stats.median, 1000, "1 s"),
                    ["The floor rows split the same image's work outside Tarnwick: Tarnwick reads the clipboard "
                     "as a texture, encodes it as PNG, base64 and evaluates; the clipboard transfer is the rest."])]


def shortcut(session, runs):
    """Super+Shift+E sent through XTest with the window hidden, until it is mapped."""
    import select
    from Xlib import X, XK, display as xdisplay
    from Xlib.ext import xtest
    tarnwick = b.Tarnwick(session, {"GSK_RENDERER": "gl"})
    running = tarnwick.launch()
    app = running.app
    samples = []
    connection = xdisplay.Display(session.display.name)
    try:
        app.wait_for_report("loaded", 60)
        app.wait_for_line("Global hotkey Cmd+Shift+E registered", 30)
        window_id = app.wait_for_window()[0]
        window = connection.create_resource_object("window", window_id)
        window.change_attributes(event_mask=X.StructureNotifyMask)
        connection.sync()
        keys = [connection.keysym_to_keycode(XK.string_to_keysym(k)) for k in ("Super_L", "Shift_L", "e")]

        def wait_event(kind, timeout=10):
            deadline = time.monotonic() + timeout
            while True:
                while connection.pending_events():
                    event = connection.next_event()
                    if event.type == kind and event.window.id == window_id:
                        return b.now_ms()
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise TimeoutError("window event")
                select.select([connection.fileno()], [], [], remaining)

        for run in range(runs + 1):
            b.harness.request_close(session.display, window_id)
            wait_event(X.UnmapNotify)
            time.sleep(0.3)
            pressed = b.now_ms()
            for key in keys:
                xtest.fake_input(connection, X.KeyPress, key)
            for key in reversed(keys):
                xtest.fake_input(connection, X.KeyRelease, key)
            connection.flush()
            mapped = wait_event(X.MapNotify)
            if run:
                samples.append(mapped - pressed)
            time.sleep(0.3)
    finally:
        connection.close()
        running.stop()
    rows = [Row("Tarnwick", samples, "ms", 1)]
    return [Section("shortcut press → window mapped", rows, "under 50 ms",
                    verdict_at_most(rows[0].stats.median, 50, "50 ms"))]


def base64_figures(session, runs):
    """The file services' Google Benchmark of 64 MB decode and encode beside memcpy."""
    binary = os.path.join(session.build_dir, "bin", "tarnwick_bench_base64")
    if not os.path.exists(binary):
        return []
    out = subprocess.run([binary, "--benchmark_format=json", f"--benchmark_repetitions={runs}"],
                         capture_output=True, text=True, timeout=600).stdout
    speeds = {}
    for entry in json.loads(out)["benchmarks"]:
        if entry.get("run_type") == "iteration":
            speeds.setdefault(entry["run_name"].split("/")[0], []).append(entry["bytes_per_second"] / 1e9)
    memcpy = b.Stats(speeds.get("BM_Memcpy", []))
    sections = []
    for name, label in (("BM_DecodeDataURL", "decode"), ("BM_MakeDataURL", "encode")):
        rows = [Row(f"base64 {label}", speeds.get(name, []), "GB/s", 2), Row("memcpy", speeds.get("BM_Memcpy", []), "GB/s", 2)]
        value = rows[0].stats.median
        if value and memcpy:
            ratio = value / memcpy.median
            verdict = ("met" if ratio >= 0.25 else "missed") + f" ({ratio:.2f} × memcpy)"
        else:
            verdict = "not measured"
        sections.append(Section(f"base64 {label}, 64 MB", rows, "≥ 0.25 × memcpy", verdict))
    return sections


def editor(session, runs):
    """The editor page's own benchmark (bench/page/run.mjs, in Chromium), as it prints."""
    script = os.path.join(b.ROOT, "bench", "page", "run.mjs")
    content = os.path.join(session.build_dir, "share", "tarnwick", "WebContent")
    if not os.path.exists(script) or not os.path.exists(os.path.join(content, "index.html")):
        return []
    result = subprocess.run(["node", script, "--runs", str(runs)], capture_output=True, text=True, timeout=900,
                            cwd=b.ROOT, env=dict(os.environ, TARNWICK_WEBCONTENT_DIR=content))
    lines = [line for line in result.stdout.splitlines() if line.strip()]
    text = "\n".join(["```", *lines, "```"]) if lines else f"did not run: {result.stderr.strip()[-300:]}"
    return [TextSection("editor with 2,000 objects (Chromium, bench/page)", text)]


class TextSection:
    def __init__(self, title, text):
        self.title = title
        self.text = text
        self.target = "open < 1 s, redraw < 16 ms"
        self.verdict = "see below"
        self.rows = [Row("Tarnwick", [], "")]

    def tarnwick(self):
        return self.rows[0]

    def detail(self):
        return f"\n#### {self.title}\n\n{self.text}"


ALL = {
    "start": start_and_memory,
    "save": save,
    "image": image,
    "paste": paste,
    "shortcut": shortcut,
    "base64": base64_figures,
    "editor": editor,
}
