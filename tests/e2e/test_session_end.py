"""The session ends: SIGTERM reaches every process of the app at once (the UI process and the
engine's network and web processes, found by their ids), in any order. Nothing the page stored
before the signal is lost, and the app ends with status 0 within 2 s."""

import os
import signal
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Session, descendants  # noqa: E402

APP = "main"


def end_session(app, order):
    """SIGTERM to the app's processes in a burst, as a session manager sends it; returns the time."""
    helpers = descendants(app.pid)
    processes = {"ui first": [app.pid, *helpers], "helpers first": [*helpers, app.pid],
                 "helpers in reverse, then ui": [*reversed(helpers), app.pid]}[order]
    sent = time.monotonic()
    for pid in processes:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    return sent


class SessionEndTest(unittest.TestCase):
    def start(self, session, mode):
        session.server.clear_reports()
        session.server.start_page = "/storage/writer.html" + (f"?mode={mode}" if mode else "")
        app = session.launch(APP)
        app.wait_window()
        return app

    def ends_in_time(self, app, sent):
        status = app.wait(timeout=30)
        took = time.monotonic() - sent
        self.assertEqual(status, 0, app.stderr)
        self.assertLessEqual(took, 2.0, "the app took too long to end")
        return took

    def found(self, session):
        app = self.start(session, None)
        found = session.server.wait_report("found", timeout=60)
        app.signal()
        self.assertEqual(app.wait(timeout=30), 0, app.stderr)
        return found

    def test_writes_made_every_20_ms_are_all_kept(self):
        for order in ("ui first", "helpers first", "helpers in reverse, then ui"):
            with self.subTest(order), Session() as session:
                app = self.start(session, "stream")
                session.server.wait_report("indexed", timeout=60, count=25)
                local_before = max(session.server.reports("local"))
                indexed_before = max(session.server.reports("indexed"))
                sent = end_session(app, order)
                took = self.ends_in_time(app, sent)
                found = self.found(session)
                print(f"{order}: ended in {took * 1000:.0f} ms; last writes before the signal "
                      f"{local_before}/{indexed_before}, kept {found}", file=sys.stderr)
                self.assertGreaterEqual(int(found["local"] or 0), local_before)
                self.assertGreaterEqual(found["indexed"], indexed_before)

    def test_a_single_write_just_before_the_signal_is_kept(self):
        for attempt in range(2):
            with self.subTest(attempt=attempt), Session() as session:
                app = self.start(session, "once")
                written = session.server.wait_report("written", timeout=60)
                sent = end_session(app, "ui first")
                self.ends_in_time(app, sent)
                self.assertEqual(self.found(session)["local"], written)


if __name__ == "__main__":
    unittest.main()
