"""Runs the benchmarks under a private Xvfb and prints one Markdown table.

    bench/run [--runs N] [--only NAME,...] [--build DIR] [--before DIR]

Every figure is measured in the same run for Tarnwick, its peers and the bare
GTK 4 + WebKitGTK 6.0 window, interleaved run by run so that a busy machine
weighs on all of them alike; each shell's first run is a warm-up and is left
out. A figure is the median of the runs with their range.
"""

import sys
sys.dont_write_bytecode = True

import argparse
import os
import platform
import subprocess
import time

import benchlib as b
import figures


def machine():
    cpu = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        memory = int(f.readline().split()[1]) / 1024 / 1024
    webkit = subprocess.run(["pkg-config", "--modversion", "webkitgtk-6.0"], capture_output=True, text=True).stdout.strip()
    gtk = subprocess.run(["pkg-config", "--modversion", "gtk4"], capture_output=True, text=True).stdout.strip()
    try:
        with open("/etc/debian_version") as f:
            debian = f.read().strip()
    except OSError:
        debian = "?"
    load = os.getloadavg()
    return (f"{cpu}, {os.cpu_count()} CPUs, {memory:.0f} GiB; Debian {debian}, kernel {platform.release()}; "
            f"GTK {gtk}, WebKitGTK {webkit}; Xvfb 1920×1080, software GL; load average at start {load[0]:.1f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=7, help="measured runs per shell and figure (default 7)")
    parser.add_argument("--only", help="comma-separated figures: " + ",".join(figures.ALL))
    parser.add_argument("--build", required=True, help="the build folder (bin/tarnwick, bin/tarnwick_bench_floor)")
    parser.add_argument("--before", help="another build folder of Tarnwick (an earlier commit), measured beside it "
                                         "in the start, memory and editor figures")
    args = parser.parse_args()
    chosen = args.only.split(",") if args.only else list(figures.ALL)
    unknown = [name for name in chosen if name not in figures.ALL]
    if unknown:
        parser.error("unknown figure(s): " + ", ".join(unknown))

    started = time.monotonic()
    header = machine()
    session = b.Session(os.path.abspath(args.build), before_dir=os.path.abspath(args.before) if args.before else None)
    sections = []
    try:
        for name in chosen:
            print(f"… {name}", file=sys.stderr, flush=True)
            try:
                sections.extend(figures.ALL[name](session, args.runs))
            except Exception as error:  # one figure's failure leaves the others standing
                print(f"{name} failed: {error}", file=sys.stderr, flush=True)
                sections.append(figures.Section(name, [figures.Row("Tarnwick", [], "")], "—",
                                                f"not measured: {str(error).splitlines()[0][:120]}"))
    finally:
        session.stop()
    print(f"Measured {time.strftime('%Y-%m-%d')} on: {header}. "
          f"{args.runs} runs per shell and figure after a warm-up; median (range). "
          f"Total {time.monotonic() - started:.0f} s.\n")
    print(figures.summary(sections))
    for section in sections:
        print(section.detail())


if __name__ == "__main__":
    main()
