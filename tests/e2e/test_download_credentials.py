"""URL downloads on a site behind HTTP authentication: the user signs in through the web view's
own sign-in prompt, and a download the page asks for, which the app's own fetch cannot make (the
server answers 401 without the view's credentials), is made by the view itself: the file arrives
under the page's name with one Start and one Success notice; a download the view has no
credentials for either fails with one notice that access was refused."""

import base64
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import PAGES_DIR, Session, wait_until  # noqa: E402

START = "Start downloading~"
SUCCESS = "Download successful, saved to download directory~"
REFUSED = "Download failed, access was refused~"

USER, PASSWORD = "member", "s3cret-pass"
FILE = bytes(range(256)) * 40


def behind_basic_auth(realm, user, password, answer):
    """A route that answers 401 with a challenge for `realm` unless the request carries exactly
    these credentials; then `answer(handler)`."""
    expected = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()

    def route(handler):
        if handler.headers.get("Authorization") != expected:
            handler.send_body(b"<html>sign in first</html>", status=401,
                              headers={"WWW-Authenticate": f'Basic realm="{realm}"'})
            return
        answer(handler)
    return route


def private_page(handler):
    handler.send_body((PAGES_DIR / "downloads/private.html").read_bytes())


def private_file(handler):
    handler.send_body(FILE, "application/octet-stream")


def requests_for(session, path):
    """The Authorization header of each request for `path`, in order (None: without one)."""
    return [r["headers"].get("Authorization") for r in session.server.requests if r["path"] == path]


class CredentialsTest(unittest.TestCase):
    def open_the_private_page(self, session, files):
        session.server.routes["/private/private.html"] = behind_basic_auth("site", USER, PASSWORD, private_page)
        session.server.start_page = "/private/private.html?files=" + files
        app = session.launch("downloads")
        app.wait_window()
        # The view asks for the site's credentials with its own prompt, whose first field has the
        # focus; the user types them in.
        wait_until(lambda: requests_for(session, session.server.start_page) == [None], what="the page's first request")
        time.sleep(1)
        app.focus()
        app.xdotool("type", "--delay", "20", USER)
        app.xdotool("key", "Tab")
        app.xdotool("type", "--delay", "20", PASSWORD)
        app.xdotool("key", "Return")
        session.server.wait_report("ready", timeout=60)
        return app

    def notices_once_settled(self, session, count):
        wait_until(lambda: len(session.server.reports("toast")) >= count, timeout=30, what=f"{count} notices")
        time.sleep(1)  # for a notice too many to show itself
        return session.server.reports("toast")

    def finish(self, app):
        app.close_request()
        self.assertEqual(app.wait(), 0)

    def test_a_download_behind_the_sites_authentication_keeps_the_users_sign_in(self):
        with Session() as s:
            s.server.routes["/private/files/report.bin"] = behind_basic_auth("site", USER, PASSWORD, private_file)
            app = self.open_the_private_page(s, "files/report.bin")
            self.assertEqual(s.server.wait_report("answer", timeout=60), {"ok": None})
            self.assertEqual(self.notices_once_settled(s, 2), [START, SUCCESS])
            self.assertEqual([p.name for p in s.home.downloads.iterdir()], ["report.bin"])
            self.assertEqual((s.home.downloads / "report.bin").read_bytes(), FILE)
            # The app's own fetch, turned away, then the view's, with the user's sign-in.
            credentials = "Basic " + base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
            self.assertEqual(requests_for(s, "/private/files/report.bin"), [None, credentials])
            self.finish(app)

    def test_a_download_the_user_has_no_credentials_for_says_access_was_refused(self):
        with Session() as s:
            # Another realm of the same site, whose credentials the user does not have.
            s.server.routes["/private/vault.bin"] = behind_basic_auth("vault", "owner", "unknown", private_file)
            app = self.open_the_private_page(s, "vault.bin")
            # The view asks for the vault's credentials with its prompt; the user cancels it.
            wait_until(lambda: len(requests_for(s, "/private/vault.bin")) == 2, what="the view's request")
            time.sleep(1)
            app.focus()
            app.xdotool("key", "Tab", "Tab", "Tab", "space")  # past both fields and the check box: Cancel
            answer = s.server.wait_report("answer", timeout=60)
            self.assertIn("error", answer)
            self.assertEqual(self.notices_once_settled(s, 2), [START, REFUSED])
            self.assertEqual(list(s.home.downloads.iterdir()), [])
            self.finish(app)


if __name__ == "__main__":
    unittest.main(verbosity=2)
