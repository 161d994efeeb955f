"""The script bridge answers the app's own origin in the main window, and nobody else."""

import time
import unittest

from harness import ORIGIN, OTHER_ORIGIN, OTHER_PORT, PAGES_DIR, PORT, Server, Session, tls_context, wait_until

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

    def test_only_the_configured_origin_is_admitted(self):
        # Both builds are made for http://127.0.0.1:PORT; "pages" also accepts the tests'
        # certificate for 127.0.0.1. A second server answers on another port of the same host, and
        # the main one speaks https on its own port as well. Each case: the build, the start page,
        # the server it reports to, the report's key, and whether its calls reach the native side.
        other_port = f"http://127.0.0.1:{OTHER_PORT}"
        cases = [
            ("same origin", "main", "/bridge/basic.html", "main", "probe", True),
            ("same host, another port", "main", other_port + "/bridge/basic.html", "other", "probe", False),
            ("another host name, same port", "main", OTHER_ORIGIN + "/bridge/basic.html", "main", "probe", False),
            ("own origin framed by another port", "main",
             f"{other_port}/bridge/framed.html?frame=127.0.0.1&port={PORT}", "main", "frame", False),
            ("another port framed by the own origin", "main",
             f"/bridge/framed.html?frame=127.0.0.1&port={OTHER_PORT}", "other", "frame", False),
            ("blob: page built by an own page", "main", "/bridge/blob.html", "main", "blob", False),
            ("same origin, in the build that accepts https", "pages", "/bridge/basic.html", "main", "probe", True),
            ("same host and port, https", "pages", f"https://127.0.0.1:{PORT}/bridge/basic.html", "main", "probe",
             False),
        ]
        for label, app_name, start_page, server, key, admitted in cases:
            with self.subTest(label), Session() as s:
                s.server.tls = tls_context()
                other = Server(port=OTHER_PORT)
                try:
                    self.check_origin(s, app_name, start_page, s.server if server == "main" else other, key,
                                      admitted)
                finally:
                    other.close()

    def check_origin(self, s, app_name, start_page, server, key, admitted):
        s.server.start_page = start_page
        app = s.launch(app_name)
        app.wait_window()
        report = server.wait_report(key)
        if key == "frame":
            # The frame has no API of its own; the handler answers it without a token.
            self.assertIn("error", report["handler"])
            self.assertIn("error", report["parentApi"])
        elif admitted:
            self.assertEqual(report["invoke"], {"error": "command no_such_command not found"})
        else:
            self.assertEqual(report["invoke"], {"error": HOST_REFUSED})
        if key == "probe":
            self.assertEqual(report["origin"], start_page.split("/bridge/")[0] or ORIGIN)
        if key == "blob":
            self.assertTrue(report["url"].startswith("blob:" + ORIGIN), report["url"])
            self.assertEqual(report["handler"], {"error": HOST_REFUSED})
        app.close_request()
        self.assertEqual(app.wait(), 0, app.stderr)

    def test_top_level_about_blank_gets_no_bridge(self):
        # The top-level about:blank documents a page can bring about: the main view sent there
        # by a sign-in popup of another site, which the engine makes a document no page can
        # reach into; and the popup sent there by the app's page, which can script it (the
        # "pages" build lists 127.0.0.2 as a sign-in host). Each case: the start page, the server
        # the report goes to, and its key.
        cases = [("main view", "/bridge/opener.html", "provider", "blank"),
                 ("sign-in popup", "/bridge/opener.html?popup", "main", "popup")]
        for label, start_page, server, key in cases:
            with self.subTest(label), Session() as s:
                provider = Server(host="127.0.0.2")
                try:
                    s.server.start_page = start_page
                    app = s.launch("pages")
                    app.wait_window()
                    s.server.wait_report("ready")
                    app.focus()
                    app.xdotool("mousemove", "--window", app.window, 100, 50)
                    app.xdotool("click", 1)  # popups need a user's click
                    self.assertTrue(s.server.wait_report("opened"))
                    report = (s.server if server == "main" else provider).wait_report(key)
                    if key == "blank":
                        self.assertEqual(report, {"framesBefore": 1, "framesAfter": 0,
                                                  "reached": {"error": "SecurityError"}})
                    else:
                        # The popup shares the window's message handler but never gets the API.
                        self.assertEqual(report, {"url": "about:blank", "api": "undefined",
                                                  "handler": {"error": TOKEN_REFUSED}})
                    app.close_request()
                    self.assertEqual(app.wait(), 0, app.stderr)
                finally:
                    provider.close()

    def test_documents_are_admitted_by_the_origin_the_engine_gave_them(self):
        # Documents a page of the app can bring about at the app's own address or inside its page.
        # Each case: its label, the start page, whether the page waits for a real click, the
        # origin the document has, and what its API call gets (None: it has no API; frames never
        # do). Every document also posts to the handler itself with a message that claims the
        # app's origin but has no token: refused everywhere.
        admitted = {"error": "command no_such_command not found"}
        cases = [
            ("the app's own page", "/documents/probe.html", False, ORIGIN, admitted),
            ("own page sandboxed by its Content-Security-Policy", "/documents/sandboxed.html", False, "null",
             {"error": TOKEN_REFUSED}),
            # A document with an opener runs none of the app's scripts unless it is of the app's origin.
            ("popup written by a sandboxed frame that may escape", "/documents/escape.html", True, "null",
             {"error": "no API"}),
            ("srcdoc frame", "/documents/framed.html?kind=srcdoc", False, ORIGIN, None),
            ("sandboxed srcdoc frame", "/documents/framed.html?kind=sandboxed-srcdoc", False, "null", None),
            ("blob: frame", "/documents/framed.html?kind=blob", False, ORIGIN, None),
            ("data: frame", "/documents/framed.html?kind=data", False, "null", None),
            ("frame of another origin, clicked", "/documents/framed.html?kind=cross&frame="
             f"http://127.0.0.2:{PORT}/documents/cross_frame.html", True, f"http://127.0.0.2:{PORT}", None),
        ]
        probe = (PAGES_DIR / "documents" / "probe.html").read_bytes()

        def sandboxed(handler):
            handler.send_body(probe, headers={"Content-Security-Policy": "sandbox allow-scripts"})

        for label, start_page, click, origin, api in cases:
            with self.subTest(label), Session(wm=True) as s:
                provider = Server(host="127.0.0.2")
                try:
                    s.server.routes["/documents/sandboxed.html"] = sandboxed
                    s.server.start_page = start_page
                    app = s.launch("main")
                    app.wait_window()
                    if click:
                        s.server.wait_report("ready")
                        time.sleep(0.5)  # the frame's own document
                        app.focus()
                        app.xdotool("mousemove", "--window", app.window, 300, 300)
                        app.xdotool("click", 1)
                    report = s.server.wait_report("document")
                    self.assertEqual(report["origin"], origin)
                    self.assertEqual(report["handler"], {"error": TOKEN_REFUSED})
                    if api is not None:
                        self.assertEqual(report["api"], api)
                    if "parentApi" in report:
                        self.assertIn("error", report["parentApi"])
                    app.close_request()
                    app.wait()
                finally:
                    provider.close()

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
