"""The figures: each function measures one or a few rows of the table."""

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


ALL = {
    "start": start_and_memory,
}
