"""Back and forward through the window's history with Alt+Left and Alt+Right and with the mouse's
back and forward buttons, whatever the page shortcuts say."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Session  # noqa: E402


class HistoryKeysTest(unittest.TestCase):
    def test_keys_and_mouse_buttons_move_through_history(self):
        with Session() as session:
            session.server.start_page = "/browser/history.html?n=1"
            app = session.launch("scripts_alt")
            app.wait_window()
            server = session.server
            server.wait_report("shown", count=3)
            self.assertEqual(server.reports("shown"), [1, 2, 3])

            def shown_after(action):
                before = len(server.reports("shown"))
                action()
                return server.wait_report("shown", count=before + 1)

            geometry = app.geometry()
            app.xdotool("mousemove", "--window", app.window, geometry["WIDTH"] // 2, geometry["HEIGHT"] // 2)
            self.assertEqual(shown_after(lambda: app.key("alt+Left")), 2)
            self.assertEqual(shown_after(lambda: app.key("alt+Left")), 1)
            self.assertEqual(shown_after(lambda: app.key("alt+Right")), 2)
            self.assertEqual(shown_after(lambda: app.xdotool("click", 9)), 3)
            self.assertEqual(shown_after(lambda: app.xdotool("click", 8)), 2)
            self.assertEqual(shown_after(lambda: app.xdotool("click", 8)), 1)
            app.stop()


if __name__ == "__main__":
    unittest.main()
