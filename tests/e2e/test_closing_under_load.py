"""Closing holds while two other processes keep both cores busy: the close request on a page with
nothing to lose ends the program within 10 s, and a signal while "Leave page?" is shown ends it
within 3 s, with status 0 both times."""

import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Session  # noqa: E402
from test_unsaved_work import APP, type_into_text, wait_question  # noqa: E402

TRIES = 3


class ClosingUnderLoadTest(unittest.TestCase):
    def setUp(self):
        # Two spinning processes, one per core of a two-core machine, for the whole test.
        self.busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(2)]
        for process in self.busy:
            self.addCleanup(process.wait, 10)
            self.addCleanup(process.kill)

    def start(self, session):
        session.server.clear_reports()
        session.server.start_page = "/browser/unsaved.html"
        app = session.launch(APP)
        app.wait_window(timeout=120)
        session.server.wait_report("ready", timeout=120)
        return app

    def test_a_close_request_on_a_page_with_nothing_to_lose(self):
        for attempt in range(TRIES):
            with self.subTest(attempt=attempt), Session() as session:
                app = self.start(session)
                asked = time.monotonic()
                app.close_request()
                status = app.wait(timeout=60)
                took = time.monotonic() - asked
                print(f"close request: ended in {took * 1000:.0f} ms", file=sys.stderr)
                self.assertEqual(status, 0, app.stderr)
                self.assertLessEqual(took, 10.0)

    def test_a_signal_while_leave_page_is_shown(self):
        for attempt in range(TRIES):
            with self.subTest(attempt=attempt), Session() as session:
                app = self.start(session)
                type_into_text(app, session.server)
                app.close_request()
                wait_question(app, 60)
                sent = time.monotonic()
                app.signal()
                status = app.wait(timeout=60)
                took = time.monotonic() - sent
                print(f"signal during Leave page?: ended in {took * 1000:.0f} ms", file=sys.stderr)
                self.assertEqual(status, 0, app.stderr)
                self.assertLessEqual(took, 3.0)


if __name__ == "__main__":
    unittest.main()
