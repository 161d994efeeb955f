"""Failure notices that say what failed: a full disk, a download folder that is not writable or
missing, a refused name; the network's failure keeps its own text. English and Chinese."""

import os
import subprocess
import sys
import unittest
from pathlib import Path

# Root writes into any folder and mounts freely: the tests run in a mount namespace of their own
# (for a small tmpfs) and without the capabilities that override file permissions, so that a
# 0555 folder refuses the app as it refuses any user.
if os.geteuid() == 0 and not os.environ.get("TRELLIN_E2E_NOTICES_NS"):
    os.environ["TRELLIN_E2E_NOTICES_NS"] = "1"
    try:
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", "--",
                              "setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--",
                              sys.executable, *sys.argv])
    except OSError:
        pass  # no unshare or setpriv: the tests that need them skip

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import ORIGIN, Session, wait_until  # noqa: E402
from test_downloads import FAILURE, START, launch_with_calls  # noqa: E402

DISK_FULL = "Download failed, the disk is full~"
NOT_WRITABLE = "Download failed, the download folder is not writable~"
MISSING = "Download failed, the download folder does not exist~"
NAME_REFUSED = "Download failed, the file name is not allowed~"
ZH = {DISK_FULL: "下载失败，磁盘空间已满~", NOT_WRITABLE: "下载失败，下载目录没有写入权限~",
      MISSING: "下载失败，下载目录不存在~", NAME_REFUSED: "下载失败，文件名不被允许~",
      FAILURE: "下载失败，请检查你的网络连接~", START: "开始下载中~"}


def big_attachment(handler):
    handler.send_body(bytes(400_000), "application/octet-stream",
                      headers={"Content-Disposition": 'attachment; filename="big.bin"'})


def can_override_permissions():
    return os.geteuid() == 0 and not os.environ.get("TRELLIN_E2E_NOTICES_NS")


class DownloadNoticesTest(unittest.TestCase):
    def run_calls(self, session, calls, lang=None, actions=""):
        return launch_with_calls(session, calls, lang, actions)

    def finish(self, app):
        app.close_request()
        self.assertEqual(app.wait(), 0, app.stderr)

    def toasts_after(self, session, count):
        wait_until(lambda: len(session.server.reports("toast")) >= count, what=f"{count} toasts")
        return session.server.reports("toast")

    def small_disk(self, session):
        """A 64 KiB tmpfs over the download folder, or a skip."""
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(session.home.downloads)],
                                capture_output=True, text=True)
        if result.returncode != 0:
            self.skipTest(f"cannot mount a small tmpfs here: {result.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", str(session.home.downloads)], capture_output=True)

    def test_a_full_disk(self):
        for source in ("bytes", "url", "engine"):
            with self.subTest(source), Session() as s:
                self.small_disk(s)
                calls = {"bytes": [["big", "bytes", {"filename": "big.bin", "size": 400_000}]],
                         "url": [["big", "download_file", {"params": {"url": ORIGIN + "/dl/big.bin",
                                                                      "filename": "big.bin"}}]],
                         "engine": []}[source]
                s.server.routes["/dl/big.bin"] = s.server.routes["/dl/attachment"] = big_attachment
                app, _ = self.run_calls(s, calls, actions="attachment" if source == "engine" else "")
                self.assertEqual(self.toasts_after(s, 2), [START, DISK_FULL])
                self.assertEqual([p.name for p in s.home.downloads.iterdir()], [])
                self.finish(app)

    def test_a_folder_without_write_permission(self):
        if can_override_permissions():
            self.skipTest("running as root with its override of file permissions")
        with Session() as s:
            s.home.downloads.chmod(0o555)
            s.server.routes["/dl/attachment"] = big_attachment
            app, answers = self.run_calls(s, [["a", "download_file_by_binary",
                                               {"params": {"filename": "a.txt", "binary": [1]}}]],
                                          actions="attachment")
            self.assertIn("error", answers["a"])
            # The command's download and the engine's, in either order.
            self.assertEqual(sorted(self.toasts_after(s, 4)), sorted([START, NOT_WRITABLE] * 2))
            self.finish(app)
            s.home.downloads.chmod(0o755)

    def test_a_missing_folder_the_name_and_the_network_in_both_languages(self):
        calls = [["missing", "download_file_by_binary", {"params": {"filename": "a.txt", "binary": [1]}}]]
        for lang in ("en_US.UTF-8", "zh_CN.UTF-8"):
            def text(english):
                return ZH[english] if lang.startswith("zh") else english
            with self.subTest(lang), Session() as s:
                # The folder that user-dirs.dirs names is gone (an unplugged disk, a removed folder).
                (s.home.config / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Unplugged"\n')
                app, _ = self.run_calls(s, calls, lang=lang)
                self.assertEqual(self.toasts_after(s, 2), [text(START), text(MISSING)])
                self.finish(app)
            with self.subTest(lang, what="name"), Session() as s:
                app, _ = self.run_calls(s, [
                    ["name", "download_file_by_binary", {"params": {"filename": "bad\u0007name.txt", "binary": [1]}}],
                ], lang=lang)
                self.assertEqual(self.toasts_after(s, 1), [text(NAME_REFUSED)])
                self.finish(app)
            with self.subTest(lang, what="network"), Session() as s:
                s.server.routes["/dl/missing"] = lambda handler: handler.send_body(b"gone", status=404)
                app, _ = self.run_calls(s, [["net", "download_file", {"params": {"url": ORIGIN + "/dl/missing",
                                                                                  "filename": "n.bin"}}]], lang=lang)
                self.assertEqual(self.toasts_after(s, 2), [text(START), text(FAILURE)])
                self.finish(app)


if __name__ == "__main__":
    unittest.main()
