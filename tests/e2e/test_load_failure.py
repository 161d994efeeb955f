"""A page that cannot be loaded: the app's own error page under the failed address, retried by
itself with growing intervals and at once when the network comes back, and by Ctrl+R, F5 and its
Retry button; once the site answers, the page is back and the retries stop."""

import os
import subprocess
import threading
import time
import unittest

from harness import Server, Session, wait_until

APP = "desktop"
ERROR_TITLE = "TrellinE2edesktop - Can't reach the page"
PAGE = (b"<!DOCTYPE html><title>back</title><script src=/harness.js></script>"
        b"<script>report('loaded', location.pathname)</script>")
PAGE_TITLE = "back"
FLAKY = "/flaky"


def window_name(app):
    return app.xdotool("getwindowname", app.window, check=False).strip()


def in_private_network():
    """Whether this test has a network namespace of its own (not its parent's, the test runner's)
    with loopback alone, whose routes it may change."""
    try:
        own = os.readlink("/proc/self/ns/net") != os.readlink(f"/proc/{os.getppid()}/ns/net")
        with open("/proc/self/net/dev") as devices:
            names = [line.split(":")[0].strip() for line in devices.readlines()[2:]]
    except OSError:
        return False
    return own and names == ["lo"]


class FlakySite:
    """The start page's route: closes every connection without an answer until `up`, and keeps
    the time of each request. The engine may send a request twice when a kept-alive connection
    closes under it, so requests a few milliseconds apart are one attempt."""

    def __init__(self, server):
        self.up = False
        self._times = []
        self._condition = threading.Condition()
        server.routes[FLAKY] = self._answer
        server.start_page = FLAKY

    def _answer(self, handler):
        with self._condition:
            self._times.append(time.monotonic())
            self._condition.notify_all()
        if self.up:
            handler.send_body(PAGE)
        else:
            handler.close_connection = True

    def _attempts(self):
        attempts = []
        for at in self._times:
            if not attempts or at - attempts[-1][-1] >= 0.25:
                attempts.append([at])
            else:
                attempts[-1].append(at)
        return [group[0] for group in attempts]

    def attempts(self):
        with self._condition:
            return self._attempts()

    def wait_attempts(self, count, timeout):
        with self._condition:
            if not self._condition.wait_for(lambda: len(self._attempts()) >= count, timeout):
                raise TimeoutError(f"{len(self._attempts())} attempts within {timeout} s, not {count}")
            return self._attempts()


class LoadFailureTest(unittest.TestCase):
    def test_started_while_the_server_is_down_the_page_comes_back_by_itself(self):
        with Session(server=False) as s:
            app = s.launch(APP)
            app.wait_window()
            wait_until(lambda: window_name(app) == ERROR_TITLE, timeout=30, what="the error page's title")
            time.sleep(1)
            server = Server()
            try:
                server.routes["/back"] = lambda handler: handler.send_body(PAGE)
                server.start_page = "/back"
                # The retries come at most 4 s apart this early.
                self.assertEqual(server.wait_report("loaded", timeout=20), "/back")
                wait_until(lambda: window_name(app) == PAGE_TITLE, timeout=10, what="the page's title")
                # The error page's address, not a blank page, was what the retry loaded.
                self.assertTrue(any(r["path"] == "/start" for r in server.requests))
                # Once the page is back, nothing reloads it: a retry still due would come within 8 s.
                time.sleep(10)
                self.assertEqual(len(server.reports("loaded")), 1)
                self.assertEqual(sum(r["path"] == "/start" for r in server.requests), 1)
            finally:
                server.close()
            self.assertIsNone(app.process.poll())
            app.signal()
            self.assertEqual(app.wait(), 0, app.stderr)

    def test_retries_wait_longer_each_time_and_the_keys_and_the_retry_button_retry_at_once(self):
        with Session() as s:
            site = FlakySite(s.server)
            app = s.launch(APP)
            app.wait_window()
            wait_until(lambda: window_name(app) == ERROR_TITLE, timeout=30, what="the error page's title")
            # Attempts at 0, 2, 6 and 14 s: no timer fires early, so each gap is at least its delay.
            times = site.wait_attempts(4, timeout=40)
            gaps = [later - earlier for earlier, later in zip(times, times[1:])]
            for gap, delay in zip(gaps, (2, 4, 8)):
                self.assertGreaterEqual(gap, delay - 0.1, gaps)

            # The next retry is 16 s away, then 32 s, then 60 s: each of these comes far sooner.
            for label, press in (("Ctrl+R", lambda: app.key("ctrl+r")), ("F5", lambda: app.key("F5")),
                                 ("the Retry button", lambda: (app.key("Tab"), app.key("Return")))):
                with self.subTest(label):
                    before = len(site.attempts())
                    wait_until(lambda: window_name(app) == ERROR_TITLE, timeout=10, what="the error page")
                    time.sleep(1)  # the error page of the last attempt has its keys
                    press()
                    site.wait_attempts(before + 1, timeout=8)

            site.up = True
            app.key("F5")
            self.assertEqual(s.server.wait_report("loaded", timeout=10), FLAKY)
            wait_until(lambda: window_name(app) == PAGE_TITLE, timeout=10, what="the page's title")
            self.assertIsNone(app.process.poll())
            app.signal()
            self.assertEqual(app.wait(), 0, app.stderr)

    def test_the_network_coming_back_retries_at_once(self):
        if not in_private_network():
            self.skipTest("changes the routes of the network namespace it runs in")
        with Session() as s:
            site = FlakySite(s.server)
            app = s.launch(APP)
            app.wait_window()
            # Loopback alone, no default route: the engine's network monitor says the network is down.
            subprocess.run(["ip", "route", "del", "default"], capture_output=True)
            site.wait_attempts(4, timeout=40)
            # The next retry is 16 s away; a default route is the network coming back.
            site.up = True
            subprocess.run(["ip", "route", "add", "default", "dev", "lo"], check=True)
            try:
                self.assertEqual(s.server.wait_report("loaded", timeout=8), FLAKY)
            finally:
                subprocess.run(["ip", "route", "del", "default"], capture_output=True)
            wait_until(lambda: window_name(app) == PAGE_TITLE, timeout=10, what="the page's title")
            app.signal()
            self.assertEqual(app.wait(), 0, app.stderr)


if __name__ == "__main__":
    unittest.main()
