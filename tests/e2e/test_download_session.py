"""URL downloads as a user meets them on real sites: the session cookie goes with the request,
and only to its own host; closing the app while downloads run leaves nothing behind; hundreds
of downloads at once all arrive, on a bounded number of threads."""

import http.server
import json
import time
import unittest
import urllib.parse
from pathlib import Path

from harness import ORIGIN, OTHER_ORIGIN, Session, redirect_to, wait_until

START = "Start downloading~"
SUCCESS = "Download successful, saved to download directory~"

REPORT = b"%PDF-1.4 the quarterly report"
LOGIN_PAGE = b"<html>please sign in</html>"

# Hundreds of connections arrive at once: the listening socket must queue them all.
http.server.ThreadingHTTPServer.request_queue_size = 512


def url_call(id, url, name):
    return [id, "download_file", {"params": {"url": url, "filename": name}}]


def run_page(calls, actions=""):
    return ("/downloads/run.html?actions=" + actions + "&calls=" + urllib.parse.quote(json.dumps(calls)))


def sign_in(handler):
    # The site's login: an HttpOnly session cookie, which page scripts cannot read.
    handler.send_response(302)
    handler.send_header("Set-Cookie", "session=s3cret; Path=/; HttpOnly")
    handler.send_header("Location", handler.path.split("?", 1)[1])
    handler.send_header("Content-Length", "0")
    handler.end_headers()


def members_only(handler):
    if "session=s3cret" in handler.headers.get("Cookie", ""):
        handler.send_body(REPORT, "application/pdf")
    else:
        handler.send_response(302)
        handler.send_header("Location", "/session/login")
        handler.send_header("Content-Length", "0")
        handler.end_headers()


def cookie_echo(handler):
    handler.send_body(handler.headers.get("Cookie", "no cookie").encode(), "text/plain")


def stall(handler):
    handler.send_response(200)
    handler.send_header("Content-Length", "1000000")
    handler.send_header("Content-Type", "application/octet-stream")
    if "attachment" in handler.path:
        handler.send_header("Content-Disposition", 'attachment; filename="stalled-attachment.bin"')
    handler.end_headers()
    handler.wfile.write(b"x" * 65536)
    handler.wfile.flush()
    time.sleep(30)


def everything_in(directory):
    return sorted(str(p.relative_to(directory)) for p in directory.rglob("*"))


class DownloadSessionTest(unittest.TestCase):
    def test_session_cookie_goes_only_to_its_host(self):
        calls = [
            url_call("report", ORIGIN + "/session/report.pdf", "report.pdf"),
            url_call("here", ORIGIN + "/session/echo", "here.txt"),
            url_call("away", ORIGIN + "/session/away", "away.txt"),
            # A short link on another host that sends the download back to the site.
            url_call("back", OTHER_ORIGIN + "/session/back", "back.txt"),
        ]
        with Session() as s:
            s.server.routes.update({
                "/session/sign-in": sign_in,
                "/session/report.pdf": members_only,
                "/session/login": lambda h: h.send_body(LOGIN_PAGE),
                "/session/echo": cookie_echo,
                "/session/away": redirect_to(OTHER_ORIGIN + "/session/echo"),
                "/session/back": redirect_to(ORIGIN + "/session/echo"),
            })
            s.server.start_page = "/session/sign-in?" + run_page(calls)
            app = s.launch("downloads")
            app.wait_window()
            answers = {c[0]: s.server.wait_report("answer:" + c[0], timeout=60) for c in calls}
            self.assertEqual(answers, {"report": {"ok": None}, "here": {"ok": None}, "away": {"ok": None},
                                       "back": {"ok": None}})
            downloads = s.home.downloads
            self.assertEqual((downloads / "report.pdf").read_bytes(), REPORT)
            self.assertEqual((downloads / "here.txt").read_bytes(), b"session=s3cret")
            # The redirect to another host does not carry the cookie.
            self.assertEqual((downloads / "away.txt").read_bytes(), b"no cookie")
            # The hop back to the site carries the site's cookie.
            self.assertEqual((downloads / "back.txt").read_bytes(), b"session=s3cret")
            # The first hop, to the other host, carried none.
            self.assertEqual([r["headers"].get("Cookie") for r in s.server.requests if r["path"] == "/session/back"],
                             [None])
            self.assertFalse([r for r in s.server.requests if r["path"] == "/session/login"])
            app.close_request()
            self.assertEqual(app.wait(), 0)

    def test_without_a_session_the_login_page_is_shown_not_saved(self):
        calls = [url_call("report", ORIGIN + "/session/report.pdf", "report.pdf")]
        with Session() as s:
            s.server.routes.update({"/session/report.pdf": members_only,
                                    "/session/login": lambda h: h.send_body(LOGIN_PAGE)})
            s.server.start_page = run_page(calls)
            app = s.launch("downloads")
            app.wait_window()
            # The window goes to the address, and so to the login page: the fetch's and its own.
            # (The page that asked may be gone before it can report its answer.)
            wait_until(lambda: [r["path"] for r in s.server.requests].count("/session/login") == 2,
                       what="the window to show the login page")
            self.assertEqual(everything_in(s.home.downloads), [])
            self.assertNotIn(START, s.server.reports("toast"))
            self.assertNotIn(SUCCESS, s.server.reports("toast"))
            app.close_request()
            self.assertEqual(app.wait(), 0)

    def test_closing_while_downloads_stall_leaves_nothing(self):
        calls = [url_call("stalled", ORIGIN + "/dl/stall", "stalled.bin")]
        with Session() as s:
            s.server.routes.update({"/dl/stall": stall, "/dl/stall-attachment": stall})
            s.server.start_page = run_page(calls, actions="stalled-attachment")
            # The main test app: its stall bound (60 s) does not end the downloads first.
            app = s.launch("main")
            app.wait_window()
            wait_until(lambda: s.server.reports("toast").count(START) >= 2, timeout=60, what="both downloads begun")
            s.server.wait_request("/dl/stall-attachment")
            time.sleep(0.5)  # the engine has its file open by now
            closed_at = time.monotonic()
            app.close_request()
            self.assertEqual(app.wait(timeout=20), 0)
            print(f"exit {time.monotonic() - closed_at:.2f} s after the close request")
            self.assertEqual(everything_in(s.home.downloads), [])
            self.assertNotIn(SUCCESS, s.server.reports("toast"))

    def test_two_hundred_at_once(self):
        count = 200
        body = bytes(range(256)) * 400

        def slow_file(handler):
            time.sleep(0.5)  # all of them are in flight together
            handler.send_body(body, "application/octet-stream")

        calls = [url_call(f"n{i}", f"{ORIGIN}/dl/slow?{i}", "many.bin") for i in range(count)]
        with Session() as s:
            s.server.routes["/dl/slow"] = slow_file
            s.server.start_page = "/downloads/run.html?calls=" + urllib.parse.quote(json.dumps(calls))
            app = s.launch("downloads")
            app.wait_window()
            s.server.wait_report("ready", timeout=60)
            threads, rss = [], []
            downloads = s.home.downloads

            def field(status, name):
                return int(next(line for line in status.splitlines() if line.startswith(name + ":")).split()[1])

            def sample():
                status = Path(f"/proc/{app.pid}/status").read_text()
                threads.append(field(status, "Threads"))
                rss.append(field(status, "VmRSS"))
                return len(list(downloads.iterdir())) >= count

            wait_until(sample, timeout=120, interval=0.05, what=f"{count} files")
            for i in range(count):
                s.server.wait_report("answer:n" + str(i), timeout=60)
            names = sorted(p.name for p in downloads.iterdir())
            self.assertEqual(len(names), count)
            self.assertEqual(set(names), {"many.bin"} | {f"many-{i}.bin" for i in range(1, count)})
            for name in names:
                self.assertEqual((downloads / name).read_bytes(), body, name)
            print(f"while {count} downloads ran: at most {max(threads)} threads; "
                  f"RSS from {rss[0] / 1024:.0f} MiB to at most {max(rss) / 1024:.0f} MiB")
            # A thread per download would be 200 and more; the app's own are a few dozen.
            self.assertLess(max(threads), 100)
            app.close_request()
            self.assertEqual(app.wait(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
