"""The activation shortcut on Wayland through the GlobalShortcuts portal, against a fake portal on
the session's private bus: what the app asks for, what a press does, and a refusal."""

import contextlib
import json
import subprocess
import sys
import unittest
from pathlib import Path

from harness import Session, wait_until
from test_wayland import serve_page, visibility

FAKE_PORTAL = Path(__file__).resolve().parent / "fake_portal.py"
APP_ID = "org.trellin.E2e.shortcut"
HINT = f'to the command "gapplication action {APP_ID} toggle-window"'


class Portal:
    def __init__(self, session, *args):
        self.log = session.home.root / "portal.log"
        self.process = subprocess.Popen([sys.executable, str(FAKE_PORTAL), str(self.log), *args],
                                        env=session.env(), stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise RuntimeError("the fake portal did not start")

    def calls(self, method=None):
        lines = self.log.read_text().splitlines() if self.log.exists() else []
        return [call for call in map(json.loads, lines) if method in (None, call["method"])]

    def wait_call(self, method):
        return wait_until(lambda: self.calls(method), timeout=20, what=f"the portal's {method}")[0]

    def press(self, shortcut_id):
        """The desktop reports that the user pressed the bound shortcut."""
        self.call("org.trellin.test.FakePortal.Activate", shortcut_id)

    def call(self, method, *args):
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop", "--object-path",
                        "/org/freedesktop/portal/desktop", "--method", method, *args],
                       env=self.process_env, check=True, capture_output=True, timeout=20)

    def close(self):
        self.process.terminate()
        self.process.wait(5)
        self.process.stdout.close()


def start(stack, *portal_args):
    """A Wayland session whose bus has the fake portal, and the shortcut app running in it."""
    session = stack.enter_context(Session(wayland=True, bus=True))
    portal = Portal(session, *portal_args)
    portal.process_env = session.env()
    stack.callback(portal.close)
    serve_page(session)
    app = session.launch("shortcut")
    session.server.wait_report("loaded")
    visibility(session, "visible")
    return session, portal, app


class ShortcutPortalTest(unittest.TestCase):
    def test_the_shortcut_is_bound_through_the_portal_and_a_press_toggles_the_window(self):
        stack = contextlib.ExitStack()
        self.addCleanup(stack.close)
        s, portal, app = start(stack)
        bind = portal.wait_call("BindShortcuts")
        register = portal.calls("Register")
        self.assertEqual([call["app_id"] for call in register], [APP_ID])
        create = portal.calls("CreateSession")[0]
        # Every call comes from the app's one connection; the registration comes first.
        self.assertEqual([call["method"] for call in portal.calls()], ["Register", "CreateSession", "BindShortcuts"])
        self.assertEqual(bind["session"], create["session"])
        self.assertEqual(bind["shortcuts"], [["toggle-window", {"description": "Show or hide the window",
                                                                "preferred_trigger": "CTRL+ALT+k"}]])

        portal.press("toggle-window")
        visibility(s, "hidden")
        portal.press("toggle-window")
        visibility(s, "visible")

        # Only the portal's owner speaks for the desktop: the same signal from anyone else, or
        # for a shortcut the app did not bind, changes nothing.
        subprocess.run(["gdbus", "emit", "--session", "--object-path", "/org/freedesktop/portal/desktop", "--signal",
                        "org.freedesktop.portal.GlobalShortcuts.Activated", create["session"], "toggle-window",
                        "uint64 0", "@a{sv} {}"], env=s.env(), check=True, capture_output=True, timeout=20)
        portal.press("something-else")
        wait_until(lambda: len(portal.calls("Activate")) == 3, timeout=10, what="the last press")
        self.assertEqual(s.server.reports("visibility")[-1], "visible")

        self.assertNotIn("trellin:", app.stderr)
        app.signal()
        self.assertEqual(app.wait(), 0, app.stderr)
        wait_until(lambda: portal.calls("Close"), timeout=10, what="the session to be closed")

    def test_a_refused_or_missing_portal_leaves_the_app_running_with_the_hint_once(self):
        cases = [
            (["--response", "1"], "the user declined the shortcut"),
            (["--no-global-shortcuts"], "the desktop's portal offers no global shortcuts"),
        ]
        for args, reason in cases:
            with self.subTest(args=args), contextlib.ExitStack() as stack:
                s, portal, app = start(stack, *args)
                wait_until(lambda: HINT in app.stderr, timeout=20, what="the hint")
                self.assertIn(f'trellin: the global shortcut "Ctrl+Alt+K" is not set: {reason}; ', app.stderr)
                self.assertEqual(app.stderr.count("trellin:"), 1, app.stderr)
                self.assertIsNone(app.process.poll())
                app.signal()
                self.assertEqual(app.wait(), 0, app.stderr)


if __name__ == "__main__":
    unittest.main()
