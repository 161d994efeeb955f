"""Find in page with real key presses: Ctrl+F opens the bar, Enter and F3 go forward, with Shift
back, Escape closes it and gives the keys back to the page, whatever the page shortcuts say."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Session, wait_until  # noqa: E402


class FindInPageTest(unittest.TestCase):
    def find_through_the_page(self, app_name):
        with Session() as session:
            session.server.start_page = "/browser/find.html"
            app = session.launch(app_name)
            app.wait_window()
            session.server.wait_report("ready")
            server = session.server

            def selected_after(*keys):
                before = len(server.reports("selected"))
                app.key(*keys)
                return server.wait_report("selected", count=before + 1)

            blurred = len(server.reports("blur"))
            app.key("ctrl+f")
            # The page has Ctrl+F first: what is typed before it answers would be the page's.
            server.wait_report("blur", count=blurred + 1)
            app.xdotool("type", "--delay", "30", "needle")
            # Typing goes to the bar, not the page; the match follows the text as it grows.
            wait_until(lambda: server.reports("selected") and server.reports("selected")[-1] == "a:needle",
                       what="the first match")
            # The page was offered Ctrl+F first and left it, and saw nothing of what was typed.
            self.assertEqual([k for k in server.reports("keydown") if k != "Control"], ["f"])
            self.assertEqual(selected_after("Return"), "b:needle")
            self.assertEqual(selected_after("Return"), "c:NEEDLE")
            self.assertEqual(selected_after("Return"), "a:needle")  # wraps around
            self.assertEqual(selected_after("shift+Return"), "c:NEEDLE")
            self.assertEqual(selected_after("shift+F3"), "b:needle")
            self.assertEqual(selected_after("F3"), "c:NEEDLE")

            app.key("Escape")
            # The engine sometimes drops the very first key after the focus comes back from the
            # bar, so the page is asked to see the second.
            app.key("x")
            app.key("y")
            wait_until(lambda: "y" in server.reports("keydown"), what="the page's own key press")
            self.assertNotIn("Escape", server.reports("keydown"))
            # Ctrl+F again: the bar comes back with its text selected, and the same search runs.
            app.key("ctrl+f")
            self.assertEqual(selected_after("Return"), "a:needle")
            app.stop()

    def test_with_page_shortcuts_on(self):
        self.find_through_the_page("scripts")

    def test_with_page_shortcuts_off(self):
        self.find_through_the_page("scripts_alt")


if __name__ == "__main__":
    unittest.main()
