"""A web process or the network process that dies: the page comes back (its IndexedDB too), a page
with unsaved work is asked first, and a page that keeps dying gets an error page."""

import os
import signal
import sys
import time
import unittest
from pathlib import Path

from harness import Session, network_processes, wait_until, web_processes
from test_unsaved_work import answer, type_into_text, wait_question

PAGE = (b"<!DOCTYPE html><title>crash</title><script src=/harness.js></script>"
        b"<script>report('loaded', 1)</script>")


# The error page's reload button is this teal (#1c7885); the test page has no colour at all.
RELOAD_BUTTON_RGB = (0x1C, 0x78, 0x85)


def shows_reload_button(app):
    """Looks at the window's pixels through GDK, whose X connection finds the test's own display
    even where another server of the same number is reachable through /tmp."""
    import gi
    gi.require_version("Gdk", "3.0")
    gi.require_version("GdkX11", "3.0")
    from gi.repository import Gdk, GdkX11
    display = Gdk.Display.open(app.session.display.name)
    try:
        window = GdkX11.X11Window.foreign_new_for_display(display, int(app.window))
        picture = Gdk.pixbuf_get_from_window(window, 0, 0, window.get_width(), window.get_height())
        if picture is None:
            return False
        pixels, stride, step = picture.get_pixels(), picture.get_rowstride(), picture.get_n_channels()
        return any(tuple(pixels[row * stride + x * step:row * stride + x * step + 3]) == RELOAD_BUTTON_RGB
                   for row in range(picture.get_height()) for x in range(picture.get_width()))
    finally:
        display.close()


class CrashRecoveryTest(unittest.TestCase):
    def kill_web_process(self, app):
        pids = wait_until(lambda: web_processes(app), timeout=30, what="the web process")
        for pid in pids:
            os.kill(pid, signal.SIGKILL)

    def test_killed_web_process_reloads_the_page_and_a_fourth_crash_in_a_minute_shows_the_error_page(self):
        with Session() as s:
            s.server.routes["/crash"] = lambda handler: handler.send_body(PAGE)
            s.server.start_page = "/crash"
            app = s.launch("desktop")
            app.wait_window()
            s.server.wait_report("loaded")

            for crash in range(1, 4):
                self.kill_web_process(app)
                s.server.wait_report("loaded", count=crash + 1, timeout=30)

            # The fourth crash within the minute: no reload, the error page instead. Its reload
            # link is the page's only focusable element, so Tab and Return follow it.
            requests_before = sum(r["path"] == "/crash" for r in s.server.requests)
            self.assertFalse(shows_reload_button(app))
            self.kill_web_process(app)
            wait_until(lambda: shows_reload_button(app), timeout=30, what="the error page")
            self.assertEqual(len(s.server.reports("loaded")), 4)
            app.key("Tab")
            app.key("Return")
            s.server.wait_report("loaded", count=5, timeout=30)
            self.assertEqual(sum(r["path"] == "/crash" for r in s.server.requests), requests_before + 1,
                             "only the reload link may load the page after the fourth crash")
            self.assertIsNone(app.process.poll())

            app.signal()
            self.assertEqual(app.wait(), 0)


class NetworkProcessCrashTest(unittest.TestCase):
    """The page of tests/e2e/pages/storage/writer.html writes to local storage and IndexedDB every
    20 ms; killing the network process breaks every IndexedDB connection it has."""

    def start(self, session):
        session.server.start_page = "/storage/writer.html?mode=stream"
        app = session.launch("main")
        app.wait_window()
        session.server.wait_report("indexed", timeout=60, count=10)
        return app

    def kill_network_process(self, app):
        pids = wait_until(lambda: network_processes(app), timeout=30, what="the network process")
        killed = time.monotonic()
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        return killed

    def test_indexeddb_works_again_within_2_s_and_crashes_share_the_reload_budget(self):
        with Session() as s:
            app = self.start(s)
            # One web-process crash and two network-process crashes are reloaded; the third
            # network-process crash is the fourth crash within the minute.
            for pid in wait_until(lambda: web_processes(app), timeout=30, what="the web process"):
                os.kill(pid, signal.SIGKILL)
            s.server.wait_report("loaded", count=2, timeout=30)
            for crash in (3, 4):
                stored_before = max(s.server.reports("indexed"))
                killed = self.kill_network_process(app)
                loaded = s.server.wait_report("loaded", count=crash, timeout=30)
                self.assertGreaterEqual(loaded, stored_before, "a stored value was lost")
                wait_until(lambda: any(v > loaded for v in s.server.reports("indexed")), timeout=30,
                           interval=0.02, what="an IndexedDB write after the reload")
                took = time.monotonic() - killed
                print(f"IndexedDB back {took * 1000:.0f} ms after the network process was killed", file=sys.stderr)
                self.assertLessEqual(took, 2.0)

            self.kill_network_process(app)
            wait_until(lambda: shows_reload_button(app), timeout=30, what="the error page")
            self.assertEqual(len(s.server.reports("loaded")), 4)
            app.signal()
            self.assertEqual(app.wait(), 0, app.stderr)

    def test_a_page_with_unsaved_work_is_asked_first(self):
        with Session() as s:
            app = self.start(s)
            type_into_text(app, s.server)
            self.kill_network_process(app)
            dialog = wait_question(app, 30)
            self.assertEqual(len(s.server.reports("loaded")), 1, "reloaded without asking")
            answer(app, dialog, "alt+l")
            loaded = s.server.wait_report("loaded", count=2, timeout=30)
            wait_until(lambda: any(v > loaded for v in s.server.reports("indexed")), timeout=30,
                       what="an IndexedDB write after the reload")
            app.signal()
            self.assertEqual(app.wait(), 0, app.stderr)


if __name__ == "__main__":
    unittest.main()
