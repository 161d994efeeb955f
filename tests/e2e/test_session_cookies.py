"""A site whose sign-in cookie has no expiry (a PHP or Java session) keeps the user signed in
across restarts of the app: after the close button and after SIGTERM, with the cookie already on
the first page's first request. Signing out is kept too, another site's such cookies are not, and
a damaged file gives what still reads without keeping the app from starting."""

import os
import signal
import stat
import sys
import unittest
from pathlib import Path
from urllib.parse import quote

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import OTHER_ORIGIN, Session, wait_until  # noqa: E402

APP = "main"
KEPT = Path(".config/TrellinE2emain/session-cookies")
SIGN_IN = "sid=member-7"

# Signs in or out when asked (?do=login, ?do=logout), reports what the site then says of the
# session, and goes on to ?next= when given.
PAGE = b"""<!doctype html><title>account</title><script src="/harness.js"></script><script>
const params = new URLSearchParams(location.search);
(async () => {
    if (params.get("do")) await fetch("/account-session/" + params.get("do"));
    const me = await (await fetch("/account-session/me")).json();
    await report("state", { host: location.hostname, signed_in: me.signed_in });
    if (params.get("next")) location.href = params.get("next");
})();
</script>"""


def page(action=None, next_page=None, origin=""):
    query = "&".join(part for part in (action and f"do={action}",
                                       next_page and f"next={quote(next_page, safe='')}") if part)
    return f"{origin}/account-session/page" + (f"?{query}" if query else "")


def serve_the_site(server):
    def send_page(handler):
        handler.send_body(PAGE)

    def sign_in(handler):
        # No Expires and no Max-Age: the cookie lasts as long as the browser's session. The other
        # one has an expiry, and the engine's own cookie file keeps it.
        handler.send_response(200)
        handler.send_header("Content-Type", "application/json")
        handler.send_header("Content-Length", "2")
        handler.send_header("Set-Cookie", f"{SIGN_IN}; Path=/; HttpOnly")
        handler.send_header("Set-Cookie", "remember=yes; Path=/; Max-Age=3600")
        handler.end_headers()
        handler.wfile.write(b"{}")

    def sign_out(handler):
        handler.send_body(b"{}", "application/json", headers={"Set-Cookie": "sid=; Path=/; Max-Age=0"})

    def me(handler):
        cookies = [c.strip() for c in handler.headers.get("Cookie", "").split(";")]
        handler.send_body(b'{"signed_in": %s}' % (b"true" if SIGN_IN in cookies else b"false"), "application/json")

    server.routes.update({"/account-session/page": send_page, "/account-session/login": sign_in,
                          "/account-session/logout": sign_out, "/account-session/me": me})


class SessionCookiesTest(unittest.TestCase):
    def run_app(self, session, start_page, reports=1, end="close"):
        """Starts the app on start_page, waits for the page's reports and ends the app by its close
        button or by SIGTERM; returns the reports and the Cookie header of its first request."""
        session.server.clear_reports()
        session.server.start_page = start_page
        first_request = len(session.server.requests)
        app = session.launch(APP)
        app.wait_window()
        states = [session.server.wait_report("state", timeout=60, count=n) for n in range(1, reports + 1)]
        if end == "close":
            app.close_request()
        else:
            app.signal()
        self.assertEqual(app.wait(), 0, app.stderr)
        first = next(r for r in session.server.requests[first_request:] if r["path"] == "/start")
        return states, first["headers"].get("Cookie", "")

    def kept(self, session):
        file = session.home.path / KEPT
        return file.read_text() if file.exists() else ""

    def test_a_sign_in_without_expiry_outlives_the_close_button_and_a_sign_out_is_kept_too(self):
        with Session() as session:
            serve_the_site(session.server)
            states, _ = self.run_app(session, page("login"))
            self.assertTrue(states[0]["signed_in"])
            file = session.home.path / KEPT
            self.assertEqual(stat.S_IMODE(os.stat(file).st_mode), 0o600)
            self.assertIn("127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tmember-7", self.kept(session))
            self.assertNotIn("remember", self.kept(session))

            states, first_cookies = self.run_app(session, page())
            self.assertTrue(states[0]["signed_in"], "signed out after a restart")
            self.assertIn(SIGN_IN, first_cookies, "the first page's first request went without the sign-in")

            states, _ = self.run_app(session, page("logout"))
            self.assertFalse(states[0]["signed_in"])
            self.assertNotIn("member-7", self.kept(session))

            states, first_cookies = self.run_app(session, page())
            self.assertFalse(states[0]["signed_in"], "signed in again after signing out")
            self.assertNotIn("sid=", first_cookies)

    def test_a_sign_in_without_expiry_outlives_sigterm(self):
        with Session() as session:
            serve_the_site(session.server)
            self.run_app(session, page("login"), end="signal")
            states, first_cookies = self.run_app(session, page(), end="signal")
            self.assertTrue(states[0]["signed_in"], "signed out after a restart")
            self.assertIn(SIGN_IN, first_cookies)

    def test_a_sign_in_and_a_sign_out_are_on_disk_soon_after_so_a_crash_keeps_them(self):
        with Session() as session:
            serve_the_site(session.server)
            for action, signed_in in (("login", True), ("logout", False)):
                with self.subTest(action):
                    session.server.clear_reports()
                    session.server.start_page = page(action)
                    app = session.launch(APP)
                    app.wait_window()
                    self.assertEqual(session.server.wait_report("state", timeout=60)["signed_in"], signed_in)
                    wait_until(lambda: ("member-7" in self.kept(session)) == signed_in, timeout=30,
                               what="the file to follow the site")
                    app.signal(signal.SIGKILL)
                    app.wait()
                    states, _ = self.run_app(session, page())
                    self.assertEqual(states[0]["signed_in"], signed_in)

    def test_another_sites_cookies_without_expiry_are_not_kept(self):
        with Session() as session:
            serve_the_site(session.server)
            states, _ = self.run_app(session, page("login", page("login", origin=OTHER_ORIGIN)), reports=2)
            self.assertEqual([(s["host"], s["signed_in"]) for s in states], [("127.0.0.1", True), ("localhost", True)])
            self.assertNotIn("localhost", self.kept(session))

            states, _ = self.run_app(session, page(next_page=page(origin=OTHER_ORIGIN)), reports=2)
            self.assertEqual([(s["host"], s["signed_in"]) for s in states], [("127.0.0.1", True), ("localhost", False)])

    def test_a_damaged_file_gives_what_still_reads_and_never_another_sites_cookie(self):
        with Session() as session:
            serve_the_site(session.server)
            file = session.home.path / KEPT
            file.parent.mkdir(parents=True, exist_ok=True)
            damaged = (b"# Session cookies of the app's own site\n"
                       b"localhost\tFALSE\t/\tFALSE\t0\tsid\tmember-7\tLax\n"
                       b"#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tmember-7\tLax\n"
                       + bytes(200) + b"\n\x8f\x13garbage\n127.0.0.1\tFALSE\t/\tFALSE\t0\tcut")
            file.write_bytes(damaged)
            states, first_cookies = self.run_app(session, page(next_page=page(origin=OTHER_ORIGIN)), reports=2)
            self.assertEqual([(s["host"], s["signed_in"]) for s in states], [("127.0.0.1", True), ("localhost", False)])
            self.assertIn(SIGN_IN, first_cookies)
            copies = list(file.parent.glob("session-cookies.damaged-*"))
            self.assertEqual(len(copies), 1, list(file.parent.iterdir()))
            self.assertEqual(copies[0].read_bytes(), damaged)
            self.assertEqual(self.kept(session).count("member-7"), 1, self.kept(session))
            self.assertNotIn("localhost", self.kept(session))


if __name__ == "__main__":
    unittest.main()
