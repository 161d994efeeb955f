"""The main window: its size, title, agent, configuration global, data and closing."""

import json
import unittest

from harness import PORT, Session, wait_until


class MainWindowTest(unittest.TestCase):
    def test_window_page_and_data_survive_a_restart(self):
        with Session() as s:
            s.server.start_page = "/bridge/basic.html"
            app = s.launch("main", args=["--ignored", "http://example.org/"])
            app.wait_window()
            probe = s.server.wait_report("probe")

            self.assertEqual((app.geometry()["WIDTH"], app.geometry()["HEIGHT"]), (1400, 780))
            wait_until(lambda: '_NET_WM_NAME(UTF8_STRING) = "Bridge probe"' in app.title(), what="the page's title")
            agent = "TrellinE2E/1.0 (X11; Linux x86_64) test agent"
            self.assertEqual(s.server.wait_request("/start")["headers"]["User-Agent"], agent)
            self.assertEqual(probe["userAgent"], agent)
            self.assertEqual(json.loads(probe["config"]), {
                "url": f"http://127.0.0.1:{PORT}/start", "hide_title_bar": False, "fullscreen": False,
                "width": 1400, "height": 780, "resizable": True, "url_type": "local", "always_on_top": False,
                "disabled_web_shortcuts": False, "activation_shortcut": ""})
            self.assertEqual(probe["fullscreen"], {"ok": False})
            self.assertIsNone(probe["visits"])

            app.close_request()
            self.assertEqual(app.wait(), 0)
            data = s.home.config / "TrellinE2emain"
            self.assertTrue((data / "localstorage").is_dir(), sorted(p.name for p in data.iterdir()))

            s.server.clear_reports()
            again = s.launch("main")
            again.wait_window()
            self.assertEqual(s.server.wait_report("probe")["visits"], "1")
            again.close_request()
            self.assertEqual(again.wait(), 0)
            self.assertFalse(any("second-window" in r["path"] for r in s.server.requests))

    def test_activation_shortcut_hides_and_shows_the_window(self):
        with Session() as s:
            s.server.start_page = "/bridge/basic.html"
            app = s.launch("shortcut")
            window = app.wait_window()
            s.server.wait_report("probe")
            app.xdotool("key", "ctrl+alt+k")
            wait_until(lambda: not app.window_ids(), timeout=10, what="the window to hide")
            app.xdotool("key", "ctrl+alt+k")
            wait_until(lambda: window in app.window_ids(), timeout=10, what="the window to come back")
            app.close_request()
            self.assertEqual(app.wait(), 0)

    def test_termination_signal_ends_like_closing(self):
        with Session() as s:
            s.server.start_page = "/bridge/basic.html"
            app = s.launch("main")
            app.wait_window()
            s.server.wait_report("probe")
            app.signal()
            self.assertEqual(app.wait(), 0)


    def test_the_window_is_named_by_its_page_and_else_by_the_product(self):
        untitled = (b"<!doctype html><meta charset='utf-8'><script src='/harness.js'></script>"
                    b"<button style='position:fixed;inset:0'>rename</button><script>"
                    b"document.querySelector('button').onclick = () => { document.title = '(3) Inbox'; report('renamed', 1); };"
                    b"window.onload = () => report('loaded', 1);</script>")
        with Session() as s:
            s.server.routes["/untitled"] = lambda handler: handler.send_body(untitled)
            s.server.start_page = "/untitled"
            app = s.launch("main")
            app.wait_window()
            s.server.wait_report("loaded")
            # A page without a title leaves the product's name, not an unnamed window.
            self.assertIn('_NET_WM_NAME(UTF8_STRING) = "TrellinE2emain"', app.title())
            app.focus()
            app.xdotool("mousemove", "--window", app.window, 100, 100)
            app.xdotool("click", 1)
            s.server.wait_report("renamed")
            wait_until(lambda: '_NET_WM_NAME(UTF8_STRING) = "(3) Inbox"' in app.title(), what="the page's new title")
            app.close_request()
            self.assertEqual(app.wait(), 0)


if __name__ == "__main__":
    unittest.main()
