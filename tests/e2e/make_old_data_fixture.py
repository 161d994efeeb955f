"""Makes fixtures/old_data_home/ and fixtures/old_data.json: the data directory that a build of
the app leaves behind after a user has used it, for test_old_data_directory.py to open with
another build.

    TRELLIN_E2E_BIN=<that build's tests/e2e directory> TRELLIN_E2E_PORT=47815 \\
        python3 tests/e2e/make_old_data_fixture.py [--built-by TEXT]

Run it in namespaces of its own, as trellin_e2e_test runs the tests (CMakeLists.txt), so the
port is free. With the "pages" test build and a window manager it runs the app twice in one
temporary home: the first run signs in to the site (its cookie) and stores a value in local
storage and IndexedDB; the second answers two permission questions (camera allowed, microphone
refused) and moves and resizes the window. Both runs end by the window's close button. The
app's two directories under ~/.config are then copied, without what the engine makes again by
itself (caches), and old_data.json records what the runs did and saw.
"""

import argparse
import json
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import BIN_DIR, ORIGIN, Session, wait_until  # noqa: E402
from test_permissions import BUTTONS, prompts  # noqa: E402
from test_window_state import settle  # noqa: E402

APP = "pages"
PRODUCT = "TrellinE2epages"
APP_ID = "org.trellin.E2e.pages"
FIXTURES = Path(__file__).resolve().parent / "fixtures"
STORED_TEXT = "written by the old build"
ANSWERS = {"camera": ("alt+a", "allowed"), "microphone": ("alt+d", "denied")}  # the key that answers, the outcome
# Neither the configured size (1200x700) nor the place a window manager picks by itself.
GEOMETRY = {"X": 230, "Y": 140, "WIDTH": 900, "HEIGHT": 560}
# What the engine makes again when it is missing: the HTTP cache, the cache storage of service
# workers and the HSTS list all live in cache/. The small salt files elsewhere stay: the names of
# per-origin directories and the device ids a page sees are derived from them.
LEFT_OUT = ("cache",)


def close(app):
    app.close_request()
    code = app.wait()
    if code != 0:
        raise RuntimeError(f"the app exited with {code}: {app.stderr}")


def store_site_data(session):
    session.server.clear_reports()
    session.server.start_page = "/storage/kept.html?store=" + STORED_TEXT.replace(" ", "%20")
    app = session.launch(APP)
    app.wait_window()
    if session.server.wait_report("stored", timeout=60) != STORED_TEXT:
        raise RuntimeError(f"the page stored something else: {session.server.reports('error')}")
    close(app)


def answer_and_place(session):
    session.server.clear_reports()
    session.server.start_page = "/browser/permissions.html"
    app = session.launch(APP)
    app.wait_window()
    session.server.wait_report("ready")
    settle(app)
    for kind, (key, expected) in ANSWERS.items():
        app.focus()
        app.xdotool("mousemove", "--window", app.window, BUTTONS[kind], 50)
        app.xdotool("click", 1)
        dialog = wait_until(lambda: prompts(app), 20, what=f"the question about {kind}")[0]
        app.xdotool("windowfocus", "--sync", dialog, check=False)
        app.xdotool("key", "--clearmodifiers", key)
        result = session.server.wait_report(kind)
        if result != expected:
            raise RuntimeError(f"{kind}: the page got {result!r}, not {expected!r}")
    app.xdotool("windowsize", app.window, GEOMETRY["WIDTH"], GEOMETRY["HEIGHT"])
    app.xdotool("windowmove", app.window, GEOMETRY["X"], GEOMETRY["Y"])
    wait_until(lambda: (app.geometry()["WIDTH"], app.geometry()["HEIGHT"]) == (GEOMETRY["WIDTH"], GEOMETRY["HEIGHT"]),
               what="the new size")
    geometry = settle(app)
    close(app)
    return geometry


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--built-by", default=str(BIN_DIR),
                        help="how to name the build in old_data.json (default: $TRELLIN_E2E_BIN)")
    arguments = parser.parse_args()

    with Session(wm=True) as session:
        store_site_data(session)
        geometry = answer_and_place(session)

        home = FIXTURES / "old_data_home"
        shutil.rmtree(home, ignore_errors=True)
        for name in (PRODUCT, APP_ID):
            shutil.copytree(session.home.config / name, home / ".config" / name,
                            ignore=shutil.ignore_patterns(*LEFT_OUT))
        permissions = (session.home.config / PRODUCT / "permissions").read_text().splitlines()

    record = {
        "built_by": arguments.built_by,
        "app": APP,
        "origin": ORIGIN,
        "stored_text": STORED_TEXT,
        "permissions": {kind: expected for kind, (_, expected) in ANSWERS.items()},
        "permission_lines": sorted(permissions),
        "geometry": geometry,
        "files": sorted(str(p.relative_to(home)) for p in home.rglob("*") if p.is_file()),
    }
    (FIXTURES / "old_data.json").write_text(json.dumps(record, indent=2) + "\n")
    print("\n".join(record["files"]))


if __name__ == "__main__":
    main()
