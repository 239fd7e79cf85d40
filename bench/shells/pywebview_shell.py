"""The Python web-view peer: one window showing the benchmark page.

    pywebview_shell.py URL                      show the page
    pywebview_shell.py --eval-file FILE URL     after loading, hand FILE to the
        page as a PNG data URL through evaluate_js (the peer's way into the page)
        and print "eval <ms>" a run, for --runs runs
    pywebview_shell.py --call-bytes N URL       after loading, have the page call
        a Python API function with an N-character string; prints
        "call <ms> <characters that arrived>" or "call dropped" after 10 s

Run it with Debian's /usr/bin/python3 so that the GTK backend is used.
"""

import argparse
import base64
import threading
import time

import webview
import webview.window

# pywebview turns a file:// URL into its folder (it keeps only the directory of
# the path); the page needs its own file and its query string, as given.
webview.window.resolve_url = lambda url, should_serve: url


class Api:
    def __init__(self):
        self.arrived = threading.Event()
        self.length = 0

    def sink(self, text):
        self.length = len(text)
        self.arrived.set()
        return self.length


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--eval-file")
    parser.add_argument("--call-bytes", type=int)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("url")
    args = parser.parse_args()
    api = Api()
    window = webview.create_window("Peer", args.url, width=1728, height=972, js_api=api)

    def payloads():
        window.loaded.wait()
        time.sleep(0.5)
        if args.eval_file:
            with open(args.eval_file, "rb") as f:
                data = f.read()
            for _ in range(args.runs):
                started = time.monotonic()
                script = "window.sink('data:image/png;base64," + base64.b64encode(data).decode("ascii") + "')"
                window.evaluate_js(script)
                print(f"eval {(time.monotonic() - started) * 1000:.1f} {len(script)}", flush=True)
                time.sleep(0.3)
        elif args.call_bytes:
            for _ in range(args.runs):
                api.arrived.clear()
                started = time.monotonic()
                window.evaluate_js(f"pywebview.api.sink('A'.repeat({args.call_bytes})); 0")
                if api.arrived.wait(10):
                    print(f"call {(time.monotonic() - started) * 1000:.1f} {api.length}", flush=True)
                else:
                    print("call dropped", flush=True)
        else:
            return
        window.destroy()

    webview.start(payloads, gui="gtk")


if __name__ == "__main__":
    main()
