"""The app's identity on the desktop and single-instance activation through the session bus."""

import subprocess
import unittest

from harness import Session, wait_until

APP_ID = "org.trellin.E2e.desktop"  # what trellin_e2e_app makes the identifier of the test build "desktop"
PAGE = b"<!DOCTYPE html><title>desktop</title><script src=/harness.js></script><script>report('loaded', 1)</script>"


def serve_page(session):
    session.server.routes["/desktop"] = lambda handler: handler.send_body(PAGE)
    session.server.start_page = "/desktop"


def wm_state_hidden(app):
    """True while the window manager shows the window as minimized or not at all."""
    state = app.xprop("WM_STATE", "_NET_WM_STATE")
    return "Iconic" in state or "_NET_WM_STATE_HIDDEN" in state or app.window not in app.window_ids()


def active_window(app):
    return subprocess.run(["xdotool", "getactivewindow"], env=app.env, capture_output=True, text=True).stdout.strip()


class SingleInstanceTest(unittest.TestCase):
    def test_window_class_is_the_application_identifier(self):
        with Session(bus=True) as s:
            serve_page(s)
            app = s.launch("desktop")
            app.wait_window()
            # The desktop entry's StartupWMClass is the identifier; docks match either string.
            self.assertIn(f'WM_CLASS(STRING) = "{APP_ID}", "{APP_ID}"', app.xprop("WM_CLASS"))
            app.signal()
            self.assertEqual(app.wait(), 0)

    def test_second_start_brings_the_first_window_forward_and_exits(self):
        put_away = {
            "minimized": lambda app: app.xdotool("windowminimize", "--sync", app.window),
            "hidden by the activation shortcut": lambda app: app.xdotool("key", "ctrl+alt+j"),
        }
        for how, action in put_away.items():
            with self.subTest(how), Session(wm=True, bus=True) as s:
                serve_page(s)
                first = s.launch("desktop")
                window = first.wait_window()
                s.server.wait_report("loaded")
                action(first)
                wait_until(lambda: wm_state_hidden(first), timeout=10, what="the window to go away")

                second = s.launch("desktop")
                self.assertEqual(second.wait(30), 0, second.stderr)
                self.assertEqual(second.window_ids(only_visible=False), [])
                wait_until(lambda: not wm_state_hidden(first), timeout=10, what="the first window to come back")
                wait_until(lambda: active_window(first) == window, timeout=10, what="the first window to be focused")
                self.assertEqual(first.window_ids(), [window])
                self.assertIsNone(first.process.poll())
                self.assertEqual(len(s.server.reports("loaded")), 1, "the page must not load again")

                first.signal()
                self.assertEqual(first.wait(), 0)

    def test_without_a_session_bus_the_app_starts_normally(self):
        with Session() as s:
            serve_page(s)
            # A bus address that leads nowhere, so that nothing starts a bus behind our back.
            app = s.launch("desktop", env={"DBUS_SESSION_BUS_ADDRESS": f"unix:path={s.home.root}/no-bus"})
            app.wait_window()
            s.server.wait_report("loaded")
            app.signal()
            self.assertEqual(app.wait(), 0)
            self.assertTrue((s.home.config / "TrellinE2edesktop").is_dir())


if __name__ == "__main__":
    unittest.main()
