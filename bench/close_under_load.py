#!/usr/bin/python3
"""Closing under heavy load: while BUSY spinning processes per core keep every core busy, the
window manager's close button (a _NET_CLOSE_WINDOW request to openbox, which sends the window
WM_DELETE_WINDOW) is pressed on the app's page, TRIES times each:

- with nothing to lose: the time from the request to the program's end, status 0 (goal: 2 s);
- with typed text: the time until "Leave page?" asks, then Leave ends the program with status 0.

Prints every figure and the summary; exits 1 when a close took longer than the goal, ended with
another status, or "Leave page?" did not ask.

    bench/close_under_load.py BUILD_DIR [TRIES] [BUSY]      (defaults: 5 tries, 2 per core)
"""
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

GOAL_SECONDS = 2.0

# A network namespace of its own (only loopback) keeps the fixed port of the shared test harness
# away from tests that other people run on this machine; the X sockets go private with it.
if os.geteuid() == 0 and not os.environ.get("TRELLIN_BENCH_NETNS"):
    os.environ["TRELLIN_BENCH_NETNS"] = "1"
    setup = ("ip link set lo up && mkdir -p /tmp/.X11-unix && mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix"
             " && { [ ! -d /var/lib/xkb ] || mount -t tmpfs tmpfs /var/lib/xkb; } && exec \"$@\"")
    try:
        os.execvp("unshare", ["unshare", "--net", "--mount", "--", "sh", "-c", setup, "sh",
                              sys.executable, *sys.argv])
    except OSError:
        pass  # no unshare: run beside everything else

if len(sys.argv) < 2:
    sys.exit(__doc__)
BUILD = Path(sys.argv[1]).resolve()
TRIES = int(sys.argv[2]) if len(sys.argv) > 2 else 5
BUSY = int(sys.argv[3]) if len(sys.argv) > 3 else 2
E2E = Path(__file__).resolve().parent.parent / "tests" / "e2e"
os.environ["TRELLIN_E2E_BIN"] = str(BUILD / "tests" / "e2e")
os.environ.setdefault("ASAN_OPTIONS", "detect_leaks=0")
sys.path.insert(0, str(E2E))

from harness import Session  # noqa: E402
from test_unsaved_work import APP, answer, type_into_text, wait_question  # noqa: E402


def press_close_button(app):
    """Asks the window manager to close the window, as its close button does."""
    from Xlib import X, display, protocol
    connection = display.Display(app.session.display.name)
    try:
        root = connection.screen().root
        window = connection.create_resource_object("window", int(app.window))
        event = protocol.event.ClientMessage(window=window, client_type=connection.intern_atom("_NET_CLOSE_WINDOW"),
                                             data=(32, [X.CurrentTime, 2, 0, 0, 0]))
        root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        connection.sync()
    finally:
        connection.close()


def start(session):
    session.server.clear_reports()
    session.server.start_page = "/browser/unsaved.html"
    app = session.launch(APP)
    app.wait_window(timeout=120)
    session.server.wait_report("ready", timeout=120)
    return app


def nothing_to_lose():
    """Seconds from the close button to the program's end, and its status."""
    with Session(wm=True) as session:
        app = start(session)
        pressed = time.monotonic()
        press_close_button(app)
        status = app.wait(timeout=60)
        return time.monotonic() - pressed, status


def leave_page():
    """Seconds until "Leave page?" asks (None when it never did), and the status after Leave."""
    with Session(wm=True) as session:
        app = start(session)
        type_into_text(app, session.server, timeout=120)
        pressed = time.monotonic()
        press_close_button(app)
        try:
            dialog = wait_question(app, 60)
        except (AssertionError, TimeoutError):
            app.stop()
            return None, app.process.returncode
        asked = time.monotonic() - pressed
        answer(app, dialog, "alt+l")
        return asked, app.wait(timeout=60)


def main():
    cores = os.cpu_count() or 1
    busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(cores * BUSY)]
    print(f"{len(busy)} busy processes on {cores} cores, {TRIES} tries each", flush=True)
    closes, questions, failures = [], [], []
    try:
        for attempt in range(1, TRIES + 1):
            took, status = nothing_to_lose()
            closes.append(took)
            print(f"try {attempt}: nothing to lose: ended in {took * 1000:.0f} ms, status {status}", flush=True)
            if status != 0 or took > GOAL_SECONDS:
                failures.append(f"try {attempt}: close took {took:.2f} s with status {status}")
            asked, status = leave_page()
            if asked is None:
                print(f"try {attempt}: typed text: Leave page? did NOT ask (status {status})", flush=True)
                failures.append(f"try {attempt}: Leave page? did not ask")
                continue
            questions.append(asked)
            print(f"try {attempt}: typed text: Leave page? asked after {asked * 1000:.0f} ms; "
                  f"Leave ended it with status {status}", flush=True)
            if status != 0:
                failures.append(f"try {attempt}: Leave ended the program with status {status}")
    finally:
        for process in busy:
            process.kill()
            process.wait(10)

    def figures(values):
        ms = [v * 1000 for v in values]
        return f"min {min(ms):.0f} ms, median {statistics.median(ms):.0f} ms, max {max(ms):.0f} ms"

    print(f"close with nothing to lose: {figures(closes)} (goal {GOAL_SECONDS:.0f} s)")
    if questions:
        print(f"Leave page? asked {len(questions)} of {TRIES} times: {figures(questions)}")
    else:
        print(f"Leave page? asked 0 of {TRIES} times")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
