"""The drag strip and the input-method key fix in the real web view."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import page_report  # noqa: E402


def drag_page_report(query):
    return page_report(f"/scripts/drag.html{query}", "drag", "scripts")


class DragStripTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.created = drag_page_report("")
        cls.reused = drag_page_report("?own=1")

    def test_strip_is_created_once_at_the_end_of_the_body(self):
        self.assertEqual(self.created["stripCount"], 1)
        self.assertEqual(self.created["tagName"], "DIV")
        self.assertTrue(self.created["isLastInBody"])
        self.assertTrue(self.created["isEmpty"])

    def test_page_own_strip_is_reused(self):
        self.assertEqual(self.reused["stripCount"], 1)
        self.assertTrue(self.reused["isPageOwn"])
        self.assertFalse(self.reused["isLastInBody"])
        self.assertEqual(self.reused["mouseDown"]["primary alone"]["calls"], ["startDragging"])

    def test_mouse_down_is_always_cancelled_and_drags_only_on_a_first_primary_press(self):
        cases = {
            "primary alone": ["startDragging"],
            "second press of a double click": [],
            "secondary": [],
            "middle": [],
            "primary with another held": [],
        }
        for name, calls in cases.items():
            with self.subTest(name):
                result = self.created["mouseDown"][name]
                self.assertEqual(result["calls"], calls)
                self.assertTrue(result["prevented"])

    def test_every_touch_start_drags(self):
        self.assertEqual(self.created["touchStart"], [{"calls": ["startDragging"], "prevented": False}] * 2)

    def test_double_click_toggles_full_screen(self):
        double_click = self.created["doubleClick"]
        self.assertEqual(double_click["windowed"]["calls"], ["isFullscreen", "setFullscreen(true)"])
        self.assertEqual(double_click["fullscreen"]["calls"], ["isFullscreen", "setFullscreen(false)"])

    def test_composition_keys_reach_only_window_capture_listeners(self):
        key_down = self.created["keyDown"]
        self.assertEqual(key_down["composing"], {"seen": ["window capture"], "prevented": False})
        self.assertEqual(key_down["ordinary"]["seen"], ["window capture", "field", "document bubble", "window bubble"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
