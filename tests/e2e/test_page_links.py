"""Link routing and download capture in the real web view: which clicks, created links and
window openings become downloads, external opens or navigation."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import ORIGIN, OTHER_ORIGIN, Session, page_report, wait_until  # noqa: E402

PAGE = f"{ORIGIN}/scripts/"
OTHER_PAGE = f"{OTHER_ORIGIN}/scripts/other.html"


def download(url, filename):
    return [{"kind": "invoke", "cmd": "download_file", "params": {"url": url, "filename": filename}}]


def external(url):
    return [{"kind": "openExternal", "url": url}]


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
    ("ctrl-click on a blob link in the markup", NOTHING, False),
    ("data link in the markup with download attribute", NOTHING, False),
    ("download-exempt site: file link", NOTHING, False),
    ("download-exempt site: ctrl-click", NOTHING, False),
    ("open-outside site: other host", external(OTHER_PAGE), True),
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
    ("created: other-host link", external(OTHER_PAGE), True),
    ("created: own-host page", NOTHING, False),
    # Never the browser for the app's own site: one action, the download the answer decides.
    ("created: own-host file", download(PAGE + "files/report.pdf", "report.pdf"), True),
    ("created: own-host file to a new window", NOTHING, False),
    ("created and attached: own-host file", download(PAGE + "files/report.pdf", "report.pdf"), True),
    ("created and attached: other-host link", external(OTHER_PAGE), True),
    ("created: upper-case tag name", NOTHING, False),
    ("created: without href and download", NOTHING, False),
]

OPEN_CASES = [
    ("open: URL only", external(OTHER_PAGE) + kept_open(OTHER_PAGE)),
    # The app's own site, sized or not, gets a window of the app from the native side.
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

    def test_window_open(self):
        for name, calls in OPEN_CASES:
            with self.subTest(name):
                result = self.results[name]
                self.assertIsNone(result["error"])
                self.assertEqual(result["calls"], calls)
        self.assertEqual(self.results["open: sized own-site popup"]["hash"], "")


class ThroughTheBridgeTest(unittest.TestCase):
    """The same routes with the real commands: files arrive, the browser is asked."""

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
            expected_urls = {f"{OTHER_ORIGIN}/scripts/created-link.html", f"{OTHER_ORIGIN}/scripts/window-open.html"}
            wait_until(lambda: expected_urls <= set(session.home.opened_urls()), timeout=30,
                       what=f"external opens {sorted(expected_urls)}")
            app.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
