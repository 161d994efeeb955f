"""A real database manager (Debian's phpLiteAdmin under PHP's own web server) whose sign-in lives in
PHP's session cookie, which has no expiry, driven with real keys and clicks: signed in with
"Remember me" unticked, the user is still signed in after quitting the app and starting it again;
signed out, still signed out after the next restart."""

import contextlib
import sqlite3
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import PORT, LoggedProcess, Session, wait_until  # noqa: E402

APP = "database_admin"  # http://127.0.0.1:PORT/phpliteadmin.php
MANAGER = Path("/usr/share/phpliteadmin/phpliteadmin.php")
PASSWORD = "e2e-secret"
KEPT = Path(".config/TrellinE2edatabase_admin/session-cookies")
# Lines of the server's log. Only the signed-in page loads the manager's script (once in each run
# of the app: then it is in the engine's memory); the app starts on the manager's page itself, and
# the sign-in form posts to it.
SIGNED_IN = "GET /phpliteadmin.php?resource=javascript"
START = "]: GET /phpliteadmin.php\n"
SIGN_IN = "POST /phpliteadmin.php"


class DatabaseManager(LoggedProcess):
    """PHP's web server on the manager's page and a configuration of the test's own (a password, a
    directory with one database), the sessions kept in the test's home."""

    def __init__(self, session):
        root = Path(tempfile.mkdtemp(dir=session.home.root))
        for name in ("site", "databases", "sessions"):
            (root / name).mkdir()
        (root / "site" / MANAGER.name).symlink_to(MANAGER)
        (root / "site" / "phpliteadmin.config.php").write_text(
            f"<?php\n$password = '{PASSWORD}';\n$directory = '{root / 'databases'}';\n")
        with contextlib.closing(sqlite3.connect(root / "databases" / "shop.sqlite")) as database:
            database.execute("CREATE TABLE items (name TEXT)")
            database.commit()
        # Where the manager's page finds Debian's script libraries, as under Debian's web server.
        (root / "site" / "javascript").symlink_to("/usr/share/javascript")
        # The manager reads its configuration from the working directory.
        super().__init__(["env", "-C", str(root / "site"), "php", "-S", f"127.0.0.1:{PORT}", "-t", str(root / "site"),
                          "-d", f"session.save_path={root / 'sessions'}"], session.env(), "database manager")


# Where the manager's pages put their controls in a 1200x700 window.
REMEMBER_ME = (551, 150)
PASSWORD_FIELD = (634, 121)
LOGOUT = (135, 396)


class RealDatabaseAdminTest(unittest.TestCase):
    def test_a_sign_in_in_a_cookie_without_expiry_outlasts_a_restart_and_so_does_signing_out(self):
        self.assertTrue(MANAGER.exists(), "scripts/install-deps installs phpliteadmin")
        session = Session(server=False)
        self.addCleanup(session.close)
        manager = DatabaseManager(session)
        self.addCleanup(manager.stop)
        manager.wait_line("Development Server", timeout=30)
        config = session.home.path / KEPT.parent

        def start(runs):
            """The app, once its runs-th run has shown the manager's page."""
            app = session.launch(APP)
            self.addCleanup(app.stop)
            app.wait_window()
            manager.wait_line(START, count=runs)
            wait_until(lambda: app.xdotool("getwindowname", app.window, check=False).strip() == "phpLiteAdmin",
                       what="the manager's page")
            return app

        def click(app, point):
            app.focus()
            app.xdotool("mousemove", "--window", app.window, *point)
            app.xdotool("click", 1)

        def sign_in(app, signed_in_pages):
            click(app, REMEMBER_ME)  # unticked: nothing but PHP's session cookie
            click(app, PASSWORD_FIELD)
            app.xdotool("type", "--delay", "30", PASSWORD)
            app.key("Return")
            manager.wait_line(SIGNED_IN, count=signed_in_pages)

        def quit(app):
            app.close_request()
            self.assertEqual(app.wait(), 0, app.stderr)

        app = start(1)
        sign_in(app, 1)
        quit(app)
        kept = (session.home.path / KEPT).read_text()
        self.assertRegex(kept, r"(?m)^#HttpOnly_127\.0\.0\.1\tFALSE\t/\tFALSE\t0\tPHPSESSID\t\w+(\t.*)?$")
        # Signed in by the session cookie alone: the manager's own "Remember me" cookie was never set.
        stored = (config / "cookies").read_text(errors="replace") if (config / "cookies").exists() else ""
        self.assertNotIn("pla3412", stored)

        # Started again: the signed-in page at once, no password asked.
        app = start(2)
        manager.wait_line(SIGNED_IN, count=2)
        self.assertEqual(manager.count(SIGN_IN), 1)
        click(app, LOGOUT)
        manager.wait_line("logout=Logout")
        quit(app)

        # Signed out stays signed out: the sign-in form, which signs in again.
        app = start(3)
        sign_in(app, 3)
        self.assertEqual((manager.count(SIGN_IN), manager.count(SIGNED_IN)), (2, 3))
        quit(app)
        self.assertEqual(session.home.opened_urls(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
