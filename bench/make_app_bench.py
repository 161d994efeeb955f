#!/usr/bin/python3
"""From the command to an installed app: trellin-make-app (from an install tree) against
scripts/make-app (a build from source in a new build directory), for a local site with a Web App
Manifest (name and a 512 pixel icon), fetching included. Prints the median of the rounds.

    bench/make_app_bench.py BUILD_DIR [--rounds 5] [--source-rounds 1]

BUILD_DIR is a configured and built tree (a Release build, as a package would be made from), which
is installed into a temporary prefix first. --source-rounds 0 leaves scripts/make-app out.
"""

import argparse
import http.server
import json
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parent.parent


def png(side, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgba) * side for _ in range(side))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


SITE = {
    "/": ("text/html", b'<!DOCTYPE html><title>Bench Page</title><link rel="manifest" href="/manifest.json">'),
    "/manifest.json": ("application/manifest+json", json.dumps(
        {"name": "Bench Notes", "icons": [{"src": "/icon-512.png", "sizes": "512x512"}]}).encode()),
    "/icon-512.png": ("image/png", png(512, (30, 120, 200, 255))),
}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        content_type, body = SITE.get(self.path, ("text/plain", b""))
        self.send_response(200 if self.path in SITE else 404)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def timed(command, env):
    start = time.monotonic()
    result = subprocess.run([str(part) for part in command], capture_output=True, text=True, env=env)
    elapsed = time.monotonic() - start
    if result.returncode != 0:
        sys.exit(f"{command[0]} failed:\n{result.stdout}{result.stderr[-3000:]}")
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--source-rounds", type=int, default=1)
    args = parser.parse_args()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/"

    with tempfile.TemporaryDirectory(prefix="make-app-bench-") as root:
        root = Path(root)
        install = root / "install"
        subprocess.run(["cmake", "--install", args.build_dir, "--prefix", install], check=True, capture_output=True)
        results = {}
        runs = []
        for round_ in range(args.rounds):
            home = root / f"home-{round_}"
            env = {**os.environ, "HOME": str(home), "XDG_DATA_HOME": str(home / ".local/share")}
            runs.append(timed([install / "bin/trellin-make-app", url, "--prefix", root / f"prefix-{round_}"], env))
        results["trellin-make-app (installed, no compiler)"] = runs
        runs = []
        for round_ in range(args.source_rounds):
            runs.append(timed([SOURCE_DIR / "scripts/make-app", url, "--prefix", root / f"source-prefix-{round_}",
                               "--build-dir", root / f"build-{round_}", "--jobs", str(os.cpu_count() or 1)],
                              os.environ))
        if runs:
            results["scripts/make-app (source, new build directory)"] = runs
    server.shutdown()

    print(f"{'tool':50} {'rounds':>6} {'median s':>9} {'min s':>7} {'max s':>7}")
    for tool, runs in results.items():
        print(f"{tool:50} {len(runs):>6} {statistics.median(runs):>9.3f} {min(runs):>7.3f} {max(runs):>7.3f}")


if __name__ == "__main__":
    main()
