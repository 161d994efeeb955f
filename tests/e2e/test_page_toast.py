"""The toast in the real web view: its exact style, its life of 3 s plus a 0.5 s fade, and toasts
shown together stacked apart inside the window."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import page_report  # noqa: E402

# Timers never fire early; the upper margin only absorbs a loaded machine. The page reads its
# clock at a coarse grain, so a difference of two readings may come out a millisecond or so short.
LATE_MARGIN_MS = 1500
CLOCK_GRAIN_MS = 5


class ToastTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.report = page_report("/scripts/toast.html", "toast", "scripts")

    def test_toast_has_the_exact_style_at_the_bottom_right(self):
        shown = self.report["shown"]
        self.assertTrue(shown["sameStyleAsSpecified"])
        self.assertEqual(shown["markup"], "first <b>toast</b>")
        self.assertTrue(shown["isLastInBody"])
        self.assertEqual((shown["position"], shown["zIndex"]), ("fixed", "999999"))
        self.assertEqual((shown["bottomGap"], shown["rightGap"]), (24, 28))
        self.assertEqual(shown["background"], "rgba(0, 0, 0, 0.8)")

    def test_box_stays_one_line_high_for_a_long_message(self):
        self.assertEqual(self.report["shown"]["heights"], [32, 32])

    def test_toasts_shown_together_do_not_overlap_and_stay_in_the_window(self):
        shown = self.report["shown"]
        self.assertTrue(shown["apart"], shown["boxes"])
        self.assertEqual(shown["inside"], [True, True], shown["boxes"])
        self.assertTrue(shown["eachSeenAtItsCentre"])
        # The later one is drawn above the earlier, at the same right edge, in the same style.
        self.assertTrue(shown["sameRight"])
        self.assertLess(shown["boxes"][1]["bottom"], shown["boxes"][0]["top"])
        self.assertTrue(shown["stackedStyle"])

    def test_a_toast_shown_later_stacks_apart_and_moves_down_as_the_others_go(self):
        later = self.report["later"]
        self.assertTrue(later["threeApart"])
        self.assertEqual(later["thirdMovedDown"], {"bottomGap": 24, "rightGap": 28})

    def test_each_toast_fades_after_three_seconds_and_goes_half_a_second_later(self):
        for index, life in enumerate(self.report["lives"]):
            with self.subTest(toast=index):
                self.assertEqual(life["transition"], "transform 0.5s ease-in, opacity 0.5s ease-in")
                self.assertGreaterEqual(life["fadedAfter"], 3000 - CLOCK_GRAIN_MS)
                self.assertLess(life["fadedAfter"], 3000 + LATE_MARGIN_MS)
                self.assertGreaterEqual(life["removedAfter"] - life["fadedAfter"], 500 - CLOCK_GRAIN_MS)
                self.assertLess(life["removedAfter"], 3500 + LATE_MARGIN_MS)


if __name__ == "__main__":
    unittest.main(verbosity=2)
