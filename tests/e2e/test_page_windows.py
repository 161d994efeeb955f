"""Windows that pages open, with real clicks: a page of the app's own site opens in a window of
the app (related to its opener, with the page scripts and the bridge, titled by its page, closed
by window.close() and its close button, never in the window state); a blank window goes where its
first address says (a window of the app, the browser, a saved file) and leaves no window behind
when it is not one of the app's; a link to an editor page whose address looks like a file opens
the page and saves nothing; one click, one action."""

import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import ORIGIN, OTHER_ORIGIN, PORT, Session, wait_until  # noqa: E402
from test_window_state import decode_states  # noqa: E402

APP = "scripts"
STATE_FILE = Path(".config/org.trellin.E2e.scripts/.window-state")
START = "Start downloading~"
SUCCESS = "Download successful, saved to download directory~"
CSV = b"name,count\nwidgets,3\n"
EDITOR = b"<!doctype html><title>Editing data.csv</title><p>editor</p>" \
         b"<script src='/harness.js'></script><script>report('editor', window.opener !== null)</script>"

# The rows of opener.html: the point to click, in the main window's coordinates.
ROW = {name: (300, 25 + 60 * i) for i, name in enumerate(
    ["link", "blank", "download", "elsewhere", "created", "sized", "blank-download", "editor here",
     "table", "table here"])}


def attachment(handler):
    handler.send_body(CSV, "text/csv", headers={"Content-Disposition": 'attachment; filename="report.csv"'})


class PageWindowsTest(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close)
        self.server = self.session.server
        self.server.routes.update({
            "/windows/report.csv": attachment,
            "/edit/data.csv": lambda h: h.send_body(EDITOR),
            "/windows/table": lambda h: h.send_body(CSV, "application/x-trellin-table"),
        })
        self.server.start_page = "/windows/opener.html"
        self.app = self.session.launch(APP)
        self.addCleanup(self.app.stop)
        self.app.wait_window()
        self.server.wait_report("ready", timeout=90)

    def click(self, row, window=None):
        window = window or self.app.window
        self.app.xdotool("windowfocus", "--sync", window, check=False)
        self.app.xdotool("mousemove", "--window", window, *ROW[row] if isinstance(row, str) else row)
        self.app.xdotool("click", 1)

    def other_windows(self):
        return [w for w in self.app.window_ids() if w != self.app.window]

    def new_window(self):
        return wait_until(lambda: self.other_windows() and self.other_windows()[0], what="a new window")

    def name_of(self, window):
        return subprocess.run(["xdotool", "getwindowname", window], env=self.app.env, capture_output=True,
                              text=True).stdout.strip()

    def press_close_button(self, window):
        main, self.app.window = self.app.window, window
        try:
            self.app.close_request()
        finally:
            self.app.window = main

    def opened(self, count):
        return self.server.wait_report("opened", count=count, timeout=60)

    def test_pages_of_the_app_open_in_windows_of_the_app(self):
        admitted_bridge = 'command no_such_command not found'
        cases = [
            # row, what the page reports, how the window is closed
            ("link", "link", "window.close"),
            ("blank", "blank", "close button"),
            ("sized", "sized", "window.close"),
        ]
        for count, (row, source, closing) in enumerate(cases, start=1):
            with self.subTest(row):
                self.click(row)
                state = self.opened(count)
                window = self.new_window()
                self.assertEqual(state["from"], source)
                self.assertTrue(state["opener"])
                self.assertEqual(state["pageScripts"], "function")
                self.assertEqual(state["bridge"], admitted_bridge)
                self.assertEqual(state["rootScrollBar"], "none")  # the site styles hide it
                self.assertEqual(self.server.wait_report("message", count=count),
                                 {"origin": ORIGIN, "data": {"from": source}})
                wait_until(lambda: self.name_of(window) == "Own page", what="the window's title")
                if row == "sized":
                    self.assertEqual(state["size"], [400, 300])
                else:
                    self.assertEqual(state["size"], [1200, 700])
                if closing == "window.close":
                    self.click((200, 200), window)
                else:
                    self.press_close_button(window)
                wait_until(lambda: self.other_windows() == [], what="the window to close")
        self.assertEqual(self.server.reports("blank"), [{"id": "blank", "window": True}])
        self.assertEqual(self.session.home.opened_urls(), [])
        self.assertEqual(list(self.session.home.downloads.iterdir()), [])
        self.app.close_request()
        self.assertEqual(self.app.wait(), 0, self.app.stderr)
        self.assertEqual(list(decode_states((self.session.home.path / STATE_FILE).read_bytes())), ["nimb"])

    def test_windows_that_are_no_pages_of_the_app_leave_none_behind(self):
        downloads = self.session.home.downloads
        self.click("download")
        wait_until(lambda: (downloads / "report.csv").exists() and (downloads / "report.csv").read_bytes() == CSV,
                   what="report.csv")
        self.click("blank-download")
        wait_until(lambda: (downloads / "report-1.csv").exists() and
                   (downloads / "report-1.csv").read_bytes() == CSV, what="report-1.csv")
        # No extension, no attachment: the type, which no window can show, makes it a file.
        self.click("table")
        wait_until(lambda: (downloads / "table").exists() and (downloads / "table").read_bytes() == CSV,
                   what="the table from a new window")
        self.click("table here")
        wait_until(lambda: (downloads / "table-1").exists() and (downloads / "table-1").read_bytes() == CSV,
                   what="the table from this window")
        wait_until(lambda: self.server.reports("toast").count(SUCCESS) == 4, what="four success toasts")
        self.assertEqual(self.server.reports("toast"), [START, SUCCESS] * 4)
        self.assertEqual([r["id"] for r in self.server.reports("blank")], ["blank-download"])
        self.assertTrue(all(r["window"] for r in self.server.reports("blank")))
        self.assertEqual(self.other_windows(), [])
        self.assertEqual(sorted(p.name for p in downloads.iterdir()), ["report-1.csv", "report.csv", "table", "table-1"])

    def test_a_blank_window_that_goes_to_another_site_stays_with_its_opener(self):
        # What a sign-in library does: a blank window first, then the provider's address. It is a
        # popup of the app, named by the site it is on, and its page talks to its opener.
        self.click("elsewhere")
        window = self.new_window()
        message = self.server.wait_report("message")
        self.assertEqual(message["origin"], OTHER_ORIGIN)
        self.assertEqual(message["data"]["from"], "elsewhere")
        wait_until(lambda: self.name_of(window).startswith(OTHER_ORIGIN + " \u2014 "),
                   what="the window named by its site")
        self.assertEqual(self.session.home.opened_urls(), [])
        self.press_close_button(window)
        wait_until(lambda: self.other_windows() == [], what="the window to close")
        self.assertEqual(self.session.home.opened_urls(), [])

    def test_an_editor_page_whose_address_looks_like_a_file_is_shown_not_saved(self):
        self.click("created")
        self.server.wait_report("editor")
        window = self.new_window()
        wait_until(lambda: self.name_of(window) == "Editing data.csv", what="the editor window's title")
        # Without a window manager the new window covers the main one.
        self.press_close_button(window)
        wait_until(lambda: self.other_windows() == [], what="the editor window to close")
        # The same page, from a link to this window: shown here.
        self.click("editor here")
        self.server.wait_report("editor", count=2)
        self.assertEqual(self.other_windows(), [])
        self.assertEqual(list(self.session.home.downloads.iterdir()), [])
        self.assertEqual(self.session.home.opened_urls(), [])
        self.assertNotIn(START, self.server.reports("toast"))
        self.assertNotIn(SUCCESS, self.server.reports("toast"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
