"""The editor with a 2,000-object document in the real app (WebKitGTK), as
bench/page/run.mjs measures it in Chromium: open, and full redraws.

    /usr/bin/python3 bench/page/webkitgtk/run.py [--runs N] [--objects N] [--build DIR]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(os.path.dirname(here)))
sys.path.insert(0, os.path.join(root, "tests", "desktop"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--objects", type=int, default=2000)
    parser.add_argument("--build", default=os.path.join(root, "build"))
    args = parser.parse_args()
    os.environ["TARNWICK_BUILD_DIR"] = args.build
    import harness

    document = subprocess.run(
        ["node", "--input-type=module", "-e",
         f"import {{ bigProject }} from './tests/page/fixtures.mjs'; "
         f"process.stdout.write(JSON.stringify(bigProject({args.objects})));"],
        cwd=root, capture_output=True, text=True, check=True).stdout
    page = os.path.join(args.build, "share", "tarnwick", "WebContent")
    with open(os.path.join(page, "index.html"), encoding="utf-8") as f:
        index = f.read().replace('<script type="module" src="app.js"></script>',
                                 '<script type="module" src="app.js"></script>\n  <script src="bench.js"></script>')
    opens, redraws, flushed = [], [], []
    for _ in range(args.runs):
        display = harness.Display()
        runtime = tempfile.mkdtemp(prefix="tarnwick-bench-")
        os.chmod(runtime, 0o700)
        tree = harness.Tree(page_dir=page, page_files={"index.html": index, "doc.json": document})
        shutil.copy(os.path.join(here, "bench.js"), tree.content)
        app = harness.App(tree, display, runtime_dir=runtime)
        try:
            result = app.wait_for_report("bench", timeout=120)
        finally:
            app.terminate()
            display.stop()
            tree.remove()
            shutil.rmtree(runtime, ignore_errors=True)
        if not result["ok"] or result["objects"] != args.objects:
            sys.exit(f"the document was not opened whole: {result['objects']} objects")
        opens.append(result["open"])
        redraws += result["redraws"]
        flushed += result["flushed"]

    def line(label, samples, target):
        q = statistics.quantiles(samples, n=4)
        median = statistics.median(samples)
        verdict = "within" if median < target else "OVER"
        print(f"{label:<16} median {median:.1f} ms (IQR {q[0]:.1f}–{q[2]:.1f}, range {min(samples):.1f}–"
              f"{max(samples):.1f}, n={len(samples)})  target < {target} ms: {verdict}")

    print(f"Editor with {args.objects} objects in the real app (WebKitGTK), {args.runs} runs")
    line("open", opens, 1000)
    line("redraw", redraws, 16)
    line("redraw, drawn", flushed, 16)


if __name__ == "__main__":
    main()
