#!/usr/bin/python3
"""Blob download benchmark: a page makes a blob of each SIZE_MIB and clicks a script-made link
to it, as sites do to save what they generate. Prints, per size, the time from the click to the
Success toast, the longest gap in the page's timer ticks meanwhile (a long task of the page's main
thread), and how far the memory of the app and of all its processes (the web engine's included)
rose above what it was just before the click.

    unshare --net --mount -- sh -c 'ip link set lo up && mount -t tmpfs tmpfs /tmp/.X11-unix &&
        bench/blob_download_bench.py BUILD_DIR [SIZE_MIB ...]'

BUILD_DIR is a build with the tests (for its trellin-e2e-downloads), without sanitizers.
"""
import os
import sys
import threading
import time
from pathlib import Path

build = Path(sys.argv[1]).resolve()
sizes = [int(a) for a in sys.argv[2:]] or [1, 10, 50]
os.environ["TRELLIN_E2E_BIN"] = str(build / "tests/e2e")
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests/e2e"))
from harness import Session, descendants  # noqa: E402


def rss_kib(pid):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


class Sampler:
    def __init__(self, pid):
        self.pid, self.peak_app, self.peak_all, self.running = pid, 0, 0, True
        self.members = [pid] + descendants(pid)
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            app = rss_kib(self.pid)
            self.peak_app = max(self.peak_app, app)
            self.peak_all = max(self.peak_all, sum(rss_kib(p) for p in self.members))
            time.sleep(0.01)

    def stop(self):
        self.running = False
        self.thread.join()


print(f"{'MiB':>6} {'click to toast':>15} {'longest task':>13} {'app RSS rise':>13} {'all processes':>14}  toast")
for size in sizes:
    with Session() as s:
        s.server.start_page = f"/downloads/blob_bench.html?mib={size}"
        app = s.launch("downloads")
        app.wait_window()
        s.server.wait_report("ready", timeout=600)
        # The page clicks 2 s after it is ready: the figures before that are the base.
        members = [app.pid] + descendants(app.pid)
        idle_app, idle_all = rss_kib(app.pid), sum(rss_kib(p) for p in members)
        sampler = Sampler(app.pid)
        try:
            result = s.server.wait_report("result", timeout=600)
        except TimeoutError:
            result = {"ms": float("nan"), "longestGapMs": float("nan"), "toast": "none (no answer in 600 s)"}
        time.sleep(0.3)
        sampler.stop()
        saved = s.home.downloads / "bench.bin"
        complete = saved.exists() and saved.stat().st_size == size << 20
        print(f"{size:6d} {result['ms']:12.0f} ms {result['longestGapMs']:10.0f} ms "
              f"{(sampler.peak_app - idle_app) / 1024:9.1f} MiB {(sampler.peak_all - idle_all) / 1024:10.1f} MiB  "
              f"{result['toast'][:20]}{'' if complete else ' (file incomplete)'}", flush=True)
        app.stop()
