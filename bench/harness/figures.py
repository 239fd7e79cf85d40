"""The figures: each function measures one or a few rows of the table."""

import json
import os
import subprocess
import sys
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

# The floor: a bare window on the same page through its own scheme, drawing
# with the renderer and compositing Tarnwick chooses on this machine.
FLOOR = "bare GTK 4 + WebKitGTK 6.0 window (Tarnwick's renderer choice)"


def start_shells(session):
    before = [b.Tarnwick(session, {}, "Tarnwick before (--before build)", build_dir=session.before_dir)] \
        if session.before_dir else []
    return [b.Tarnwick(session, {}, "Tarnwick"), *before,
            b.Tarnwick(session, {"GSK_RENDERER": "gl"}, "Tarnwick, GSK_RENDERER=gl"),
            b.Floor(session, {}, FLOOR),
            b.Floor(session, {}, "bare window, GTK's and WebKit's defaults", defaults=True),
            b.Surf(session),
            b.PyWebview(session),
            b.Chromium(session, label="chromium --app (file://)"),
            b.Chromium(session, label="chromium --app (loopback HTTP)", http=True)]


MAPPING_GROUPS = (
    ("GL driver (Mesa, LLVM)", ("/dri/", "libLLVM", "libgallium", "mesa", "libglapi", "libEGL", "libGLX", "libGL.",
                                "/dev/dri", "libvulkan")),
    ("WebKit and JavaScriptCore libraries", ("libwebkit", "libjavascriptcore", "WebKit")),
    ("GTK, GLib and other libraries", (".so",)),
    ("heap", ("[heap]",)),
    ("fonts and caches", ("/fonts/", "fontconfig", ".cache")),
)


def mapping_group(name):
    if not name:
        return "anonymous (JS heap, malloc arenas, pixel buffers)"
    for group, marks in MAPPING_GROUPS:
        if any(mark in name for mark in marks):
            return group
    if name.startswith("/memfd:") or name.startswith("/dev/shm"):
        return "shared memory (frames, IPC)"
    return "other (" + name.split(" ")[0][:40] + ")" if name.startswith("[") else "other files"


def breakdown(root):
    """PSS of each process in the tree (MB) and, for each, its mappings grouped."""
    result = []
    for pid in b.process_tree(root):
        groups = {}
        name = None
        try:
            with open(f"/proc/{pid}/comm") as f:
                comm = f.read().strip()
            with open(f"/proc/{pid}/smaps") as f:
                for line in f:
                    head = line.split(None, 5)
                    if len(head) >= 5 and "-" in head[0] and not line.endswith(":\n") and ":" not in head[0]:
                        name = head[5].strip() if len(head) > 5 else ""
                    elif line.startswith("Pss:"):
                        group = mapping_group(name)
                        groups[group] = groups.get(group, 0) + int(line.split()[1])
        except OSError:
            continue
        total = sum(groups.values())
        result.append((comm, total * 1024 / 1e6, {g: kb * 1024 / 1e6 for g, kb in groups.items()}))
    return result


def breakdown_text(label, tree):
    lines = [f"{label}, per process and mapping (one run, 3 s after ready):", "",
             "| process | PSS | largest mappings |", "|---|---|---|"]
    for comm, total, groups in sorted(tree, key=lambda t: -t[1]):
        top = sorted(groups.items(), key=lambda g: -g[1])[:4]
        lines.append(f"| {comm} | {total:.0f} MB | " + "; ".join(f"{g} {mb:.0f}" for g, mb in top) + " |")
    return "\n".join(lines)


def start_and_memory(session, runs):
    """Exec until the real editor page reports it can take input (plus one
    frame), for every shell on the same copy of the page; then PSS of the tree
    after IDLE_SECONDS of idling."""
    shells = start_shells(session)
    starts = {s.name: [] for s in shells}
    memory = {s.name: [] for s in shells}
    failures = {s.name: 0 for s in shells}
    inside = {"fetched": [], "modules": [], "ready": []}
    trees = {}
    for run in range(runs + 1):
        for shell in shells:
            running = shell.launch(folder=session.editor_page(build_dir=getattr(shell, "build_dir", None)))
            try:
                loaded = running.wait_loaded(60, kind="ready")
                time.sleep(IDLE_SECONDS)
                pss = b.pss_mb(running.pid)
                if run > 0:
                    starts[shell.name].append(loaded - running.started_ms)
                    memory[shell.name].append(pss)
                    if shell.name in ("Tarnwick", "surf", FLOOR):
                        trees[shell.name] = breakdown(running.pid)
                    if shell.name == "Tarnwick" and running.page:
                        page = running.page
                        if page.get("bundleFetched") is not None:
                            inside["fetched"].append(page["bundleFetched"])
                        if page.get("modules") is not None:
                            inside["modules"].append(page["modules"] - (page.get("bundleFetched") or 0))
                        if page.get("ready") is not None and page.get("modules") is not None:
                            inside["ready"].append(page["ready"] - page["modules"])
            except (TimeoutError, AssertionError):
                failures[shell.name] += 1
            finally:
                running.stop()
    for shell in shells:
        if hasattr(shell, "remove"):
            shell.remove()

    def note(name):
        return f"{failures[name]} run(s) never ready" if failures[name] else ""

    start_rows = [Row(s.name, starts[s.name], "ms", note=note(s.name)) for s in shells]
    memory_rows = [Row(s.name, memory[s.name], "MB", note=note(s.name)) for s in shells]
    med = {r.shell: r.stats.median for r in start_rows}
    tarnwick = med["Tarnwick"]
    # Chromium is served the page whichever way it starts faster in this run.
    chromium = min((m for n, m in med.items() if n.startswith("chromium") and m is not None), default=None)
    floor = med[FLOOR]
    start_verdict = verdict_at_most(tarnwick, 0.9 * chromium if chromium else None, "0.9 × chromium's faster way")
    own = f"{tarnwick - floor:+.0f} ms" if tarnwick is not None and floor is not None else "—"
    start_notes = [f"Tarnwick's own cost (start less the bare window on the same page through its own scheme): {own}.",
                   "Inside Tarnwick's page (page clock, ms): "
                   + "; ".join(f"{label} {b.Stats(inside[key]).text('ms')}" for key, label in (
                       ("fetched", "navigation → bundle fetched"),
                       ("modules", "bundle fetched → libraries parsed and evaluated"),
                       ("ready", "→ editor built and ready")))]
    mem = {r.shell: r.stats.median for r in memory_rows}
    memory_notes = [breakdown_text(name, tree) for name, tree in trees.items()]
    return [
        Section("start to a ready editor (real page)", start_rows, "≤ 0.9 × chromium --app's median", start_verdict,
                start_notes),
        Section("Tarnwick's own start (Tarnwick − bare window, same page, same scheme)",
                [Row("Tarnwick − bare window", [a - b_ for a, b_ in zip(starts["Tarnwick"],
                                                                         starts[FLOOR])],
                     "ms")], "reported", "reported (pairwise, run by run)"),
        Section("memory when idle, real page (PSS of the process tree)", memory_rows, "≤ surf's median",
                verdict_at_most(mem["Tarnwick"], mem["surf"], "surf"), memory_notes),
    ]


def page_load(session, runs):
    """The page's own load in the real app: navigation until the editor is
    ready, on the page's clock, and how it splits (the bundle's libraries
    parsed and evaluated by JavaScriptCore, then the editor built); the
    --before build beside it, interleaved."""
    shells = [b.Tarnwick(session, {}, "Tarnwick")]
    if session.before_dir:
        shells.append(b.Tarnwick(session, {}, "Tarnwick before (--before build)", build_dir=session.before_dir))
    loads = {s.name: [] for s in shells}
    split = {"modules": [], "ready": []}
    for run in range(runs + 1):
        for shell in shells:
            running = shell.launch(folder=session.editor_page(build_dir=shell.build_dir))
            try:
                running.wait_loaded(60, kind="ready")
                page = running.page or {}
                if run > 0 and page.get("sinceNavigation") is not None:
                    loads[shell.name].append(page["sinceNavigation"])
                    if shell.name == "Tarnwick" and page.get("modules") is not None:
                        split["modules"].append(page["modules"])
                        split["ready"].append(page["ready"] - page["modules"])
            except (TimeoutError, AssertionError):
                pass
            finally:
                running.stop()
    for shell in shells:
        shell.remove()
    size = os.path.getsize(os.path.join(session.build_dir, "share", "tarnwick", "WebContent", "app.js"))
    rows = [Row(name, samples, "ms") for name, samples in loads.items()]
    rows += [Row("… navigation → the bundle's libraries parsed and evaluated", split["modules"], "ms"),
             Row("… → the editor built and ready", split["ready"], "ms")]
    return [Section("the page's own load in the app (navigation → ready)", rows, "reported",
                    f"reported; app.js {size / 1e3:.0f} kB", [])]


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
                    Row("bare window: postMessage + jsc_value_to_string, peak over RSS before", [line[2] for line in floor], "MB"),
                    Row("bare window: WebKit's own hold when the handler is called (before any conversion)",
                        [line[3] for line in floor if len(line) > 3], "MB")]
            median = rows[0].stats.median
            verdict = verdict_at_most(median, 3 * payload, "the bound") + f"; {median / payload:.1f} × the payload"
            webkit = rows[2].stats.median
            notes = [f"WebKit alone holds {webkit / payload:.1f} × the payload in the UI process when the message "
                     "handler is called (the message and the string it carries), before Tarnwick converts or "
                     "decodes anything."] if webkit else []
            sections.append(Section("peak RSS of the UI process during a 50 MiB save, over idle", rows,
                                    f"≤ 3 × the payload ({3 * payload:.0f} MB)", verdict, notes))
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


def big_document(objects=2000):
    return subprocess.run(
        ["node", "--input-type=module", "-e",
         f"import {{ bigProject }} from './tests/page/fixtures.mjs'; "
         f"process.stdout.write(JSON.stringify(bigProject({objects})));"],
        cwd=b.ROOT, capture_output=True, text=True, check=True).stdout


def chromium_editor(runs, content, objects):
    """The same benchmark script in headless Chromium (bench/page/run.mjs --json)."""
    script = os.path.join(b.ROOT, "bench", "page", "run.mjs")
    result = subprocess.run(["node", script, "--runs", str(runs), "--objects", str(objects), "--json"],
                            capture_output=True, text=True, timeout=1800, cwd=b.ROOT,
                            env=dict(os.environ, TARNWICK_WEBCONTENT_DIR=content))
    try:
        return json.loads(result.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        return {"error": (result.stderr.strip().splitlines() or ["no output"])[-1][:160]}


# Documents of these sizes, and what each must meet: open within (ms), a
# redraw within (ms), and whether panning and zooming must keep up with the
# display.
EDITOR_SIZES = ((2000, 1000, 16, True), (10000, 1000, 16, True), (50000, 5000, 50, False))


def editor_size(session, runs, objects, open_bound, redraw_bound, motion):
    here = os.path.join(b.ROOT, "bench", "page", "webkitgtk")
    files = {"bench.js": open(os.path.join(here, "bench.js")).read(), "doc.json": big_document(objects)}
    folder = session.editor_page(f"editor-{objects}", scripts=("bench.js",), files=files)
    shells = [b.Tarnwick(session, {}, "Tarnwick")]
    folders = [folder]
    if session.before_dir:
        shells.append(b.Tarnwick(session, {}, "Tarnwick before", build_dir=session.before_dir))
        folders.append(session.editor_page(f"editor-{objects}-before", scripts=("bench.js",), files=files,
                                           build_dir=session.before_dir))
    results = {shell.name: [] for shell in shells}
    failures = {shell.name: "" for shell in shells}
    for run in range(runs):
        for shell, page in zip(shells, folders):
            running = shell.launch(folder=page)
            try:
                results[shell.name].append(running.app.wait_for_report("bench", 300))
            except (AssertionError, TimeoutError) as error:
                failures[shell.name] = str(error).splitlines()[0][:100]
            finally:
                running.stop()
    for shell in shells:
        shell.remove()
    complete = {name: [r for r in got if r["ok"] and r["objects"] == objects] for name, got in results.items()}
    good = complete["Tarnwick"]
    chromium = chromium_editor(runs, os.path.join(session.build_dir, "share", "tarnwick", "WebContent"), objects)

    def note(name):
        got = complete[name]
        return f"{len(got)} of {runs} runs opened whole" + (f"; {failures[name]}" if failures[name] else "")

    def rows(key, unit, digits=0, pick=lambda r, k: [r[k]]):
        ours = [v for r in good for v in pick(r, key) if v is not None]
        out = [Row("Tarnwick (WebKitGTK)", ours, unit, digits, note=note("Tarnwick"))]
        if "Tarnwick before" in complete:
            before = complete["Tarnwick before"]
            out.append(Row("Tarnwick before (--before build)",
                           [v for r in before if key in r for v in pick(r, key)], unit, digits,
                           note=note("Tarnwick before")))
        theirs = [v for r in chromium.get("runs", []) if key in r for v in pick(r, key)]
        out.append(Row("Chromium headless, same page and script", theirs, unit, digits,
                       note=("could not open it: " + chromium["error"]) if "error" in chromium else ""))
        return out

    every = lambda r, k: r[k]
    fps = lambda r, k: [r[k]["fps"]]
    work = lambda r, k: r[k]["work"][3:]
    n = f"{objects:,}"
    figures_ = [(f"{n} objects: open", "open", "ms", 0, lambda r, k: [r[k]], f"≤ {open_bound / 1000:g} s", open_bound, False),
                (f"{n} objects: full redraw with nothing changed (renderAll; copies the static layer)", "redraws", "ms", 1, every, f"≤ {redraw_bound} ms", redraw_bound, False),
                (f"{n} objects: full redraw with nothing changed, pixels read back", "flushed", "ms", 1, every, f"≤ {redraw_bound} ms", redraw_bound, False),
                (f"{n} objects: redraw after the view moved (draws what is in view), pixels read back", "moved", "ms", 1, every, f"≤ {redraw_bound} ms", redraw_bound, False),
                (f"{n} objects: the same with everything selected", "movedSelected", "ms", 1, every, f"≤ {redraw_bound} ms", redraw_bound, False)]
    if motion:
        figures_ += [(f"{n} objects: panning, frames drawn", "pan", "fps", 1, fps, "≥ 58 fps", 58, True),
                     (f"{n} objects: panning, canvas work per frame", "pan", "ms", 1, work, "≤ 16 ms", 16, False),
                     (f"{n} objects: zooming, frames drawn", "zoom", "fps", 1, fps, "≥ 58 fps", 58, True),
                     (f"{n} objects: zooming, canvas work per frame", "zoom", "ms", 1, work, "≤ 16 ms", 16, False)]
    sections = []
    for title, key, unit, digits, pick, target, bound, at_least in figures_:
        section_rows = rows(key, unit, digits, pick)
        value = section_rows[0].stats.median
        if at_least:
            verdict = ("not measured" if value is None else
                       f"met ({value:.1f} fps)" if value >= bound else f"missed ({value / 60:.2f} × 60 fps)")
        else:
            unit_text = target.split()[-2] + " " + target.split()[-1]
            verdict = verdict_at_most(value, bound, unit_text)
        sections.append(Section(title, section_rows, target, verdict))
    return sections


def editor(session, runs):
    """The editor with documents of 2,000, 10,000 and 50,000 objects in the
    real app (WebKitGTK, the app's own settings), bench/page/webkitgtk/bench.js
    beside the page: open, full redraws (as they are, and after the view moved
    by a pixel), and the frames drawn while panning and zooming through the
    editor's own calls once a frame; the same script in Chromium beside it."""
    sections = []
    for objects, open_bound, redraw_bound, motion in EDITOR_SIZES:
        sections.extend(editor_size(session, runs, objects, open_bound, redraw_bound, motion))
    return sections


def login(session, runs):
    """Super+Shift+E on an instance started hidden (as at login, `--hidden`),
    its editor page loaded, until the window is mapped; beside a cold start,
    from exec until the window is mapped and the editor ready."""
    import select
    from Xlib import X, XK, display as xdisplay
    from Xlib.ext import xtest
    tarnwick = b.Tarnwick(session, {})
    folder = session.editor_page()
    warm, cold = [], []
    connection = xdisplay.Display(session.display.name)
    keys = [connection.keysym_to_keycode(XK.string_to_keysym(k)) for k in ("Super_L", "Shift_L", "e")]
    try:
        for run in range(runs + 1):
            running = tarnwick.launch(folder=folder, args=("--hidden",))
            try:
                # A hidden page draws no frames, so its "ready" report (which
                # waits for one) comes only once it is shown; "marked" is the
                # moment the editor could take input. A hidden GTK window has
                # no X window yet: the one to watch is the root's new child.
                running.app.wait_for_report("marked", 60)
                running.app.wait_for_line("Global hotkey Cmd+Shift+E registered", 30)
                root = connection.screen().root
                root.change_attributes(event_mask=X.SubstructureNotifyMask)
                connection.sync()
                # Events of the windows of earlier runs go first: X hands a new
                # client the ids a gone one had.
                while connection.pending_events():
                    connection.next_event()
                pressed = b.now_ms()
                for key in keys:
                    xtest.fake_input(connection, X.KeyPress, key)
                for key in reversed(keys):
                    xtest.fake_input(connection, X.KeyRelease, key)
                connection.flush()
                # Every window mapped after the press, by time; the main
                # window is the one of them the app owns (GTK maps helpers
                # of its own as well).
                deadline = time.monotonic() + 10
                maps = {}
                mapped = None
                while mapped is None and time.monotonic() < deadline:
                    while connection.pending_events():
                        event = connection.next_event()
                        if event.type == X.MapNotify:
                            maps.setdefault(event.window.id, b.now_ms())
                    if maps:
                        owned = [maps[w] for w in running.app.window_ids() if w in maps]
                        mapped = min(owned) if owned else None
                    if mapped is None:
                        select.select([connection.fileno()], [], [], 0.05)
                if mapped is not None and run:
                    warm.append(mapped - pressed)
            finally:
                running.stop()
            running = tarnwick.launch(folder=folder)
            try:
                ready = running.wait_loaded(60, kind="ready")
                if run:
                    cold.append(ready - running.started_ms)
            finally:
                running.stop()
    finally:
        connection.close()
        tarnwick.remove()
    rows = [Row("shortcut on a hidden instance → window mapped", warm, "ms", 1),
            Row("cold start → window shown, editor ready", cold, "ms", 1)]
    return [Section("ready at login: shortcut on a hidden instance against a cold start", rows,
                    "the shortcut under 50 ms", verdict_at_most(rows[0].stats.median, 50, "50 ms"))]


ALL = {
    "start": start_and_memory,
    "page": page_load,
    "save": save,
    "image": image,
    "paste": paste,
    "shortcut": shortcut,
    "login": login,
    "base64": base64_figures,
    "editor": editor,
}


# ------------------------------------------------------------ commands

# What each command must meet, by document: (at most ms) or (at least fps).
COMMAND_TARGETS = {
    "diagram-2000": {"open": ("≤", 1000), "one box: frames on screen while dragging": ("≥", 58),
                     "selection: frames on screen while dragging": ("≥", 30),
                     "undo of a move (one box)": ("≤", 16), "redo of a move (one box)": ("≤", 16),
                     "CPU while idle after open (web process)": ("≤", 0),
                     "CPU while idle after the edits (web process)": ("≤", 0)},
    "objects-50000": {"select all": ("≤", 1000), "everything: one mouse move while dragging": ("≤", 1000),
                      "everything: mouse-up": ("≤", 1000), "undo of the move of everything": ("≤", 1000),
                      "delete everything": ("≤", 1000), "undo of the delete": ("≤", 1000),
                      "paste of 5,000 objects": ("≤", 500)},
}
COMMAND_UNITS = {"frames on screen": ("fps", 1), "CPU while idle": ("ms of CPU", 0), "(objects)": ("objects", 0)}


def commands(session, runs, idle_seconds=10, timeout=60):
    """The editor's commands in the real app and headless Chromium, from the
    input to the last frame on screen (bench/harness/commands.py)."""
    import commands as cmd
    documents = cmd.make_documents(os.path.join(session.build_dir, "bench-documents"))
    with open(cmd.PROBE) as f:
        folder = session.editor_page("editor-commands", scripts=("ready.js", "probe.js"), files={"probe.js": f.read()})
    shell = b.Tarnwick(session, {}, "Tarnwick")
    content = os.path.join(session.build_dir, "share", "tarnwick", "WebContent")
    # TARNWICK_BENCH_DOCUMENTS=diagram-2000,... measures only those documents.
    chosen = [n for n in os.environ.get("TARNWICK_BENCH_DOCUMENTS", "").split(",") if n in cmd.DOCUMENTS]
    documents_measured = {n: d for n, d in cmd.DOCUMENTS.items() if not chosen or n in chosen}
    ours = {name: [] for name in documents_measured}
    theirs = {name: [] for name in documents_measured}
    size = None
    for run in range(runs):
        for name in documents_measured:
            print(f"…   {name}, run {run + 1} of {runs}", file=sys.stderr, flush=True)
            one = cmd.Run(session, shell, folder, documents, name, idle_seconds, timeout)
            try:
                one.measure()
            except Exception as error:  # a run that does not finish keeps what it measured
                one.notes.append(f"did not finish: {str(error).splitlines()[0][:120]}")
            ours[name].append(one)
            # Chromium's viewport is the app's page size, so its canvas is the app's.
            if size is None and getattr(one, "ut", None) and getattr(one.ut, "inner", None):
                size = one.ut.inner
            got = cmd.chromium_commands(documents, content, name, 1, idle_seconds, timeout,
                                        size or {"width": 1400, "height": 860})
            theirs[name].extend(got.get("runs", []) or [{"samples": {}, "notes": [got.get("error", "no result")]}])
    shell.remove()
    sections = []
    for name, doc in documents_measured.items():
        keys = []
        for r in ours[name]:
            keys += [k for k in r.samples if k not in keys]
        for r in theirs[name]:
            keys += [k for k in r["samples"] if k not in keys]
        notes_ours = sorted({n for r in ours[name] for n in r.notes})
        notes_theirs = sorted({n for r in theirs[name] for n in r["notes"]})
        for key in keys:
            unit, digits = next((u for mark, u in COMMAND_UNITS.items() if mark in key), ("ms", 0))
            rows = [Row("Tarnwick (WebKitGTK, frames by X Damage)", [v for r in ours[name] for v in r.samples.get(key, [])],
                        unit, digits, note=f"{sum(key in r.samples for r in ours[name])} of {runs} runs"),
                    Row("Chromium headless (screencast frames)", [v for r in theirs[name] for v in r["samples"].get(key, [])],
                        unit, digits, note=f"{sum(key in r['samples'] for r in theirs[name])} of {runs} runs")]
            target = COMMAND_TARGETS.get(name, {}).get(key)
            value = rows[0].stats.median
            if not target:
                text, verdict = "reported", "reported"
            elif target[0] == "≥":
                text = f"≥ {target[1]} {unit}"
                verdict = "not measured" if value is None else ("met" if value >= target[1] else "missed") + f" ({value:.1f})"
            else:
                text = f"≤ {target[1]} {unit}"
                verdict = ("not measured" if value is None else
                           ("met" if value <= target[1] else "missed") + f" ({value:.0f} {unit})")
            notes = ["Chromium: Ctrl+S until the page posts the file to the native side (nothing writes it there)."] \
                if key.startswith("save") else []
            title = key.replace("CPU while idle", f"CPU used in {idle_seconds} s idle")
            sections.append(Section(f"{doc['title']}: {title}", rows, text, verdict, notes))
        if sections and (notes_ours or notes_theirs):
            sections[-1].notes += [f"Tarnwick, {doc['title']}: " + "; ".join(notes_ours)] if notes_ours else []
            sections[-1].notes += [f"Chromium, {doc['title']}: " + "; ".join(notes_theirs)] if notes_theirs else []
    return sections


ALL["commands"] = commands
