#!/usr/bin/env python3
"""Per-process PSS medians (UI, network and web process) from a startup.py result file, beside
the harness's own table: the UI process is the program itself, the rest are WebKit's."""
import json
import statistics
import sys


def main(path):
    data = json.load(open(path))
    by_program = {}
    for run in data["runs"]:
        if not run.get("ok"):
            continue
        programs = by_program.setdefault(run["program"], {})
        for comm, (count, pss_kib) in run["prog"]["by_comm"].items():
            kind = "web" if comm.startswith("WebKitWebProces") else "network" if comm.startswith("WebKitNetwork") else "ui"
            programs.setdefault(kind, []).append(pss_kib / 1024)
        programs.setdefault("footprint", []).append(run["prog"].get("footprint_kib", 0) / 1024)  # 0: --no-footprint
        programs.setdefault("load", []).append(run["load_ms"])
    print("| program | load ms | footprint MiB | UI PSS MiB | web PSS MiB | network PSS MiB |")
    print("|---|---|---|---|---|---|")
    for name, kinds in by_program.items():
        median = lambda kind: statistics.median(kinds.get(kind, [0]))
        print(f"| {name} | {median('load'):.0f} | {median('footprint'):.1f} | {median('ui'):.1f} "
              f"| {median('web'):.1f} | {median('network'):.1f} |")


if __name__ == "__main__":
    main(sys.argv[1])
