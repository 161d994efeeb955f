"""Spell checking in text fields, in the languages of the user's locale: a misspelled word gets
the dictionary's suggestions at the top of its context menu, and choosing one replaces it."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Session, wait_until  # noqa: E402


class SpellingTest(unittest.TestCase):
    def test_a_suggestion_replaces_the_misspelled_word(self):
        with Session() as session:
            session.server.start_page = "/browser/spelling.html"
            # The language list, not the C library's locale, names the languages (en_US is the
            # dictionary that install-deps brings).
            app = session.launch("scripts", env={"LANGUAGE": "en_US"})
            app.wait_window()
            session.server.wait_report("ready")
            app.focus()
            app.xdotool("mousemove", "--window", app.window, 50, 30)
            app.xdotool("click", 1)
            app.xdotool("type", "--delay", "40", "wrold ")
            wait_until(lambda: "wrold " in session.server.reports("text"), what="the typed text")
            app.xdotool("mousemove", "--window", app.window, 40, 30)
            app.xdotool("click", 3)
            wait_until(lambda: len(app.window_ids()) > 1, 10, what="the menu")
            app.xdotool("key", "Down")
            app.xdotool("key", "Return")
            wait_until(lambda: "world " in session.server.reports("text"), 15, what="the suggestion")
            app.stop()


if __name__ == "__main__":
    unittest.main()
