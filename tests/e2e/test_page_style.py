"""Site styles in the real web view: the engine applies the content sheet from the start of every
document without adding anything to the page; on Linux the title-bar sheet never applies, whether
the title bar is hidden or not (which sheets apply per platform is a unit-tested rule)."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import page_report  # noqa: E402

# The "scripts" build shows the title bar; "scripts_alt" hides it.
APPS = ["scripts", "scripts_alt"]


def style_page_report(app_name):
    # Classic scroll bars take room, so a hidden one can be told from a shown one.
    return page_report("/scripts/style.html", "style", app_name, env={"GTK_OVERLAY_SCROLLING": "0"})


class SiteStyleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.reports = {app_name: style_page_report(app_name) for app_name in APPS}

    def test_no_style_element_or_sheet_is_added_to_the_page(self):
        for app_name, report in self.reports.items():
            with self.subTest(app_name):
                # Only the page's own <style>.
                self.assertEqual((report["styleElements"], report["styleSheets"]), (1, 1))

    def test_clutter_is_hidden_from_the_start_of_the_document(self):
        for app_name, report in self.reports.items():
            with self.subTest(app_name):
                self.assertEqual((report["copyrightDisplayWhileParsing"], report["copyrightDisplay"],
                                  report["langDisplay"]), ("none", "none", "none"))

    def test_root_scroll_bar_is_hidden_while_the_page_still_scrolls(self):
        report = self.reports["scripts"]
        self.assertGreater(report["innerScrollbarWidth"], 0)
        self.assertEqual(report["rootScrollbarWidth"], 0)
        self.assertEqual(report["scrollY"], 400)

    def test_title_bar_sheet_never_applies_on_linux(self):
        for app_name, report in self.reports.items():
            with self.subTest(app_name):
                self.assertEqual(report["headerPaddingTop"], "0px")
                self.assertEqual(report["strip"], {"position": "static", "height": "0px"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
