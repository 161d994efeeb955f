#!/usr/bin/python3
"""Download benchmark: a file of SIZE_MIB (1024 by default) served on 127.0.0.1, fetched by
`curl -o` and by Trellin's download path (download_fetch); prints the throughput of each, the
ratio, and Trellin's peak RSS.

    bench/download_bench.py BUILD_DIR [SIZE_MIB]
"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

build = Path(sys.argv[1])
size_mib = int(sys.argv[2]) if len(sys.argv) > 2 else 1024
work = Path(tempfile.mkdtemp(prefix="trellin-bench-"))
served = work / "served"
served.mkdir()
(work / "out").mkdir()
with open(served / "big.bin", "wb") as f:
    block = os.urandom(1 << 20)
    for _ in range(size_mib):
        f.write(block)


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=str(served), **kwargs)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
url = f"http://127.0.0.1:{server.server_address[1]}/big.bin"


def timed(command):
    start = time.monotonic()
    result = subprocess.run(command, capture_output=True, text=True, check=True)
    return time.monotonic() - start, result.stdout


try:
    curl_seconds, _ = timed(["curl", "-s", "-o", str(work / "out" / "curl.bin"), url])
    ours_seconds, ours = timed([str(build / "bench" / "download_fetch"), url, str(work / "out"), "ours.bin"])
    assert (work / "out" / "ours.bin").stat().st_size == size_mib << 20
    peak = int(ours.split()[-1])
    print(f"file {size_mib} MiB")
    print(f"curl -o   {size_mib / curl_seconds:8.1f} MiB/s")
    print(f"trellin   {size_mib / ours_seconds:8.1f} MiB/s  ({curl_seconds / ours_seconds:.2f}x curl)")
    print(f"trellin peak RSS {peak / 1024:.1f} MiB")
finally:
    server.shutdown()
    subprocess.run(["rm", "-rf", str(work)])
