"""Permission requests of the app's own pages: one question per origin and kind that names the
site, the answer kept across restarts; other origins, top-level or framed, refused unasked.
The test build gives the engine fake camera and microphone devices."""

import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import ORIGIN, OTHER_ORIGIN, Session, wait_until  # noqa: E402

APP = "pages"
PERMISSIONS = Path(".config/TrellinE2epages/permissions")
BUTTONS = {"camera": 75, "microphone": 235, "geolocation": 395, "clipboard": 555, "screen": 715}


def prompts(app):
    return app.xdotool("search", "--onlyvisible", "--name", "^(127\\.0\\.0\\.1|localhost)$", check=False).split()


class PermissionsTest(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close)

    def launch(self, start_page="/browser/permissions.html"):
        self.session.server.clear_reports()
        self.session.server.start_page = start_page
        self.app = self.session.launch(APP)
        self.app.wait_window()
        self.session.server.wait_report("ready")

    def click(self, x, y=50):
        self.app.focus()
        self.app.xdotool("mousemove", "--window", self.app.window, x, y)
        self.app.xdotool("click", 1)

    def ask(self, kind, answer=None):
        """Clicks the kind's button; answers the question with "alt+a" or "alt+d", or expects
        none when answer is None. Returns what the page got."""
        self.click(BUTTONS[kind])
        if answer:
            dialog = wait_until(lambda: prompts(self.app), 20, what=f"the question about {kind}")[0]
            self.assertEqual(self.app.xdotool("getwindowname", dialog).strip(), "127.0.0.1")
            self.app.xdotool("windowfocus", "--sync", dialog, check=False)
            self.app.xdotool("key", "--clearmodifiers", answer)
        result = self.session.server.wait_report(kind)
        self.assertEqual(prompts(self.app), [])
        return result

    def test_asked_once_per_kind_and_remembered_across_restarts(self):
        self.launch()
        subprocess.run(["xclip", "-selection", "clipboard"], input="copied elsewhere", text=True,
                       env=self.app.env, timeout=10)
        self.assertEqual(self.ask("camera", "alt+a"), "allowed")
        self.assertEqual(self.ask("microphone", "alt+d"), "denied")
        self.assertEqual(self.ask("geolocation", "alt+a"), "allowed")
        self.assertEqual(self.ask("clipboard", "alt+a"), "allowed")
        self.assertEqual(self.ask("screen", "alt+d"), "denied")
        self.assertEqual(sorted((self.session.home.path / PERMISSIONS).read_text().splitlines()), sorted([
            f"{ORIGIN} camera allow", f"{ORIGIN} microphone deny", f"{ORIGIN} geolocation allow",
            f"{ORIGIN} clipboard-read allow", f"{ORIGIN} screen-sharing deny"]))
        self.app.stop()

        self.launch()
        self.assertEqual(self.ask("camera"), "allowed")
        self.assertEqual(self.ask("microphone"), "denied")
        self.assertEqual(self.ask("screen"), "denied")
        self.app.stop()

    def test_other_origins_are_refused_unasked(self):
        self.launch(OTHER_ORIGIN + "/browser/permissions.html")
        self.assertEqual(self.ask("camera"), "denied")
        self.assertEqual(self.ask("geolocation"), "denied")
        self.app.stop()
        # A frame of another site inside the app's own page.
        self.launch(f"/browser/permissions.html?frame={OTHER_ORIGIN}/browser/frame_camera.html")
        time.sleep(1)
        self.click(200, 250)
        self.assertEqual(self.session.server.wait_report("frame"), "denied")
        self.assertEqual(prompts(self.app), [])
        self.assertFalse((self.session.home.path / PERMISSIONS).exists())
        self.app.stop()


if __name__ == "__main__":
    unittest.main()
