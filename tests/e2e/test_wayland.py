"""The app on GDK's Wayland backend under a headless weston, with no X display anywhere: start-up,
closing, the window-state file, single instance, and an activation shortcut without a portal."""

import subprocess
import unittest

from harness import Session, wait_until
from test_window_state import decode_states, encode_states

UNKNOWN = -2**31  # the position a record gets where the session reports none
PAGE = b"""<!DOCTYPE html><title>wayland</title><script src=/harness.js></script><script>
report('loaded', navigator.userAgent);
report('visibility', document.visibilityState);
document.addEventListener('visibilitychange', () => report('visibility', document.visibilityState));
</script>"""


def serve_page(session):
    session.server.routes["/wayland"] = lambda handler: handler.send_body(PAGE)
    session.server.start_page = "/wayland"


def visibility(session, state):
    """Waits until the page's latest visibility report is state: the window was mapped or unmapped."""
    wait_until(lambda: session.server.reports("visibility")[-1:] == [state], timeout=20,
               what=f"the page to become {state}")


def action(app, app_id, name):
    """`gapplication action <app id> <name>`, as a key bound in the desktop's settings runs it."""
    return subprocess.run(["gapplication", "action", app_id, name], env=app.env, capture_output=True, text=True,
                          timeout=30)


class WaylandTest(unittest.TestCase):
    def test_starts_loads_and_ends_on_a_close_request_with_the_state_file(self):
        with Session(wayland=True) as s:
            serve_page(s)
            app = s.launch("state")
            s.server.wait_report("loaded")
            visibility(s, "visible")
            self.assertNotIn("DISPLAY", app.env)
            # The termination signal closes the window through GTK's close request, as the
            # compositor's close button does.
            app.signal()
            self.assertEqual(app.wait(), 0, app.stderr)
            self.assertNotIn("trellin:", app.stderr)

            record = decode_states((s.home.config / "org.trellin.E2e.state" / ".window-state").read_bytes())["nimb"]
            self.assertEqual((record["width"], record["height"]), (800, 600))
            self.assertEqual((record["maximized"], record["visible"], record["decorated"], record["fullscreen"]),
                             (0, 1, 1, 0))
            self.assertEqual((record["x"], record["y"], record["previous_x"], record["previous_y"]), (UNKNOWN,) * 4,
                             "Wayland reports no position, so none may be stored")

    def test_restores_size_and_flags_and_keeps_the_stored_position(self):
        saved = {"width": 640, "height": 480, "x": 250, "y": 180, "previous_x": 40, "previous_y": 30,
                 "maximized": 0, "visible": 1, "decorated": 1, "fullscreen": 0}
        for maximized in (0, 1):
            with self.subTest(maximized=maximized), Session(wayland=True) as s:
                serve_page(s)
                state_file = s.home.config / "org.trellin.E2e.state" / ".window-state"
                state_file.parent.mkdir(parents=True)
                state_file.write_bytes(encode_states([("nimb", {**saved, "maximized": maximized})]))
                app = s.launch("state")
                visibility(s, "visible")
                s.server.wait_report("loaded")
                app.signal()
                self.assertEqual(app.wait(), 0, app.stderr)
                record = decode_states(state_file.read_bytes())["nimb"]
                self.assertEqual({k: record[k] for k in ("x", "y", "previous_x", "previous_y")},
                                 {k: saved[k] for k in ("x", "y", "previous_x", "previous_y")})
                self.assertEqual(record["maximized"], maximized)
                self.assertEqual((record["width"], record["height"]), (640, 480))

    def test_a_second_start_hands_over_to_the_first_and_exits(self):
        with Session(wayland=True, bus=True) as s:
            serve_page(s)
            first = s.launch("desktop")
            s.server.wait_report("loaded")
            visibility(s, "visible")
            second = s.launch("desktop")
            self.assertEqual(second.wait(30), 0, second.stderr)
            self.assertIsNone(first.process.poll())
            self.assertEqual(len(s.server.reports("loaded")), 1, "the page must not load again")
            first.signal()
            self.assertEqual(first.wait(), 0, first.stderr)

    def test_shortcut_without_a_portal_keeps_running_says_how_to_bind_and_the_action_toggles(self):
        with Session(wayland=True, bus=True) as s:
            serve_page(s)
            app = s.launch("shortcut")
            s.server.wait_report("loaded")
            visibility(s, "visible")
            hint = 'bind it in the desktop\'s keyboard settings to the command ' \
                   '"gapplication action org.trellin.E2e.shortcut toggle-window"'
            wait_until(lambda: hint in app.stderr, timeout=20, what="the hint on stderr")
            self.assertIn('trellin: the global shortcut "Ctrl+Alt+K" is not set: no desktop portal', app.stderr)
            self.assertNotIn("Error registering global evoke shortcuts!", app.stderr)

            result = action(app, "org.trellin.E2e.shortcut", "toggle-window")
            self.assertEqual(result.returncode, 0, result.stderr)
            visibility(s, "hidden")
            result = action(app, "org.trellin.E2e.shortcut", "toggle-window")
            self.assertEqual(result.returncode, 0, result.stderr)
            visibility(s, "visible")
            self.assertIsNone(app.process.poll())
            self.assertEqual(app.stderr.count("trellin: the global shortcut"), 1, app.stderr)
            app.signal()
            self.assertEqual(app.wait(), 0, app.stderr)


if __name__ == "__main__":
    unittest.main()
