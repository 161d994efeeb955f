"""SameSite on the app's own downloads: a page of the app that downloads from another site (on
127.0.0.2) sends that site's Lax and None cookies, never its Strict ones, also not after a
redirect, and the app's own Strict cookies do not come back with a redirect from there; a
download from the app's own site carries its Strict cookies."""

import json
import unittest
import urllib.parse
from pathlib import Path

from harness import ORIGIN, PORT, Server, Session, redirect_to

DATA = Path(".config/TrellinE2edownloads")
SECOND_SITE = f"http://127.0.0.2:{PORT}"

HEADER = "# HTTP Cookie File\n\n"
# The engine's own cookie file, as it writes it: the SameSite policy is the last field.
COOKIES = "".join(f"{host}\tFALSE\t/\tFALSE\t2112798921\t{name}\tv\t{policy}\n" for host, name, policy in (
    ("127.0.0.1", "app_strict", "Strict"), ("127.0.0.1", "app_lax", "Lax"), ("127.0.0.1", "app_none", "None"),
    ("127.0.0.2", "other_strict", "Strict"), ("127.0.0.2", "other_lax", "Lax"), ("127.0.0.2", "other_none", "None"),
))


def cookie_echo(handler):
    names = sorted(part.strip().split("=")[0] for part in handler.headers.get("Cookie", "").split(";") if part.strip())
    handler.send_body(" ".join(names).encode(), "application/octet-stream")


class DownloadSameSiteTest(unittest.TestCase):
    def test_strict_cookies_never_go_cross_site(self):
        # name -> (address the page downloads, the cookie names the last request carried)
        cases = {
            "cross-site": (SECOND_SITE + "/echo", "other_lax other_none"),
            "same site": (ORIGIN + "/echo", "app_lax app_none app_strict"),
            "redirected to the other site": (ORIGIN + "/to-second", "other_lax other_none"),
            # A request that began cross-site stays so when it comes back, as in the engine.
            "back from the other site": (SECOND_SITE + "/to-app", "app_lax app_none"),
        }
        calls = [[f"call{i}", "download_file", {"params": {"url": url, "filename": f"call{i}.txt"}}]
                 for i, (url, _) in enumerate(cases.values())]
        with Session() as s:
            second = Server(host="127.0.0.2")
            self.addCleanup(second.close)
            for server in (s.server, second):
                server.routes.update({"/echo": cookie_echo, "/to-second": redirect_to(SECOND_SITE + "/echo"),
                                      "/to-app": redirect_to(ORIGIN + "/echo")})
            cookies = s.home.path / DATA / "cookies"
            cookies.parent.mkdir(parents=True)
            cookies.write_text(HEADER + COOKIES)

            s.server.start_page = "/downloads/run.html?calls=" + urllib.parse.quote(json.dumps(calls))
            app = s.launch("downloads")
            app.wait_window()
            answers = {c[0]: s.server.wait_report("answer:" + c[0], timeout=60) for c in calls}
            self.assertEqual(answers, {c[0]: {"ok": None} for c in calls}, app.stderr)
            for i, (what, (_, sent)) in enumerate(cases.items()):
                self.assertEqual((s.home.downloads / f"call{i}.txt").read_text(), sent, what)
            # The first hop of the way back went to the other site without its Strict cookie.
            first_hop = [r["headers"].get("Cookie", "") for r in second.requests if r["path"] == "/to-app"]
            self.assertEqual(len(first_hop), 1)
            self.assertNotIn("other_strict", first_hop[0])
            self.assertIn("other_lax", first_hop[0])
            app.close_request()
            self.assertEqual(app.wait(), 0)


if __name__ == "__main__":
    unittest.main()
