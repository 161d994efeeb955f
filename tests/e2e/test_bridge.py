"""The script bridge answers the app's own host in the main window, and nobody else."""

import unittest

from harness import OTHER_ORIGIN, Session, wait_until

HOST_REFUSED = "pages of this site may not use the native bridge"
TOKEN_REFUSED = "this page may not use the native bridge"


class BridgeTest(unittest.TestCase):
    def probe(self, start_page):
        """Runs the probe page, closes the app; returns the probe and the URLs opened outside."""
        with Session() as s:
            s.server.start_page = start_page
            app = s.launch("main")
            app.wait_window()
            probe = s.server.wait_report("probe")
            if probe["webUrl"] == {"ok": None}:
                wait_until(s.home.opened_urls, what="the default browser")
            app.close_request()
            self.assertEqual(app.wait(), 0, app.stderr)
            return probe, s.home.opened_urls()

    def test_own_host_page_uses_the_script_api(self):
        probe, opened = self.probe("/bridge/basic.html")
        self.assertEqual(probe["invoke"], {"error": "command no_such_command not found"})
        self.assertEqual(probe["fullscreen"], {"ok": False})
        self.assertEqual(probe["webUrl"], {"ok": None})
        self.assertIn("only http, https and mailto addresses open outside the app", probe["fileUrl"]["error"])
        self.assertEqual(opened, ["https://example.org/some/page?x=1"])

    def test_page_of_another_host_is_refused_everything(self):
        probe, opened = self.probe(OTHER_ORIGIN + "/bridge/basic.html")
        self.assertEqual(probe["host"].split(":")[0], "localhost")
        for call in ("invoke", "fullscreen", "fileUrl", "webUrl"):
            with self.subTest(call=call):
                self.assertEqual(probe[call], {"error": HOST_REFUSED})
        self.assertEqual(opened, [])

    def test_frames_of_another_host_are_refused(self):
        with Session() as s:
            s.server.start_page = "/bridge/framed.html"
            app = s.launch("main")
            app.wait_window()
            frame = s.server.wait_report("frame")
            self.assertEqual(frame["handler"], {"error": TOKEN_REFUSED})
            self.assertIn("error", frame["parentApi"])  # cross-origin access to the parent throws
            self.assertEqual(frame["blankChild"], {"error": TOKEN_REFUSED})
            app.close_request()
            self.assertEqual(app.wait(), 0)


if __name__ == "__main__":
    unittest.main()
