"""The page's context menu, driven with real clicks and keys: "Open Link in Browser" first on web
links, nothing that would open a new window or download past the app, "Inspect Element" only
with TRELLIN_INSPECTOR=1. The clipboard tells which item a key path reached."""

import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Session, wait_until  # noqa: E402

WEB_LINK = "http://example.org/article?id=7"
FILE_LINK = "file:///etc/hostname"
LINK_AT = {WEB_LINK: (100, 50), FILE_LINK: (100, 150)}  # see pages/browser/menu.html


class ContextMenuTest(unittest.TestCase):
    def open(self, inspector=None):
        session = Session()
        self.addCleanup(session.close)  # closing twice is harmless
        session.server.start_page = "/browser/menu.html"
        env = {"TRELLIN_INSPECTOR": inspector} if inspector is not None else {}
        app = session.launch("scripts", env=env)
        app.wait_window()
        session.server.wait_report("ready")
        return session, app

    def choose(self, app, link, *keys):
        """Right-clicks the link and walks the menu with the keys, then Return."""
        x, y = LINK_AT[link]
        app.focus()
        app.xdotool("mousemove", "--window", app.window, x, y)
        app.xdotool("click", 3)
        wait_until(lambda: len(app.window_ids()) > 1, 10, what="the menu")
        for key in keys:
            app.xdotool("key", key)
        app.xdotool("key", "Return")
        wait_until(lambda: len(app.window_ids()) == 1, 10, what="the menu to go")

    def clipboard(self, app):
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=app.env, capture_output=True,
                                text=True, timeout=10)
        return result.stdout if result.returncode == 0 else None

    def test_web_link_opens_in_the_browser_and_new_window_items_are_gone(self):
        session, app = self.open()
        self.choose(app, WEB_LINK, "Down")
        wait_until(lambda: session.home.opened_urls() == [WEB_LINK], 15, what="the browser to get the link")
        # Open Link in Browser, Open Link, Copy Link Location, and nothing after it.
        self.choose(app, WEB_LINK, "Down", "Down", "Down")
        self.assertEqual(wait_until(lambda: self.clipboard(app), 10, what="the copied link"), WEB_LINK)
        subprocess.run(["xclip", "-selection", "clipboard", "/dev/null"], env=app.env, timeout=10)
        self.choose(app, WEB_LINK, "Up")
        self.assertEqual(wait_until(lambda: self.clipboard(app), 10, what="the copied link"), WEB_LINK)
        self.assertEqual(app.window_ids(), [app.window])
        app.stop()

    def test_a_link_that_may_not_leave_the_app_gets_no_browser_item(self):
        session, app = self.open()
        # Open Link, Copy Link Location.
        self.choose(app, FILE_LINK, "Down", "Down")
        self.assertEqual(wait_until(lambda: self.clipboard(app), 10, what="the copied link"), FILE_LINK)
        self.assertEqual(session.home.opened_urls(), [])
        app.stop()

    def test_inspect_element_comes_last_only_when_asked_for(self):
        for value, keys in (("0", ["Up"]), ("yes", ["Up"]), ("1", ["Up", "Up"])):
            with self.subTest(TRELLIN_INSPECTOR=value):
                session, app = self.open(value)
                self.choose(app, WEB_LINK, *keys)
                self.assertEqual(wait_until(lambda: self.clipboard(app), 10, what="the copied link"), WEB_LINK)
                session.close()  # the next session needs the port


if __name__ == "__main__":
    unittest.main()
