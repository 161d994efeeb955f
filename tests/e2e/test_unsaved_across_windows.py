"""Unsaved work in another window of the app: the main window's close button asks that window's
page too, over that window, under a window manager where the windows meet; staying keeps the
program and every window, leaving ends it with status 0."""

import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Session, wait_until  # noqa: E402
from test_unsaved_work import APP, answer, prompt_window, wait_question  # noqa: E402


class UnsavedWorkAcrossWindowsTest(unittest.TestCase):
    def setUp(self):
        self.session = Session(wm=True)
        self.addCleanup(self.session.close)
        self.server = self.session.server
        self.server.start_page = "/browser/notes_opener.html"
        self.app = self.session.launch(APP)
        self.addCleanup(self.app.stop)
        self.app.wait_window()
        self.server.wait_report("opener-ready", timeout=90)

    def open_notes_with_changes(self):
        """Opens the notes in a window of the app and types into them; that window's id."""
        self.app.focus()
        self.app.xdotool("mousemove", "--window", self.app.window, 200, 50)
        self.app.xdotool("click", 1)
        self.assertTrue(self.server.wait_report("opened"))
        notes = wait_until(lambda: [w for w in self.app.window_ids() if w != self.app.window], 30,
                           what="the notes' window")[0]
        self.server.wait_report("ready")

        def focused():
            if self.server.reports("focused"):
                return True
            self.app.xdotool("windowactivate", "--sync", notes, check=False)
            self.app.xdotool("mousemove", "--window", notes, 100, 100)
            self.app.xdotool("click", 1)
            return False
        wait_until(focused, 60, interval=1.0, what="the notes' text to take the focus")
        self.app.xdotool("key", "--clearmodifiers", "a")
        self.server.wait_report("dirty", timeout=30)
        return notes

    def test_the_main_windows_close_asks_the_other_windows_page(self):
        notes = self.open_notes_with_changes()

        self.app.close_request()
        dialog = wait_question(self.app)
        # Over the window whose page would lose its text.
        transient_for = subprocess.run(["xprop", "-id", dialog, "WM_TRANSIENT_FOR"], env=self.app.env,
                                       capture_output=True, text=True).stdout
        self.assertIn(f"window id # 0x{int(notes):x}", transient_for)
        answer(self.app, dialog, "alt+s")
        wait_until(lambda: not prompt_window(self.app), 10, what="the question to go")
        time.sleep(1)
        self.assertIsNone(self.app.process.poll(), "staying ended the program")
        self.assertEqual(sorted(self.app.window_ids()), sorted([self.app.window, notes]))

        self.app.close_request()
        answer(self.app, wait_question(self.app, what="the question again"), "alt+l")
        self.assertEqual(self.app.wait(), 0, self.app.stderr)

    def test_without_changes_elsewhere_the_main_window_closes_at_once(self):
        self.app.focus()
        self.app.xdotool("mousemove", "--window", self.app.window, 200, 50)
        self.app.xdotool("click", 1)
        self.server.wait_report("ready")
        self.app.close_request()
        self.assertEqual(self.app.wait(), 0, self.app.stderr)
        self.assertIsNone(prompt_window(self.app))


if __name__ == "__main__":
    unittest.main()
