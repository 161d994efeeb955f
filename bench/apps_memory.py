#!/usr/bin/python3
"""Memory of several made apps open at once, beside as many bare WebKitGTK windows: 1, 2, 4 and 8
apps, each of a different local site (its own loopback address), the footprint of everything they
started (distinct resident pages, shared libraries counted once) once the pages have settled, and
the slope: what each extra app adds. Then one app of an animated page: the CPU it takes visible
and hidden, and its footprint before and after it has been hidden for a while.

    bench/apps_memory.py BUILD_DIR [--counts 1,2,4,8] [--variant NAME=VAR=VALUE ...]

BUILD_DIR is a configured and built tree (a Release build), installed into a temporary prefix;
the apps are made from it with trellin-make-app. Each --variant runs the apps again with one
environment variable set, e.g. --variant composited=TRELLIN_DRAWING=gpu; --spike adds the shared-process
spike (bench/shared_processes_spike.c), one process for all the sites. The shared harness
(../shared/bench, or TRELLIN_BENCH_HARNESS) gives the display, the bus and the footprint; run as
root, which the footprint's page map needs. Every figure is a median of --rounds.
"""

import argparse
import functools
import http.server
import json
import random
import os
import shutil
import signal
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
HARNESS = Path(os.environ.get("TRELLIN_BENCH_HARNESS", SOURCE_DIR.parent / "shared" / "bench"))
sys.path.insert(0, str(HARNESS))
import startup  # noqa: E402  the shared harness: Xvfb, bus, process tree, footprint

PORT = 18790
SITES = 8
ANIMATED = SITES + 1  # the loopback address of the animated site

# A page with some text, a list and a form: what a small app shows, the same on every site but for
# its name. The animated site starts on a page of photos (decoded, some 30 MiB of pixels) and goes
# on to a page that moves a box every frame, as a spinner or a progress bar would: the first page
# stays in the engine's back/forward cache, as the pages of a site that navigates do.
PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>{name}</title>
<link rel="manifest" href="/manifest.json"></head><body>
<h1>{name}</h1><p>{text}</p><ul>{items}</ul><form><input name="q" placeholder="Search"><button>Go</button></form>
<script>addEventListener("load", () => setTimeout(() => fetch("/loaded", {{method: "POST"}}), 100));</script>
</body></html>"""
PHOTOS = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Photos</title></head><body>
{images}<script>addEventListener("load", () => setTimeout(() => {{ location.href = "/animated"; }}, 500));</script>
</body></html>"""
PHOTO_COUNT = 8
ANIMATION = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Animated</title>
<link rel="manifest" href="/manifest.json"><style>
#box {{ position: absolute; width: 120px; height: 120px; background: #3574c4; border-radius: 16px; }}
</style></head><body><div id="box"></div><script>
const box = document.getElementById("box");
function frame(t) {{
    box.style.transform = `translate(${{200 + 150 * Math.cos(t / 300)}}px, ${{200 + 150 * Math.sin(t / 300)}}px) rotate(${{t / 10}}deg)`;
    requestAnimationFrame(frame);
}}
requestAnimationFrame(frame);
addEventListener("load", () => setTimeout(() => fetch("/loaded", {{method: "POST"}}), 100));
</script></body></html>"""


def png(side, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + pixels[row * side * 4:(row + 1) * side * 4] for row in range(side))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))


@functools.cache
def photo():
    side = 1024
    return png(side, random.Random(7).randbytes(side * side * 4))


class Site(http.server.BaseHTTPRequestHandler):
    loaded = {}  # host -> times the page said it loaded
    lock = threading.Lock()

    def host(self):
        return self.headers.get("Host", "").split(":")[0]

    def do_GET(self):
        host = self.host()
        index = int(host.rsplit(".", 1)[-1]) if host.startswith("127.0.0.") else 0
        name = "Animated" if index == ANIMATED else f"Bench Site {index}"
        if self.path == "/manifest.json":
            body, kind = json.dumps({"name": name, "display": "standalone"}).encode(), "application/manifest+json"
        elif self.path.startswith("/photo-"):
            body, kind = photo(), "image/png"
        elif index == ANIMATED and self.path == "/animated":
            body, kind = ANIMATION.format().encode(), "text/html"
        elif self.path == "/":
            if index == ANIMATED:
                images = "".join(f'<img src="/photo-{i}.png" width="256">' for i in range(PHOTO_COUNT))
                body = PHOTOS.format(images=images).encode()
            else:
                items = "".join(f"<li>Item {i} of {name}</li>" for i in range(40))
                body = PAGE.format(name=name, text="Lorem ipsum dolor sit amet. " * 30, items=items).encode()
            kind = "text/html"
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        with Site.lock:
            Site.loaded[self.host()] = Site.loaded.get(self.host(), 0) + 1
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    address_family = __import__("socket").AF_INET
    daemon_threads = True


def serve():
    # 0.0.0.0 answers every loopback address, one site each.
    server = Server(("0.0.0.0", PORT), Site)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def url(index):
    return f"http://127.0.0.{index}:{PORT}/"


def make_apps(build_dir, root):
    install = root / "install"
    subprocess.run(["cmake", "--install", build_dir, "--prefix", install], check=True, capture_output=True)
    apps = {}
    env = {**os.environ, "HOME": str(root / "maker-home")}
    for index in [*range(1, SITES + 1), ANIMATED]:
        prefix = root / f"app-{index}"
        result = subprocess.run([install / "bin/trellin-make-app", url(index), "--prefix", prefix, "--tray", "off"],
                                capture_output=True, text=True, env=env)
        if result.returncode != 0:
            sys.exit(f"trellin-make-app failed for {url(index)}:\n{result.stdout}{result.stderr[-3000:]}")
        (entry,) = (prefix / "share/applications").glob("*.desktop")
        executable = next(line.split("=", 1)[1].split()[0] for line in entry.read_text().splitlines()
                          if line.startswith("Exec="))
        apps[index] = (executable, entry.stem)
    return apps


class Round:
    """A fresh home and bus for a set of programs on the shared display."""

    def __init__(self, display, root, extra_env):
        self.home = Path(tempfile.mkdtemp(prefix="home-", dir=root))
        (self.home / ".config").mkdir()
        self.env = {key: value for key, value in os.environ.items() if not key.startswith(("XDG_", "DBUS_"))}
        self.env.update(HOME=str(self.home), DISPLAY=display, GDK_BACKEND="x11", NO_AT_BRIDGE="1",
                        XDG_RUNTIME_DIR=str(self.home / "run"), **extra_env)
        (self.home / "run").mkdir(mode=0o700)
        self.bus, address = startup.start_dbus(self.env)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.processes = []

    def start(self, command):
        self.processes.append(subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL, start_new_session=True))

    def tree(self):
        return startup.descendants([p.pid for p in self.processes], startup.ppid_map())

    def footprint_mib(self):
        return startup.footprint_kib(self.tree()) / 1024

    def pss_by_process(self):
        """MiB of PSS for the UI, web and network processes."""
        kinds = {}
        for comm, (_, pss_kib) in startup.sample(self.tree())["by_comm"].items():
            kind = "web" if comm.startswith("WebKitWebProces") else "net" if comm.startswith("WebKitNetwork") else "ui"
            kinds[kind] = kinds.get(kind, 0) + pss_kib / 1024
        return " ".join(f"{kind} {mib:.0f}" for kind, mib in sorted(kinds.items()))

    def cpu_seconds(self):
        return sum(startup.cpu_ticks(pid) or 0 for pid in self.tree()) / os.sysconf("SC_CLK_TCK")

    def close(self):
        for process in self.processes:
            with __import__("contextlib").suppress(ProcessLookupError):
                os.killpg(process.pid, signal.SIGTERM)
        for process in self.processes:
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        self.bus.terminate()
        self.bus.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def wait_loaded(hosts, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with Site.lock:
            if all(Site.loaded.get(host, 0) for host in hosts):
                return
        time.sleep(0.05)
    sys.exit(f"not every page loaded: {sorted(hosts)}")


def open_apps(display, root, commands, hosts, env, settle):
    with Site.lock:
        Site.loaded.clear()
    session = Round(display, root, env)
    try:
        for command in commands:
            session.start(command)
        wait_loaded(hosts)
        time.sleep(settle)
        return session.footprint_mib()
    finally:
        session.close()


def action(session, app_id, name):
    object_path = "/" + app_id.replace(".", "/").replace("-", "_")
    subprocess.run(["gdbus", "call", "--session", "--dest", app_id, "--object-path", object_path,
                    "--method", "org.freedesktop.Application.ActivateAction", name, "[]", "{}"],
                   env=session.env, check=True, capture_output=True)


def animated(display, root, app, env, settle, window, hidden_wait, observe):
    with Site.lock:
        Site.loaded.clear()
    session = Round(display, root, {"TRELLIN_HIDDEN_RELEASE_SECONDS": str(hidden_wait), **env})
    try:
        executable, app_id = app
        session.start([executable])
        wait_loaded({f"127.0.0.{ANIMATED}"})
        time.sleep(settle)
        before = session.cpu_seconds()
        time.sleep(window)
        visible = (session.cpu_seconds() - before) / window
        shown = session.footprint_mib()
        print(f"shown: PSS {session.pss_by_process()}", file=sys.stderr)
        action(session, app_id, "toggle-window")
        time.sleep(2)
        before = session.cpu_seconds()
        time.sleep(window)
        hidden = (session.cpu_seconds() - before) / window
        time.sleep(max(0, hidden_wait + observe - window - 2))
        hidden_footprint = session.footprint_mib()
        print(f"hidden: PSS {session.pss_by_process()}", file=sys.stderr)
        action(session, app_id, "toggle-window")
        return {"cpu visible": visible, "cpu hidden": hidden, "footprint shown": shown,
                "footprint hidden": hidden_footprint}
    finally:
        session.close()


def print_footprints(footprints, counts, rounds):
    median = statistics.median
    print("footprint MiB (median of %d rounds), distinct resident pages of all processes" % rounds)
    print(f"| program | {' | '.join(map(str, counts))} | per extra app (1 to 4) | per extra app (1 to {counts[-1]}) |")
    print("|---|" + "---|" * (len(counts) + 2))
    for name, by_count in footprints.items():
        figures = [median(by_count[count]) for count in counts]
        slope = lambda last: (median(by_count[last]) - figures[0]) / (last - counts[0]) if last in by_count else 0
        print(f"| {name} | {' | '.join(f'{f:.0f}' for f in figures)} | {slope(4):.1f} | {slope(counts[-1]):.1f} |")
    base = footprints["bare"]
    for name, by_count in footprints.items():
        if name != "bare":
            ratio = " ".join(f"x{count}: {median(by_count[count]) / median(base[count]):.2f}" for count in counts)
            print(f"{name} / bare: {ratio}")
    print()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("--counts", default="1,2,4,8")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--settle", type=float, default=8.0, help="seconds after the last page loaded")
    parser.add_argument("--cpu-window", type=float, default=10.0, help="seconds of CPU measured")
    parser.add_argument("--hidden-wait", type=int, default=10, help="seconds hidden before the app gives memory back")
    parser.add_argument("--observe", type=int, default=20, help="seconds after giving memory back to measure it")
    parser.add_argument("--variant", action="append", default=[], metavar="NAME=VAR=VALUE")
    parser.add_argument("--spike", help="bench/shared_processes_spike: one UI process for every site")
    parser.add_argument("--bare", default=str(HARNESS / "ref" / "bare"))
    args = parser.parse_args()
    counts = [int(count) for count in args.counts.split(",") if count]
    variants = {"trellin": {}}
    for variant in args.variant:
        name, variable, value = variant.split("=", 2)
        variants[name] = {variable: value}

    server = serve()
    xvfb, display = startup.start_xvfb()
    root = Path(tempfile.mkdtemp(prefix="apps-memory-"))
    try:
        apps = make_apps(args.build_dir, root)
        # name -> the commands that open `count` sites
        programs = {"bare": lambda count: [[args.bare, url(index)] for index in range(1, count + 1)]}
        for name in variants:
            programs[name] = lambda count: [[apps[index][0]] for index in range(1, count + 1)]
        if args.spike:
            programs["spike"] = lambda count: [[args.spike, *map(url, range(1, count + 1))]]
        footprints = {}
        for round_ in range(args.rounds):
            for count in counts:
                hosts = {f"127.0.0.{index}" for index in range(1, count + 1)}
                for name, command in programs.items():
                    env = variants.get(name, {})
                    figure = open_apps(display, root, command(count), hosts, env, args.settle)
                    footprints.setdefault(name, {}).setdefault(count, []).append(figure)
                    print(f"round {round_ + 1}: {name} x{count}: {figure:.1f} MiB", file=sys.stderr)
        animation = {}
        for round_ in range(args.rounds):
            for name, env in variants.items():
                figures = animated(display, root, apps[ANIMATED], env, args.settle, args.cpu_window, args.hidden_wait,
                                   args.observe)
                for key, value in figures.items():
                    animation.setdefault(name, {}).setdefault(key, []).append(value)
    finally:
        xvfb.terminate()
        xvfb.wait()
        server.shutdown()
        shutil.rmtree(root, ignore_errors=True)

    median = statistics.median
    if counts:
        print_footprints(footprints, counts, args.rounds)
    print("animated page, one app (median of %d rounds)" % args.rounds)
    print("| program | CPU visible (cores) | CPU hidden (cores) | footprint shown MiB | footprint hidden MiB |")
    print("|---|---|---|---|---|")
    for name, figures in animation.items():
        print(f"| {name} | {median(figures['cpu visible']):.2f} | {median(figures['cpu hidden']):.3f} "
              f"| {median(figures['footprint shown']):.0f} | {median(figures['footprint hidden']):.0f} |")


if __name__ == "__main__":
    main()
