"""Permission requests of the app's own pages: one question per origin and kind that names the
site, the answer kept across restarts; other origins, top-level or framed, refused unasked.
The test build gives the engine fake camera and microphone devices."""

import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import ORIGIN, OTHER_ORIGIN, PORT, Server, Session, wait_until  # noqa: E402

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

    def test_a_frame_is_decided_by_its_own_origin(self):
        # The app itself may read the clipboard already, or has not been asked yet. A frame of the
        # app's page reads it on a real click. Each case: the frame, whether the app was allowed
        # before, what the frame gets, and whether a question came (always in the app's name: no
        # frame here was granted the permission by its page). "later" frames read a second after
        # their click, by when the user has clicked the app's own page as well.
        other_host = f"http://127.0.0.2:{PORT}/browser/frame_clipboard.html"
        cases = [
            ("frame of the app's own origin, allowed before", "/browser/frame_clipboard.html", True, "allowed",
             False),
            ("frame of the app's own origin, asked", "/browser/frame_clipboard.html", False, "allowed", True),
            ("frame of another origin", other_host, True, "denied", False),
            ("frame of another origin, not asked before", other_host, False, "denied", False),
            ("frame of another origin, later", other_host + "?later", True, "denied", False),
            ("same server under another host name", OTHER_ORIGIN + "/browser/frame_clipboard.html", True, "denied",
             False),
            ("sandboxed frame of the app's own address", "/browser/frame_clipboard.html&sandbox", True, "denied",
             False),
            # The camera is decided by the frame that has the focus after the click.
            ("camera in a frame of the app's own origin", "/browser/frame_camera.html", False, "allowed", True),
        ]
        for label, frame, allowed_before, result, asked in cases:
            kind = "camera" if "camera" in frame else "clipboard-read"
            with self.subTest(label):
                self.session.close()
                self.session = Session()
                self.addCleanup(self.session.close)
                provider = Server(host="127.0.0.2")
                try:
                    path = self.session.home.path / PERMISSIONS
                    if allowed_before:
                        path.parent.mkdir(parents=True, exist_ok=True)
                        path.write_text(f"{ORIGIN} {kind} allow\n")
                    self.launch(f"/browser/permissions.html?frame={frame}")
                    subprocess.run(["xclip", "-selection", "clipboard"], input="copied elsewhere", text=True,
                                   env=self.app.env, timeout=10)
                    time.sleep(1)  # the frame's own document
                    self.click(200, 250)
                    if "later" in frame:
                        self.click(600, 450)
                    if asked:
                        dialog = wait_until(lambda: prompts(self.app), 20, what="the question")[0]
                        self.assertEqual(self.app.xdotool("getwindowname", dialog).strip(), "127.0.0.1")
                        self.app.xdotool("windowfocus", "--sync", dialog, check=False)
                        self.app.xdotool("key", "--clearmodifiers", "alt+a")
                    self.assertEqual(self.session.server.wait_report("frame"), result)
                    self.assertEqual(prompts(self.app), [])
                    stored = path.read_text().splitlines() if path.exists() else []
                    self.assertEqual(stored, [f"{ORIGIN} {kind} allow"] if allowed_before or asked else [])
                    self.app.stop()
                finally:
                    provider.close()

    def test_a_dismissed_question_is_not_asked_again_until_a_restart(self):
        # The page reloads itself after every answer and asks again on the next click.
        self.launch("/browser/permissions.html?reload")
        self.click(BUTTONS["clipboard"])
        dialog = wait_until(lambda: prompts(self.app), 20, what="the question")[0]
        self.app.xdotool("windowfocus", "--sync", dialog, check=False)
        self.app.xdotool("key", "--clearmodifiers", "Escape")
        self.assertEqual(self.session.server.wait_report("clipboard"), "denied")
        wait_until(lambda: prompts(self.app) == [], 10, what="the question to close")
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                self.session.server.wait_report("ready", count=attempt + 2)
                self.click(BUTTONS["clipboard"])
                self.assertEqual(self.session.server.wait_report("clipboard", count=attempt + 2), "denied")
                self.assertEqual(prompts(self.app), [])
        # Another kind is still asked; the dismissal was never written down.
        self.session.server.wait_report("ready", count=5)
        self.click(BUTTONS["camera"])
        wait_until(lambda: prompts(self.app), 20, what="the question about the camera")
        self.assertFalse((self.session.home.path / PERMISSIONS).exists())
        self.app.stop()

        self.launch("/browser/permissions.html")
        self.click(BUTTONS["clipboard"])
        wait_until(lambda: prompts(self.app), 20, what="the question after a restart")
        self.app.stop()


if __name__ == "__main__":
    unittest.main()
