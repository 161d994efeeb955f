"""Every way a page offers a file is saved exactly once, with its toasts: links in the markup,
links made by scripts in every way, clicks the page cancels, revoked blobs, form posts; and the
names the engine suggests for attachments stay clean."""

import time
import unittest
import urllib.parse

from harness import OTHER_ORIGIN, Session, wait_until

START = "Start downloading~"
SUCCESS = "Download successful, saved to download directory~"
FAILURE = "Download failed, please check your network connection~"

ROUTED = bytes(range(256)) * 40

# way in sources.html -> (file name, content); None for a way that must save nothing.
WAYS = {
    "markup-data": ("markup-data.txt", b"markup data"),
    "markup-blob": ("markup-blob.txt", b"markup blob"),
    "routed": ("routed.bin", ROUTED),
    "created-blob": ("created-blob.txt", b"created blob"),
    "created-data": ("created-data.bin", bytes.fromhex("deadbeef")),
    "ns-blob": ("ns-blob.txt", b"namespaced blob"),
    "cloned-blob": ("cloned.txt", b"cloned blob"),
    "inserted-blob": ("inserted-blob.txt", b"inserted blob"),
    "inserted-attached": ("attached-blob.txt", b"attached blob"),
    "posted": ("posted.txt", b"answer to a form post"),
    "revoked-after": ("revoked-after.txt", b"revoked after the click"),
    "cancelled": None,
    "revoked": None,
}
# Links without a download attribute: saved under the name the engine gives them.
UNNAMED = {"markup-blob-unnamed": b"markup blob unnamed", "ns-data-unnamed": b"unnamed data"}

# burst.html: what one script task of clicks saves, and then two links a user clicks at once.
BURST = {
    "burst-1.txt": b"first blob",
    "burst-2.txt": b"second blob",
    "burst-3.bin": bytes.fromhex("deadbeef"),
    "burst-4.txt": b"third blob",
    "burst-markup.txt": b"markup data",
}
USER_CLICKED = {"burst-user-blob.txt": b"user blob", "burst-user-data.txt": b"user data"}


def attachment(name_header, body=b"attached"):
    def route(handler):
        handler.send_body(body, "application/octet-stream", headers={"Content-Disposition": name_header})
    return route


def visible(directory):
    return sorted(p.name for p in directory.iterdir())


class DownloadSourcesTest(unittest.TestCase):
    def test_every_way_saves_one_file(self):
        with Session() as s:
            s.server.routes.update({
                "/dl/routed.bin": lambda h: h.send_body(ROUTED, "application/octet-stream"),
                "/dl/posted": attachment('attachment; filename="posted.txt"', b"answer to a form post"),
            })
            ways = list(WAYS) + list(UNNAMED)
            ways.remove("posted")
            ways.append("posted")  # last: a form post may take the page with it
            s.server.start_page = "/downloads/sources.html?ways=" + ",".join(ways)
            app = s.launch("downloads")
            app.wait_window()
            scripts = s.server.wait_report("scripts", timeout=60)
            self.assertEqual(scripts, {"nativeCreateObjectURL": True, "cache": "undefined"})

            saved = {name: content for name, content in (v for v in WAYS.values() if v)}
            downloads = s.home.downloads
            wait_until(lambda: len(visible(downloads)) >= len(saved) + len(UNNAMED), timeout=60,
                       what=f"{len(saved) + len(UNNAMED)} files, have {visible(downloads)}")
            wait_until(lambda: s.server.reports("toast").count(SUCCESS) >= len(saved) + len(UNNAMED),
                       what="a success toast per file")
            time.sleep(2)  # a second copy, or a late file, would show up by now

            names = visible(downloads)
            for name, content in saved.items():
                with self.subTest(name):
                    self.assertIn(name, names)
                    self.assertEqual((downloads / name).read_bytes(), content)
            unnamed = sorted(set(names) - set(saved))
            self.assertEqual(len(unnamed), len(UNNAMED), names)
            self.assertEqual(sorted((downloads / name).read_bytes() for name in unnamed), sorted(UNNAMED.values()))
            self.assertFalse([n for n in names if n.startswith(".")], names)

            toasts = s.server.reports("toast")
            self.assertEqual(toasts.count(SUCCESS), len(saved) + len(UNNAMED), toasts)
            self.assertEqual(toasts.count(START), toasts.count(SUCCESS) + toasts.count(FAILURE), toasts)
            self.assertLessEqual(toasts.count(FAILURE), 1, toasts)  # the revoked blob, if the engine tries it
            self.assertEqual(len([r for r in s.server.requests if r["path"] == "/dl/routed.bin"]), 1)
            app.close_request()
            self.assertEqual(app.wait(), 0)

    def test_files_offered_at_once_are_each_saved(self):
        # A frame holds one pending navigation: each save of a burst must still get its own file.
        for revoke in (False, True):
            with self.subTest(revoked_right_after=revoke), Session() as s:
                s.server.start_page = f"/downloads/burst.html?revoke={int(revoke)}"
                app = s.launch("downloads")
                app.wait_window()
                s.server.wait_report("burst", timeout=60)
                downloads = s.home.downloads
                wait_until(lambda: len(visible(downloads)) >= len(BURST), timeout=60,
                           what=f"{len(BURST)} files, have {visible(downloads)}")
                # Two real clicks a moment apart, on a blob link and a data link.
                app.xdotool("mousemove", "--window", app.window, 100, 150, "click", "1",
                            "mousemove", "--window", app.window, 400, 150, "click", "1")
                expected = {**BURST, **USER_CLICKED}
                wait_until(lambda: s.server.reports("toast").count(SUCCESS) >= len(expected), timeout=60,
                           what=f"a success toast per file, have {visible(downloads)}")
                time.sleep(2)  # a second copy, or a late file, would show up by now

                self.assertEqual(visible(downloads), sorted(expected))
                for name, content in expected.items():
                    self.assertEqual((downloads / name).read_bytes(), content, name)
                toasts = s.server.reports("toast")
                self.assertEqual(toasts.count(SUCCESS), len(expected), toasts)
                self.assertEqual(toasts.count(START), toasts.count(SUCCESS) + toasts.count(FAILURE), toasts)
                # The blob revoked before its click, if the engine tries it.
                self.assertLessEqual(toasts.count(FAILURE), 1 if revoke else 0, toasts)
                app.close_request()
                self.assertEqual(app.wait(), 0)

    def test_attachment_names_stay_clean(self):
        # A leading dot would hide the file, control characters could cut or garble the name,
        # and U+202E would show "exe.txt" as "txt.exe".
        tricky = "%2E%01hidden%0Aname%E2%80%AEtxt.exe"
        header = "attachment; filename*=UTF-8''" + tricky
        with Session() as s:
            s.server.routes.update({
                "/dl/tricky": attachment(header, b"main page"),
                "/dl/tricky-framed": attachment(header, b"framed"),
                # The page's own attachment, and one from a frame of another origin.
                "/frame-host": lambda h: h.send_body(
                    f'<iframe src="{OTHER_ORIGIN}/dl/tricky-framed"></iframe>'
                    '<script>setTimeout(() => { location.href = "/dl/tricky"; }, 500)</script>'.encode()),
            })
            s.server.start_page = "/frame-host"
            app = s.launch("downloads")
            app.wait_window()
            downloads = s.home.downloads
            # Both placed, and their staging gone.
            wait_until(lambda: len(visible(downloads)) == 2 and not any(n.startswith(".") for n in visible(downloads)),
                       timeout=60, what=f"both attachments, have {visible(downloads)}")
            names = visible(downloads)
            self.assertEqual(sorted((downloads / n).read_bytes() for n in names), [b"framed", b"main page"])
            for name in names:
                with self.subTest(name):
                    self.assertFalse(name.startswith("."), name)
                    self.assertFalse(any(ord(c) < 0x20 or 0x7f <= ord(c) < 0xa0 for c in name), name)
                    self.assertNotIn("\u202e", name)
            app.close_request()
            self.assertEqual(app.wait(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
