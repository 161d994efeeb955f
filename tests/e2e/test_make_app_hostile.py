"""trellin-make-app, from an install tree, against sites that try to take over another site's app,
hold it up or feed it text that a desktop entry or XML cannot hold: two servers, on 127.0.0.1 and
127.0.0.2, and the files written checked by the desktop's own validators."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path
from xml.etree import ElementTree

import gi

gi.require_version("GLib", "2.0")
from gi.repository import GLib  # noqa: E402

import harness  # noqa: E402
import test_install  # noqa: E402
from harness import ORIGIN, PORT  # noqa: E402
from test_make_app import GREEN, png_bytes, serve_site  # noqa: E402

BUILD_DIR = Path(os.environ.get("TRELLIN_BUILD_DIR", "."))
OTHER = f"http://127.0.0.2:{PORT}"
PROGRAM = "trellin-make-app"
# A few hundred bytes each: a morphology radius of 1500 on a 2048 pixel canvas takes tens of
# seconds to render; blurs of a 4096 pixel canvas take half a GiB and, without a memory limit
# (a sanitizer's build), longer than the time limit.
SLOW_SVG = (b'<svg xmlns="http://www.w3.org/2000/svg" width="2048" height="2048"><filter id="f">'
            b'<feMorphology radius="1500"/></filter><rect width="2048" height="2048" filter="url(#f)"/></svg>')
LARGE_SVG = (b'<svg xmlns="http://www.w3.org/2000/svg" width="4096" height="4096"><filter id="f" x="-9" y="-9" '
             b'width="19" height="19">' + b'<feGaussianBlur stdDeviation="3000"/>' * 8 +
             b'</filter><rect width="4096" height="4096" filter="url(#f)"/></svg>')


def manifest_site(name, icons=(), title=b"Page"):
    """A page whose manifest gives the name (any JSON string, lone surrogates included) and icons."""
    return {
        "/site/": ("text/html", b"<!DOCTYPE html><title>" + title + b'</title><link rel="manifest" href="m.json">'),
        "/site/m.json": ("application/manifest+json",
                         json.dumps({"name": name, "icons": [{"src": src, "sizes": "512x512"} for src in icons]})
                         .encode()),
        "/site/icon.png": ("image/png", png_bytes(512, 512, GREEN)),
    }


def trickle(body, content_type="text/html"):
    """A route that sends its headers at once and then one byte a second, until the client goes."""
    def route(handler):
        handler.send_response(200)
        handler.send_header("Content-Type", content_type)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        try:
            for byte in body:
                handler.wfile.write(bytes([byte]))
                handler.wfile.flush()
                time.sleep(1)
        except OSError:
            handler.close_connection = True
    return route


class HostileSiteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="trellin-make-app-hostile-"))
        cls.install = cls.root / "install"
        test_install.install(BUILD_DIR, cls.install)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.home = Path(tempfile.mkdtemp(prefix="home-", dir=self.root))
        self.prefix = self.home / "prefix"
        self.env = {**os.environ, "HOME": str(self.home), "XDG_DATA_HOME": str(self.home / "data"),
                    "XDG_CONFIG_HOME": str(self.home / "config")}
        self.first = harness.Server()
        self.second = harness.Server(host="127.0.0.2")
        for server in (self.first, self.second):
            self.addCleanup(server.close)

    def make_app(self, *args, prefix=None):
        """Runs the installed trellin-make-app; an argument may be bytes (not UTF-8)."""
        command = [str(self.install / "bin" / PROGRAM), *args, "--prefix", prefix or str(self.prefix)]
        return subprocess.run(command, capture_output=True, text=True, errors="backslashreplace", env=self.env)

    def assert_made(self, result):
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("Traceback", result.stderr)

    def assert_refused(self, result, status, *reasons):
        """A refusal is one line on stderr, after the notes of what was found on the way, with the
        exit status, and names its reasons."""
        self.assertEqual(result.returncode, status, result.stdout + result.stderr)
        lines = result.stderr.splitlines()
        for line in lines:
            self.assertTrue(line.startswith(f"{PROGRAM}: "), result.stderr)
        for reason in reasons:
            self.assertIn(reason, lines[-1])

    def remembered(self, app_id):
        return json.loads((self.home / "data" / "trellin" / "made-apps" / f"{app_id}.json").read_text())

    def test_an_app_of_another_site_is_kept_unless_another_name_or_replace_is_given(self):
        for server in (self.first, self.second):
            serve_site(server, manifest_site("My Notes", ["icon.png"]))
        app_id = "org.trellin.app.MyNotes"
        executable = self.prefix / "bin" / "trellin-my-notes"
        self.assert_made(self.make_app(f"{ORIGIN}/site/"))
        made = executable.stat()
        taken = [f'"My Notes" is already the app for {ORIGIN}/site/', "another NAME", "--replace"]
        steps = [
            # (arguments, exit status, what the refusal says, the site the app of that name is for after)
            ([f"{ORIGIN}/site/?again"], 0, [], f"{ORIGIN}/site/?again"),  # the same site again: an update
            ([f"{OTHER}/site/"], 2, taken, f"{ORIGIN}/site/?again"),
            ([f"{OTHER}/site/", "My Notes"], 2, taken, f"{ORIGIN}/site/?again"),
            ([f"{OTHER}/site/", "My Notes Too"], 0, [], f"{ORIGIN}/site/?again"),
            ([f"{OTHER}/site/", "--replace"], 0, [], f"{OTHER}/site/"),
        ]
        for args, status, reasons, site in steps:
            with self.subTest(args=args):
                result = self.make_app(*args)
                if status:
                    self.assert_refused(result, status, *reasons)
                    self.assertEqual((executable.stat().st_ino, executable.stat().st_mtime_ns),
                                     (made.st_ino, made.st_mtime_ns), "the app of the other site is left as it was")
                else:
                    self.assert_made(result)
                    made = executable.stat()
                self.assertEqual(self.remembered(app_id)["url"], site)
        self.assertEqual(self.remembered("org.trellin.app.MyNotesToo")["url"], f"{OTHER}/site/")
        metainfo = ElementTree.parse(self.prefix / "share/metainfo" / f"{app_id}.metainfo.xml").getroot()
        self.assertEqual(metainfo.findtext("url"), f"{OTHER}/site/")

        # An app remembered before the site was: its installed metainfo tells which site it is for.
        note = self.home / "data" / "trellin" / "made-apps" / f"{app_id}.json"
        note.write_text(json.dumps({"name": "My Notes", "executable": str(executable)}))
        self.assert_refused(self.make_app(f"{ORIGIN}/site/"), 2, f'"My Notes" is already the app for {OTHER}/site/')

    def test_names_that_desktop_entries_and_xml_cannot_hold_are_made_safe(self):
        cases = [
            # (what the site gives: manifest name, or page title as UTF-8; the name the app gets)
            ("Lone \ud800 Surrogate", None, "Lone \ufffd Surrogate"),
            ("Low \udfff And \ud83d\ude00", None, "Low \ufffd And \U0001f600"),
            ("Non\ufffeCharacters\uffff \ufdd0 \U0010ffff", None, "Non\ufffdCharacters\ufffd \ufffd \ufffd"),
            # U+0085 is white space, as a line break is: one space, as browsers show it.
            ("Escape\x1b[31m Bell\x07 C1\x85\x9b\nNext", None, "Escape\ufffd[31m Bell\ufffd C1 \ufffd Next"),
            ("Bidi \u202egnp.exe \u2066x\u2069", None, "Bidi \ufffdgnp.exe \ufffdx\ufffd"),
            ("Tag <b>&amp;\\s\\n \"Quoted\"", None, "Tag <b>&amp;\\s\\n \"Quoted\""),
            ("", "Title \ufffe\uffff".encode(), "Title \ufffd\ufffd"),
        ]
        for number, (name, title, expected) in enumerate(cases):
            with self.subTest(expected=expected):
                self.first.routes.clear()
                serve_site(self.first, manifest_site(name, ["icon.png"], title or b"Page"))
                prefix = self.home / f"prefix-{number}"
                result = self.make_app(f"{ORIGIN}/site/", prefix=str(prefix))
                self.assert_made(result)
                self.assertIn(f'the app\'s name is "{expected}"', result.stderr)
                self.check_files(prefix, expected)

        # Bytes of the command line that are not UTF-8 reach the name as replacement characters.
        serve_site(self.first, manifest_site("Unused", ["icon.png"]))
        prefix = self.home / "prefix-bytes"
        self.assert_made(self.make_app(f"{ORIGIN}/site/".encode(), b"Bytes \xff\xfe Name", prefix=str(prefix)))
        self.check_files(prefix, "Bytes \ufffd\ufffd Name")

    def check_files(self, prefix, name):
        """The menu entry and metainfo under prefix pass the validators and read back as name."""
        [entry] = (prefix / "share" / "applications").glob("*.desktop")
        [metainfo] = (prefix / "share" / "metainfo").glob("*.metainfo.xml")
        result = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("error", (result.stdout + result.stderr).lower())
        result = subprocess.run(["appstreamcli", "validate", "--no-net", str(metainfo)], capture_output=True,
                                text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(ElementTree.parse(metainfo).getroot().findtext("name"), name)
        key_file = GLib.KeyFile()
        key_file.load_from_file(str(entry), GLib.KeyFileFlags.NONE)
        self.assertEqual(key_file.get_string("Desktop Entry", "Name"), name)

    def test_slow_servers_huge_pages_and_costly_icons_are_cut_short(self):
        serve_site(self.first, {
            "/huge/": ("text/html", (b"<title>Huge Title</title>" + b"<" * (2 * 1024 * 1024 - 64))),
            "/icons/": ("text/html", b'<title>Icons</title><link rel="manifest" href="m.json">'
                                     b'<link rel="apple-touch-icon" href="slow.svg">'
                                     b'<link rel="icon" href="large.svg">'),
            "/icons/m.json": ("application/manifest+json", json.dumps(
                {"name": "Costly Icons", "icons": [{"src": f"{OTHER}/trickle.png", "sizes": "512x512"}]}).encode()),
            "/icons/slow.svg": ("image/svg+xml", SLOW_SVG),
            "/icons/large.svg": ("image/svg+xml", LARGE_SVG),
        })
        self.second.routes["/trickle/"] = trickle(b"<title>Never Whole</title>" * 4)
        self.second.routes["/trickle.png"] = trickle(png_bytes(512, 512, GREEN), "image/png")
        cases = [
            # (address, what the notes must say, the app's name)
            (f"{ORIGIN}/huge/", [], "Huge Title"),
            (f"{OTHER}/trickle/", [f"{OTHER}/trickle/ is too slow: it did not send its page within 20 s"],
             "127.0.0.2"),
            (f"{ORIGIN}/icons/", [
                f"the manifest's icon is not used: {OTHER}/trickle.png is too slow: it did not send its icon "
                f"within 20 s",
                f"the apple-touch-icon {ORIGIN}/icons/slow.svg is not used: the picture takes longer than 10 s to "
                f"decode",
                f"the favicon {ORIGIN}/icons/large.svg is not used",
                "none of the site's icons can be used: the app gets a drawn icon"], "Costly Icons"),
        ]
        for number, (url, notes, name) in enumerate(cases):
            with self.subTest(url):
                result = self.make_app(url, prefix=str(self.home / f"prefix-{number}"))
                self.assert_made(result)
                self.assertIn(f'the app\'s name is "{name}"', result.stderr)
                for note in notes:
                    self.assertIn(note, result.stderr)

    def test_what_cannot_be_used_is_one_line_and_nothing_is_written(self):
        serve_site(self.first, manifest_site("Notes", ["icon.png"]))
        cases = [
            # (arguments, the install prefix, exit status, what the line says)
            ([f"{ORIGIN}/\udcff".encode("utf-8", "surrogateescape")], self.prefix, 2,
             "holds characters that are not text"),
            ([f"{ORIGIN}/\ufffe"], self.prefix, 2, "holds characters that are not text"),
            (["--user-agent", "Agent\u2028X", f"{ORIGIN}/site/"], self.prefix, 2, "the user agent must be one line"),
            ([f"{ORIGIN}/site/"], self.home / "line\nbreak", 1, "cannot be named in a desktop entry"),
            ([f"{ORIGIN}/site/"], os.fsdecode(bytes(self.home) + b"/not-\xff-utf8"), 1,
             "cannot be named in a desktop entry"),
        ]
        for args, prefix, status, reason in cases:
            with self.subTest(args=args, prefix=prefix):
                self.assert_refused(self.make_app(*args, prefix=os.fsencode(prefix)), status, reason)
                self.assertFalse(Path(prefix).exists(), "nothing is written")
                self.assertFalse((self.home / "data").exists(), "nothing is remembered")


if __name__ == "__main__":
    unittest.main()
