"""Damaged data files (the cookie, window-state and permissions files, the site's local storage
and IndexedDB): each gives one warning line naming it and what was done, its original is kept
beside it, and a mended cookie file keeps the logins made afterwards across restarts. Data files
of the wrong kind (a FIFO, a directory, a link to a device or out of the data directory, a huge
file) are kept aside unread, and the app starts as without them."""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import ACCOUNT_COOKIE, Session  # noqa: E402

APP = "main"
DATA = Path(".config/TrellinE2emain")
STATE = Path(".config/org.trellin.E2e.main/.window-state")

HEADER = (b"# HTTP Cookie File\n# http://www.netscape.com/newsref/std/cookie_spec.html\n"
          b"# This is a generated file!  Do not edit.\n# To delete cookies, use the Cookie Manager.\n\n")
ACCOUNT_LINE = b"#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t2112798921\taccount\te2e-member-0042\tLax\n"
OTHER_LINE = b"127.0.0.1\tFALSE\t/\tFALSE\t2112798921\ttheme\tdark\tLax\n"


def damaged(kind, whole):
    """The three ways a crash or a bad disk leaves a file."""
    if kind == "zero-filled":
        return bytes(4096)
    if kind == "cut in half":
        return whole[:len(whole) // 2 - 3]
    return os.urandom(3000)


class DamagedFilesTest(unittest.TestCase):
    def start(self, session, page="/storage/kept.html"):
        session.server.clear_reports()
        session.server.start_page = page
        app = session.launch(APP)
        app.wait_window()
        return app

    def look(self, session):
        """Starts the app on the page that reports what the site finds, and closes it again."""
        app = self.start(session)
        found = session.server.wait_report("found", timeout=60)
        self.close(app)
        return found, app

    def close(self, app):
        app.close_request()
        self.assertEqual(app.wait(), 0, app.stderr)

    def warnings_about(self, app, name):
        return [line for line in app.stderr.splitlines() if line.startswith("trellin: ") and name in line]

    def kept_copy(self, app, file, original):
        """The one warning line about `file`, and the kept copy it names, holding the original."""
        lines = self.warnings_about(app, str(file))
        self.assertEqual(len(lines), 1, app.stderr)
        copies = sorted(file.parent.glob(file.name + ".damaged-*"))
        self.assertEqual(len(copies), 1, list(file.parent.iterdir()))
        self.assertIn(str(copies[0]), lines[0])
        self.assertEqual(copies[0].read_bytes(), original)
        return lines[0]

    def test_a_mended_cookie_file_keeps_logins_made_afterwards(self):
        whole = HEADER + ACCOUNT_LINE + OTHER_LINE
        cases = {
            "zero-filled": (bytes(4096), False),
            "cut in half": (HEADER + ACCOUNT_LINE[:30], False),
            "random bytes": (os.urandom(3000), False),
            "readable cookies, then a zero-filled tail": (whole + bytes(2048), True),
        }
        for what, (original, still_signed_in) in cases.items():
            with self.subTest(what), Session() as session:
                cookies = session.home.path / DATA / "cookies"
                cookies.parent.mkdir(parents=True)
                cookies.write_bytes(original)

                found, app = self.look(session)
                self.assertEqual(found["signed_in"], still_signed_in)
                line = self.kept_copy(app, cookies, original)
                self.assertIn("readable cookies", line)

                if not still_signed_in:
                    app = self.start(session, "/storage/kept.html?store=x")
                    session.server.wait_report("stored", timeout=60)
                    self.close(app)
                for start in ("next start", "the one after"):
                    found, app = self.look(session)
                    self.assertTrue(found["signed_in"], f"{start}: {cookies.read_bytes()!r}")
                    self.assertEqual(self.warnings_about(app, "cookie"), [], start)
                # The engine's own name and format, which it reads again at every start.
                account = ACCOUNT_COOKIE.split("=")
                self.assertIn(f"\t{account[0]}\t{account[1]}\t".encode(), cookies.read_bytes())

    def test_damaged_window_state_and_permissions_are_said_and_kept(self):
        sound_permissions = f"http://127.0.0.1:{os.environ.get('TRELLIN_E2E_PORT', '47815')} notifications allow\n"
        for kind in ("zero-filled", "cut in half", "random bytes"):
            with self.subTest(kind), Session() as session:
                state = session.home.path / STATE
                permissions = session.home.path / DATA / "permissions"
                state.parent.mkdir(parents=True)
                permissions.parent.mkdir(parents=True)
                # A state file as the app writes it: one record labelled "nimb".
                state_original = damaged(kind, b"\x01" + bytes(7) + b"\x04" + bytes(7) + b"nimb" + bytes(36))
                permissions_original = damaged(kind, (sound_permissions * 2).encode())
                state.write_bytes(state_original)
                permissions.write_bytes(permissions_original)

                app = self.start(session)
                self.close(app)
                self.assertRegex(self.kept_copy(app, state, state_original), "first size and place|readable records")
                self.assertIn("readable answers", self.kept_copy(app, permissions, permissions_original))
                # The app wrote a sound state file of its own, and starts again without a word.
                self.assertTrue(state.exists())
                app = self.start(session)
                self.close(app)
                self.assertEqual(self.warnings_about(app, "damaged"), [], app.stderr)

    def test_damaged_site_stores_are_kept_aside_and_started_afresh(self):
        for kind in ("zero-filled", "cut in half", "random bytes"):
            with self.subTest(kind), Session() as session:
                app = self.start(session, "/storage/kept.html?store=before")
                session.server.wait_report("stored", timeout=60)
                self.close(app)
                data = session.home.path / DATA
                stores = [p for p in data.rglob("*") if p.is_file() and p.suffix in (".localstorage", ".sqlite3")]
                self.assertTrue(any("localstorage" in p.name.lower() for p in stores), stores)
                self.assertTrue(any(p.name == "IndexedDB.sqlite3" for p in stores), stores)
                originals = {}
                for store in stores:
                    originals[store] = damaged(kind, store.read_bytes())
                    store.write_bytes(originals[store])

                found, app = self.look(session)
                self.assertEqual((found["local"], found["indexed"]), (None, None))
                for store, original in originals.items():
                    self.assertIn("starts it afresh", self.kept_copy(app, store, original))
                # The stores the engine made afresh take the site's data again.
                app = self.start(session, "/storage/kept.html?store=after")
                session.server.wait_report("stored", timeout=60)
                self.close(app)
                self.assertEqual(self.warnings_about(app, "damaged"), [], app.stderr)

    def test_data_files_of_the_wrong_kind_are_kept_aside_unread(self):
        # Where each file lives, and the size the app reads at most.
        files = {"permissions": (DATA, 4 << 20), "cookies": (DATA, 64 << 20), ".window-state": (STATE.parent, 4 << 20),
                 "zoom-levels": (DATA, 4 << 20), "session-cookies": (DATA, 64 << 20)}

        def fifo(path, _outside, _limit):
            os.mkfifo(path)

        def directory(path, _outside, _limit):
            path.mkdir()
            (path / "inside").write_bytes(b"a file in the directory")

        def to_dev_zero(path, _outside, _limit):
            path.symlink_to("/dev/zero")

        def out_of_the_data_directory(path, outside, _limit):
            outside.write_bytes(b"someone else's file\n")
            path.symlink_to(os.path.relpath(outside, path.parent))

        def oversized(path, _outside, limit):
            with open(path, "wb") as file:
                file.truncate(limit + 1)

        kinds = {"a FIFO": (fifo, "a FIFO"), "a directory": (directory, "a directory"),
                 "a link to /dev/zero": (to_dev_zero, "link"),
                 "a link out of the data directory": (out_of_the_data_directory, "link out of"),
                 "an oversized file": (oversized, "larger than")}
        for kind, (make, why) in kinds.items():
            with self.subTest(kind), Session() as session:
                made = {}
                for name, (folder, limit) in files.items():
                    path = session.home.path / folder / name
                    path.parent.mkdir(parents=True, exist_ok=True)
                    outside = session.home.path / f"outside-{name.strip('.')}"
                    make(path, outside, limit)
                    made[name] = (path, outside, os.lstat(path))

                app = self.start(session)
                self.close(app)
                for name, (path, outside, before) in made.items():
                    lines = self.warnings_about(app, str(path))
                    self.assertEqual(len(lines), 1, f"{name}: {app.stderr}")
                    self.assertIn(why, lines[0])
                    copies = sorted(path.parent.glob(name + ".damaged-*"))
                    self.assertEqual(len(copies), 1, f"{name}: {list(path.parent.iterdir())}")
                    self.assertIn(str(copies[0]), lines[0])
                    # What stood there was renamed, not opened, followed or emptied.
                    kept = os.lstat(copies[0])
                    self.assertEqual((kept.st_ino, kept.st_mode, kept.st_size),
                                     (before.st_ino, before.st_mode, before.st_size), name)
                    if outside.exists():
                        self.assertEqual(outside.read_bytes(), b"someone else's file\n", name)
                    self.assertFalse(path.is_symlink(), name)


if __name__ == "__main__":
    unittest.main()
