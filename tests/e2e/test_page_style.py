"""Site styles in the real web view: which sheets a page gets and what the content sheet hides."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import page_report  # noqa: E402

CONTENT = {"hidesRootScrollbar": True, "placesDragStrip": False}
TOP_PADDING = {"hidesRootScrollbar": False, "placesDragStrip": True}

# (app build, page query, style elements the scripts add in order). The "scripts" build shows
# the title bar; "scripts_alt" hides it. ?mac=1 makes the page report a Mac platform.
CASES = [
    ("scripts", "", [CONTENT]),
    ("scripts", "?mac=1", [CONTENT]),
    ("scripts_alt", "", [CONTENT]),
    ("scripts_alt", "?mac=1", [CONTENT, TOP_PADDING]),
]


def style_page_report(app_name, query):
    # Classic scroll bars take room, so a hidden one can be told from a shown one.
    return page_report(f"/scripts/style.html{query}", "style", app_name, env={"GTK_OVERLAY_SCROLLING": "0"})


class SiteStyleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.reports = {(app_name, query): style_page_report(app_name, query) for app_name, query, _ in CASES}

    def test_sheets_added_per_title_bar_and_platform(self):
        for app_name, query, added in CASES:
            with self.subTest(app=app_name, query=query):
                report = self.reports[(app_name, query)]
                self.assertEqual(report["addedStyles"], added)
                self.assertTrue(report["addedAtEndOfHead"])

    def test_clutter_is_hidden_on_any_page(self):
        for key, report in self.reports.items():
            with self.subTest(key):
                self.assertEqual((report["copyrightDisplay"], report["langDisplay"]), ("none", "none"))

    def test_root_scroll_bar_is_hidden_while_the_page_still_scrolls(self):
        report = self.reports[("scripts", "")]
        self.assertGreater(report["innerScrollbarWidth"], 0)
        self.assertEqual(report["rootScrollbarWidth"], 0)
        self.assertEqual(report["scrollY"], 400)

    def test_drag_strip_is_placed_only_by_the_top_padding_sheet(self):
        placed = self.reports[("scripts_alt", "?mac=1")]["strip"]
        self.assertEqual((placed["position"], placed["top"], placed["height"], placed["zIndex"]),
                         ("fixed", "0px", "20px", "99999"))
        self.assertEqual(placed["width"], placed["viewportWidth"])
        unplaced = self.reports[("scripts_alt", "")]["strip"]
        self.assertEqual((unplaced["position"], unplaced["height"]), ("static", "0px"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
