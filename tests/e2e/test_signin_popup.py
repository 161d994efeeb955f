"""Sign-in popups: window.open to a sign-in host that the build lists (a fake provider on
127.0.0.2) opens a real window that keeps window.opener, without bridge, page scripts or the app's
site styles; it closes itself and is never saved in the window state. A window.open of the app's
page to any other site is such a popup too, named by its site; its close button tells the page. One
opened with "noopener" goes to the browser."""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import PORT, Server, Session, wait_until  # noqa: E402
from test_window_state import decode_states  # noqa: E402

APP = "pages"
STATE_FILE = Path(".config/org.trellin.E2e.pages/.window-state")


class SignInPopupTest(unittest.TestCase):
    def test_provider_posts_back_and_closes_and_other_opens_are_routed(self):
        with Session() as session:
            provider = Server(host="127.0.0.2")
            self.addCleanup(provider.close)
            session.server.start_page = "/browser/signin.html"
            app = session.launch(APP)
            app.wait_window()
            # The window has the site styles that the popup must not get.
            self.assertEqual(session.server.wait_report("ready"), {"copyrightDisplay": "none"})

            app.focus()
            app.xdotool("mousemove", "--window", app.window, 100, 50)
            app.xdotool("click", 1)
            self.assertTrue(session.server.wait_report("opened"))
            message = session.server.wait_report("message")
            # The engine shows related views their opener's message handler, but nothing answers
            # a call from here.
            self.assertIn(message["data"].pop("bridge"), ("none", "refused"))
            self.assertEqual(message, {"origin": f"http://127.0.0.2:{PORT}", "data": {
                "result": "signed-in", "api": "undefined", "pageScripts": "undefined",
                "copyrightDisplay": "block"}})
            provider.wait_request("/browser/provider.html")
            wait_until(lambda: app.window_ids() == [app.window], 15, what="the popup to close")
            self.assertIsNone(app.process.poll())

            app.xdotool("mousemove", "--window", app.window, 400, 50)
            app.xdotool("click", 1)
            self.assertTrue(session.server.wait_report("elsewhere"))
            popup = wait_until(lambda: [w for w in app.window_ids() if w != app.window], 15, what="the popup")[0]
            name = lambda: app.xdotool("getwindowname", popup).strip()  # noqa: E731
            wait_until(lambda: name().startswith("https://example.org"), 15, what=f"the popup's name, not {name()!r}")
            main, app.window = app.window, popup
            try:
                app.close_request()
            finally:
                app.window = main
            self.assertTrue(session.server.wait_report("elsewhere-closed"))
            wait_until(lambda: app.window_ids() == [app.window], 15, what="the popup to go")
            time.sleep(0.5)
            self.assertEqual(session.home.opened_urls(), [])

            # Opened without an opener, another site is the browser's, as a link to it would be.
            app.xdotool("mousemove", "--window", app.window, 720, 50)
            app.xdotool("click", 1)
            self.assertTrue(session.server.wait_report("noopener"))
            wait_until(lambda: session.home.opened_urls() == ["https://example.org/noopener"], 15,
                       what="the browser to get the address")
            time.sleep(0.5)
            self.assertEqual(app.window_ids(), [app.window])

            app.close_request()
            self.assertEqual(app.wait(), 0, app.stderr)
            self.assertEqual(list(decode_states((session.home.path / STATE_FILE).read_bytes())), ["nimb"])


if __name__ == "__main__":
    unittest.main()
