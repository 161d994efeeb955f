"""How the app draws and what a hidden window gives back, under Xvfb (no GPU: its GL is
llvmpipe): the engine's non-composited drawing unless TRELLIN_DRAWING says otherwise, as the page
sees it (the engine matches "(-webkit-transform-3d)" only while it composites layers); and a window hidden long enough to give its memory
back shows its page again as it was (typed text, scroll position, the same document), while the
page left behind is no longer kept for going back."""

import subprocess
import time
import unittest

from harness import Session, wait_until

APP_ID = "org.trellin.E2e.desktop"
STATE_PAGE = "/memory/state.html"


def action(app, name):
    result = subprocess.run(["gapplication", "action", APP_ID, name], env=app.env, capture_output=True, text=True,
                            timeout=30)
    if result.returncode != 0:
        raise RuntimeError(f"gapplication action {name}: {result.stderr}")


class DrawingTest(unittest.TestCase):
    def test_drawing_follows_the_machine_and_the_override(self):
        cases = [
            ("no GPU: non-composited", {}, False),
            ("the GPU way asked for", {"TRELLIN_DRAWING": "gpu"}, True),
            ("the CPU way asked for", {"TRELLIN_DRAWING": "cpu"}, False),
            ("an unknown word detects", {"TRELLIN_DRAWING": "fastest"}, False),
        ]
        for name, env, composited in cases:
            with self.subTest(name), Session() as s:
                s.server.start_page = STATE_PAGE
                app = s.launch("desktop", env=env)
                app.wait_window()
                self.assertEqual(s.server.wait_report("ready", timeout=60)["composited"], composited)
                app.stop()


class HiddenWindowTest(unittest.TestCase):
    def test_hidden_window_keeps_its_page(self):
        # Released: hidden long past the delay; kept: shown again long before it.
        cases = [("memory given back", "0", False), ("shown before the delay", "600", True)]
        for name, delay, first_page_kept in cases:
            with self.subTest(name), Session(wm=True, bus=True) as s:
                s.server.start_page = "/memory/first.html"
                app = s.launch("desktop", env={"TRELLIN_HIDDEN_RELEASE_SECONDS": delay})
                window = app.wait_window()
                self.assertFalse(s.server.wait_report("first", timeout=60)["persisted"])
                ready = s.server.wait_report("ready", timeout=60)
                app.focus()
                app.xdotool("type", "--delay", "20", "kept words")
                wait_until(lambda: "kept words" in s.server.reports("typed"), timeout=10, what="the typing")

                action(app, "toggle-window")
                wait_until(lambda: window not in app.window_ids(), timeout=10, what="the window to hide")
                hidden = s.server.wait_report("visibility", timeout=20)
                self.assertEqual(hidden["visibility"], "hidden")
                self.assertEqual(hidden["text"], "kept words")
                if delay == "0":
                    # The release is asked for at once; the web process does it soon after.
                    time.sleep(3)
                action(app, "toggle-window")
                wait_until(lambda: window in app.window_ids(), timeout=10, what="the window to come back")
                shown = s.server.wait_report("visibility", timeout=20, count=2)
                self.assertEqual(shown, {"visibility": "visible", "loadedAt": ready["loadedAt"], "scroll": 1234,
                                         "text": "kept words"})
                self.assertEqual(len(s.server.reports("ready")), 1, "the page must not load again")

                # The page then goes back to the one before it.
                back = s.server.wait_report("first", timeout=30, count=2)
                self.assertEqual(back["persisted"], first_page_kept)
                app.stop()


if __name__ == "__main__":
    unittest.main()
