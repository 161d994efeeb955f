"""The actions the app exports on the session bus, under Xvfb: `gapplication action` hides, shows
and ends the app; and on X11 a shortcut that another program holds still stops the app."""

import subprocess
import unittest

from harness import Session, wait_until
from test_single_instance import serve_page, wm_state_hidden

APP_ID = "org.trellin.E2e.desktop"


def action(app, name):
    return subprocess.run(["gapplication", "action", APP_ID, name], env=app.env, capture_output=True, text=True,
                          timeout=30)


class ActionsTest(unittest.TestCase):
    def test_gapplication_action_toggles_shows_and_quits(self):
        with Session(wm=True, bus=True) as s:
            serve_page(s)
            app = s.launch("desktop")
            window = app.wait_window()
            s.server.wait_report("loaded")

            self.assertEqual(action(app, "toggle-window").returncode, 0)
            wait_until(lambda: window not in app.window_ids(), timeout=10, what="the window to hide")
            self.assertEqual(action(app, "toggle-window").returncode, 0)
            wait_until(lambda: window in app.window_ids(), timeout=10, what="the window to come back")

            app.xdotool("windowminimize", "--sync", window)
            wait_until(lambda: wm_state_hidden(app), timeout=10, what="the window to be minimized")
            self.assertEqual(action(app, "show-window").returncode, 0)
            wait_until(lambda: not wm_state_hidden(app), timeout=10, what="the window to be shown again")

            unknown = action(app, "no-such-action")
            self.assertNotEqual(unknown.returncode, 0)
            self.assertIsNone(app.process.poll())

            self.assertEqual(action(app, "quit").returncode, 0)
            self.assertEqual(app.wait(), 0, app.stderr)
            self.assertTrue((s.home.config / APP_ID / ".window-state").is_file(), "quit saves the window state")
            self.assertEqual(len(s.server.reports("loaded")), 1)

    def test_a_shortcut_that_another_program_holds_stops_the_app_on_x11(self):
        with Session() as s:
            s.server.start_page = "/bridge/basic.html"
            # Without a session bus every start runs on its own, so the second one meets the
            # first one's key grab.
            holder = s.launch("shortcut")
            holder.wait_window()
            second = s.launch("shortcut")
            self.assertEqual(second.wait(60), 1)
            self.assertIn('Error registering global evoke shortcuts!: the key combination "Ctrl+Alt+K" cannot be '
                          "grabbed", second.stderr)
            holder.signal()
            self.assertEqual(holder.wait(), 0, holder.stderr)


if __name__ == "__main__":
    unittest.main()
