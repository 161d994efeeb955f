#!/usr/bin/python3
"""What hostile input costs trellin-make-app: the page scan against Python's html.parser on pages
of the largest size it reads, and the icon tool's decoding of small hostile SVGs with and without
the limits it runs under (seconds and peak resident memory of the tool).

    bench/make_app_hostile_bench.py BUILD_DIR [--rounds 3]

BUILD_DIR holds a built trellin-icon-image.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(SOURCE_DIR / "scripts"))
from trellin_make_app import icons, site  # noqa: E402
from trellin_make_app.errors import IconError  # noqa: E402

SIZE = site.FETCH_LIMITS["page"]
PAGES = {
    "title then 2 MiB of <": "<title>T</title>" + "<" * (SIZE - 16),
    "unclosed title of <": "<title>" + "<" * (SIZE - 7),
    "2 MiB of <a": "<a" * (SIZE // 2),
    "2 MiB of links": '<link rel="icon" href="x.png">' * (SIZE // 30),
}
SVGS = {
    "morphology, 178 bytes": b'<svg xmlns="http://www.w3.org/2000/svg" width="2048" height="2048"><filter id="f">'
                             b'<feMorphology radius="1500"/></filter><rect width="2048" height="2048" '
                             b'filter="url(#f)"/></svg>',
    "3 blurs, 296 bytes": b'<svg xmlns="http://www.w3.org/2000/svg" width="4096" height="4096"><filter id="f" '
                          b'x="-9" y="-9" width="19" height="19">' + b'<feGaussianBlur stdDeviation="3000"/>' * 3 +
                          b'</filter><rect width="4096" height="4096" filter="url(#f)"/></svg>',
}


def timed(function, rounds):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def html_parser(name, limit=60):
    """Seconds Python's html.parser takes over the page, run apart so that it can be stopped at
    limit; None when it was."""
    script = (f"import html.parser, sys; sys.path.insert(0, {str(Path(__file__).parent)!r}); "
              f"from make_app_hostile_bench import PAGES; p = html.parser.HTMLParser(convert_charrefs=True); "
              f"p.feed(PAGES[{name!r}]); p.close()")
    start = time.perf_counter()
    try:
        subprocess.run([sys.executable, "-c", script], check=True, timeout=limit)
    except subprocess.TimeoutExpired:
        return None
    return time.perf_counter() - start


def unbounded(tool, path):
    """Seconds and peak MiB of the tool decoding path with no limit but a 120 s stop."""
    start = time.perf_counter()
    process = subprocess.Popen([tool, "check", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while True:
        pid, _, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            break
        if time.perf_counter() - start > 120:
            process.kill()
        time.sleep(0.05)
    process.returncode = 0  # reaped here, with its resource usage
    return time.perf_counter() - start, usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    tool = str(args.build_dir.resolve() / "trellin-icon-image")

    print("page scan (median seconds)          page_links   html.parser")
    for name, page in PAGES.items():
        parser_seconds = html_parser(name)
        print(f"  {name:34} {timed(lambda: site.page_links(page), args.rounds):10.3f} "
              + (f"{parser_seconds:12.3f}" if parser_seconds is not None else "    over 60"))

    print("icon decoding                        unbounded s   MiB    bounded s  outcome")
    with tempfile.TemporaryDirectory() as root:
        for name, svg in SVGS.items():
            path = Path(root) / "picture.svg"
            path.write_bytes(svg)
            seconds, peak = unbounded(tool, path)
            start = time.perf_counter()
            try:
                icons.decode_bounded([tool, "check", path])
                outcome = "accepted"
            except IconError as error:
                outcome = str(error)
            print(f"  {name:34} {seconds:10.1f} {peak:7.0f} {time.perf_counter() - start:10.1f}  {outcome}")


if __name__ == "__main__":
    main()
