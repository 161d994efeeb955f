"""Web notifications: the app's own pages ask once, the answer survives a restart, notifications
(a page's and a service worker's) reach the desktop's server with the app's name and icon, and a
click on one brings the window forward and runs the page's handler. Pages of other origins are
refused without a question."""

import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from fake_notifications import FakeNotificationServer, wait_worker_notification  # noqa: E402
from harness import ORIGIN, OTHER_ORIGIN, Session, wait_until  # noqa: E402

APP = "scripts"
PERMISSIONS = Path(".config/TrellinE2escripts/permissions")


def prompt(app, title):
    ids = app.xdotool("search", "--onlyvisible", "--name", f"^{title}$", check=False).split()
    return ids[0] if ids else None


class NotificationsTest(unittest.TestCase):
    def setUp(self):
        self.session = Session(wm=True, bus=True)
        self.addCleanup(self.session.close)
        self.server = FakeNotificationServer(self.session.bus_address)
        self.addCleanup(self.server.close)

    def launch(self, start_page):
        """The app on the page, which has told the permission it starts with and has been
        clicked to ask (the engine asks only on a user's gesture)."""
        self.session.server.clear_reports()
        self.session.server.start_page = start_page
        app = self.session.launch(APP)
        app.wait_window()
        self.permission_at_load = self.session.server.wait_report("permission")
        app.focus()
        app.xdotool("mousemove", "--window", app.window, 100, 100)
        app.xdotool("click", 1)
        return app

    def click_while_minimized(self, app, notification):
        """Clicks the notification while the window is minimized: the window comes back, focused.
        The page's report of the click."""
        app.xdotool("windowminimize", "--sync", app.window)
        wait_until(lambda: "Iconic" in app.xprop("WM_STATE"), 10, what="the window to be minimized")
        self.server.click(notification["id"])
        clicked = self.session.server.wait_report("clicked")
        wait_until(lambda: "Normal" in app.xprop("WM_STATE"), 10, what="the window to come back")
        wait_until(lambda: app.xdotool("getactivewindow", check=False).strip() == app.window, 10,
                   what="the window to be focused")
        # The click's activation token went to the desktop, which lets the window take the focus.
        token = self.server.activation_token(notification["id"])
        self.assertIn(f'_NET_STARTUP_ID(UTF8_STRING) = "{token}"', app.xprop("_NET_STARTUP_ID"))
        return clicked

    def test_asked_once_shown_with_the_apps_name_and_a_click_brings_the_window(self):
        app = self.launch("/browser/notify.html")
        self.assertEqual(self.permission_at_load, "default")
        dialog = wait_until(lambda: prompt(app, "127.0.0.1"), 20, what="the question")
        app.xdotool("windowfocus", "--sync", dialog, check=False)
        app.xdotool("key", "--clearmodifiers", "alt+a")
        self.assertEqual(self.session.server.wait_report("requested"), "granted")

        shown = self.server.wait_notification()
        self.assertEqual((shown["app_name"], shown["app_icon"]), ("TrellinE2escripts", "org.trellin.E2e.scripts"))
        self.assertEqual((shown["summary"], shown["body"]), ("Build finished", "All 12 checks passed"))
        self.assertIn("default", shown["actions"])
        self.assertEqual((self.session.home.path / PERMISSIONS).read_text(), f"{ORIGIN} notifications allow\n")

        self.assertTrue(self.click_while_minimized(app, shown))
        app.stop()

        # The answer holds after a restart: no question, and the page knows it from the start.
        app = self.launch("/browser/notify.html")
        self.assertEqual(self.permission_at_load, "granted")
        self.assertEqual(self.session.server.wait_report("requested"), "granted")
        self.server.wait_notification(count=2)
        self.assertIsNone(prompt(app, "127.0.0.1"))
        app.stop()

    def test_a_service_workers_notification_is_the_apps_and_a_click_brings_the_window(self):
        # The engine shows these itself (they belong to no view); they still carry the app's
        # name, icon and "Open", bring the window back, and then the worker sees the click.
        app = self.launch("/browser/sw_notify.html")
        self.assertEqual(self.session.server.wait_report("worker"), "ready")
        dialog = wait_until(lambda: prompt(app, "127.0.0.1"), 20, what="the question")
        app.xdotool("windowfocus", "--sync", dialog, check=False)
        app.xdotool("key", "--clearmodifiers", "alt+a")
        self.assertEqual(self.session.server.wait_report("requested"), "granted")
        self.assertEqual(self.session.server.wait_report("shown"), True)

        shown = wait_worker_notification(self.server, app)
        self.assertEqual((shown["app_name"], shown["app_icon"]), ("TrellinE2escripts", "org.trellin.E2e.scripts"))
        self.assertEqual((shown["summary"], shown["body"]), ("New message", "Ada: are you there?"))
        self.assertEqual(shown["actions"], ["default", "Open"])

        self.assertEqual(self.click_while_minimized(app, shown), "New message")
        app.stop()

        # The remembered answer is the worker's too: shown after a restart without a question.
        app = self.launch("/browser/sw_notify.html")
        self.assertEqual(self.permission_at_load, "granted")
        self.assertEqual(self.session.server.wait_report("requested"), "granted")
        self.assertEqual(self.session.server.wait_report("shown"), True)
        self.assertEqual(wait_worker_notification(self.server, app, count=2)["app_name"], "TrellinE2escripts")
        self.assertIsNone(prompt(app, "127.0.0.1"))
        app.stop()

    def test_other_origins_are_refused_without_a_question(self):
        app = self.launch(OTHER_ORIGIN + "/browser/notify.html")
        self.assertEqual(self.session.server.wait_report("requested"), "denied")
        time.sleep(1)
        self.assertIsNone(prompt(app, "localhost"))
        self.assertEqual(self.server.notifications, [])
        self.assertFalse((self.session.home.path / PERMISSIONS).exists())
        app.stop()


if __name__ == "__main__":
    unittest.main()
