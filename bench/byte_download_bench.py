#!/usr/bin/python3
"""Byte-download benchmark: a page hands SIZE_MIB (20 by default) of bytes to
download_file_by_binary through the real bridge; prints the time from the call to its answer and
the app's peak RSS above its RSS just before the call.

    unshare --net --mount -- sh -c 'ip link set lo up && mount -t tmpfs tmpfs /tmp/.X11-unix &&
        bench/byte_download_bench.py BUILD_DIR [SIZE_MIB]'

BUILD_DIR is a build with the tests (for its trellin-e2e-downloads); use a build without
sanitizers for figures that mean anything.
"""
import json
import os
import sys
import time
import urllib.parse
from pathlib import Path

build = Path(sys.argv[1]).resolve()
size_mib = int(sys.argv[2]) if len(sys.argv) > 2 else 20
os.environ["TRELLIN_E2E_BIN"] = str(build / "tests/e2e")
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests/e2e"))
from harness import Session  # noqa: E402


def rss_kib(pid, field):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


calls = [["big", "bytes", {"size": size_mib << 20, "filename": "big.bin"}]]
with Session() as s:
    s.server.start_page = "/downloads/run.html?calls=" + urllib.parse.quote(json.dumps(calls))
    app = s.launch("downloads")
    app.wait_window()
    s.server.wait_report("ready", timeout=120)
    idle = rss_kib(app.pid, "VmRSS")
    started = time.monotonic()
    answer = s.server.wait_report("answer:big", timeout=600)
    elapsed = time.monotonic() - started
    peak = rss_kib(app.pid, "VmHWM")
    saved = s.home.downloads / "big.bin"
    print(f"answer: {answer}")
    print(f"size: {size_mib} MiB, saved {saved.stat().st_size if saved.exists() else 0} bytes")
    print(f"time from page call to answer: {elapsed:.2f} s")
    print(f"app peak RSS {peak / 1024:.1f} MiB, {(peak - idle) / 1024:.1f} MiB above its RSS before the call")
    app.stop()
