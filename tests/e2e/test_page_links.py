"""Link routing and download capture in the real web view: which clicks and created links become
downloads, requests for a new window or navigation, and that window openings are the page's and the
engine's alone; then the real outcome through the bridge and the native side, with real clicks."""

import sys
import time
import unittest
from urllib.parse import quote, urlsplit
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import ORIGIN, OTHER_ORIGIN, PORT, Session, page_report, wait_until  # noqa: E402

PAGE = f"{ORIGIN}/scripts/"
OTHER_PAGE = f"{OTHER_ORIGIN}/scripts/other.html"


def download(url, filename):
    return [{"kind": "invoke", "cmd": "download_file", "params": {"url": url, "filename": filename}}]


def kept_open(url, name=None, specs=None):
    return [{"kind": "keptOpen", "args": [url, name, specs]}]


NOTHING = []

# Clicks on links in the markup: (case, calls, default action cancelled).
# Every link to this window that the document listener sees ends with target "_self"; a link to
# another window keeps its target, for the native side to route (NEW_WINDOW_CASES).
DOCUMENT_CASES = [
    ("file link, upper-case extension", download(PAGE + "files/report.PDF", "report.PDF"), True),
    ("query breaks the extension", NOTHING, False),
    ("fragment counts", download(PAGE + "files/list#notes.txt", "list"), True),
    ("relative link resolved", download(f"{ORIGIN}/docs/a.pdf", "a.pdf"), True),
    ("click on text inside a link", download(PAGE + "files/b.zip", "b.zip"), True),
    ("download attribute", download(PAGE + "page.html", "saved.bin"), True),
    ("ctrl-click on a page link", download(PAGE + "other.html", "other.html"), True),
    ("meta-click on a page link", download(PAGE + "other.html", "other.html"), True),
    ("ctrl-click on a directory link", download(PAGE + "dir/", ""), True),
    ("ordinary link", NOTHING, False),
    # The page's listeners have the click first; what they cancel is theirs.
    ("page cancels a ctrl-click", NOTHING, True),
    ("page cancels a meta-click on the window", NOTHING, True),
    ("page cancels a click on a file link", NOTHING, True),
    ("page cancels a click on a link with download attribute", NOTHING, True),
    ("page handles a ctrl-click and leaves it", download(PAGE + "other.html", "other.html"), True),
    ("ctrl-click on a blob link in the markup", NOTHING, False),
    ("data link in the markup with download attribute", NOTHING, False),
    ("download-exempt site: file link", NOTHING, False),
    ("download-exempt site: ctrl-click", NOTHING, False),
    ("open-outside site: other host", NOTHING, False),
    ("open-outside site: own host file", download(PAGE + "files/report.pdf", "report.pdf"), True),
]

NEW_WINDOW_CASES = [
    ("_blank link to another host", NOTHING, False),
    ("open-outside site: own host page", NOTHING, False),
    # The engine's, with the answer deciding between a window of the app and a saved file.
    ("_blank link to an own-host file", NOTHING, False),
    ("_blank link to an own-host file, ctrl-click", download(PAGE + "files/report.pdf", "report.pdf"), True),
    ("_blank link to an own-host file with download attribute", download(PAGE + "files/report.pdf", "r.pdf"), True),
    ("_blank link to another host's file", download(OTHER_ORIGIN + "/scripts/files/report.pdf", "report.pdf"), True),
]

# Links made with document.createElement and clicked by the page: (case, calls, cancelled).
CREATED_CASES = [
    # Blob and data links are the web view's own to save: the scripts send nothing for them.
    ("created: blob with download attribute", NOTHING, False),
    ("created: blob without download attribute", NOTHING, False),
    ("created: revoked blob", NOTHING, False),
    ("created: blob made before the event step", NOTHING, False),
    ("created: base64 data", NOTHING, False),
    ("created: data without download attribute", NOTHING, False),
    ("created: percent-encoded data", NOTHING, False),
    ("created: other-host link", NOTHING, False),
    ("created: own-host page", NOTHING, False),
    # Never the browser for the app's own site: one action, the download the answer decides.
    ("created: own-host file", download(PAGE + "files/report.pdf", "report.pdf"), True),
    ("created: own-host file to a new window", NOTHING, False),
    ("created and attached: own-host file", download(PAGE + "files/report.pdf", "report.pdf"), True),
    ("created and attached: other-host link", NOTHING, False),
    ("created: own-host file the page cancels", NOTHING, True),
    ("created: upper-case tag name", NOTHING, False),
    ("created: without href and download", NOTHING, False),
]

# Clicks that the scripts make a request for a new window, which the native side routes by its
# address (the browser, for another host): the link targets "_blank" while the page's listeners
# have the click, whose default action goes on, and has its target of before once the click is
# over (here "_self", as the document listener leaves every link to this window it sees).
NEW_WINDOW_REQUESTS = {
    "open-outside site: other host": "_self",
    "created: other-host link": None,
    "created and attached: other-host link": "_self",
}

# Every window.open is the engine's, and the native side routes it: the page's own function is
# called with the page's arguments, and nothing else happens here.
OPEN_CASES = [
    ("open: URL only", kept_open(OTHER_PAGE)),
    ("open: sized other-site popup", kept_open(OTHER_PAGE, "popup", "width=500,height=600")),
    ("open: own-site URL", kept_open("#part")),
    ("open: sized own-site popup", kept_open("#popup", "popup", "width=500,height=600")),
    ("open: about:blank", kept_open("about:blank")),
    ("open: AppleAuthentication", kept_open(OTHER_PAGE, "AppleAuthentication")),
    ("open: no URL", kept_open(None)),
]


class LinkRoutingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.report = page_report("/scripts/links.html?from=start", "links", "scripts")
        cls.results = cls.report["results"]

    def test_links_in_the_markup(self):
        for name, calls, cancelled in DOCUMENT_CASES:
            with self.subTest(name):
                result = self.results[name]
                self.assertIsNone(result["error"])
                self.assertEqual(result["calls"], calls)
                self.assertEqual(result["prevented"], cancelled)
                self.assertEqual(result["clickTarget"], "_blank" if name in NEW_WINDOW_REQUESTS else "_self")
                self.assertEqual(result["target"], "_self")

    def test_a_click_the_page_stops_is_the_pages_alone(self):
        result = self.results["page stops a ctrl-click on its way"]
        self.assertIsNone(result["error"])
        self.assertEqual(result["calls"], NOTHING)
        self.assertIsNone(result["prevented"])  # no listener after the page's had it
        self.assertEqual(result["target"], "_self")

    def test_links_to_new_windows_keep_their_target(self):
        for name, calls, cancelled in NEW_WINDOW_CASES:
            with self.subTest(name):
                result = self.results[name]
                self.assertIsNone(result["error"])
                self.assertEqual(result["calls"], calls)
                self.assertEqual(result["prevented"], cancelled)
                self.assertEqual(result["target"], "_blank")

    def test_clicks_that_reach_no_link_are_untouched(self):
        for name, target in (("link without href", "_blank"), ("click outside any link", None)):
            with self.subTest(name):
                result = self.results[name]
                self.assertEqual(result["calls"], NOTHING)
                self.assertFalse(result["prevented"])
                self.assertEqual(result["target"], target)

    def test_links_created_by_page_scripts(self):
        for name, calls, cancelled in CREATED_CASES:
            with self.subTest(name):
                result = self.results[name]
                self.assertEqual(result["calls"], calls)
                self.assertEqual(result["prevented"], cancelled)
                if name in NEW_WINDOW_REQUESTS:
                    self.assertEqual(result["clickTarget"], "_blank")

    def test_requests_for_a_new_window_last_one_click(self):
        for name, target in NEW_WINDOW_REQUESTS.items():
            with self.subTest(name):
                self.assertEqual(self.results[name]["target"], target)

    def test_window_open_is_left_to_the_page_and_the_engine(self):
        self.assertTrue(self.report["openKept"])
        for name, calls in OPEN_CASES:
            with self.subTest(name):
                result = self.results[name]
                self.assertIsNone(result["error"])
                self.assertEqual(result["calls"], calls)
        self.assertEqual(self.results["open: sized own-site popup"]["hash"], "")


def click(app, x, y, modifier=None):
    """A real click at (x, y) of the app's main window: the engine opens windows only on one."""
    app.xdotool("windowfocus", "--sync", app.window, check=False)
    app.xdotool("mousemove", "--window", app.window, x, y)
    if modifier:
        app.xdotool("keydown", modifier)
    app.xdotool("click", 1)
    if modifier:
        app.xdotool("keyup", modifier)


class ThroughTheBridgeTest(unittest.TestCase):
    """The same routes with the real commands and the native side: files arrive, the browser is
    asked, and what goes to the browser is never loaded here."""

    def assert_only_in_the_browser(self, session, app, urls):
        wait_until(lambda: set(urls) <= set(session.home.opened_urls()), timeout=30,
                   what=f"the browser to be asked for {sorted(urls)}")
        paths = {urlsplit(url).path for url in urls}
        self.assertEqual([r["path"] for r in session.server.requests if r["path"] in paths], [])
        self.assertEqual(app.window_ids(), [app.window])

    def test_downloads_and_external_opens_arrive(self):
        with Session() as session:
            session.server.start_page = "/scripts/bridge.html"
            app = session.launch("scripts")
            app.wait_window()
            session.server.wait_report("bridge", timeout=90)
            downloads = session.home.downloads
            expected_files = {
                "report.pdf": (Path(__file__).resolve().parent / "pages/scripts/files/report.pdf").read_bytes(),
                "made.bin": bytes(range(256)),
                "data.bin": bytes.fromhex("deadbeef"),
            }
            wait_until(lambda: all((downloads / name).exists() for name in expected_files), timeout=30,
                       what=f"downloads {sorted(expected_files)}")
            for name, content in expected_files.items():
                with self.subTest(name):
                    wait_until(lambda: (downloads / name).read_bytes() == content, timeout=10, what=name)
            # The buttons of bridge.html: a created link to another host, then window.open.
            click(app, 200, 50)
            self.assertEqual(session.server.wait_report("clicked", count=1), "created")
            self.assert_only_in_the_browser(session, app, [f"{OTHER_ORIGIN}/scripts/created-link.html"])
            # What a page of the app opens by script keeps its opener, as in a browser: a popup of
            # the app, named by the site it is on, whatever site that is.
            click(app, 200, 250)
            self.assertEqual(session.server.wait_report("clicked", count=2), "open")
            popup = wait_until(lambda: [w for w in app.window_ids() if w != app.window], what="the popup")[0]
            session.server.wait_request("/scripts/window-open.html")
            name = lambda: app.xdotool("getwindowname", popup).strip()  # noqa: E731
            wait_until(lambda: name().startswith(f"{OTHER_ORIGIN} \u2014 "), what=f"the popup's name, not {name()!r}")
            self.assertNotIn(f"{OTHER_ORIGIN}/scripts/window-open.html", session.home.opened_urls())
            app.stop()

    def test_a_ctrl_click_the_page_handles_is_the_pages(self):
        start = "Start downloading~"
        failure = "Download failed, please check your network connection~"
        with Session() as session:
            session.server.start_page = "/scripts/own_clicks.html"
            app = session.launch("scripts")
            app.wait_window()
            session.server.wait_report("ready", timeout=90)
            # The page's own rejection: the page does report what it does not handle.
            self.assertEqual(session.server.wait_report("rejection"), "the page its own")

            click(app, 200, 50, "ctrl")
            self.assertEqual(session.server.wait_report("reading-list"), f"{PAGE}reading/item-1.html")
            # A Ctrl+click the page leaves alone is saved; its notices are the first the page gets.
            click(app, 200, 250, "ctrl")
            session.server.wait_request("/scripts/files/missing.pdf")
            wait_until(lambda: len(session.server.reports("toast")) >= 2, what="two notices")
            time.sleep(1)  # for a rejection of the failed command to reach the page
            self.assertEqual(session.server.reports("toast"), [start, failure])
            self.assertEqual(session.server.reports("rejection"), ["the page its own"])
            self.assertEqual([r["path"] for r in session.server.requests if "reading" in r["path"]], [])
            self.assertEqual(app.window_ids(), [app.window])
            app.stop()

    def test_a_page_of_another_site_in_the_window_opens_windows_in_the_browser(self):
        # Its own site is not the app's, and its links to other hosts are no more the app's.
        opened = f"{OTHER_ORIGIN}/scripts/opened-elsewhere.html"
        linked = f"http://127.0.0.2:{PORT}/scripts/linked-elsewhere.html"
        with Session() as session:
            # The start address sends the main window to the other site, where plain links also take it.
            session.server.start_page = (f"{OTHER_ORIGIN}/scripts/elsewhere.html?open={quote(opened, safe='')}"
                                         f"&link={quote(linked, safe='')}")
            app = session.launch("scripts")
            app.wait_window()
            self.assertEqual(session.server.wait_report("elsewhere", timeout=90), OTHER_ORIGIN)
            # The buttons of elsewhere.html: window.open, then a created link.
            for count, (what, y) in enumerate((("open", 50), ("created", 250)), start=1):
                click(app, 200, y)
                self.assertEqual(session.server.wait_report("clicked", count=count), what)
            self.assert_only_in_the_browser(session, app, [opened, linked])
            app.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
