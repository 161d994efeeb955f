"""Native downloads through the real bridge: URL and byte downloads, failures, free names,
toasts in both languages, and downloads that the web engine starts by itself."""

import json
import os
import time
import unittest
import urllib.parse

from harness import ORIGIN, Session, redirect_to, wait_until

START = "Start downloading~"
SUCCESS = "Download successful, saved to download directory~"
FAILURE = "Download failed, please check your network connection~"


def pattern(size):
    return bytes(i % 251 for i in range(size))


FILE = pattern(300_000)


def serve_file(handler):
    handler.send_body(FILE, "application/octet-stream")


def not_found(handler):
    handler.send_body(b"<html>no such file</html>", status=404)


def drop_mid_body(handler):
    handler.send_response(200)
    handler.send_header("Content-Length", str(len(FILE)))
    handler.end_headers()
    handler.wfile.write(FILE[:1000])
    handler.wfile.flush()
    handler.close_connection = True


def stall(handler):
    handler.send_response(200)
    handler.send_header("Content-Length", str(len(FILE)))
    handler.end_headers()
    handler.wfile.write(FILE[:10])
    handler.wfile.flush()
    time.sleep(20)


def attachment(handler):
    handler.send_body(b"attached text", "application/octet-stream",
                      headers={"Content-Disposition": 'attachment; filename="attached.txt"'})


def launch_with_calls(session, calls, lang=None, actions=""):
    """Starts the downloads app on the page that makes the calls (and the page actions), and
    returns it with each call's answer by name."""
    session.server.start_page = ("/downloads/run.html?actions=" + actions +
                                 "&calls=" + urllib.parse.quote(json.dumps(calls)))
    app = session.launch("downloads", env={"LANG": lang} if lang else None)
    app.wait_window()
    session.server.wait_report("ready", timeout=60)
    answers = {call[0]: session.server.wait_report("answer:" + call[0], timeout=60) for call in calls}
    return app, answers


class DownloadsTest(unittest.TestCase):
    def run_calls(self, session, calls, lang=None, actions=""):
        session.server.routes.update({
            "/dl/file.bin": serve_file,
            "/dl/hop1": redirect_to("/dl/hop2"),
            "/dl/hop2": redirect_to("/dl/file.bin"),
            "/dl/missing": not_found,
            "/dl/drop": drop_mid_body,
            "/dl/stall": stall,
            "/dl/attachment": attachment,
        })
        return launch_with_calls(session, calls, lang, actions)

    def finish(self, app):
        app.close_request()
        self.assertEqual(app.wait(), 0)

    def test_url_and_byte_downloads_and_their_failures(self):
        def url(id, path, name):
            return [id, "download_file", {"params": {"url": ORIGIN + path, "filename": name}}]

        calls = [
            url("plain", "/dl/file.bin", "plain.bin"),
            url("redirected", "/dl/hop1", "kept-name.bin"),
            url("missing", "/dl/missing", "missing.html"),
            url("dropped", "/dl/drop", "dropped.bin"),
            url("stalled", "/dl/stall", "stalled.bin"),
            url("twin1", "/dl/file.bin", "twin.bin"),
            url("twin2", "/dl/file.bin", "twin.bin"),
            ["bytes", "bytes", {"filename": "../../bytes.bin", "size": 3_000_000}],
            ["empty", "download_file_by_binary", {"params": {"filename": "empty.txt", "binary": []}}],
        ]
        with Session() as s:
            app, answers = self.run_calls(s, calls)
            downloads = s.home.downloads
            for id in ("plain", "redirected", "twin1", "twin2", "bytes", "empty"):
                self.assertEqual(answers[id], {"ok": None}, id)
            self.assertEqual(answers["missing"], {"error": "HTTP status 404 Not Found"})
            self.assertIn("error", answers["dropped"])
            self.assertIn("stalled", answers["stalled"]["error"])

            self.assertEqual(sorted(p.name for p in downloads.iterdir()),
                             ["bytes.bin", "empty.txt", "kept-name.bin", "plain.bin", "twin-1.bin", "twin.bin"])
            for name in ("plain.bin", "kept-name.bin", "twin.bin", "twin-1.bin"):
                self.assertEqual((downloads / name).read_bytes(), FILE, name)
            self.assertEqual((downloads / "bytes.bin").read_bytes(), pattern(3_000_000))
            self.assertEqual((downloads / "empty.txt").read_bytes(), b"")

            toasts = s.server.reports("toast")
            self.assertEqual(toasts.count(START), len(calls))
            self.assertEqual(toasts.count(SUCCESS), 6)
            self.assertEqual(toasts.count(FAILURE), 3)
            request = s.server.wait_request("/dl/hop1")
            for header in ("Cookie", "Referer", "User-Agent"):
                self.assertNotIn(header, request["headers"])
            self.finish(app)

    def test_toasts_follow_lang(self):
        calls = [["one", "download_file_by_binary", {"params": {"filename": "a.txt", "binary": [104, 105]}}]]
        for lang, expected in (("zh_CN.UTF-8", ["开始下载中~", "下载成功，已保存到下载目录~"]),
                               ("en_US.UTF-8", [START, SUCCESS])):
            with self.subTest(lang=lang), Session() as s:
                app, answers = self.run_calls(s, calls, lang=lang)
                self.assertEqual(answers["one"], {"ok": None})
                wait_until(lambda: len(s.server.reports("toast")) >= 2, what="two toasts")
                self.assertEqual(s.server.reports("toast"), expected)
                self.finish(app)

    def test_read_only_download_directory(self):
        with Session() as s:
            s.home.downloads.chmod(0o555)
            notice = "Download failed, the download folder is not writable~"
            if os.geteuid() == 0:
                notice = "Download failed, the download folder does not exist~"
                # Root writes anywhere; a directory that is not one stands in for an unwritable one.
                s.home.downloads.chmod(0o755)
                s.home.downloads.rmdir()
                s.home.downloads.write_text("")
            calls = [["bytes", "download_file_by_binary", {"params": {"filename": "a.txt", "binary": [1, 2]}}]]
            app, answers = self.run_calls(s, calls)
            self.assertIn("cannot create a file in", answers["bytes"]["error"])
            wait_until(lambda: len(s.server.reports("toast")) >= 2, what="two toasts")
            self.assertEqual(s.server.reports("toast"), [START, notice])
            self.finish(app)

    def test_engine_downloads_are_saved_once(self):
        with Session() as s:
            (s.home.downloads / "attached.txt").write_text("older file")
            app, _ = self.run_calls(s, [], actions="blob,attachment")
            wait_until(lambda: sorted(p.name for p in s.home.downloads.iterdir() if not p.name.startswith("."))
                       == ["attached-1.txt", "attached.txt", "made.txt"], timeout=30, what="both downloads")
            self.assertEqual((s.home.downloads / "attached.txt").read_text(), "older file")
            self.assertEqual((s.home.downloads / "attached-1.txt").read_text(), "attached text")
            self.assertEqual((s.home.downloads / "made.txt").read_text(), "made by the page")
            wait_until(lambda: s.server.reports("toast").count(SUCCESS) >= 2, what="two success toasts")
            time.sleep(2)  # a second save of the blob would show up by now
            self.assertEqual(sorted(p.name for p in s.home.downloads.iterdir()),
                             ["attached-1.txt", "attached.txt", "made.txt"])
            self.assertEqual(s.server.reports("toast").count(FAILURE), 0)
            self.finish(app)


if __name__ == "__main__":
    unittest.main()
