"""A full disk under the links a page builds: blob: and data: links, in the page or made and
clicked by its script, each fail with the notice that names the disk, not the network, and leave
nothing in the download folder."""

import os
import subprocess
import sys
import unittest
from pathlib import Path

# Mounting needs a mount namespace of its own, which root can make.
if os.geteuid() == 0 and not os.environ.get("TRELLIN_E2E_FULL_DISK_NS"):
    os.environ["TRELLIN_E2E_FULL_DISK_NS"] = "1"
    try:
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", "--", sys.executable, *sys.argv])
    except OSError:
        pass  # no unshare: the test skips

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Session, wait_until  # noqa: E402

START = "Start downloading~"
DISK_FULL = "Download failed, the disk is full~"
DISK_FULL_ZH = "下载失败，磁盘空间已满~"
START_ZH = "开始下载中~"


class FullDiskLinksTest(unittest.TestCase):
    def small_disk(self, session):
        """A 64 KiB tmpfs over the download folder, or a skip."""
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(session.home.downloads)],
                                capture_output=True, text=True)
        if result.returncode != 0:
            self.skipTest(f"cannot mount a small tmpfs here: {result.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", str(session.home.downloads)], capture_output=True)

    def test_every_link_a_page_builds_names_the_full_disk(self):
        # way -> the language of the run, and the notices it shows in it
        cases = {
            "blob-link": ("en_US.UTF-8", [START, DISK_FULL]),
            "data-link": ("en_US.UTF-8", [START, DISK_FULL]),
            "script-blob": ("en_US.UTF-8", [START, DISK_FULL]),
            "script-blob in Chinese": ("zh_CN.UTF-8", [START_ZH, DISK_FULL_ZH]),
        }
        for what, (lang, notices) in cases.items():
            with self.subTest(what), Session() as s:
                self.small_disk(s)
                s.server.start_page = "/downloads/big_links.html?way=" + what.split()[0]
                app = s.launch("downloads", env={"LANG": lang})
                app.wait_window()
                s.server.wait_report("ready", timeout=60)
                wait_until(lambda: len(s.server.reports("toast")) >= 2, timeout=60, what="two notices")
                self.assertEqual(s.server.reports("toast"), notices,
                                 f"{[(p.name, p.stat().st_size) for p in s.home.downloads.iterdir()]} {app.stderr}")
                wait_until(lambda: not list(s.home.downloads.iterdir()),
                           what=f"an empty folder, have {list(s.home.downloads.iterdir())}")
                app.close_request()
                self.assertEqual(app.wait(), 0, app.stderr)


if __name__ == "__main__":
    unittest.main()
