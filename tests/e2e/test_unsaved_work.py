"""Unsaved work: the close button lets the page ask "Leave page?"; staying keeps the window and the
program, leaving ends it with status 0, also when the page is slow to answer. A signal ends it at
once, never waiting for the page."""

import contextlib
import os
import signal
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Session, wait_until, web_processes  # noqa: E402

APP = "scripts"
STATE_FILE = Path(".config/org.trellin.E2e.scripts/.window-state")


def prompt_window(app):
    ids = app.xdotool("search", "--onlyvisible", "--name", "^Leave page\\?$", check=False).split()
    return ids[0] if ids else None


def type_into_text(app, server, timeout=60):
    """Types into the page's text once it has the focus: a click that comes before the page can
    take it is lost, so it is clicked again until the page says it has the focus."""
    geometry = app.geometry()

    def focused():
        if server.reports("focused"):
            return True
        app.xdotool("mousemove", "--window", app.window, geometry["WIDTH"] // 4, 100)
        app.xdotool("click", 1)
        return False
    wait_until(focused, timeout, interval=1.0, what="the page's text to take the focus")
    app.key("a")
    server.wait_report("dirty", timeout=timeout)


def wait_question(app, timeout=20, what="the Leave page? question"):
    """The question's window; a program that ends first has closed without asking."""
    def asked():
        if app.process.poll() is not None:
            raise AssertionError(f"the program ended (status {app.process.returncode}) without asking: "
                                 f"{app.stderr}")
        return prompt_window(app)
    return wait_until(asked, timeout, what=what)


@contextlib.contextmanager
def paused(pids):
    """Holds the processes still, as a machine too busy to run them would."""
    for pid in pids:
        os.kill(pid, signal.SIGSTOP)
    try:
        yield
    finally:
        for pid in pids:
            os.kill(pid, signal.SIGCONT)


def answer(app, dialog, keys):
    app.xdotool("windowfocus", "--sync", dialog, check=False)
    app.xdotool("key", "--clearmodifiers", keys)


class UnsavedWorkTest(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close)
        self.session.server.start_page = "/browser/unsaved.html"
        self.app = self.session.launch(APP)
        self.app.wait_window()
        self.session.server.wait_report("ready")

    def type_into_page(self):
        type_into_text(self.app, self.session.server)

    def test_stay_keeps_the_window_and_leave_ends_with_zero(self):
        self.type_into_page()
        self.app.close_request()
        dialog = wait_question(self.app)
        answer(self.app, dialog, "alt+s")
        wait_until(lambda: not prompt_window(self.app), 10, what="the question to go")
        time.sleep(1)
        self.assertIsNone(self.app.process.poll(), "staying ended the program")
        self.assertEqual(self.app.window_ids(), [self.app.window])

        self.app.close_request()
        dialog = wait_question(self.app, what="the question again")
        answer(self.app, dialog, "alt+l")
        self.assertEqual(self.app.wait(), 0, self.app.stderr)
        self.assertTrue((self.session.home.path / STATE_FILE).exists())

    def test_a_page_slow_to_answer_still_asks_and_staying_holds(self):
        # The engine gives a page a few tens of milliseconds to answer a close before it closes
        # the view itself; a web process held still for a second is far slower than that, both
        # for the question and for the answer.
        self.type_into_page()
        web = web_processes(self.app)
        with paused(web):
            self.app.close_request()
            time.sleep(1)
        dialog = wait_question(self.app)
        with paused(web):
            answer(self.app, dialog, "alt+s")
            wait_until(lambda: not prompt_window(self.app), 10, what="the question to go")
            time.sleep(1)
        time.sleep(1)
        self.assertIsNone(self.app.process.poll(), "staying ended the program")
        self.assertEqual(self.app.window_ids(), [self.app.window])

        self.app.close_request()
        answer(self.app, wait_question(self.app, what="the question again"), "alt+l")
        self.assertEqual(self.app.wait(), 0, self.app.stderr)

    def test_a_page_without_changes_closes_without_a_question(self):
        self.app.close_request()
        self.assertEqual(self.app.wait(), 0, self.app.stderr)
        # The page's report can be on the server's socket, not yet read, when the program has ended.
        self.session.server.wait_report("beforeunload", timeout=10)
        self.assertEqual(self.session.server.reports("beforeunload"), [False])

    def test_signals_end_at_once_whatever_the_page_says(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name):
                if self.app.process.poll() is not None:
                    self.app = self.session.launch(APP)
                    self.app.wait_window()
                    self.session.server.clear_reports()
                    wait_until(lambda: self.session.server.reports("ready") or None, what="the page")
                (self.session.home.path / STATE_FILE).unlink(missing_ok=True)
                self.type_into_page()
                self.app.signal(number)
                self.assertEqual(self.app.wait(timeout=15), 0, self.app.stderr)
                self.assertTrue((self.session.home.path / STATE_FILE).exists())
                self.assertIsNone(prompt_window(self.app))


class TrayQuitTest(unittest.TestCase):
    """The tray's Quit asks the page as the close button does."""

    def test_quit_lets_the_page_keep_unsaved_work(self):
        from test_tray import TrayMenu  # noqa: E402  (needs the tray build and a bus)
        session = Session(wm=True, bus=True)
        self.addCleanup(session.close)
        session.server.start_page = "/browser/unsaved.html"
        app = session.launch("state")
        app.wait_window()
        session.server.wait_report("ready")
        menu = TrayMenu(session, app)
        type_into_text(app, session.server)

        menu.click("Quit")
        dialog = wait_question(app)
        answer(app, dialog, "alt+s")
        wait_until(lambda: not prompt_window(app), 10, what="the question to go")
        time.sleep(1)
        self.assertIsNone(app.process.poll(), "staying ended the program")

        menu.click("Quit")
        dialog = wait_question(app, what="the question again")
        answer(app, dialog, "alt+l")
        self.assertEqual(app.wait(), 0, app.stderr)


if __name__ == "__main__":
    unittest.main()
