"""A data directory that an earlier build wrote is this build's own: the site's sign-in cookie,
local storage and IndexedDB, the window's size and place, and the answers to permission
questions all come back from it, and are still there on the start after that.

The directory is fixtures/old_data_home/, made by make_old_data_fixture.py with an earlier build;
fixtures/old_data.json says what that build stored and saw. Its sign-in cookie expires ten years
after it was made: make the fixture again before then."""

import json
import shutil
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import ORIGIN, Session, wait_until  # noqa: E402
from test_permissions import BUTTONS, PERMISSIONS, prompts  # noqa: E402
from test_window_state import settle  # noqa: E402

FIXTURES = Path(__file__).resolve().parent / "fixtures"
OLD = json.loads((FIXTURES / "old_data.json").read_text())


class OldDataDirectoryTest(unittest.TestCase):
    def setUp(self):
        if OLD["origin"] != ORIGIN:
            self.skipTest(f"the fixture's site data belongs to {OLD['origin']}, the server here is {ORIGIN}")
        self.session = Session(wm=True)
        self.addCleanup(self.session.close)
        shutil.copytree(FIXTURES / "old_data_home", self.session.home.path, dirs_exist_ok=True)

    def launch(self, start_page):
        self.session.server.clear_reports()
        self.session.server.start_page = start_page
        app = self.session.launch(OLD["app"])
        app.wait_window()
        return app

    def close(self, app):
        app.close_request()
        self.assertEqual(app.wait(), 0, app.stderr)

    def test_site_data_and_window_come_back(self):
        text = OLD["stored_text"]
        for start in ("first start", "second start"):
            with self.subTest(start):
                app = self.launch("/storage/kept.html")
                found = self.session.server.wait_report("found", timeout=60)
                self.assertEqual(found, {
                    "signed_in": True, "local": text,
                    "indexed": {"text": text, "list": [1, 2, 3], "when": "1970-01-01T00:00:00.000Z"},
                }, self.session.server.reports("error"))
                self.assertEqual(settle(app), OLD["geometry"])
                self.close(app)
        self.assertFalse([r for r in self.session.server.requests if r["path"] == "/account/sign-in"])

    def test_answered_permission_questions_are_not_asked_again(self):
        app = self.launch("/browser/permissions.html")
        self.session.server.wait_report("ready")
        for kind, expected in OLD["permissions"].items():
            with self.subTest(kind):
                app.focus()
                app.xdotool("mousemove", "--window", app.window, BUTTONS[kind], 50)
                app.xdotool("click", 1)
                # A question that comes up means the answer was lost; the page would wait for it.
                wait_until(lambda: self.session.server.reports(kind) or prompts(app), what=f"{kind}'s outcome")
                self.assertEqual(prompts(app), [])
                self.assertEqual(self.session.server.reports(kind), [expected])
        self.close(app)
        self.assertEqual(sorted((self.session.home.path / PERMISSIONS).read_text().splitlines()),
                         OLD["permission_lines"])


if __name__ == "__main__":
    unittest.main()
